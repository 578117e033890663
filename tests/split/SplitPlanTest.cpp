// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SplitPlan.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <vector>

using namespace split;

namespace {

// Every part's length, in order, as the run would cut them.
std::vector<int64_t> PartLengths(const SplitPlan& plan, int64_t sourceSize)
{
    // Lengths are gathered by walking the plan from part 1, each call getting the bytes already
    // cut as its offset, so the last part can take whatever is left of sourceSize.
    std::vector<int64_t> lengths;
    int64_t offset = 0;
    for (int32_t k = 1; k <= plan.PartCount; ++k) {
        lengths.push_back(plan.PartLength(k, offset, sourceSize));
        offset += lengths.back();
    }
    return lengths;
}

// Run-length form of a list of lengths: {length, how many} pairs.
std::vector<std::pair<int64_t, int64_t>> Runs(const std::vector<int64_t>& lengths)
{
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (int64_t length : lengths) {
        // Adjacent equal lengths merge into one pair, so 1500 parts of 699 and one of 740 read as
        // {{699, 1500}, {740, 1}}.
        if (!runs.empty() && runs.back().first == length)
            ++runs.back().second;
        else
            runs.push_back({length, 1});
    }
    return runs;
}

using RunList = std::vector<std::pair<int64_t, int64_t>>;

} // namespace

// Part numbers below 1000 are zero-padded to three digits; larger numbers keep all their digits,
// with no cap and no wrap.
TEST(PartSuffix, PadsToThreeDigitsWithoutAnUpperLimit)
{
    const std::pair<int64_t, const char*> cases[] = {{1, ".001"},     {9, ".009"},     {10, ".010"},
                                                     {99, ".099"},    {100, ".100"},   {999, ".999"},
                                                     {1000, ".1000"}, {1501, ".1501"}, {123456, ".123456"}};
    for (const auto& [number, suffix] : cases)
        EXPECT_EQ(PartSuffix(number), QString::fromLatin1(suffix));
}

// Example: 10485760 in 3 is 3495253.33, rounded to 3495253; three such parts leave 1 byte, which
// becomes a fourth part. A half rounds to the even neighbour: 1048577 / 2 = 524288.5 gives 524288,
// while 1048579 / 2 = 524289.5 gives 524290, so the second part gets only the remaining 524289.
TEST(SplitPlan, EqualPartsRoundHalfToEvenAndAddAPartForTheRest)
{
    const struct {
        int64_t size;
        int32_t count;
        int64_t partSize;
        RunList runs;
    } cases[] = {
        {10485760, 4, 2621440, {{2621440, 4}}},
        {10485760, 3, 3495253, {{3495253, 3}, {1, 1}}},
        {1048577, 2, 524288, {{524288, 2}, {1, 1}}},
        {1048579, 2, 524290, {{524290, 1}, {524289, 1}}},
        {1049240, 1500, 699, {{699, 1500}, {740, 1}}},
        {1048576, 1499, 700, {{700, 1497}, {676, 1}, {0, 1}}},
        {3, 10, 0, {{0, 10}, {3, 1}}},
        {0, 3, 0, {{0, 3}}},
        {1048576, 1, 1048576, {{1048576, 1}}},
    };
    for (const auto& c : cases) {
        const SplitPlan plan = PlanEqualParts(c.size, c.count);
        EXPECT_EQ(plan.PartSize, c.partSize) << c.size << " in " << c.count;
        EXPECT_EQ(Runs(PartLengths(plan, c.size)), c.runs) << c.size << " in " << c.count;
    }
}

