// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileSystem.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace platform {

namespace {

// A byte that is not part of valid UTF-8 stands in text as one of these.
constexpr char16_t FirstRawByte = 0xDC80;
// The range holds 128 values, one for each byte 0x80 to 0xFF; bytes below 0x80 are ASCII, always
// valid, and never need one.
constexpr char16_t LastRawByte = 0xDCFF;

// A valid surrogate pair can also land here: U+10080 is D800 DC80. Callers therefore skip over
// pairs before they ask about a lone unit.
bool IsRawByte(QChar c) { return c.unicode() >= FirstRawByte && c.unicode() <= LastRawByte; }

// The length of the valid UTF-8 sequence at the start of bytes (lead byte at
// least 0x80), or 0 when there is none. Overlong forms, encoded surrogates and
// code points above U+10FFFF are not valid: were surrogates taken, a name
// holding the UTF-8 form of U+DC80 would come back as the byte 0x80.
int Utf8SequenceLength(const unsigned char* bytes, qsizetype available)
{
    // Leads C0 and C1 could only begin overlong two-byte forms, so two-byte sequences start at C2.
    // Continuation bytes 80-BF and leads F5-FF return 0.
    const unsigned char lead = bytes[0];
    int length = 0;
    // By default any continuation byte may follow. Only a few leads narrow the range of the second
    // byte.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs A0 or more, or the form is overlong. ED allows at most 9F, so ED A0 80 (U+D800)
        // is rejected.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs 90 or more to be no overlong four-byte form. F4 allows at most 8F, which keeps
        // the code at U+10FFFF or below.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the name gives 0, so each of its bytes becomes a raw byte.
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    // The third and fourth bytes only need the form 10xxxxxx; their ranges are not narrowed by the
    // lead.
    for (int i = 2; i < length; ++i)
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

char32_t DecodeUtf8(const unsigned char* bytes, int length)
{
    // Takes only lengths that Utf8SequenceLength accepted. 0x7F >> length keeps the lead's payload
    // bits. For C3 A9: (C3 & 1F) = 3, then (3 << 6) | 29 = E9, which is é.
    char32_t code = bytes[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        code = (code << 6) | (bytes[i] & 0x3F);
    return code;
}

void AppendUtf8(QByteArray& bytes, char32_t code)
{
    // Chooses 1 to 4 bytes by the code's range. A lone surrogate given here becomes three bytes
    // beginning ED, and PathFromNative reads those back as three raw bytes.
    if (code < 0x80) {
        bytes += char(code);
    } else if (code < 0x800) {
        bytes += char(0xC0 | (code >> 6));
        bytes += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += char(0xE0 | (code >> 12));
        bytes += char(0x80 | ((code >> 6) & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    } else {
        bytes += char(0xF0 | (code >> 18));
        bytes += char(0x80 | ((code >> 12) & 0x3F));
        bytes += char(0x80 | ((code >> 6) & 0x3F));
        bytes += char(0x80 | (code & 0x3F));
    }
}

// True for empty bytes as well.
bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// For "aé" the ASCII prefix is "a". The array is then truncated to 1 byte, and é is appended as C3
// A9.
QByteArray NativePath(QStringView path)
{
    // Most paths are ASCII, whose bytes are their characters: one pass, no decoding.
    QByteArray bytes(path.size(), Qt::Uninitialized);
    char* out = bytes.data();
    qsizetype ascii = 0;
    for (; ascii < path.size() && path[ascii].unicode() < 0x80; ++ascii)
        out[ascii] = char(path[ascii].unicode());
    if (ascii == path.size())
        return bytes;
    bytes.truncate(ascii);
    for (qsizetype i = ascii; i < path.size(); ++i) {
        const QChar c = path[i];
        // Pairs are tested before IsRawByte, since a pair's low half can fall in the raw range.
        // The pair becomes one four-byte sequence.
        if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(c, path[++i]));
        } else if (IsRawByte(c)) {
            // U+DC80 + n turns back into byte 0x80 + n; U+DCFF gives 0xFF.
            bytes += char(c.unicode() - FirstRawByte + 0x80);
        } else {
            // Other lone surrogates come from no name; they keep a form of their own.
            AppendUtf8(bytes, c.unicode());
        }
    }
    return bytes;
}

// ASCII reads the same as Latin-1, so the fast path is exact.
QString PathFromNative(const QByteArray& native)
{
    if (IsAscii(native))
        return QString::fromLatin1(native);
    QString text;
    // No more units than bytes are ever needed: one byte gives one unit, and two to four bytes
    // give one or two.
    text.reserve(native.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(native.constData());
    for (qsizetype i = 0; i < native.size();) {
        if (bytes[i] < 0x80) {
            text += QChar(bytes[i++]);
            continue;
        }
        const int length = Utf8SequenceLength(bytes + i, native.size() - i);
        // For the bytes FF 61 this gives U+DCFF and then "a".
        if (length == 0) {
            text += QChar(char16_t(FirstRawByte + bytes[i++] - 0x80));
            continue;
        }
        const char32_t code = DecodeUtf8(bytes + i, length);
        // Codes above U+FFFF need a pair of UTF-16 units.
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        i += length;
    }
    return text;
}

// Pairs are stepped over whole, so only a lone unit in the raw range counts.
bool HoldsRawBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i].isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate())
            ++i;
        else if (IsRawByte(path[i]))
            return true;
    }
    return false;
}

