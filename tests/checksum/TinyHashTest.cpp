// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "checksum/TinyHash.h"
#include "platform/Exceptions.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace TinyHash;

namespace {

// One progress call's three arguments, kept so a test can compare the whole sequence of calls with
// the defaulted ==, member by member.
struct Report {
    int32_t block;
    // The stream's whole size, not the bytes still to digest: in the partial-stream test it stays
    // 70000 though the digest starts at 1000.
    int64_t size;
    int64_t position;
    bool operator==(const Report&) const = default;
};

// Lets gtest print a Report as {block, size, position} when an EXPECT_EQ on reports fails.
std::ostream& operator<<(std::ostream& out, const Report& r)
{
    return out << "{" << r.block << ", " << r.size << ", " << r.position << "}";
}

// Bytes in memory; hands out at most `chunk` bytes per read and, when told to,
// fails with a read error once `failAt` bytes have been read.
class MemoryStream final : public platform::Stream {
public:
    explicit MemoryStream(QByteArray bytes) : bytes_(std::move(bytes)) {}
    int64_t chunk = INT64_MAX;
    int64_t failAt = -1;

    // Hands out at most count, chunk and the remaining bytes, and with failAt set never reads past
    // it. Example: failAt = 2*65536+100 gives the first 131172 bytes, then the next call throws.
    int64_t Read(void* buffer, int64_t count) override
    {
        // The throw comes only after every byte before failAt has been handed out, so the failure
        // falls inside a block, not on its edge.
        if (failAt >= 0 && position_ >= failAt)
            throw platform::EReadError(platform::StreamReadErrorText);
        // At the end the remaining count is 0, so Read returns 0, which the digest takes as the
        // end of the stream.
        int64_t n = std::min({count, chunk, int64_t(bytes_.size()) - position_});
        if (failAt >= 0)
            n = std::min(n, failAt - position_);
        std::memcpy(buffer, bytes_.constData() + position_, size_t(n));
        position_ += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override
    {
        // Any origin other than SEEK_SET and SEEK_CUR counts from the end. The new position is
        // returned.
        const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? position_ : bytes_.size();
        return position_ = base + offset;
    }

private:
    QByteArray bytes_;
    int64_t position_ = 0;
};

// Digests from the stream's current position to its end and returns lowercase hex. With reports
// given, each progress call is appended in the order it came.
QString Md5Text(platform::Stream& stream, std::vector<Report>* reports = nullptr)
{
    return DigestToHex(DigestStream(stream, [reports](int32_t b, int64_t s, int64_t p) {
        if (reports)
            reports->push_back({b, s, p});
    }));
}

// Reference digest from the system's md5sum -b, whose line starts with the 32 hex digits. A
// failure or a 60 s timeout returns a text no digest can equal, so the comparison fails rather
// than hangs.
QString Md5sumOf(const QString& path)
{
#ifdef _WIN32 // no md5sum: Qt's own MD5, which shares no code with the system's
    return Md5sumUpper(path).toLower();
#endif
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {QStringLiteral("-b"), path});
    if (!md5sum.waitForFinished(60000) || md5sum.exitCode() != 0)
        return QStringLiteral("<md5sum failed>");
    return QString::fromLatin1(md5sum.readAllStandardOutput().left(32));
}

// One report per started block of 65,536 bytes, from `start` on.
std::vector<Report> ExpectedReports(int64_t size, int64_t start = 0)
{
    std::vector<Report> reports;
    int32_t block = 0;
    // Example: size 65537 gives {1, 65537, 65536} then {2, 65537, 65537}. A start at or past size
    // gives no reports.
    for (int64_t position = start; position < size;) {
        position = std::min(position + DigestBlockSize, size);
        reports.push_back({++block, size, position});
    }
    return reports;
}

} // namespace

TEST(TinyHash, Rfc1321TestSuite)
{
    const struct {
        const char* message;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) {
        // chunk is unlimited, so each message arrives in a single read.
        MemoryStream stream{QByteArray(c.message)};
        EXPECT_EQ(Md5Text(stream), QLatin1String(c.digest)) << c.message;
    }
}

TEST(TinyHash, AgreesWithMd5sumAndReportsEveryBlockOnce)
{
    TempFolder dir;
    // Sizes around the 65,536-byte block: empty, one short, exact, one over, and three blocks plus
    // one byte.
    for (const int64_t size : {0, 1, 65535, 65536, 65537, 3 * 65536 + 1}) {
        const QString path = dir.MakeFile(QStringLiteral("f%1.bin").arg(size), size, uint32_t(size));
        // Read before the stream holds the file: on Windows it shares nothing.
        const QString expected = Md5sumOf(path);
        platform::FileStream stream(path, platform::FileMode::OpenRead);
        std::vector<Report> reports;
        EXPECT_EQ(Md5Text(stream, &reports), expected) << size;
        EXPECT_EQ(reports, ExpectedReports(size)) << size;
    }
}