// Units are powers of 1000: 1e9 bytes at 400 MB is 2.5 volumes, rounded up to 3 parts of
// 400000000, 400000000 and 200000000. Surrounding whitespace is ignored.
TEST(SplitPlan, VolumesAreDecimalAndTheCountIsRoundedUp)
{
    const struct {
        int64_t size;
        const char* volume;
        const char* unit;
        int64_t partSize;
        RunList runs;
    } cases[] = {
        {1000000000, "400", "MB", 400000000, {{400000000, 2}, {200000000, 1}}},
        {3000000000, "2500", "MB", 2500000000, {{2500000000, 1}, {500000000, 1}}},
        {1000000000, "400 ", "MB", 400000000, {{400000000, 2}, {200000000, 1}}},
        {250000000, "", "MB", 100000000, {{100000000, 2}, {50000000, 1}}},
        {5000, "\t 4 \r", "KB", 4000, {{4000, 1}, {1000, 1}}},
        {3000000000, "1", "GB", 1000000000, {{1000000000, 3}}},
        {10, "400", "MB", 400000000, {{10, 1}}},
        {0, "400", "MB", 400000000, {}},
        {7, "3", "", 3, {{3, 2}, {1, 1}}},
    };
    for (const auto& c : cases) {
        const SplitPlan plan = PlanVolume(c.size, QString::fromLatin1(c.volume), QString::fromLatin1(c.unit));
        EXPECT_EQ(plan.PartSize, c.partSize) << c.volume;
        EXPECT_EQ(Runs(PartLengths(plan, c.size)), c.runs) << c.size << " at " << c.volume << c.unit;
    }
}

// The expected messages show the volume text with six zeros appended for MB and then read as one
// integer. So inner spaces or symbols fail there, and so do values beyond the int64 range. Zero
// and negative values pass that step and are rejected as volume sizes.
TEST(SplitPlan, VolumeTextsThatCannotCutAreErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "'abc000000' is not a valid integer value"},
        {"$10", "'$10000000' is not a valid integer value"},
        {"1 2", "'1 2000000' is not a valid integer value"},
        {"99999999999999", "'99999999999999000000' is not a valid integer value"},
        {"0", "'0 MB' is not a valid volume size"},
        {"-5", "'-5 MB' is not a valid volume size"},
    };
    for (const auto& [volume, message] : cases) {
        try {
            PlanVolume(1 << 20, QString::fromLatin1(volume), QStringLiteral("MB"));
            ADD_FAILURE() << "accepted " << volume;
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(message));
        }
    }
    // A count of zero parts is refused with the same error type.
    EXPECT_THROW(PlanEqualParts(100, 0), platform::EConvertError);
}

// The minimum count keeps each part no larger than 2147483647 bytes: 1073741824 already needs 2
// parts. The maximum count is 1500, unless the minimum is higher, as with 1501 for 3220151728677.
TEST(SplitPlan, PartCountMinimumKeepsEqualPartsBelowTwoGibibytes)
{
    const std::pair<int64_t, int32_t> cases[] = {
        {0, 1},
        {1048576, 1},
        {1073741823, 1},
        {1073741824, 2},
        {3221225470LL, 2},
        {3221225471LL, 3},
        {4294967296LL, 3},
        {5368709117LL, 3},
        {5368709118LL, 4},
        {10737418240LL, 6},
        {3220151728677LL, 1501},
    };
    for (const auto& [size, minimum] : cases) {
        EXPECT_EQ(PartCountMinimum(size), minimum) << size;
        EXPECT_LE(PlanEqualParts(size, minimum).PartSize, 2147483647) << size;
        EXPECT_EQ(PartCountLimits(size).Maximum, std::max(minimum, 1500)) << size;
    }
}

TEST(SplitPlan, SizeTextGroupsDigitsInAFieldOfEight)
{
    // Sizes are grouped with the locale's separator and right-aligned to eight characters. Longer
    // text, such as 5,368,709,120, is not cut, and even the C locale groups with commas.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FileSizeText(1048576, english), QStringLiteral("1,048,576"));
    EXPECT_EQ(FileSizeText(5000, english), QStringLiteral("   5,000"));
    EXPECT_EQ(FileSizeText(10, english), QStringLiteral("      10"));
    EXPECT_EQ(FileSizeText(0, english), QStringLiteral("       0"));
    EXPECT_EQ(FileSizeText(5368709120LL, english), QStringLiteral("5,368,709,120"));
    EXPECT_EQ(FileSizeText(1048576, QLocale(QLocale::German)), QStringLiteral("1.048.576"));
    EXPECT_EQ(FileSizeText(1048576, QLocale::c()), QStringLiteral("1,048,576"));
}
