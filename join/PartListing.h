// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The part listing: the entries of one folder whose names match a mask, kept in
// the order the join relies on. It stands in for the hidden file-list control of
// the Join page and keeps its habits: it is filled lazily, and every reading makes
// its folder the process's current folder.
#include <QString>
#include <QStringList>

namespace join {

// True when a bare entry name matches one name pattern, letter case ignored.
// "*" stands for any run of characters (none included) and "?" for one. Two
// habits of the system's directory search are kept: a pattern that ends in ".*"
// also matches the name without that ending ("B.*" matches B), and a "*" right
// before the pattern's last "." reaches the name's last "." ("*.0*" matches the
// names whose last extension begins with "0").
bool MatchesPattern(const QString& name, const QString& pattern);

// Listing order: letter case ignored, character by character (digits as
// characters), a name before any longer name it begins. Names that differ only
// in case keep a fixed order among themselves.
bool ListingLess(const QString& a, const QString& b);

// How a mask is read: as name patterns separated by ";", the file-list
// control's habit, or as one pattern made from a path, whose ";" belongs to a
// folder's or a file's name.
enum class MaskKind { Patterns, OnePattern };

// The sorted entries that match the mask. A pattern with a folder path searches
// that folder, relative to folder when it is relative; a bare pattern searches
// folder. Every kind of entry is listed, dot files included; folders as
// "[name]", anything else by its bare name. A folder that cannot be read lists
// nothing.
QStringList ReadListing(const QString& folder, const QString& mask, MaskKind kind = MaskKind::Patterns);
// The same entries in the system's order, for a reader that orders them itself.
QStringList ReadUnorderedListing(const QString& folder, const QString& mask, MaskKind kind = MaskKind::Patterns);

class PartListing {
public:
    // The listing starts in the process's current folder with the mask "*.*".
    PartListing();

    // The listing folder, as the system reports it (no trailing delimiter).
    const QString& Directory() const { return directory_; }
    // Enters the folder of a path that ends in a delimiter (an empty path stays
    // where it is) and reads the listing again when the folder changed. Throws
    // EInOutError with the system's reason when the folder cannot be entered.
    void ApplyFilePath(const QString& folderPath);

    const QString& Mask() const { return mask_; }
    // Reads the listing again when the mask changed; its ";" separates patterns.
    void SetMask(const QString& mask);
    // Reads the listing again.
    void Update();
    // ApplyFilePath, SetMask and Update in one: the folder is read once, for
    // the new mask, however large the folders met on the way. On a folder that
    // cannot be entered it throws as ApplyFilePath does, the listing unchanged.
    void Show(const QString& folderPath, const QString& mask, MaskKind kind = MaskKind::Patterns);

    // The first use fills the listing with the folder and mask current then;
    // until then, changes of folder and mask and Update read nothing.
    void EnsureFilled();
    int Count();
    QString Item(int index);
    const QStringList& Items();

private:
    void Read();

    QString directory_;
    QString mask_ = QStringLiteral("*.*");
    MaskKind kind_ = MaskKind::Patterns;
    QStringList items_;
    bool filled_ = false;
};

} // namespace join
