// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/PartListing.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace join {

namespace {

// Plain wildcard match: "*" any run, "?" any one character.
bool GlobMatches(QStringView name, QStringView pattern)
{
    // Two cursors walk the name and the pattern. starPattern remembers the last "*" met, and
    // starName where the name stood when it was met, so a mismatch can go back and let that "*"
    // take one more character. For "ab.c" against "*.c", the "*" takes nothing, then "a", then
    // "ab", after which "." and "c" match.
    qsizetype n = 0, p = 0;
    qsizetype starPattern = -1, starName = 0;
    while (n < name.size()) {
        // A "*" is a wildcard even where the name holds a "*" of its own.
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (starPattern >= 0) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Once the name is used up, what is left of the pattern matches only when it is all "*", each
    // taking nothing.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool CoreMatches(QStringView name, QStringView pattern)
{
    // Only when the pattern's last "." follows a "*" are both split at their last ".", stems
    // matched apart from extensions. So "*.0*" takes "a.b.01" (".01" against ".0*") but not
    // "a.01.b", which a plain match would take. A name with no "." then never matches.
    const qsizetype patternDot = pattern.lastIndexOf(u'.');
    if (patternDot > 0 && pattern[patternDot - 1] == u'*') {
        const qsizetype nameDot = name.lastIndexOf(u'.');
        return nameDot >= 0 && GlobMatches(name.left(nameDot), pattern.left(patternDot))
               && GlobMatches(name.mid(nameDot), pattern.mid(patternDot));
    }
    return GlobMatches(name, pattern);
}

bool MatchesFolded(const QString& foldedName, const QString& foldedPattern)
{
    // A pattern ending in ".*" is tried first without those two characters, so "b.*" also takes
    // the name "b". Both tries run on folded text, so case never counts.
    if (foldedPattern.endsWith(u".*") && CoreMatches(foldedName, QStringView(foldedPattern).chopped(2)))
        return true;
    return CoreMatches(foldedName, foldedPattern);
}

// The pattern is folded once and each entry's name as it is compared. Folders go in as "[name]",
// so they read apart from files.
void AddMatches(const QString& folder, const QString& namePattern, QStringList& items)
{
    const QString foldedPattern = namePattern.toCaseFolded();
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        if (!MatchesFolded(entry.name.toCaseFolded(), foldedPattern))
            continue;
        items << (platform::IsFolderEntry(folder, entry) ? QStringLiteral("[%1]").arg(entry.name) : entry.name);
    }
}

// A name as a case-insensitive comparison sees it, unit by unit: each UTF-16
// unit replaced by that unit of its character's case folding (a pair's high
// surrogate as it stands, its low one from the pair's folding).
std::u16string OrderKey(const QString& name)
{
    // The key has exactly one unit per unit of the name, so keys compare position by position as
    // the names do. A surrogate that is not part of a pair stays unchanged.
    std::u16string key(name.size(), u'\0');
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(name[i - 1].unicode()))
            key[size_t(i)] =
                QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(name[i - 1].unicode(), unit)));
        else if (QChar::isSurrogate(unit))
            key[size_t(i)] = unit;
        else
            key[size_t(i)] = char16_t(QChar::toCaseFolded(char32_t(unit)));
    }
    return key;
}

// ListingLess's order, each name's key made once rather than at every comparison.
void SortListing(QStringList& items)
{
    // The names are moved into the keyed records and moved back in sorted order. Equal keys fall
    // back to a plain comparison of UTF-16 units, so "A" comes before "a".
    struct Keyed {
        std::u16string key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(items.size()));
    for (QString& name : items)
        keyed.push_back({OrderKey(name), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[size_t(i)].name);
}

} // namespace

bool MatchesPattern(const QString& name, const QString& pattern)
{
    return MatchesFolded(name.toCaseFolded(), pattern.toCaseFolded());
}

