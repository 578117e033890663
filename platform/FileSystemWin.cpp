// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileSystem.h"

#include "platform/Exceptions.h"

#include <QRandomGenerator>

#include <windows.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// Paths longer than this take the "\\?\" form, which lifts the limit; folders
// are limited to 12 characters less, room for an 8.3 name.
constexpr qsizetype LongestPlainPath = MAX_PATH - 12;

// Hands the opaque NativeHandle back to the Win32 API as the HANDLE it holds, with no check of its
// value.
HANDLE Win(NativeHandle handle) { return static_cast<HANDLE>(handle); }

// A unique_ptr calls its deleter for any non-null pointer, and INVALID_HANDLE_VALUE is not null,
// so the deleter itself must skip the value a failed CreateFileW returns.
struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Joins two 32-bit halves into one value: high 1 and low 5 give 4294967296 + 5 = 4294967301.
int64_t Combine(DWORD high, DWORD low) { return (int64_t(high) << 32) | low; }

EntryInfo Missing(int error) { return {EntryKind::Missing, 0, {}, error}; }

// Only disk files and folders get a kind, size and identity; consoles, pipes and character devices
// come back as Other with size 0.
EntryInfo InfoOfOpened(HANDLE handle)
{
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        // A failed call also returns FILE_TYPE_UNKNOWN, so only a set last error turns it into a
        // Missing entry carrying that error.
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
            return Missing(int(::GetLastError()));
        return {EntryKind::Other, 0, {}, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return Missing(int(::GetLastError()));
    EntryInfo entry;
    entry.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
    entry.size = entry.kind == EntryKind::File ? Combine(info.nFileSizeHigh, info.nFileSizeLow) : 0;
    // The volume serial number and file index together stay the same for every path that reaches
    // the same file, such as two hard links.
    entry.identity = {info.dwVolumeSerialNumber, uint64_t(Combine(info.nFileIndexHigh, info.nFileIndexLow))};
    return entry;
}

// Opens an entry only to look at it: no data access, so a file that another
// program holds without sharing can still be looked at.
EntryInfo LookAt(const QString& path, DWORD flags)
{
    // An empty path is reported as not found without asking the system.
    if (path.isEmpty())
        return Missing(ErrorNotFound);
    // FILE_FLAG_BACKUP_SEMANTICS is needed before CreateFileW will open a folder at all; the
    // caller's flags can add FILE_FLAG_OPEN_REPARSE_POINT to open a link itself rather than its
    // target.
    const OwnedHandle handle(::CreateFileW(NativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        return Missing(int(::GetLastError()));
    return InfoOfOpened(handle.get());
}

// True for any path that starts with a letter and a colon, such as "C:\data" or a bare "C:".
bool IsDriveRoot(const QString& path) { return path.size() >= 2 && path[1] == u':' && path[0].isLetter(); }

// Undoes the prefix NativePath adds: "\\?\UNC\server\share" becomes "\\server\share" and
// "\\?\C:\x" becomes "C:\x". The UNC form is tested first because it also starts with "\\?\".
QString StripLongPrefix(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
        return QStringLiteral("\\\\") + path.mid(8);
    if (path.startsWith(QLatin1String("\\\\?\\")))
        return path.mid(4);
    return path;
}

} // namespace

// Short, relative or already prefixed paths only change encoding. With MAX_PATH at 260, an
// absolute path longer than 248 characters such as "D:/a/..." becomes "\\?\D:\a\...". A long path
// that begins with a single separator has its separators turned into "\" but gets no prefix.
std::wstring NativePath(const QString& path)
{
    QString native = path;
    if (native.size() > LongestPlainPath && IsAbsolutePath(native) && !native.startsWith(QLatin1String("\\\\?\\"))) {
        // The long form takes the path as it is: only "\" separates.
        native.replace(u'/', u'\\');
        // After the replacement "//server/share" reads "\\server\share"; the UNC long form drops
        // those two leading backslashes.
        if (native.startsWith(QLatin1String("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else if (IsDriveRoot(native))
            native = QStringLiteral("\\\\?\\") + native;
    }
    return native.toStdWString();
}

// Strips any long prefix so that callers get back paths in the form they pass in.
QString PathFromNative(const std::wstring& native) { return StripLongPrefix(QString::fromStdWString(native)); }

QString PathFromNative(const QByteArray& utf8) { return QString::fromUtf8(utf8); }

QByteArray NameBytes(const QString& name) { return name.toUtf8(); }

QString NameFromBytes(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// Names on Windows are text: nothing in them stands for a raw byte.
bool HoldsRawBytes(const QString&) { return false; }

QString ShownPath(const QString& path) { return path; }

bool ReadsAsAnotherEntry(const QString&) { return false; }

// The calling thread's last Win32 error, so it must be read before another system call can
// overwrite it.
int LastError() { return int(::GetLastError()); }

// True only for errors meaning that nothing is at the path: no such file, a missing folder on the
// way, an invalid folder name, or a name that is too long. Any other error, such as a denied
// access, leaves open that something is there.
bool EntryInfo::NamesNothing() const
{
    return kind == EntryKind::Missing
           && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY
               || error == ERROR_FILENAME_EXCED_RANGE);
}

// Follows links and junctions to their targets.
EntryInfo EntryOf(const QString& path) { return LookAt(path, 0); }

// The open handle only tells a folder from a file, so the path's attributes are read again to mark
// any reparse point, whether a symbolic link or a junction, as a Link.
EntryInfo LinkEntryOf(const QString& path)
{
    EntryInfo entry = LookAt(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (entry.Exists()) {
        const DWORD attributes = ::GetFileAttributesW(NativePath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            entry.kind = EntryKind::Link;
    }
    return entry;
}

EntryInfo EntryOf(NativeHandle handle) { return InfoOfOpened(Win(handle)); }

// Windows opens files by their full paths: nothing is held.
HeldFolder::HeldFolder(const QString& folder) : folder_(folder), handle_(nullptr) {}

HeldFolder::~HeldFolder() = default;

QByteArray HeldFolder::NameOf(const QString&) const { return {}; }

// Nothing is held, so the path is looked up just as it is given.
EntryInfo HeldFolder::EntryOf(const QString& path) const { return platform::EntryOf(path); }

// Kinds come from the search data without opening each entry. A reparse point counts as a Link
// even when it is also a folder. FindExInfoBasic leaves out the short 8.3 names.
std::vector<FolderEntry> ListFolder(const QString& folder, bool* opened)
{
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = NativePath(IncludeTrailingPathDelimiter(folder) + u'*');
    // An empty folder name is never searched.
    HANDLE search = folder.isEmpty() ? INVALID_HANDLE_VALUE
                                     : ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A drive's empty root has no entry at all, not even ".".
    const bool empty = search == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND;
    // True when the search opened, and also when the folder simply has no entries.
    if (opened)
        *opened = search != INVALID_HANDLE_VALUE || empty;
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    // The first entry comes from FindFirstFileExW, so the body runs before FindNextFileW. A
    // continue in a do-while still goes to the condition, so skipping "." and ".." still moves on.
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == u"." || name == u"..")
            continue;
        FolderEntry entry;
        entry.name = name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            entry.kind = EntryKind::Link;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            entry.kind = EntryKind::Folder;
        else
            entry.kind = EntryKind::File;
        // Entries keep the order the file system returns them in; nothing sorts them.
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

int RemoveFile(const QString& path)
{
    if (path.isEmpty())
        return ErrorNotFound;
    return ::DeleteFileW(NativePath(path).c_str()) ? 0 : int(::GetLastError());
}

// MOVEFILE_REPLACE_EXISTING lets an existing target be replaced. Without MOVEFILE_COPY_ALLOWED, a
// move to another volume fails instead of becoming a copy.
int ReplaceFileByRename(const QString& from, const QString& to)
{
    return ::MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : int(::GetLastError());
}

// Appends six characters chosen from 62 to the prefix, so "C:\tmp\pc" may become
// "C:\tmp\pcA7x0Qz". CREATE_NEW never opens an existing file, and share mode 0 keeps others out
// while the handle is held. Only ERROR_FILE_EXISTS leads to another try, up to 100 of them. The
// path is set only on success.
NativeHandle CreateUniqueFile(const QString& prefix, QString& path)
{
    static constexpr char16_t Characters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QChar(Characters[QRandomGenerator::system()->bounded(int(std::size(Characters) - 1))]);
        HANDLE handle = ::CreateFileW(NativePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            path = name;
            return handle;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

int SetPermissionBits(NativeHandle, mode_t) { return 0; }

int CloseFile(NativeHandle handle) { return ::CloseHandle(Win(handle)) ? 0 : int(::GetLastError()); }

// Changes the current folder of the whole process, not of one thread.
int EnterFolder(const QString& folder)
{
    if (folder.isEmpty())
        return ErrorNotFound;
    return ::SetCurrentDirectoryW(NativePath(folder).c_str()) ? 0 : int(::GetLastError());
}

int64_t LongestNameIn(const QString&)
{
    // What NTFS, exFAT and FAT with long names allow, in UTF-16 units.
    return 255;
}

// Counted in UTF-16 units to match LongestNameIn, so a character outside the Basic Multilingual
// Plane counts as 2.
int64_t NameLength(const QString& name) { return name.size(); }

// Throws EInOutError with the system's message. The parent folder must already exist, and a folder
// that is already there is an error too.
void CreateDir(const QString& path)
{
    const int error = path.isEmpty()
                          ? ErrorNotFound
                          : (::CreateDirectoryW(NativePath(path).c_str(), nullptr) ? 0 : int(::GetLastError()));
    if (error)
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\". %2").arg(path, SysErrorMessage(error)));
}

// "C:x" is relative to drive C's current folder and is not absolute; "\x" and "\\server\share"
// count as absolute.
bool IsAbsolutePath(const QString& path)
{
    return path.startsWith(u'\\') || path.startsWith(u'/')
           || (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/'));
}

// The first call returns the size including the terminating null, the second the length without
// it: for "C:\data", needed is 8 and length is 7. If the folder grew between the two calls, length
// reaches needed and the result is empty.
QString CurrentFolder()
{
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return {};
    std::wstring folder(needed, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(needed, folder.data());
    if (length == 0 || length >= needed)
        return {};
    folder.resize(length);
    return PathFromNative(folder);
}

mode_t CurrentUmask() { return 0; }

// Only the read-only attribute is mapped: 0444 when it is set and 0666 otherwise, never an execute
// bit.
std::optional<mode_t> PermissionBitsOf(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(NativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

std::optional<mode_t> PermissionBitsOf(NativeHandle handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Win(handle), &info))
        return std::nullopt;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

bool IsKernelMadeFile(NativeHandle) { return false; }

bool IsKernelMadeFile(const QString&) { return false; }

// Pipes and consoles have no version and give an empty one.
FileVersion VersionOf(NativeHandle handle)
{
    if (::GetFileType(Win(handle)) != FILE_TYPE_DISK)
        return {};
    const FileVersion version = SizeAndTimeOf(handle);
    return version;
}

FileVersion SizeAndTimeOf(NativeHandle handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Win(handle), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    // The time is the FILETIME of the last write, taken as one 64-bit count.
    return {true, Combine(info.nFileSizeHigh, info.nFileSizeLow),
            Combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

// Files are opened with FILE_FLAG_SEQUENTIAL_SCAN, which is the system's whole hint.
void AdviseSequential(NativeHandle) {}

void AdviseWillNeed(NativeHandle, int64_t, int64_t) {}

NativeHandle StandardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }
NativeHandle StandardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
NativeHandle StandardError() { return ::GetStdHandle(STD_ERROR_HANDLE); }

// GetConsoleMode succeeds only for a console, so output sent to a file or pipe is not a terminal.
// GetStdHandle can give null or INVALID_HANDLE_VALUE, and both are rejected first.
bool IsTerminal(NativeHandle handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(Win(handle), &mode);
}

int WriteAll(NativeHandle handle, const char* bytes, int64_t count)
{
    for (int64_t written = 0; written < count;) {
        DWORD n = 0;
        // WriteFile takes a DWORD count, so each call writes at most 1 GiB: 3 GiB takes three
        // calls. Partial writes loop until all bytes are out.
        const DWORD step = static_cast<DWORD>(std::min<int64_t>(count - written, 1 << 30));
        if (!::WriteFile(Win(handle), bytes + written, step, &n, nullptr))
            return int(::GetLastError());
        // A write that takes nothing would loop forever, so it is reported as a full disk.
        if (n == 0)
            return ErrorDiskFull;
        written += n;
    }
    return 0;
}

bool IsPipe(const QString&) { return false; }

// Only a console takes UTF-16 text through WriteConsoleW; anything else gets bytes.
bool TakesText(NativeHandle handle) { return IsTerminal(handle); }

int WriteText(NativeHandle handle, const QString& text)
{
    const auto* units = reinterpret_cast<const wchar_t*>(text.utf16());
    for (qsizetype written = 0; written < text.size();) {
        DWORD n = 0;
        qsizetype step = std::min<qsizetype>(text.size() - written, 16384);
        // A pair of surrogates is one character: never written in two calls.
        if (step > 1 && written + step < text.size() && text[written + step - 1].isHighSurrogate())
            --step;
        if (!::WriteConsoleW(Win(handle), units + written, static_cast<DWORD>(step), &n, nullptr))
            return int(::GetLastError());
        if (n == 0)
            return ErrorDiskFull;
        written += n;
    }
    return 0;
}

} // namespace platform
