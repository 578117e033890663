// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The part listing's rules: wildcard matching against a reference matcher,
// letter case ignored, the "B.*" habit, and never a part of a base name left
// out of that base name's listing; the listing order a strict weak order that
// puts a name before every longer name it begins.
#include "FuzzCheck.h"
#include "join/JoinPlan.h"
#include "join/PartListing.h"

#include <algorithm>
#include <vector>

namespace {

// Wildcard match by dynamic programming: "*" any run, "?" one character.
bool Glob(QStringView name, QStringView pattern)
{
    std::vector<char> row(static_cast<size_t>(name.size()) + 1, 0), next(row.size());
    row[0] = 1;
    for (qsizetype n = 1; n <= name.size(); ++n)
        row[n] = 0;
    for (const QChar p : pattern) {
        next[0] = p == u'*' && row[0];
        for (qsizetype n = 1; n <= name.size(); ++n) {
            if (p == u'*')
                next[n] = row[n] || next[n - 1];
            else
                next[n] = row[n - 1] && (p == u'?' || p == name[n - 1]);
        }
        row.swap(next);
    }
    return row[static_cast<size_t>(name.size())];
}

bool Core(QStringView name, QStringView pattern)
{
    const qsizetype dot = pattern.lastIndexOf(u'.');
    if (dot > 0 && pattern[dot - 1] == u'*') {
        const qsizetype nameDot = name.lastIndexOf(u'.');
        return nameDot >= 0 && Glob(name.left(nameDot), pattern.left(dot)) && Glob(name.mid(nameDot), pattern.mid(dot));
    }
    return Glob(name, pattern);
}

bool ReferenceMatch(const QString& name, const QString& pattern)
{
    const QString n = name.toCaseFolded(), p = pattern.toCaseFolded();
    return (p.endsWith(u".*") && Core(n, QStringView(p).chopped(2))) || Core(n, p);
}

bool AsciiOnly(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString AsciiLower(QString text)
{
    for (QChar& c : text)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

void CheckMatching(const QString& name, const QString& pattern)
{
    const bool matches = join::MatchesPattern(name, pattern);
    FUZZ_CHECK(matches == ReferenceMatch(name, pattern), name, pattern);
    FUZZ_CHECK(join::MatchesPattern(fuzz::SwapAsciiCase(name), pattern) == matches, name, pattern);
    FUZZ_CHECK(join::MatchesPattern(name, fuzz::SwapAsciiCase(pattern)) == matches, name, pattern);
    FUZZ_CHECK(join::MatchesPattern(name, QStringLiteral("*")), name);

    // A listing mask made of a plain name and ".*" takes that name and the
    // names that continue it with "." — never one that continues otherwise.
    if (!pattern.contains(u'*') && !pattern.contains(u'?')) {
        const QString n = name.toCaseFolded(), base = pattern.toCaseFolded();
        const bool expected = n == base || n.startsWith(base + u'.');
        FUZZ_CHECK(join::MatchesPattern(name, pattern + QStringLiteral(".*")) == expected, name, pattern);
        // What the work list takes as a part of that base name, the listing holds.
        if (!join::BuildWorkList({name}, pattern, QString()).isEmpty())
            FUZZ_CHECK(expected, name, pattern);
    }
}

void CheckOrder(const QStringList& names)
{
    const auto less = join::ListingLess;
    for (const QString& a : names) {
        FUZZ_CHECK(!less(a, a), a);
        for (const QString& b : names) {
            const bool ab = less(a, b), ba = less(b, a);
            FUZZ_CHECK(!(ab && ba), a, b);
            FUZZ_CHECK(ab || ba || a == b, a, b); // names that differ always have an order
            if (b.size() > a.size() && b.startsWith(a, Qt::CaseInsensitive))
                FUZZ_CHECK(ab, a, b);
            if (AsciiOnly(a) && AsciiOnly(b)) {
                const QString la = AsciiLower(a), lb = AsciiLower(b);
                FUZZ_CHECK(ab == (la < lb || (la == lb && a < b)), a, b);
            }
            for (const QString& c : names)
                if (ab && less(b, c))
                    FUZZ_CHECK(less(a, c), a, b, c);
        }
    }
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), less);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(!less(sorted[i], sorted[i - 1]), sorted[i - 1], sorted[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024)
        return 0;
    QStringList lines = fuzz::Lines(data, size, 13);
    for (QString& line : lines)
        line.truncate(40);
    const QString pattern = lines.takeFirst();
    for (const QString& name : lines)
        CheckMatching(name, pattern);
    CheckOrder(lines);
    return 0;
}