// Characters are swapped in place, so the result has the same length. Pairs and all other
// characters stay as they are.
QString ShownPath(const QString& path)
{
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
            ++i;
        else if (IsRawByte(shown[i]))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

// Only levels that hold U+FFFD are checked. The parent is listed, and an entry counts when its
// bytes differ from the level's own bytes but Qt decodes them to the same text. One example is a
// name of the byte FF shown as U+FFFD, next to the real name EF BF BD.
bool ReadsAsAnotherEntry(const QString& path)
{
    const QStringList levels = path.split(PathDelim);
    // For an absolute path the first level is empty and leaves "/" as it is. A relative path
    // starts from ".".
    QString parent = path.startsWith(PathDelim) ? QString(PathDelim) : QStringLiteral(".");
    for (const QString& level : levels) {
        if (level.contains(QChar::ReplacementCharacter)) {
            const QByteArray exact = NativePath(level);
            // A parent that cannot be opened is passed over, and that level then finds nothing.
            const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(NativePath(parent).constData()), &::closedir);
            if (dir) {
                while (const dirent* entry = ::readdir(dir.get())) {
                    // Read as the dialog reads it.
                    const QByteArray name(entry->d_name);
                    if (name != exact && QFile::decodeName(name) == level)
                        return true;
                }
            }
        }
        // Empty levels, from a leading or doubled delimiter, add nothing to the parent.
        if (!level.isEmpty())
            parent = IncludeTrailingPathDelimiter(parent) + level;
    }
    return false;
}

namespace {

bool StatPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0;
}

EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

// errno is read inside this call, right after the failed system call that is its argument, before
// anything else can change it.
EntryInfo InfoOf(int result, const struct stat& st)
{
    if (result != 0)
        return {EntryKind::Missing, 0, {}, errno};
    return {KindOf(st.st_mode), st.st_size, {uint64_t(st.st_dev), uint64_t(st.st_ino)}, 0};
}

} // namespace

QByteArray NameBytes(const QString& name) { return NativePath(name); }

QString NameFromBytes(const QByteArray& bytes) { return PathFromNative(bytes); }

int LastError() { return errno; }

// ENOTDIR means a level of the path is not a folder, so nothing can lie below it.
bool EntryInfo::NamesNothing() const
{
    // No file can have a name too long for its file system.
    return kind == EntryKind::Missing && (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG);
}

// An empty path reports ENOENT without a system call. stat follows links, so a link gives the kind
// of its target.
EntryInfo EntryOf(const QString& path)
{
    struct stat st {};
    if (path.isEmpty())
        return {EntryKind::Missing, 0, {}, ENOENT};
    return InfoOf(::stat(NativePath(path).constData(), &st), st);
}

