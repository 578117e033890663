// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/IntParse.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <limits>

using namespace platform;

// Leading blanks and a sign are accepted, and "$", "x", "X", "0x" and "0X" each start hex digits,
// so "x86" reads as 0x86 = 134 and "-$10" as -16.
TEST(IntParse, ReadsTheIntegerForms)
{
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  7", 7},
        {"+5", 5},
        {"-5", -5},
        {"001", 1},
        {"$1F", 31},
        {"x86", 134},
        {"X10", 16},
        {"0x10", 16},
        {"0XfF", 255},
        {"-$10", -16},
        {" 12", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"$7FFFFFFF", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Each text, including a trailing blank ("12 "), a leading tab ("\t1") or a value outside 32 bits
// ("2147483648"), must throw EConvertError whose message quotes the text exactly as given.
TEST(IntParse, RefusesWithTheConversionText)
{
    for (const char* text : {"", " ", "abc", "12 ", "1 2", "md5", "bak", "ld]", "$", "0x", "+", "-", "1e3",
                             "2147483648", "-2147483649", "$80000000", "1.5", "\t1"}) {
        try {
            StrToInt(QString::fromLatin1(text));
            // Reached only when StrToInt returned instead of throwing.
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
        }
    }
}

// StrToInt64 takes the whole int64 range, while DecimalOnly refuses both the "$" and "x" prefixes.
TEST(IntParse, SixtyFourBitAndDecimalOnly)
{
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), std::numeric_limits<int64_t>::min());
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
    EXPECT_EQ(StrToInt64(QStringLiteral("2500000000")), 2500000000LL);
    EXPECT_THROW(StrToInt(QStringLiteral("$10"), IntSyntax::DecimalOnly), EConvertError);
    EXPECT_THROW(StrToInt(QStringLiteral("x86"), IntSyntax::DecimalOnly), EConvertError);
}

// Ties go to the even quotient: 5/10 = 0.5 gives 0, 15/10 = 1.5 gives 2, 25/10 = 2.5 gives 2, and
// 1048579/2 = 524289.5 gives 524290. The int64 maximum over 2 ends in .5 and must round to the
// even 4611686018427387904 without overflowing.
TEST(IntParse, RoundsHalfToEven)
{
    const struct {
        int64_t a, b, q;
    } cases[] = {
        {1048577, 2, 524288},
        {1048579, 2, 524290},
        {10485760, 3, 3495253},
        {1049240, 1500, 699},
        {1048576, 1499, 700},
        {3, 10, 0},
        {5, 10, 0},
        {15, 10, 2},
        {25, 10, 2},
        {26, 10, 3},
        {1000000000, 400000000, 2},
        {std::numeric_limits<int64_t>::max(), 2, 4611686018427387904LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DivRoundHalfEven(c.a, c.b), c.q) << c.a << "/" << c.b;
}

// A string of blanks alone trims to a null QString, not just an empty one.
TEST(IntParse, TrimsBlanksAndControlCharacters)
{
    EXPECT_EQ(Trim(QStringLiteral(" \t400 \r\n")), QStringLiteral("400"));
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
}
