// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Path texts and file-system queries with the original run-time library's rules.
// On Windows the folder part of a path ends at its last "\" or ":" (or "/",
// which Windows takes for "\" as well), here at its last "/".
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

#ifdef _WIN32
inline constexpr QChar PathDelim = u'\\';
inline constexpr std::u16string_view PathAndDriveDelimiters = u"\\/:";
// A HANDLE, without bringing <windows.h> into every unit.
using NativeHandle = void*;
// How the file system compares names: "X.BIN.001" is the file "x.bin.001".
inline constexpr Qt::CaseSensitivity NameCase = Qt::CaseInsensitive;
#else
inline constexpr QChar PathDelim = u'/';
inline constexpr std::u16string_view PathAndDriveDelimiters = u"/";
using NativeHandle = int;
inline constexpr Qt::CaseSensitivity NameCase = Qt::CaseSensitive;
#endif

#ifdef _WIN32
// A path as the wide-character calls take it: the text as Qt holds it, with
// "\\?\" in front of an absolute path too long for the plain form.
std::wstring NativePath(const QString& path);
QString PathFromNative(const std::wstring& native);
QString PathFromNative(const QByteArray& utf8);
#else
// A path as the system's calls take it, and a name the system gave back as
// text. Names are bytes to the system and need not be UTF-8: each byte of a
// sequence that is not valid UTF-8 becomes a lone surrogate U+DC80 + (byte -
// 0x80) and turns back into that byte, so that every name survives the round
// trip and never comes back as another file's name.
QByteArray NativePath(QStringView path);
QString PathFromNative(const QByteArray& native);
#endif
// A name as bytes in a file or on a pipe (set records, checksum lists, the
// command line tool's output): the system's own bytes here, UTF-8 on Windows.
QByteArray NameBytes(const QString& name);
QString NameFromBytes(const QByteArray& bytes);
// True when the text holds such a byte: no text can show the name it stands for.
bool HoldsRawBytes(const QString& path);
// The path for people to read: each byte that is not UTF-8 shown as U+FFFD.
QString ShownPath(const QString& path);
// For a path that a dialog gave back (Qt shows each name as text, a byte that is
// not UTF-8 as U+FFFD): true when one of its levels reads as the name of an
// entry whose bytes differ from that text, so the path may stand for another
// file than the one chosen. Never on Windows, whose names are text.
bool ReadsAsAnotherEntry(const QString& path);

// Index of the last path or drive delimiter, or -1.
qsizetype LastDelimiter(const QString& path);
// Everything up to and including the last delimiter.
QString ExtractFilePath(const QString& path);
// Everything after the last delimiter.
QString ExtractFileName(const QString& path);
QString IncludeTrailingPathDelimiter(const QString& path);

// The system's code of the error the last call failed with (errno, GetLastError).
int LastError();

// What a path or handle names. Links count as what they lead to, except for
// LinkEntryOf, which looks at the entry itself.
enum class EntryKind {
    Missing, // nothing there, or the system could not look (error says why)
    File,    // a regular file of stored bytes
    Folder,
    Link,  // only from LinkEntryOf and ListFolder
    Other, // a device, a pipe, a socket
};
// The identity of a file however its paths are spelled (device and inode;
// volume serial and file index on Windows).
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
struct EntryInfo {
    EntryKind kind = EntryKind::Missing;
    int64_t size = 0;
    FileIdentity identity;
    int error = 0; // the system's reason, for Missing
    bool Exists() const { return kind != EntryKind::Missing; }
    // Missing because no entry has (or could have) that name, not because it
    // could not be looked at.
    bool NamesNothing() const;
};
EntryInfo EntryOf(const QString& path);
EntryInfo LinkEntryOf(const QString& path);
EntryInfo EntryOf(NativeHandle handle);

// One entry of a folder listing. kind is what the listing tells without a
// further look (Link for a link, Missing when it does not tell).
struct FolderEntry {
    QString name;
    EntryKind kind = EntryKind::Missing;
    // False for a name that no text gives back exactly (the system's bytes
    // differ from NameBytes(name)); such a name must not be acted on.
    bool exactName = true;
};
// The entries of a folder, "." and ".." left out, in the system's order;
// nothing when it cannot be read (LastError tells why).
std::vector<FolderEntry> ListFolder(const QString& folder, bool* opened = nullptr);
// True when the entry of a listing is a folder, links followed.
bool IsFolderEntry(const QString& folder, const FolderEntry& entry);

