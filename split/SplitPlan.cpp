// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SplitPlan.h"

#include "platform/Exceptions.h"
#include "platform/IntParse.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace split {

// The number is padded with zeros to at least three digits, so part 7 gets ".007" and part 1234
// gets ".1234".
QString PartSuffix(int64_t partNumber) { return u'.' + QStringLiteral("%1").arg(partNumber, 3, 10, QLatin1Char('0')); }

int64_t SplitPlan::PartLength(int32_t partNumber, int64_t offset, int64_t sourceSize) const
{
    const int64_t rest = std::max<int64_t>(0, sourceSize - offset);
    // Only the part numbered PartCount or higher takes everything that is left, and earlier parts
    // are capped at PartSize. For example, with 5,000,000 bytes and PartSize 1,000,000, part 5 at
    // offset 4,000,000 takes 1,000,000, and an offset past the end gives 0.
    return partNumber >= PartCount ? rest : std::min(PartSize, rest);
}

namespace {

// Adds the part that holds the rest when count parts of partSize fall short.
SplitPlan WithRestPart(int64_t sourceSize, int64_t partSize, int64_t partCount)
{
    // The 128-bit product cannot overflow before the comparison. For example, 3 parts of 333 bytes
    // cover only 999 of 1000 bytes, so a fourth part is added.
    if (static_cast<__int128>(partCount) * partSize < sourceSize)
        ++partCount;
    if (partCount > std::numeric_limits<int32_t>::max())
        throw platform::EIntOverflow(QStringLiteral("Too many parts: %1").arg(partCount));
    return {partSize, static_cast<int32_t>(partCount)};
}

} // namespace

SplitPlan PlanEqualParts(int64_t sourceSize, int32_t partCount)
{
    if (partCount < 1)
        throw platform::EConvertError(QStringLiteral("'%1' is not a valid part count").arg(partCount));
    return WithRestPart(sourceSize, platform::DivRoundHalfEven(sourceSize, partCount), partCount);
}

SplitPlan PlanVolume(int64_t sourceSize, const QString& volumeText, const QString& unitText)
{
    QString text = platform::Trim(volumeText);
    if (text.isEmpty())
        text = QStringLiteral("100");
    // Each unit appends decimal zeros to the text, so "400" MB reads as 400000000. Any other unit
    // leaves the number as bytes.
    if (unitText == QLatin1String("KB"))
        text += QLatin1String("000");
    else if (unitText == QLatin1String("MB"))
        text += QLatin1String("000000");
    else if (unitText == QLatin1String("GB"))
        text += QLatin1String("000000000");
    const int64_t partSize = platform::StrToInt64(platform::Trim(text), platform::IntSyntax::DecimalOnly);
    // A volume of nothing would cut forever (or divide by zero).
    if (partSize < 1) {
        const QString volume = QStringList{platform::Trim(volumeText), unitText}.join(u' ').trimmed();
        throw platform::EConvertError(QStringLiteral("'%1' is not a valid volume size").arg(volume));
    }
    // For example, 5,000,000 bytes at a 3,000,000-byte volume gives a quotient of about 1.67,
    // which rounds to 2. Since 2 × 3,000,000 already covers the source, no part is added, and part
    // 2 takes the remaining 2,000,000.
    return WithRestPart(sourceSize, partSize, platform::DivRoundHalfEven(sourceSize, partSize));
}

int32_t PartCountMinimum(int64_t sourceSize)
{
    // Extended precision, ties to even: the rounding the page has always used.
    const long double quotient = static_cast<long double>(sourceSize) / 2147483647.0L;
    // For example, 5,000,000,000 bytes gives a quotient of about 2.33, which rounds to 2, so the
    // minimum is 3. The cap on the next line keeps the + 1 from overflowing.
    const long double rounded = std::nearbyint(quotient);
    if (rounded >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded) + 1;
}

PartCountRange PartCountLimits(int64_t sourceSize)
{
    const int32_t minimum = PartCountMinimum(sourceSize);
    // Taking the larger value keeps the maximum from falling below the minimum for very large
    // sources.
    return {minimum, std::max(PartCountMaximum, minimum)};
}

QString FileSizeText(int64_t size, const QLocale& locale)
{
    QLocale grouped = locale;
    // Group separators are shown even when the given locale omits them. rightJustified pads to
    // eight characters and never cuts longer text.
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(static_cast<qlonglong>(size)).rightJustified(8, u' ');
}

} // namespace split
