// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// How a source is cut: part names, part sizes and counts, the part-count limits
// of the Split page and its size text. Pure rules, no files.
#include <QLocale>
#include <QString>
#include <cstdint>

namespace split {

// "." and the part number padded to at least three digits: .001 … .999, .1000, …
QString PartSuffix(int64_t partNumber);

struct SplitPlan {
    int64_t PartSize = 0;
    int32_t PartCount = 0;

    // Length of part k (1-based) that starts at offset: the part size cut at the
    // source's end; the last part holds every byte that is left.
    int64_t PartLength(int32_t partNumber, int64_t offset, int64_t sourceSize) const;
};

// Equal parts: the size rounded half to even; one extra part takes the rest
// when the rounded parts fall short. A count below 1 throws EConvertError.
SplitPlan PlanEqualParts(int64_t sourceSize, int32_t partCount);

// Volume size: the trimmed text ("100" when empty) with the unit's decimal zeros
// appended, read as a 64-bit decimal integer; the count is the quotient rounded up.
// Throws EConvertError for a text that is not an integer and for a size below 1.
SplitPlan PlanVolume(int64_t sourceSize, const QString& volumeText, const QString& unitText);

// The smallest part count the page allows: no equal part above 2,147,483,647 bytes.
int32_t PartCountMinimum(int64_t sourceSize);
inline constexpr int32_t PartCountMaximum = 1500;

// The counts allowed for a source. A source so large that its minimum passes
// the usual maximum raises the maximum with it, rather than leave no valid count.
struct PartCountRange {
    int32_t Minimum;
    int32_t Maximum;
};
PartCountRange PartCountLimits(int64_t sourceSize);

// The size text: grouped digits, right-aligned in at least eight characters.
QString FileSizeText(int64_t size, const QLocale& locale = QLocale());

} // namespace split