// A folder kept open while many files in it are reached: each look-up starts
// from it instead of walking the whole path again, which is most of the cost
// of opening a small file. Paths outside it, and every path where no folder
// can be held (Windows, a folder that cannot be opened), go the usual way.
class HeldFolder {
public:
    // folder: a path ending with the delimiter, as ExtractFilePath gives it.
    explicit HeldFolder(const QString& folder);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // The system's form of a path directly in this folder, relative to it; empty
    // for any other path, or when no folder is held.
    QByteArray NameOf(const QString& path) const;
    NativeHandle Handle() const { return handle_; }
    // EntryOf(path), from the folder where it lies there.
    EntryInfo EntryOf(const QString& path) const;

private:
    QString folder_;
    NativeHandle handle_;
};

// Removes a file (not a folder); 0 or the system's reason.
int RemoveFile(const QString& path);
// Puts the file at from in place of whatever to names, in one step; 0 or the
// system's reason.
int ReplaceFileByRename(const QString& from, const QString& to);
// Creates a new file named prefix followed by six characters of its own, open
// for writing only by this process; its handle (path set), or an invalid one
// with the reason in LastError().
NativeHandle CreateUniqueFile(const QString& prefix, QString& path);
// Sets an open file's read, write and execute bits; 0 or the system's reason.
// Nothing on Windows.
int SetPermissionBits(NativeHandle handle, mode_t bits);
// Closes a handle that CreateUniqueFile gave; 0 or the system's reason.
int CloseFile(NativeHandle handle);
// Makes the process's current folder; 0 or the system's reason.
int EnterFolder(const QString& folder);
// The longest file name a folder takes, in the units NameLength counts.
int64_t LongestNameIn(const QString& folder);
int64_t NameLength(const QString& name);

// True only for an existing file that is not a folder (links are followed).
bool FileExists(const QString& path);
// True only for an existing folder.
bool DirectoryExists(const QString& path);
// Creates the last level of the path; throws EInOutError naming the system's error.
void CreateDir(const QString& path);

// True for a path that starts from a root (on Windows also a drive's root or a
// share); Qt's own test also takes ":name" for one of its resources.
bool IsAbsolutePath(const QString& path);
// The process's current folder as the system reports it, or empty text
// (LastError set) when it cannot: the folder was removed, or its path is too long.
QString CurrentFolder();
// A relative path taken against the current folder, its text kept (".." is not
// folded away, which would be wrong after a link); an empty or absolute one as
// it is. Throws EInOutError when the current folder cannot be read: a relative
// path is never taken from another folder.
QString AbsolutePath(const QString& path);

// True when both paths name one existing file, however they are spelled.
bool SameFile(const QString& a, const QString& b);

// The process's file-creation mask, which the system takes from every new
// file's bits. Windows has neither mask nor bits: 0 there.
mode_t CurrentUmask();
// The read, write and execute bits of an existing file (links followed); nothing
// for an empty path or one that names nothing. On Windows 0444 for a read-only
// file and 0666 for any other.
std::optional<mode_t> PermissionBitsOf(const QString& path);
std::optional<mode_t> PermissionBitsOf(NativeHandle handle);

// Files that the kernel makes up as they are read (/proc, /sys, cgroups,
// debugfs …) list a size that is not their length; their file systems hold no
// blocks at all. Memory file systems that may also report none (ramfs, tmpfs
// without a limit) hold real files and do not count. None on Windows.
bool IsKernelMadeFile(NativeHandle handle);
bool IsKernelMadeFile(const QString& path);

// What identifies a stored file's content from outside: a file that another
// program changes while it is read gives bytes that were never the file.
struct FileVersion {
    bool stored = false; // a regular file of stored bytes; only such files can be compared
    int64_t size = 0;
    int64_t modified = 0; // the time of the last change, in the system's finest unit
    bool operator==(const FileVersion& other) const = default;
};
FileVersion VersionOf(NativeHandle handle);
// The size and time of a file already known to be stored, one call: for
// checking again a version taken with VersionOf. Not stored when the call fails.
FileVersion SizeAndTimeOf(NativeHandle handle);

// Hints that a file will be read from start to end; the system may read ahead.
void AdviseSequential(NativeHandle handle);
void AdviseWillNeed(NativeHandle handle, int64_t offset, int64_t length);

// The process's standard streams.
NativeHandle StandardInput();
NativeHandle StandardOutput();
NativeHandle StandardError();
// True for a terminal (a console on Windows).
bool IsTerminal(NativeHandle handle);
// True for a named pipe (a FIFO; links followed), looked at without opening
// it. Never on Windows, whose pipes have no names among the files.
bool IsPipe(const QString& path);
// Writes every byte; 0 or the system's reason (a handle that takes nothing
// counts as full).
int WriteAll(NativeHandle handle, const char* bytes, int64_t count);
// True for a Windows console, which takes text rather than bytes; never here.
bool TakesText(NativeHandle handle);
// Writes text to such a console (elsewhere its NameBytes); 0 or the system's reason.
int WriteText(NativeHandle handle, const QString& text);

} // namespace platform