// lstat looks at the entry itself, so a link gives Link here.
EntryInfo LinkEntryOf(const QString& path)
{
    struct stat st {};
    if (path.isEmpty())
        return {EntryKind::Missing, 0, {}, ENOENT};
    return InfoOf(::lstat(NativePath(path).constData(), &st), st);
}

EntryInfo EntryOf(NativeHandle handle)
{
    struct stat st {};
    return InfoOf(::fstat(handle, &st), st);
}

// An empty folder and one that cannot be opened both give no entries. Only *opened tells them
// apart.
std::vector<FolderEntry> ListFolder(const QString& folder, bool* opened)
{
    std::vector<FolderEntry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(NativePath(folder).constData()), &::closedir);
    if (opened)
        *opened = dir != nullptr;
    if (!dir)
        return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        FolderEntry item;
        // ASCII comes back as it went.
        const bool ascii = IsAscii(name);
        item.name = ascii ? QString::fromLatin1(name) : PathFromNative(name.toByteArray());
        // A non-ASCII name is exact only when its text turns back into the very bytes the system
        // gave.
        item.exactName = ascii || NativePath(item.name) == name;
        switch (entry->d_type) {
        case DT_REG:
            item.kind = EntryKind::File;
            break;
        case DT_DIR:
            item.kind = EntryKind::Folder;
            break;
        case DT_LNK:
            item.kind = EntryKind::Link;
            break;
        // File systems that leave d_type unset give Missing, which IsFolderEntry settles with a
        // further look.
        case DT_UNKNOWN:
            item.kind = EntryKind::Missing;
            break;
        default:
            item.kind = EntryKind::Other;
            break;
        }
        entries.push_back(std::move(item));
    }
    return entries;
}

