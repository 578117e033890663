// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <utility>

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// The most one ReadFile or WriteFile call moves: its count is 32 bits.
constexpr int64_t LargestTransfer = 1 << 30;

HANDLE Win(NativeHandle handle) { return static_cast<HANDLE>(handle); }

bool IsDiskFile(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

int64_t DiskFileSize(HANDLE handle)
{
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(handle, &size) ? size.QuadPart : -1;
}

// Empties an open disk file; 0 or the system's reason.
int EmptyFile(HANDLE handle)
{
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        return int(::GetLastError());
    return 0;
}

// Why an entry, opened as itself (a link not followed), cannot be written as
// a file of the name's own; 0 when it can. Every reparse point counts as a
// link, as the folder listings take them.
int OwnFileReason(HANDLE handle)
{
    if (!IsDiskFile(handle))
        return ErrorNotAFile;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return int(::GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ErrorIsLink;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return ErrorIsFolder;
    if (info.nNumberOfLinks > 1)
        return ErrorHasOtherNames;
    // Refused even where the process may ignore the attribute (Wine run as root).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return ERROR_ACCESS_DENIED;
    return 0;
}

} // namespace

int OwnFileRefusal(const QString& path)
{
    if (path.isEmpty())
        return 0;
    // Share mode none: a file another program holds open is refused as the
    // run's own open would be. Opened as itself, without data changing.
    HANDLE handle = ::CreateFileW(NativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : int(error);
    }
    const int reason = OwnFileReason(handle);
    ::CloseHandle(handle);
    return reason;
}

FileStream::FileStream(const QString& path, FileMode mode, std::optional<mode_t>) : fileName_(path)
{
    const std::wstring native = NativePath(path);
    if (mode == FileMode::OpenRead || mode == FileMode::OpenReadWaiting || mode == FileMode::OpenForReplace) {
        // Share mode none: no other program may write, or read, meanwhile.
        HANDLE handle = path.isEmpty() ? INVALID_HANDLE_VALUE
                                       : ::CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        int error = handle == INVALID_HANDLE_VALUE ? (path.isEmpty() ? ErrorNotFound : int(::GetLastError())) : 0;
        const DWORD type = error ? FILE_TYPE_UNKNOWN : ::GetFileType(handle);
        // A pipe has no size to cut or show progress by: only a filter reads one.
        if (!error && mode == FileMode::OpenRead && type == FILE_TYPE_PIPE)
            error = ErrorIsPipe;
        if (!error && type == FILE_TYPE_DISK && (sizeAtOpen_ = DiskFileSize(handle)) < 0)
            error = int(::GetLastError());
        const bool replacing = mode == FileMode::OpenForReplace;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!error && replacing && ::GetFileInformationByHandle(handle, &info)
            && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
            error = ERROR_ACCESS_DENIED;
        if (error) {
            if (handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
            sizeAtOpen_ = -1;
            if (replacing)
                throw EFCreateError(CannotCreateFileText(path, error));
            throw EFOpenError(CannotOpenFileText(path, error));
        }
        handle_ = handle;
        return;
    }

    if (mode == FileMode::CreateOwnFile || mode == FileMode::HoldOwnFile) {
        // Share mode none; a link at the name is opened as itself, never
        // followed, and refused with whatever else is not a file of its own.
        HANDLE handle = path.isEmpty()
                            ? INVALID_HANDLE_VALUE
                            : ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        int error = handle == INVALID_HANDLE_VALUE ? (path.isEmpty() ? ErrorNotFound : int(::GetLastError())) : 0;
        const bool created = !error && ::GetLastError() != ERROR_ALREADY_EXISTS;
        if (!error && !created)
            error = OwnFileReason(handle);
        if (!error && !created && mode == FileMode::CreateOwnFile)
            error = EmptyFile(handle);
        if (error) {
            if (handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
            throw EFCreateError(CannotCreateFileText(path, error));
        }
        handle_ = handle;
        created_ = created;
        return;
    }

    // Create or empty, share mode none. Opened before it is emptied, so that a
    // file another program holds is refused with every byte of it kept; a
    // read-only file refuses the write access. DELETE lets CloseAndRemove
    // remove this very file through its handle.
    HANDLE handle = path.isEmpty() ? INVALID_HANDLE_VALUE
                                   : ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    int error = handle == INVALID_HANDLE_VALUE ? (path.isEmpty() ? ErrorNotFound : int(::GetLastError())) : 0;
    const bool created = !error && ::GetLastError() != ERROR_ALREADY_EXISTS;
    // The read-only attribute refuses the write access by itself, except to a
    // process that may ignore it (Wine run as root): refused here in any case.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!error && !created && ::GetFileInformationByHandle(handle, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        error = ERROR_ACCESS_DENIED;
    if (!error && !created && IsDiskFile(handle))
        error = EmptyFile(handle);
    if (error) {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        if (created)
            ::DeleteFileW(native.c_str());
        throw EFCreateError(CannotCreateFileText(path, error));
    }
    handle_ = handle;
    created_ = created;
}

void FileStream::Empty(std::optional<mode_t>)
{
    if (const int error = EmptyFile(Win(handle_)))
        throw EFCreateError(CannotCreateFileText(fileName_, error));
}

FileStream::FileStream(const HeldFolder&, const QString& path) : FileStream(path, FileMode::OpenRead) {}

FileStream::FileStream(NativeHandle handle, const QString& name) : fileName_(name)
{
    HANDLE duplicate = nullptr;
    if (!handle || handle == InvalidHandle
        || !::DuplicateHandle(::GetCurrentProcess(), Win(handle), ::GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
        throw EFOpenError(
            CannotOpenFileText(name, handle && handle != InvalidHandle ? int(::GetLastError()) : ERROR_INVALID_HANDLE));
    handle_ = duplicate;
}

FileStream::~FileStream()
{
    if (handle_ != InvalidHandle)
        ::CloseHandle(Win(handle_));
}

int FileStream::Close()
{
    if (handle_ == InvalidHandle)
        return 0;
    return ::CloseHandle(std::exchange(handle_, InvalidHandle)) ? 0 : int(::GetLastError());
}

void FileStream::CloseAndRemove()
{
    if (handle_ == InvalidHandle)
        return;
    // Marked through the handle, so that only this very file goes, whatever
    // its name leads to by now; it vanishes as the handle closes.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (IsDiskFile(Win(handle_)))
        ::SetFileInformationByHandle(Win(handle_), FileDispositionInfo, &disposition, sizeof disposition);
    ::CloseHandle(Win(handle_));
    handle_ = InvalidHandle;
}

int64_t FileStream::Read(void* buffer, int64_t count)
{
    DWORD n = 0;
    if (!::ReadFile(Win(handle_), buffer, static_cast<DWORD>(std::min(count, LargestTransfer)), &n, nullptr)) {
        const DWORD error = ::GetLastError();
        // A pipe whose writer has gone has ended.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return 0;
        // A failed read is an error, never a silent end of the file.
        throw EReadError(ReadErrorText(fileName_, int(error)));
    }
    return n;
}

int64_t FileStream::Write(const void* buffer, int64_t count)
{
    DWORD n = 0;
    if (!::WriteFile(Win(handle_), buffer, static_cast<DWORD>(std::min(count, LargestTransfer)), &n, nullptr))
        return -1; // the reason stays in GetLastError
    return n;
}

int64_t FileStream::Seek(int64_t offset, int origin)
{
    const DWORD method = origin == SEEK_SET ? FILE_BEGIN : origin == SEEK_CUR ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance{}, result{};
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(Win(handle_), distance, &result, method))
        throw EStreamError(ReadErrorText(fileName_, int(::GetLastError())));
    return result.QuadPart;
}

int64_t FileStream::Size()
{
    if (IsDiskFile(Win(handle_))) {
        const int64_t size = DiskFileSize(Win(handle_));
        if (size >= 0)
            return size;
    }
    return Stream::Size();
}

} // namespace platform