TEST(TinyHash, DigestsFromTheCurrentPositionAndReportsTheStreamsOwnPosition)
{
    TempFolder dir;
    const int64_t size = 70000;
    const QString whole = dir.MakeFile(QStringLiteral("whole.bin"), size);
    const QString tail = dir.MakeFile(QStringLiteral("tail.bin"), ReadWholeFile(whole).mid(1000));

    platform::FileStream stream(whole, platform::FileMode::OpenRead);
    stream.SetPosition(1000);
    std::vector<Report> reports;
    EXPECT_EQ(Md5Text(stream, &reports), Md5sumOf(tail));
    // The first block covers bytes 1000 to 66535, so its report gives the stream's position 66536,
    // not 65536 counted from the start of the digest.
    EXPECT_EQ(reports, (std::vector<Report>{{1, size, 1000 + 65536}, {2, size, size}}));

    // A stream already at its end digests nothing and reports nothing.
    reports.clear();
    // The MD5 of empty input, since the stream is already at its end.
    EXPECT_EQ(Md5Text(stream, &reports), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(reports.empty());
}

TEST(TinyHash, StreamsThatHandOutSmallPiecesStillFillEveryBlock)
{
    const QByteArray bytes = PatternBytes(0, 3 * 65536 + 500);
    MemoryStream whole{bytes};
    MemoryStream trickle{bytes};
    // 65536 is no multiple of 1000, so reads straddle block edges, yet every block is still
    // reported once, full.
    trickle.chunk = 1000;
    std::vector<Report> reports;
    EXPECT_EQ(Md5Text(trickle, &reports), Md5Text(whole));
    EXPECT_EQ(reports, ExpectedReports(bytes.size()));
}

TEST(TinyHash, AReadErrorMidStreamIsAnErrorNotAShorterDigest)
{
    MemoryStream stream{PatternBytes(0, 5 * 65536)};
    // The failure falls 100 bytes into block 3, after blocks 1 and 2 are complete.
    stream.failAt = 2 * 65536 + 100;
    std::vector<Report> reports;
    try {
        Md5Text(stream, &reports);
        ADD_FAILURE() << "the digest ended without an error";
    } catch (const platform::EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
    // The blocks before the error were reported; the broken one was not.
    EXPECT_EQ(reports, (std::vector<Report>{{1, 5 * 65536, 65536}, {2, 5 * 65536, 2 * 65536}}));
}

// A plain procedure reaches its state through globals, as the window's does.
namespace {
// A plain function pointer cannot capture, so RecordReport reaches its list through this global;
// the test clears it before use.
std::vector<Report> globalReports;
void RecordReport(int32_t block, int64_t size, int64_t position) { globalReports.push_back({block, size, position}); }
} // namespace

TEST(TinyHash, PlainProcedureAndErrorsFromProgressPassThrough)
{
    MemoryStream stream{PatternBytes(0, 2 * 65536 + 1)};
    globalReports.clear();
    DigestStream(stream, &RecordReport);
    EXPECT_EQ(globalReports, ExpectedReports(2 * 65536 + 1));

    // Rewinds so the second digest has data; the callback throws on its first call.
    stream.SetPosition(0);
    int calls = 0;
    EXPECT_THROW(DigestStream(stream,
                              [&](int32_t, int64_t, int64_t) {
                                  ++calls;
                                  throw platform::EAbort();
                              }),
                 platform::EAbort);
    // One call shows the exception from the callback ends the digest and passes out unchanged.
    EXPECT_EQ(calls, 1);
}

TEST(TinyHash, HexText)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 3), QStringLiteral("00abff"));
    // Counts of zero or less give empty text.
    EXPECT_EQ(BytesToHex(bytes, 0), QString());
    EXPECT_EQ(BytesToHex(bytes, -1), QString());

    TDigest128 digest;
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = uint8_t(0xF0 + i);
    EXPECT_EQ(DigestToHex(digest), QStringLiteral("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
}

TEST(TinyHash, PercentRoundsHalvesToEven)
{
    // 13107200 = 200 × 65536, so block k ends at k × 0.5 %. Block 3 is 1.5 % and rounds to 2;
    // block 9 is 4.5 % and rounds to 4; block 21 is 10.5 % and rounds to 10.
    const int64_t size = 13107200; // 200 blocks: block k ends at k * 0.5 %
    const struct {
        int32_t block;
        int32_t percent;
    } cases[] = {
        {3, 2}, {6, 3}, {9, 4}, {12, 6}, {15, 8}, {18, 9}, {21, 10}, {24, 12}, {27, 14}, {198, 99}, {200, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigestPercent(size, c.block * DigestBlockSize), c.percent) << c.block;

    // 196608 / 300000 is 65.536 %, which rounds to 66.
    EXPECT_EQ(DigestPercent(300000, 196608), 66);
    EXPECT_EQ(DigestPercent(300000, 0), 0);
    // A file that changed size while it was read stays within the bar's range.
    EXPECT_EQ(DigestPercent(100, 250), 100);
    // An empty size reports 100 rather than dividing by zero.
    EXPECT_EQ(DigestPercent(0, 65536), 100);
}
