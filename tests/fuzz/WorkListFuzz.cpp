// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The work-list builder, names in and ordered parts out: a listing made the way
// the part listing makes it (the mask "<base>.*", listing order) from numbered
// parts, a possible gap and other names; the work list holds exactly the names
// that are the base name, "." and a part number as the split writes it, in
// part-number order, and the join's checks refuse a gap with the right text.
#include "FuzzCheck.h"
#include "join/JoinPlan.h"
#include "join/PartListing.h"
#include "split/SplitPlan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

const QString Folder = QStringLiteral("/parts/");
const QString Output = QStringLiteral("/nonexistent-parcelon-folder/output");

QString Consume(FuzzedDataProvider& in, size_t maxBytes)
{
    const std::string bytes = in.ConsumeRandomLengthString(maxBytes);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    text.remove(u'/');
    text.remove(QChar(0));
    return text;
}

// The part number of "<base>.<number>" with the number as the split writes it
// (at least three digits, no zero before a fourth), letter case ignored in the
// base; the number held at int64's largest value when it is larger.
std::optional<int64_t> PartNumber(const QString& name, const QString& base)
{
    if (!name.startsWith(base + u'.', Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(base.size() + 1);
    if (digits.size() < 3 || (digits.size() > 3 && digits.front() == u'0'))
        return std::nullopt;
    __int128 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<__int128>(value * 10 + (c.unicode() - u'0'), std::numeric_limits<int64_t>::max());
    }
    return static_cast<int64_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString base = Consume(in, 24);
    if (base.isEmpty())
        return 0;
    // Mostly few parts; now and then runs across .999/.1000 and past 1,500.
    const int around = std::array{20, 20, 20, 20, 1000, 1501}[in.ConsumeIntegralInRange(0, 5)];
    const int parts = in.ConsumeIntegralInRange(std::max(0, around - 20), around + 20);
    const int gap = in.ConsumeIntegralInRange(0, parts + 1); // 0 or parts + 1: none
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString& name) {
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    };
    for (int k = 1; k <= parts; ++k)
        if (k != gap)
            add(base + split::PartSuffix(k));
    const bool withUnsplit = in.ConsumeBool();
    if (withUnsplit)
        add(base);
    while (in.remaining_bytes() > 0 && names.size() < parts + 40) {
        const int kind = in.ConsumeIntegralInRange(0, 2);
        const QString tail = Consume(in, 16);
        add(kind == 0 ? tail : kind == 1 ? base + u'.' + tail : fuzz::SwapAsciiCase(base) + u'.' + tail);
    }

    // The listing: what the mask takes, in listing order.
    QStringList listing;
    for (const QString& name : names)
        if (join::MatchesPattern(name, base + QStringLiteral(".*")))
            listing << name;
    std::sort(listing.begin(), listing.end(), join::ListingLess);

    const QStringList workList = join::BuildWorkList(listing, base, Folder);

    // Exactly the listed names that are parts, each once.
    QStringList expected;
    for (const QString& name : listing)
        if (PartNumber(name, base))
            expected << Folder + name;
    FUZZ_CHECK(workList.size() == expected.size(), base);
    QStringList sortedWork = workList, sortedExpected = expected;
    sortedWork.sort();
    sortedExpected.sort();
    FUZZ_CHECK(sortedWork == sortedExpected, base);

    // Shorter names first; equal lengths keep their listing order.
    QHash<QString, qsizetype> listed;
    for (qsizetype i = 0; i < listing.size(); ++i)
        listed.insert(Folder + listing[i], i);
    for (qsizetype i = 1; i < workList.size(); ++i) {
        const QString& a = workList[i - 1];
        const QString& b = workList[i];
        FUZZ_CHECK(a.size() <= b.size(), a, b);
        if (a.size() == b.size())
            FUZZ_CHECK(listed.value(a) < listed.value(b), a, b);
    }

    // Number order: a number never falls back (names that differ in case alone share one).
    int64_t last = -1;
    for (const QString& path : workList) {
        const int64_t number = *PartNumber(path.mid(Folder.size()), base);
        FUZZ_CHECK(number >= last, path);
        last = number;
    }

    // The checks: nothing to join, a gap, a number out of order, or a go.
    std::optional<QString> refusal;
    int64_t next = 1;
    for (const QString& path : workList) {
        const auto number = PartNumber(path.mid(Folder.size()), base);
        if (*number > next) {
            refusal = join::MissingPartBeforeText(Folder + base + split::PartSuffix(next), path);
            break;
        }
        if (*number < next) {
            refusal = join::OutOfSequenceText(path);
            break;
        }
        ++next;
    }
    if (workList.isEmpty())
        refusal = join::FileNotFoundText;
    const auto verdict = join::CheckJoin(workList, base, Output);
    FUZZ_CHECK(verdict == refusal, base, verdict.value_or(QStringLiteral("<go>")),
               refusal.value_or(QStringLiteral("<go>")));
    // A part missing inside the run is never joined over, unless a name in
    // another letter case stands in for it.
    const bool filled =
        std::any_of(listing.begin(), listing.end(), [&](const QString& name) { return PartNumber(name, base) == gap; });
    if (gap >= 1 && gap < parts && !filled)
        FUZZ_CHECK(verdict.has_value(), base);
    return 0;
}
