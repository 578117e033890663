// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/IntParse.h"

#include "platform/Exceptions.h"

#include <limits>

namespace platform {

namespace {
// Gives -1 for a character that is not a digit or whose value is at or above base, so 'a' in
// decimal is rejected. Letters only go up to f.
int DigitValue(QChar c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c.unicode() - u'A' + 10;
    return v < base ? v : -1;
}
} // namespace

std::optional<int64_t> TryParseInteger(QStringView text, int64_t min, int64_t max, IntSyntax syntax)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces are skipped, not tabs.
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int base = 10;
    // "$1F", "x1F" and "0x1F" all read as 31. The sign comes before the prefix, so "-$10" is -16.
    if (syntax == IntSyntax::DecimalOrHex && i < n) {
        if (text[i] == u'$' || text[i] == u'x' || text[i] == u'X') {
            base = 16;
            ++i;
        } else if (text[i] == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            base = 16;
            i += 2;
        }
    }
    // Nothing left after the sign or prefix fails, so "", "-" and "0x" are rejected.
    if (i == n)
        return std::nullopt;
    // Accumulate as a negative magnitude so that the lowest value still fits.
    int64_t value = 0;
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        // value * base - digit stays at or above lowest exactly when value is at least (lowest +
        // digit) / base, and the division rounds toward zero, which is the ceiling for a negative
        // number.
        if (value < (lowest + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // The lowest value has no positive twin, so "9223372036854775808" fails while
        // "-9223372036854775808" parses.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

QString InvalidIntegerText(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

int32_t StrToInt(const QString& text, IntSyntax syntax)
{
    const auto value =
        TryParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), syntax);
    if (!value)
        throw EConvertError(InvalidIntegerText(text));
    return static_cast<int32_t>(*value);
}

int64_t StrToInt64(const QString& text, IntSyntax syntax)
{
    const auto value =
        TryParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), syntax);
    if (!value)
        throw EConvertError(InvalidIntegerText(text));
    return *value;
}

QString Trim(const QString& text)
{
    qsizetype first = 0, last = text.size();
    // Space and everything below it are trimmed; other blanks such as a no-break space stay.
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

int64_t DivRoundHalfEven(int64_t dividend, int64_t divisor)
{
    const int64_t quotient = dividend / divisor;
    // The remainder is below the divisor, so twice it fits in 64 unsigned bits.
    const uint64_t twice = static_cast<uint64_t>(dividend % divisor) * 2u;
    // 7/2 gives 3 with twice 2 equal to 2 and an odd quotient, so 4; 5/2 stays 2; 7/3 gives twice
    // 2 < 3, so 2.
    if (twice > static_cast<uint64_t>(divisor) || (twice == static_cast<uint64_t>(divisor) && (quotient & 1)))
        return quotient + 1;
    return quotient;
}

} // namespace platform
