#pragma once
// Path texts and file-system queries with the original run-time library's rules.
// On Windows the folder part of a path ends at its last "\" or ":", here at its
// last "/".
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace platform {

#ifdef _WIN32
inline constexpr QChar PathDelim = u'\\';
inline const QString PathAndDriveDelimiters = QStringLiteral("\\:");
#else
inline constexpr QChar PathDelim = u'/';
inline const QString PathAndDriveDelimiters = QStringLiteral("/");
#endif

// A path as the system's calls take it, and a name the system gave back as
// text. Names are bytes to the system and need not be UTF-8: each byte of a
// sequence that is not valid UTF-8 becomes a lone surrogate U+DC80 + (byte -
// 0x80) and turns back into that byte, so that every name survives the round
// trip and never comes back as another file's name.
QByteArray NativePath(const QString& path);
QString PathFromNative(const QByteArray& native);
// True when the text holds such a byte: no text can show the name it stands for.
bool HoldsRawBytes(const QString& path);
// The path for people to read: each byte that is not UTF-8 shown as U+FFFD.
QString ShownPath(const QString& path);
// For a path that a dialog gave back (Qt shows each name as text, a byte that is
// not UTF-8 as U+FFFD): true when one of its levels reads as the name of an
// entry whose bytes differ from that text, so the path may stand for another
// file than the one chosen.
bool ReadsAsAnotherEntry(const QString& path);

// Index of the last path or drive delimiter, or -1.
qsizetype LastDelimiter(const QString& path);
// Everything up to and including the last delimiter.
QString ExtractFilePath(const QString& path);
// Everything after the last delimiter.
QString ExtractFileName(const QString& path);
QString IncludeTrailingPathDelimiter(const QString& path);

// True only for an existing file that is not a folder (links are followed).
bool FileExists(const QString& path);
// True only for an existing folder.
bool DirectoryExists(const QString& path);
// Creates the last level of the path; throws EInOutError naming the system's error.
void CreateDir(const QString& path);

// True for a path that starts from a root (on Windows also a drive's root or a
// share); Qt's own test also takes ":name" for one of its resources.
bool IsAbsolutePath(const QString& path);
// The process's current folder as the system reports it, or empty text (errno
// set) when it cannot: the folder was removed, or its path is too long.
QString CurrentFolder();
// A relative path taken against the current folder, its text kept (".." is not
// folded away, which would be wrong after a link); an empty or absolute one as
// it is. Throws EInOutError when the current folder cannot be read: a relative
// path is never taken from another folder.
QString AbsolutePath(const QString& path);

// True when both paths name one existing file, however they are spelled.
bool SameFile(const QString& a, const QString& b);

// The process's file-creation mask, which the system takes from every new file's bits.
mode_t CurrentUmask();
// The read, write and execute bits of an existing file (links followed); nothing
// for an empty path or one that names nothing.
std::optional<mode_t> PermissionBitsOf(const QString& path);

// Files that the kernel makes up as they are read (/proc, /sys, cgroups,
// debugfs …) list a size that is not their length; their file systems hold no
// blocks at all. Memory file systems that may also report none (ramfs, tmpfs
// without a limit) hold real files and do not count.
bool IsKernelMadeFile(int handle);
bool IsKernelMadeFile(const QString& path);

// What identifies a stored file's content from outside: a file that another
// program changes while it is read gives bytes that were never the file.
struct FileVersion {
    bool stored = false; // a regular file of stored bytes; only such files can be compared
    int64_t size = 0;
    timespec modified {};
    bool operator==(const FileVersion& other) const;
};
FileVersion VersionOf(int handle);

} // namespace platform
