// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Reading integers from text: the 32- and 64-bit readings, with and without
// hexadecimal prefixes, against a plain reference reading in 128-bit
// arithmetic; the errors' texts; round trips through decimal and every
// hexadecimal prefix; Trim.
#include "FuzzCheck.h"
#include "platform/Exceptions.h"
#include "platform/IntParse.h"

#include <limits>
#include <optional>

using platform::IntSyntax;

namespace {

constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int64_t Max32 = std::numeric_limits<int32_t>::max();

// Blanks, a sign, then decimal digits or hexadecimal digits behind "$", "x",
// "X", "0x" or "0X", nothing after them, and a value within [min, max].
std::optional<int64_t> Reference(const QString& text, int64_t min, int64_t max, bool hex)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int base = 10;
    const QStringView rest = QStringView(text).mid(i);
    if (hex) {
        if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
            base = 16, i += 2;
        else if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
            base = 16, i += 1;
    }
    if (i >= text.size())
        return std::nullopt;
    __int128 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > (__int128(1) << 64))
            magnitude = __int128(1) << 64; // far out of range either way
    }
    const __int128 value = negative ? -magnitude : magnitude;
    if (value < min || value > max)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

QString Hex(uint64_t magnitude, bool upper)
{
    const QString digits = QString::number(static_cast<qulonglong>(magnitude), 16);
    return upper ? digits.toUpper() : digits;
}

void CheckRoundTrips(int64_t value, const QString& input)
{
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const QString sign = negative ? QStringLiteral("-") : QString();
    const QString decimal = QString::number(value);
    FUZZ_CHECK(platform::TryParseInteger(decimal, Min64, Max64, IntSyntax::DecimalOnly) == value, input, decimal);
    for (const char* prefix : {"$", "x", "X", "0x", "0X"})
        for (const bool upper : {false, true}) {
            const QString written = sign + QLatin1String(prefix) + Hex(magnitude, upper);
            FUZZ_CHECK(platform::TryParseInteger(written, Min64, Max64) == value, input, written);
            FUZZ_CHECK(!platform::TryParseInteger(written, Min64, Max64, IntSyntax::DecimalOnly), input, written);
        }
    // Blanks in front change nothing; anything after the digits spoils it.
    FUZZ_CHECK(platform::TryParseInteger(QStringLiteral("  ") + input, Min64, Max64) == value, input);
    FUZZ_CHECK(!platform::TryParseInteger(input + u'g', Min64, Max64), input);
    FUZZ_CHECK(!platform::TryParseInteger(input + u' ', Min64, Max64), input);
}

void CheckTrim(const QString& text)
{
    const QString trimmed = platform::Trim(text);
    FUZZ_CHECK(text.contains(trimmed), text, trimmed);
    FUZZ_CHECK(trimmed.isEmpty() || (trimmed.front().unicode() > u' ' && trimmed.back().unicode() > u' '), text,
               trimmed);
    FUZZ_CHECK(platform::Trim(trimmed) == trimmed, text, trimmed);
    // Only blanks and control characters were taken away.
    const qsizetype at = text.indexOf(trimmed);
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i < at || i >= at + trimmed.size())
            FUZZ_CHECK(text[i].unicode() <= u' ', text, trimmed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    const QString text = fuzz::Text(data, size);

    const auto value64 = platform::TryParseInteger(text, Min64, Max64);
    FUZZ_CHECK(value64 == Reference(text, Min64, Max64, true), text);
    const auto value32 = platform::TryParseInteger(text, Min32, Max32);
    FUZZ_CHECK(value32 == Reference(text, Min32, Max32, true), text);
    FUZZ_CHECK(!value32 || value32 == value64, text);
    const auto decimal = platform::TryParseInteger(text, Min64, Max64, IntSyntax::DecimalOnly);
    FUZZ_CHECK(decimal == Reference(text, Min64, Max64, false), text);
    FUZZ_CHECK(!decimal || decimal == value64, text); // a decimal text reads the same either way

    // StrToInt and StrToInt64 fail exactly when the reading fails, with the platform's text.
    const QString invalid = QStringLiteral("'%1' is not a valid integer value").arg(text);
    try {
        FUZZ_CHECK(platform::StrToInt(text) == value32, text);
    } catch (const platform::EConvertError& e) {
        FUZZ_CHECK(!value32 && e.Message() == invalid, text, e.Message());
    }
    try {
        FUZZ_CHECK(platform::StrToInt64(text) == value64, text);
    } catch (const platform::EConvertError& e) {
        FUZZ_CHECK(!value64 && e.Message() == invalid, text, e.Message());
    }

    if (value64)
        CheckRoundTrips(*value64, text);
    CheckTrim(text);
    return 0;
}