bool ListingLess(const QString& a, const QString& b)
{
    // A case-insensitive comparison comes first; names it finds equal are settled by their exact
    // UTF-16 units, so their order is fixed.
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

QStringList ReadListing(const QString& folder, const QString& mask, MaskKind kind)
{
    QStringList items = ReadUnorderedListing(folder, mask, kind);
    SortListing(items);
    return items;
}

QStringList ReadUnorderedListing(const QString& folder, const QString& mask, MaskKind kind)
{
    QStringList items;
    // With OnePattern the whole mask is one pattern, ";" included. Otherwise each ";"-separated
    // piece is searched in turn and its matches appended, so the unordered result runs pattern by
    // pattern.
    for (const QString& pattern : kind == MaskKind::OnePattern ? QStringList{mask} : mask.split(u';')) {
        // A pattern may carry a folder: an absolute one is searched as it stands, a relative one
        // under folder.
        const QString patternFolder = platform::ExtractFilePath(pattern);
        QString searched = folder;
        if (!patternFolder.isEmpty())
            searched = platform::IsAbsolutePath(patternFolder)
                           ? patternFolder
                           : platform::IncludeTrailingPathDelimiter(folder) + patternFolder;
        AddMatches(searched, platform::ExtractFileName(pattern), items);
    }
    return items;
}

// directory_ starts as the current folder; nothing is read until the listing is first used.
PartListing::PartListing() : directory_(platform::CurrentFolder()) {}

namespace {

[[noreturn]] void ThrowCannotEnter(const QString& folderPath, int error)
{
    throw platform::EInOutError(
        QStringLiteral("Cannot open folder \"%1\". %2").arg(folderPath, platform::SysErrorMessage(error)));
}

} // namespace

void PartListing::ApplyFilePath(const QString& folderPath)
{
    if (folderPath.isEmpty())
        return;
    // EnterFolder gives 0 on success and the system's error code otherwise.
    if (const int error = platform::EnterFolder(folderPath))
        ThrowCannotEnter(folderPath, error);
    // The folder is compared in the form the system reports after entering it, so another spelling
    // of the same folder does not read again. A listing that was never filled only records the new
    // folder.
    const QString entered = platform::CurrentFolder();
    if (entered == directory_)
        return;
    directory_ = entered;
    if (filled_)
        Read();
}

void PartListing::Show(const QString& folderPath, const QString& mask, MaskKind kind)
{
    // An empty folderPath skips entering: the error is 0 and the current folder is kept.
    if (const int error = folderPath.isEmpty() ? 0 : platform::EnterFolder(folderPath)) {
        // As after a failed change of folder: the listing stays what it was,
        // brought to life first if it never was.
        EnsureFilled();
        ThrowCannotEnter(folderPath, error);
    }
    if (!folderPath.isEmpty())
        directory_ = platform::CurrentFolder();
    mask_ = mask;
    kind_ = kind;
    // Read runs even on a listing never filled, so a successful Show always leaves it filled.
    Read();
}

void PartListing::SetMask(const QString& mask)
{
    // The read is skipped only when both the text and the kind are unchanged. The same text
    // earlier shown as OnePattern is read again as patterns.
    if (mask == mask_ && kind_ == MaskKind::Patterns)
        return;
    mask_ = mask;
    kind_ = MaskKind::Patterns;
    if (filled_)
        Read();
}

void PartListing::Update()
{
    if (filled_)
        Read();
}

void PartListing::EnsureFilled()
{
    if (!filled_)
        Read();
}

// Count, Item and Items each fill the listing first if it never was filled.
int PartListing::Count() { return static_cast<int>(Items().size()); }

QString PartListing::Item(int index) { return Items().at(index); }

const QStringList& PartListing::Items()
{
    EnsureFilled();
    return items_;
}

void PartListing::Read()
{
    // filled_ is set before entering, so a folder that cannot be entered still counts as read:
    // Update retries it, EnsureFilled does not. Entering directory_ again also makes it the
    // process's current folder.
    filled_ = true;
    items_.clear();
    // A folder that vanished lists nothing rather than the folder we happen to be in.
    if (platform::EnterFolder(directory_) == 0)
        items_ = ReadListing(directory_, mask_, kind_);
}

} // namespace join
