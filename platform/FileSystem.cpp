// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileSystem.h"

#include "platform/Exceptions.h"

namespace platform {

qsizetype LastDelimiter(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (PathAndDriveDelimiters.find(path[i].unicode()) != std::u16string_view::npos)
            return i;
    return -1;
}

QString ExtractFilePath(const QString& path) { return path.left(LastDelimiter(path) + 1); }

QString ExtractFileName(const QString& path) { return path.mid(LastDelimiter(path) + 1); }

QString IncludeTrailingPathDelimiter(const QString& path)
{
    // A Windows path may already end in "/", which separates there too.
    const bool ends = path.endsWith(PathDelim) || (PathDelim != u'/' && path.endsWith(u'/'));
    return ends ? path : path + PathDelim;
}

bool IsFolderEntry(const QString& folder, const FolderEntry& entry)
{
    if (entry.kind == EntryKind::Folder)
        return true;
    if (entry.kind != EntryKind::Link && entry.kind != EntryKind::Missing)
        return false;
    // A link, or an entry the listing could not tell: where it leads decides.
    return EntryOf(IncludeTrailingPathDelimiter(folder) + entry.name).kind == EntryKind::Folder;
}

bool FileExists(const QString& path)
{
    const EntryInfo entry = EntryOf(path);
    return entry.Exists() && entry.kind != EntryKind::Folder;
}

bool DirectoryExists(const QString& path) { return EntryOf(path).kind == EntryKind::Folder; }

QString AbsolutePath(const QString& path)
{
    if (path.isEmpty() || IsAbsolutePath(path))
        return path;
    // Qt's current path reads "/" or nothing when the system cannot tell it,
    // which would send the name to another folder.
    const QString folder = CurrentFolder();
    if (folder.isEmpty()) {
        const int error = LastError();
        throw EInOutError(
            QStringLiteral("Cannot read the current folder for \"%1\". %2").arg(path, SysErrorMessage(error)));
    }
    // The current folder put in front, nothing else changed: "link/.." must stay
    // for the system to resolve, as it would for the relative path.
    return IncludeTrailingPathDelimiter(folder) + path;
}

bool SameFile(const QString& a, const QString& b)
{
    const EntryInfo ea = EntryOf(a);
    if (!ea.Exists())
        return false;
    const EntryInfo eb = EntryOf(b);
    return eb.Exists() && ea.identity == eb.identity;
}

} // namespace platform
