// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Reading integers from text: optional blanks in front, an optional sign, then
// decimal digits or (where allowed) hexadecimal digits behind "$", "x", "X",
// "0x" or "0X"; nothing may follow, and the value must fit the target type.
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

enum class IntSyntax { DecimalOrHex, DecimalOnly };

std::optional<int64_t> TryParseInteger(QStringView text, int64_t min, int64_t max,
                                       IntSyntax syntax = IntSyntax::DecimalOrHex);

// Throw EConvertError "'%s' is not a valid integer value" on failure.
int32_t StrToInt(const QString& text, IntSyntax syntax = IntSyntax::DecimalOrHex);
int64_t StrToInt64(const QString& text, IntSyntax syntax = IntSyntax::DecimalOrHex);
QString InvalidIntegerText(const QString& text);

// Trims blanks and control characters at both ends.
QString Trim(const QString& text);

// Quotient of two non-negative integers rounded to the nearest whole number,
// ties to the even neighbour (exact, no floating point).
int64_t DivRoundHalfEven(int64_t dividend, int64_t divisor);

} // namespace platform
