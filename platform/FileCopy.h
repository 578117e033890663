#pragma once
// The copy loop shared by the split and the join: moves an exact number of bytes
// from one file stream's position to another's, pumping messages between steps.
#include "platform/FileStream.h"

#include <cstdint>
#include <functional>

namespace platform {

using Pump = std::function<void()>;

// The largest user-space buffer one copy may hold: measured on ext4 against
// 256 KiB and 2 MiB, 1 MiB copied fastest (larger buffers fall out of the
// processor's caches, smaller ones cost more system calls).
inline constexpr int64_t CopyBufferSize = 1 << 20;

struct CopyOptions {
    int64_t bufferSize = CopyBufferSize;
    // Let the kernel move the bytes (copy_file_range) where both ends allow it
    // and it measures faster than the buffer. Its steps grow or shrink so that
    // the pump still runs every few milliseconds. Linux only: elsewhere the
    // bytes always pass through the buffer.
    bool kernelCopy = true;
    // Sees every byte as it passes (a digest of the copy, say); set, the bytes
    // go through the buffer, never through the kernel.
    std::function<void(const char* data, int64_t count)> observe;
};

// Copies exactly count bytes. A source that ends early throws "Stream read
// error"; a destination that stores fewer bytes than given throws "Stream write
// error". pump runs after every step.
//
// Two ways move the bytes: the kernel's range copy, which passes nothing
// through this process and clones shared extents where the file system can
// (btrfs, XFS), and one page-aligned buffer. Neither wins everywhere: on ext4
// the kernel's copy between offsets that are not page-aligned alike costs half
// as much again as the buffer. A long copy therefore times a step of each and
// goes on with the faster; a copy of one buffer or less is one kernel call.
void CopyBytes(FileStream& from, FileStream& to, int64_t count, const Pump& pump,
               const CopyOptions& options = {});

} // namespace platform
