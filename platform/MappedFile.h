// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// A stored file's bytes seen where the page cache holds them, through a few
// MiB of the file mapped at a time: a copy writes straight from them and its
// watches hash them there, which saves copying every byte into a buffer first.
//
// A file cut shorter under a view, or a disk that fails under it, would end
// the process with SIGBUS at the first byte touched there. A guard maps zeros
// in its place instead and marks the view as failed: whoever took bytes from
// it must then refuse them, as a read that came short. Bytes a view showed
// beyond the file's new end within its last page read as zeros without any
// signal, so a copy also compares the file's size with what it took once it
// is done.
//
// Linux only: elsewhere View answers nullptr and the caller reads.
#include "platform/FileSystem.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

class MappedFile {
public:
    static constexpr int64_t DefaultWindow = 4 << 20;

    // file: open for reading; anything but a regular file is never mapped.
    // kept: how many windows stay mapped, the newest and those before it.
    explicit MappedFile(NativeHandle file, int64_t windowSize = DefaultWindow, int kept = 2);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // count bytes of the file from offset, or nullptr where they cannot be
    // seen in place (beyond the file's end as it stands, a file the system
    // will not map): read them instead. A call maps at most one window, so
    // the bytes of the last `kept` calls are always still in view.
    const char* View(int64_t offset, int64_t count);
    // True once a byte in one of the views could not be read (the file was
    // cut shorter, or its disk failed): the views hold zeros there.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    // The file's size now, -1 where it cannot be told.
    int64_t CurrentSize() const;

private:
    struct Window {
        char* start = nullptr; // page-aligned
        int64_t offset = 0;    // of start in the file
        int64_t length = 0;
        int guard = -1;
    };
    bool Map(Window& window, int64_t offset, int64_t count);
    void Unmap(Window& window);

    NativeHandle file_;
    int64_t windowSize_;
    bool mappable_ = false;
    std::vector<Window> windows_; // a ring, newest_ the one mapped last
    size_t newest_ = 0;
    std::atomic<bool> failed_{false};
};

} // namespace platform
