// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Byte streams over files with the original class library's contract: opening
// fails with "Cannot open file ..." / "Cannot create file ...", ReadBuffer and
// WriteBuffer move exactly the count asked for or fail with "Stream read error" /
// "Stream write error", followed by the file's name and the system's reason.
//
// Files are opened without sharing. Here readers take a shared advisory lock
// and writers an exclusive one (flock), so a file being written cannot be read
// by a second run and vice versa; a lock held by another process makes the
// open fail. On Windows the share mode is none, which keeps every other open out.
#include "platform/FileSystem.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sys/types.h>

namespace platform {

class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to count bytes; returns how many arrived (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; returns how many were taken, or -1 with the reason in LastError().
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, int origin) = 0; // origin: SEEK_SET, SEEK_CUR, SEEK_END
    virtual int64_t Size();
    int64_t Position() { return Seek(0, SEEK_CUR); }
    void SetPosition(int64_t position) { Seek(position, SEEK_SET); }
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // What error messages call the stream; empty for a stream without a name.
    virtual QString Name() const { return {}; }
};

// Whether two opens of one file for reading may stand at once: here readers
// share; on Windows a file open without sharing keeps every other open out.
#ifdef _WIN32
inline constexpr bool ReadersShareFiles = false;
#else
inline constexpr bool ReadersShareFiles = true;
#endif

enum class FileMode {
    OpenRead,        // existing file, read access, no sharing; pipes are refused
    OpenReadWaiting, // the same, and a pipe is read too, waiting for its writer as the system's tools do
    CreateReadWrite, // create or empty, read and write access, no sharing
    // An existing file about to be replaced by another: read access, kept
    // from every other program until it is closed; a read-only file, or one
    // another program holds, is refused as a create would be.
    OpenForReplace,
    // CreateReadWrite for a file that must be the name's own: a link is never
    // followed and a file with other names never written into; nothing but a
    // regular file (or no entry) is taken. Anything else is refused and left
    // as it is, EFCreateError saying what it is.
    CreateOwnFile,
    // The same, but a file that exists keeps its bytes and bits until Empty:
    // held from before a run changes anything, as its claim on the name.
    HoldOwnFile,
};

// Why CreateOwnFile could not take the name, found without changing anything:
// 0 when nothing is there, or a regular file of that one name that may be
// written and that no other program holds; otherwise the system's reason or
// ErrorIsLink, ErrorHasOtherNames, ErrorIsPipe, ErrorNotAFile.
int OwnFileRefusal(const QString& path);

// Called where a read or write was cut short, by a signal or otherwise, before
// it is made again: a process that stops its runs on signals sets a check that
// throws ERunStopped once one has come, so that a call the signal interrupted
// does not go back to waiting. Nothing by default.
void SetInterruptionCheck(void (*check)());
void CheckInterruption();

class FileStream final : public Stream {
public:
#ifdef _WIN32
    static inline const NativeHandle InvalidHandle = reinterpret_cast<NativeHandle>(intptr_t(-1));
#else
    static constexpr NativeHandle InvalidHandle = -1;
#endif

    // permissions, for CreateReadWrite: the read, write and execute bits the
    // file may have at most (less the umask, as for any new file). A new file
    // takes them; a file replaced loses whatever it has beyond them, so that
    // it never stays readable by more users than these bits allow. Windows
    // files have no such bits: ignored there.
    FileStream(const QString& path, FileMode mode, std::optional<mode_t> permissions = std::nullopt);
    // Opens path for reading (OpenRead) from folder, where it lies there.
    FileStream(const HeldFolder& folder, const QString& path);
    // Reads a handle the process already has (standard input), from where it
    // stands, through a duplicate of its own; name is what messages call it.
    FileStream(NativeHandle handle, const QString& name);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override;
    // For HoldOwnFile: narrows the bits as CreateReadWrite does and empties
    // the file, which is written from its start.
    void Empty(std::optional<mode_t> permissions);
    // True when the open made a new file.
    bool Created() const { return created_; }
    // A stored file's size when it was opened for reading (no system call),
    // -1 for anything else.
    int64_t SizeAtOpen() const { return sizeAtOpen_; }
    QString Name() const override { return fileName_; }

    // Closes the file and removes it, but only while its name still leads
    // straight to this very file: a link, a device or a file put in its place
    // since is left alone. For what a stopped run leaves unfinished.
    void CloseAndRemove();
    // Closes the file; 0 or the system's reason, which may report a write
    // that failed after it was taken.
    int Close();

    const QString& FileName() const { return fileName_; }
    NativeHandle Handle() const { return handle_; }

private:
    QString fileName_;
    NativeHandle handle_ = InvalidHandle;
    int64_t sizeAtOpen_ = -1;
    bool created_ = false;
};

} // namespace platform