// O_PATH holds the folder only for look-ups, not for reading. A folder text without a trailing
// delimiter leaves -1, so every look-up goes by full path.
HeldFolder::HeldFolder(const QString& folder) : folder_(folder), handle_(-1)
{
    if (folder.endsWith(PathDelim))
        handle_ = ::open(NativePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

HeldFolder::~HeldFolder()
{
    if (handle_ >= 0)
        ::close(handle_);
}

// With folder "/a/", the path "/a/b" gives "b". "/a/" itself, "/ab", and "/a/b/c" all give empty.
// The test is by text, case-sensitive.
QByteArray HeldFolder::NameOf(const QString& path) const
{
    if (handle_ < 0 || path.size() <= folder_.size() || !path.startsWith(folder_)
        || path.indexOf(PathDelim, folder_.size()) >= 0)
        return {};
    return NativePath(QStringView(path).sliced(folder_.size()));
}

EntryInfo HeldFolder::EntryOf(const QString& path) const
{
    const QByteArray name = NameOf(path);
    if (name.isEmpty())
        return platform::EntryOf(path);
    struct stat st {};
    // Flags 0 follows links, as EntryOf(path) does.
    return InfoOf(::fstatat(handle_, name.constData(), &st, 0), st);
}

int RemoveFile(const QString& path) { return ::unlink(NativePath(path).constData()) == 0 ? 0 : errno; }

int ReplaceFileByRename(const QString& from, const QString& to)
{
    return ::rename(NativePath(from).constData(), NativePath(to).constData()) == 0 ? 0 : errno;
}

NativeHandle CreateUniqueFile(const QString& prefix, QString& path)
{
    QByteArray pattern = NativePath(prefix) + "XXXXXX";
    // mkostemp replaces the six X's in pattern itself, so path is read back from it. O_CLOEXEC
    // keeps the handle out of started programs.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    path = PathFromNative(pattern);
    return fd;
}

int SetPermissionBits(NativeHandle handle, mode_t bits) { return ::fchmod(handle, bits) == 0 ? 0 : errno; }

int CloseFile(NativeHandle handle) { return ::close(handle) == 0 ? 0 : errno; }

int EnterFolder(const QString& folder)
{
    if (folder.isEmpty())
        return ENOENT;
    return ::chdir(NativePath(folder).constData()) == 0 ? 0 : errno;
}

int64_t LongestNameIn(const QString& folder)
{
    // pathconf gives -1 when it knows no limit or fails; NAME_MAX stands in then.
    const long limit = ::pathconf(NativePath(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// Counts the system's bytes: "é" counts 2.
int64_t NameLength(const QString& name) { return NativePath(name).size(); }

void CreateDir(const QString& path)
{
    // The 0777 bits are reduced by the process's umask.
    const int error = path.isEmpty() ? ENOENT : (::mkdir(NativePath(path).constData(), 0777) == 0 ? 0 : errno);
    if (error)
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\". %2").arg(path, SysErrorMessage(error)));
}

bool IsAbsolutePath(const QString& path) { return path.startsWith(u'/'); }

QString CurrentFolder()
{
    // The system sizes the text, so that no length of path is cut.
    const std::unique_ptr<char, void (*)(void*)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? PathFromNative(QByteArray(folder.get())) : QString();
}

mode_t CurrentUmask()
{
    // The mask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::optional<mode_t> PermissionBitsOf(const QString& path)
{
    struct stat st {};
    if (!StatPath(path, st))
        return std::nullopt;
    // Keeps the owner, group and other bits. The file type and the setuid, setgid and sticky bits
    // are dropped.
    return st.st_mode & 0777;
}

std::optional<mode_t> PermissionBitsOf(NativeHandle handle)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return std::nullopt;
    return st.st_mode & 0777;
}

namespace {
#ifdef __linux__
// No blocks marks a kernel-made file system. ramfs and tmpfs may also report none but hold real
// files.
bool HoldsNoBlocks(const struct statfs& fs)
{
    return fs.f_blocks == 0 && fs.f_type != RAMFS_MAGIC && fs.f_type != TMPFS_MAGIC;
}
#endif

// 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }
} // namespace

bool IsKernelMadeFile(NativeHandle handle)
{
#ifdef __linux__
    struct statfs fs {};
    return ::fstatfs(handle, &fs) == 0 && HoldsNoBlocks(fs);
#else
    (void)handle;
    return false;
#endif
}

bool IsKernelMadeFile(const QString& path)
{
#ifdef __linux__
    struct statfs fs {};
    return !path.isEmpty() && ::statfs(NativePath(path).constData(), &fs) == 0 && HoldsNoBlocks(fs);
#else
    (void)path;
    return false;
#endif
}

FileVersion VersionOf(NativeHandle handle)
{
    struct stat st {};
    // A file that is not regular, or one the kernel makes up, gives stored false.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || IsKernelMadeFile(handle))
        return {};
    return {true, st.st_size, Nanoseconds(st.st_mtim)};
}

FileVersion SizeAndTimeOf(NativeHandle handle)
{
    struct stat st {};
    // One fstat and no kind checks, since the caller already knows the file is stored.
    if (::fstat(handle, &st) != 0)
        return {};
    return {true, st.st_size, Nanoseconds(st.st_mtim)};
}

// Offset 0 with length 0 covers the whole file. The result of the hint is ignored.
void AdviseSequential(NativeHandle handle) { ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL); }

void AdviseWillNeed(NativeHandle handle, int64_t offset, int64_t length)
{
    ::posix_fadvise(handle, offset, length, POSIX_FADV_WILLNEED);
}

NativeHandle StandardInput() { return STDIN_FILENO; }
NativeHandle StandardOutput() { return STDOUT_FILENO; }
NativeHandle StandardError() { return STDERR_FILENO; }

bool IsTerminal(NativeHandle handle) { return ::isatty(handle) == 1; }

bool IsPipe(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

int WriteAll(NativeHandle handle, const char* bytes, int64_t count)
{
    for (int64_t written = 0; written < count;) {
        const ssize_t n = ::write(handle, bytes + written, static_cast<size_t>(count - written));
        // An interrupted write is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes 0 bytes counts as full (ENOSPC), so the loop cannot spin forever.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        written += n;
    }
    return 0;
}

bool TakesText(NativeHandle) { return false; }

int WriteText(NativeHandle handle, const QString& text)
{
    // Raw bytes go out as the original bytes, since no console here takes text.
    const QByteArray bytes = NameBytes(text);
    return WriteAll(handle, bytes.constData(), bytes.size());
}

} // namespace platform
