// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The split's naming and sizing rules: part suffixes that read back as their
// number and sort into number order the way the join sorts them; equal-parts
// and volume plans whose parts cover the source exactly; the rounding.
#include "FuzzCheck.h"
#include "join/PartListing.h"
#include "platform/Exceptions.h"
#include "platform/IntParse.h"
#include "split/SplitPlan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <limits>

namespace {

// Upper bound for every draw and parse below; part numbers and suffix digits are held to int64's
// range.
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();

// Checks that each suffix is a dot and at least three decimal digits that parse back to the
// number. It also checks that the last three characters parse as an int32, so even ".1000" reads
// as a number from its tail.
void CheckSuffix(int64_t number)
{
    const QString suffix = split::PartSuffix(number);
    const QString digits = suffix.mid(1);
    FUZZ_CHECK(suffix.startsWith(u'.'), suffix);
    FUZZ_CHECK(digits.size() >= 3, suffix);
    FUZZ_CHECK(std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }), suffix);
    FUZZ_CHECK(platform::TryParseInteger(digits, 0, Max64, platform::IntSyntax::DecimalOnly) == number, suffix);
    // A number under 100 needs a padding zero to fill three digits; from 100 on no zero may lead,
    // so 100 must read ".100", never ".0100".
    FUZZ_CHECK(number < 100 ? digits.startsWith(u'0') : !digits.startsWith(u'0'), suffix);
    // The join's last-three-characters test takes every part.
    FUZZ_CHECK(platform::TryParseInteger(QStringView(suffix).right(3), std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()),
               suffix);
}

// Shorter names first, equal lengths in listing order: number order.
void CheckOrder(int64_t a, int64_t b)
{
    // Equal numbers give names of one length and one suffix, so there is no order to check.
    if (a == b)
        return;
    if (a > b)
        std::swap(a, b);
    // The two bases differ only in letter case, so the order has to come from the suffixes alone.
    const QString sa = QStringLiteral("movie.avi") + split::PartSuffix(a);
    const QString sb = QStringLiteral("MOVIE.avi") + split::PartSuffix(b);
    // Length decides first, as in the join's sort: ".999" comes before ".1000" by length;
    // ListingLess breaks ties only between equal lengths.
    const bool aFirst = sa.size() < sb.size() || (sa.size() == sb.size() && join::ListingLess(sa, sb));
    FUZZ_CHECK(aFirst, sa, sb);
}

// Walks the parts through PartLength with the running offset and requires them to add up to the
// source size exactly. Only the last part may exceed PartSize, unless lastAtMostPartSize forbids
// that too.
void CheckCover(const split::SplitPlan& plan, int64_t sourceSize, bool lastAtMostPartSize)
{
    FUZZ_CHECK(plan.PartSize >= 0 && plan.PartCount >= 0);
    // Plans over 20000 parts are only checked for sign, not walked.
    if (plan.PartCount > 20000)
        return;
    int64_t offset = 0;
    for (int32_t k = 1; k <= plan.PartCount; ++k) {
        const int64_t length = plan.PartLength(k, offset, sourceSize);
        FUZZ_CHECK(length >= 0 && (k == plan.PartCount || length <= plan.PartSize));
        if (lastAtMostPartSize)
            FUZZ_CHECK(length <= plan.PartSize);
        offset += length;
    }
    FUZZ_CHECK(offset == sourceSize, QString::number(offset), QString::number(sourceSize));
}

// Reference rounding in 128 bits, so the doubled remainder cannot overflow. For 5/2, q=2 and
// twice=2 equals the divisor with q even, giving 2; for 7/2, q=3 is odd, giving 4.
int64_t RoundHalfEven(__int128 dividend, __int128 divisor)
{
    const __int128 q = dividend / divisor, twice = (dividend % divisor) * 2;
    return static_cast<int64_t>(twice > divisor || (twice == divisor && (q & 1)) ? q + 1 : q);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int64_t a = in.ConsumeIntegralInRange<int64_t>(0, Max64);
    // b is used as a divisor, so it starts at 1.
    const int64_t b = in.ConsumeIntegralInRange<int64_t>(1, Max64);
    CheckSuffix(a);
    CheckSuffix(b);
    CheckOrder(a, b);
    FUZZ_CHECK(platform::DivRoundHalfEven(a, b) == RoundHalfEven(a, b), QString::number(a), QString::number(b));

    const int64_t sourceSize = in.ConsumeIntegralInRange<int64_t>(0, int64_t(1) << 45);
    // Any int32 is drawn, zero and negatives included, and those must end in EConvertError.
    const int32_t count = in.ConsumeIntegral<int32_t>();
    try {
        const split::SplitPlan plan = split::PlanEqualParts(sourceSize, count);
        // For 10 bytes in 4 parts, 2.5 rounds to 2, so the parts can fall short and one more part
        // may carry the rest.
        FUZZ_CHECK(count >= 1 && plan.PartSize == RoundHalfEven(sourceSize, count));
        FUZZ_CHECK(plan.PartCount == count || plan.PartCount == count + 1);
        CheckCover(plan, sourceSize, false);
    } catch (const platform::EConvertError&) {
        FUZZ_CHECK(count < 1);
    } catch (const platform::EIntOverflow&) {
        FUZZ_CHECK(count == std::numeric_limits<int32_t>::max()); // the part that takes the rest has no number left
    }

    const char* units[] = {"MB", "KB", "GB", "", "mb"};
    const QString unit = QLatin1String(units[in.ConsumeIntegralInRange(0, 4)]);
    const std::string volumeBytes = in.ConsumeRandomLengthString(24);
    const QString volume = QString::fromUtf8(volumeBytes.data(), static_cast<qsizetype>(volumeBytes.size()));
    try {
        const split::SplitPlan plan = split::PlanVolume(sourceSize, volume, unit);
        FUZZ_CHECK(plan.PartSize >= 1, volume, unit);
        // Ceiling of source over part size, e.g. 25 bytes at 10 gives 3 parts.
        const __int128 rounded = (static_cast<__int128>(sourceSize) + plan.PartSize - 1) / plan.PartSize;
        FUZZ_CHECK(plan.PartCount == rounded, volume, unit);
        CheckCover(plan, sourceSize, true);
    } catch (const platform::EConvertError&) {
        // Not an integer, or no size at all.
        QString text = platform::Trim(volume);
        if (text.isEmpty())
            text = QStringLiteral("100");
        text += unit == QLatin1String("KB")   ? QStringLiteral("000")
                : unit == QLatin1String("MB") ? QStringLiteral("000000")
                : unit == QLatin1String("GB") ? QStringLiteral("000000000")
                                              : QString();
        const auto value = platform::TryParseInteger(platform::Trim(text), std::numeric_limits<int64_t>::min(), Max64,
                                                     platform::IntSyntax::DecimalOnly);
        FUZZ_CHECK(!value || *value < 1, volume, unit);
    } catch (const platform::EIntOverflow&) {
        // More parts than a count can hold: only for the tiniest volumes of huge sources.
        FUZZ_CHECK(sourceSize > std::numeric_limits<int32_t>::max(), volume, unit);
    }
    return 0;
}
