// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Recovery files through real files: a split writes them, every kind of loss
// is made, and the join, the check and the repair are held to the bytes.
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "join/SetCheck.h"
#include "join/SetRepair.h"
#include "platform/Exceptions.h"
#include "split/RecoveryCode.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Ten parts of 10,000 bytes and a shorter last one of 3,000.
constexpr int64_t SourceSize = 103000;
constexpr int64_t PartSize = 10000;

// Keeps one split set in a temporary folder that lives as long as the struct; Part and Recovery
// rebuild the names the split gives its files from the base name data.bin, so a loss can be made
// by number.
struct SplitSet {
    TempFolder dir;
    QByteArray bytes; // the source's, which is gone: only the set is left
    QString Part(int k) const { return dir(QStringLiteral("data.bin") + split::PartSuffix(k)); }
    QString Recovery(int i) const { return dir(split::RecoveryFileName(QStringLiteral("data.bin"), i)); }
    QString First() const { return Part(1); }
};

// Splits a generated source into parts of partSize with recoveryCount recovery files beside them,
// keeps the source's bytes for the final comparison, then deletes the source so that only the set
// is left to join.
void MakeSet(SplitSet& s, int recoveryCount, int64_t size = SourceSize, int64_t partSize = PartSize)
{
    const QString source = s.dir.MakeFile(QStringLiteral("data.bin"), size, 7);
    s.bytes = ReadWholeFile(source);
    split::SplitJob job;
    job.SourcePath = source;
    job.OutputFolder = s.dir.Path();
    job.SourceFileSize = size;
    // PlanVolume takes the part size as a string, so the number is formatted here.
    job.Plan = split::PlanVolume(size, QString::number(partSize), {});
    job.RecoveryCount = recoveryCount;
    split::RunSplit(job, {});
    ASSERT_TRUE(QFile::remove(source));
}

// The path is streamed into the failure message, so a loss that deletes a file twice or the wrong
// file says which one.
void Delete(const QString& path) { ASSERT_TRUE(QFile::remove(path)) << path.toStdString(); }

// A join ends in exactly one of three ways: a refusal from the verdict, an error message from the
// run, or the list of parts it rebuilt.
struct Joined {
    std::optional<QString> refusal; // before anything was written
    QString error;                  // from the run
    QStringList rebuilt;
};

// Discovery always starts from part 1's path, even in the losses where part 1 itself is deleted,
// and the output takes the source's old name, which MakeSet freed.
Joined Join(const SplitSet& s)
{
    const join::PartDiscovery found = join::DiscoverParts(s.First());
    const QString output = s.dir(QStringLiteral("data.bin"));
    const join::JoinVerdict verdict = join::VerifyJoin(found.WorkList, found.BaseName, output, s.First());
    // A refusal returns before RunJoin is called, which is what lets the test expect an unchanged
    // folder.
    if (verdict.Refusal)
        return {verdict.Refusal, {}, {}};
    join::JoinJob job;
    job.Parts = verdict.Parts;
    job.OutputPath = output;
    job.Expected = verdict.Expected;
    // An exception from the run becomes its message, so the test can check that the message names
    // the lost part.
    try {
        return {std::nullopt, {}, join::RunJoin(job, {}).RebuiltParts};
    } catch (const platform::Exception& e) {
        return {std::nullopt, e.Message(), {}};
    }
}

// "size md5" of a file in a snapshot of the folder.
QByteArray SizeAndDigest(const QByteArrayList& snapshot, const QString& path)
{
    // The trailing space keeps a name from matching a longer one: looking for data.bin must not
    // return the entry of data.bin.001.
    const QByteArray name = QFileInfo(path).fileName().toUtf8() + ' ';
    for (const QByteArray& entry : snapshot)
        if (entry.startsWith(name))
            return entry.mid(name.size());
    // Empty when the file is not in the snapshot.
    return {};
}

struct Loss {
    QString name;
    // How many recovery files the split makes for this loss, 1 or 2.
    int recoveryCount;
    std::function<void(const SplitSet&)> make;
    QList<int> lostParts;         // rebuilt by the join, in number order
    QList<int> lostRecoveryFiles; // rebuilt by the repair too
    bool enough;                  // the recovery files can rebuild them all
};

// For N of 1 and 2 there are 25 losses each, 50 in all: each of the 11 parts deleted, each with
// one byte flipped, and three losses of two or more files.
std::vector<Loss> Losses()
{
    std::vector<Loss> losses;
    for (const int n : {1, 2}) {
        for (int k = 1; k <= 11; ++k) {
            losses.push_back({QStringLiteral("N=%1, part %2 deleted").arg(n).arg(k),
                              n,
                              [k](const SplitSet& s) { Delete(s.Part(k)); },
                              {k},
                              {},
                              true});
            // The last part is 3,000 bytes long, so 2999 is its last byte; the others are flipped
            // well inside, at 4321.
            losses.push_back({QStringLiteral("N=%1, a byte of part %2 changed").arg(n).arg(k),
                              n,
                              [k](const SplitSet& s) { EXPECT_TRUE(FlipByte(s.Part(k), k == 11 ? 2999 : 4321)); },
                              {k},
                              {},
                              true});
        }
        // Two files are lost here, a part and a recovery file, so only N=2 has enough to rebuild
        // both.
        losses.push_back({QStringLiteral("N=%1, recovery file 1 damaged and part 3 deleted").arg(n),
                          n,
                          [](const SplitSet& s) {
                              EXPECT_TRUE(FlipByte(s.Recovery(1), 77));
                              Delete(s.Part(3));
                          },
                          {3},
                          {1},
                          n == 2});
        // Deletes parts 2, 4 (and 6 for N=2): always one more than N, so there is never enough.
        losses.push_back({QStringLiteral("N=%1, %2 parts deleted").arg(n).arg(n + 1),
                          n,
                          [n](const SplitSet& s) {
                              for (int k = 1; k <= n + 1; ++k)
                                  Delete(s.Part(2 * k));
                          },
                          n == 1 ? QList<int>{2, 4} : QList<int>{2, 4, 6},
                          {},
                          false});
        // A part one byte short counts as lost, so with part 1 gone this is two losses, enough
        // only for N=2.
        losses.push_back({QStringLiteral("N=%1, part 5 cut short and part 1 deleted").arg(n),
                          n,
                          [](const SplitSet& s) {
                              QFile(s.Part(5)).resize(PartSize - 1);
                              Delete(s.Part(1));
                          },
                          {1, 5},
                          {},
                          n == 2});
    }
    return losses;
}

TEST(Recovery, JoinRebuildsWhatIsLostOrRefusesBeforeWritingAnything)
{
    for (const Loss& loss : Losses()) {
        SCOPED_TRACE(loss.name.toStdString());
        SplitSet s;
        MakeSet(s, loss.recoveryCount);
        loss.make(s);
        // Taken after the damage, so a refusal can be held to leaving every file exactly as it
        // found it.
        const QByteArrayList before = s.dir.NativeSnapshot();
        const Joined joined = Join(s);
        if (!loss.enough) {
            // Refused before anything was created, naming what is lost, or,
            // for a loss only a reading finds, with the output removed.
            EXPECT_TRUE(joined.refusal || !joined.error.isEmpty());
            // Either way the text is checked in the same manner.
            const QString said = joined.refusal.value_or(joined.error);
            for (const int k : loss.lostParts)
                EXPECT_TRUE(said.contains(s.Part(k)) || !QFile::exists(s.Part(k))) << said.toStdString();
            EXPECT_EQ(s.dir.NativeSnapshot(), before);
            continue;
        }
        ASSERT_FALSE(joined.refusal) << joined.refusal->toStdString();
        ASSERT_TRUE(joined.error.isEmpty()) << joined.error.toStdString();
        // The output must equal the deleted source byte for byte.
        EXPECT_EQ(ReadWholeFile(s.dir(QStringLiteral("data.bin"))), s.bytes);
        QStringList rebuilt;
        for (const int k : loss.lostParts)
            rebuilt << s.Part(k);
        // Rebuilt parts are reported in number order, for example parts 1 then 5.
        EXPECT_EQ(joined.rebuilt, rebuilt);
        // The damaged files are as they were; only the output is new.
        QByteArrayList after = s.dir.NativeSnapshot();
        // Only the output entry is dropped; the trailing space keeps entries such as data.bin.001
        // in the comparison.
        after.removeIf([](const QByteArray& entry) { return entry.startsWith("data.bin "); });
        EXPECT_EQ(after, before);
    }
}

// Parts many pieces long: the rebuild reads the next pieces while its
// second thread still works on those before, into pieces of their own.
TEST(Recovery, AJoinRebuildsAPartManyPiecesLong)
{
    // Each part is 6 MiB, ten of them plus a last of 1,000 bytes, with one recovery file and part
    // 3 deleted.
    const int64_t partSize = int64_t(6) << 20;
    SplitSet s;
    MakeSet(s, 1, 10 * partSize + 1000, partSize);
    Delete(s.Part(3));
    const Joined joined = Join(s);
    ASSERT_FALSE(joined.refusal) << joined.refusal->toStdString();
    ASSERT_TRUE(joined.error.isEmpty()) << joined.error.toStdString();
    EXPECT_EQ(ReadWholeFile(s.dir(QStringLiteral("data.bin"))), s.bytes);
    EXPECT_EQ(joined.rebuilt, QStringList{s.Part(3)});
}

TEST(Recovery, RepairRebuildsTheFilesInPlaceAndTheCheckSaysWhatItCan)
{
    for (const Loss& loss : Losses()) {
        SCOPED_TRACE(loss.name.toStdString());
        SplitSet s;
        MakeSet(s, loss.recoveryCount);
        // The intact set, which a successful repair must restore exactly.
        const QByteArrayList whole = s.dir.NativeSnapshot();
        loss.make(s);
        const join::SetCheck checked = join::CheckSet(s.First());
        // Any loss makes the check unproven; Repairable must be set and must agree with whether
        // the losses are within N.
        EXPECT_FALSE(checked.Proven());
        ASSERT_TRUE(checked.Repairable);
        EXPECT_EQ(*checked.Repairable, loss.enough);

        const QByteArrayList before = s.dir.NativeSnapshot();
        // The repair works on the files in place, so a refusal must leave the folder unchanged.
        const join::SetRepair repair = join::RepairSet(s.First());
        if (!loss.enough) {
            ASSERT_TRUE(repair.Refusal);
            EXPECT_EQ(s.dir.NativeSnapshot(), before);
            continue;
        }
        ASSERT_FALSE(repair.Refusal) << repair.Refusal->toStdString();
        EXPECT_TRUE(join::CheckSet(s.First()).Proven());
        // The set is as the split left it, and each damaged file lies aside.
        const QByteArrayList repaired = s.dir.NativeSnapshot();
        QByteArrayList now = repaired;
        // Dropping the moved-aside files must leave exactly what the split wrote, recovery files
        // included.
        now.removeIf([](const QByteArray& entry) { return entry.contains(".damaged"); });
        EXPECT_EQ(now, whole);
        // Each moved-aside file keeps the size and digest the damaged file had before the repair.
        for (const auto& [damaged, aside] : repair.MovedAside) {
            EXPECT_EQ(SizeAndDigest(repaired, aside), SizeAndDigest(before, damaged));
            // Dropping the last two characters of part 1's name gives the prefix a part glob
            // matches; for data.bin.001 that is data.bin.0.
            EXPECT_FALSE(aside.startsWith(s.Part(1).chopped(2))) << "cat data.bin.0* would take it in";
        }
        // Both kinds count: the parts lost and the recovery files lost.
        EXPECT_EQ(repair.Rebuilt.size(), loss.lostParts.size() + loss.lostRecoveryFiles.size());
    }
}

TEST(Recovery, SetsOfMorePartsThanAStripeAreCutIntoGroupsThatEachLoseN)
{
    // 300 parts and 2 recovery files: two groups of 150.
    SplitSet s;
    // 300 parts of 1,000 bytes, the last only 500, so 299,500 bytes in all.
    MakeSet(s, 2, 300 * 1000 - 500, 1000);
    // Built from the same part count and N as the split, so its group count is the one the split
    // used.
    const split::RecoveryLayout layout(std::vector<int64_t>(300, 1000), 2);
    ASSERT_EQ(layout.GroupCount(), 2);
    // Two groups times the 1,000-byte part size.
    EXPECT_EQ(FileSize(s.Recovery(1)), 2 * 1000);
    // Parts 5 and 150 fall in the first group (1–150), 151 and 300 in the second, so each group
    // loses exactly its N of 2.
    for (const int k : {5, 150, 151, 300})
        Delete(s.Part(k));
    const Joined joined = Join(s);
    ASSERT_TRUE(joined.error.isEmpty()) << joined.error.toStdString();
    ASSERT_FALSE(joined.refusal) << joined.refusal->toStdString();
    EXPECT_EQ(ReadWholeFile(s.dir(QStringLiteral("data.bin"))), s.bytes);
    EXPECT_EQ(joined.rebuilt, (QStringList{s.Part(5), s.Part(150), s.Part(151), s.Part(300)}));

    // Repairs the set the join just read, in which all four parts are still missing.
    const join::SetRepair repair = join::RepairSet(s.First());
    ASSERT_FALSE(repair.Refusal) << repair.Refusal->toStdString();
    EXPECT_TRUE(join::CheckSet(s.First()).Proven());

    // Three of one group are more than its two recovery shards.
    for (const int k : {10, 20, 30})
        Delete(s.Part(k));
    // Parts 10, 20 and 30 all lie in the first group, so it loses three while having only two
    // shards.
    EXPECT_TRUE(Join(s).refusal);
    EXPECT_TRUE(join::RepairSet(s.First()).Refusal);
}

TEST(Recovery, GroupsAreConsecutiveAndAsEvenAsTheyCome)
{
    struct Row {
        int32_t parts;
        int n;
        int32_t groups;
        std::vector<int32_t> sizes;
    };
    // The rows lie on both sides of the shard limit: 254 parts with N=1 stay in one group, 255
    // become two of 128 and 127; 1000 parts with N=54 give five groups of 200; 3 parts with N=254
    // need a group for each part.
    for (const Row& row : std::vector<Row>{{10, 1, 1, {10}},
                                           {254, 1, 1, {254}},
                                           {255, 1, 2, {128, 127}},
                                           {300, 2, 2, {150, 150}},
                                           {1000, 54, 5, {200, 200, 200, 200, 200}},
                                           {3, 254, 3, {1, 1, 1}}}) {
        const split::RecoveryLayout layout(std::vector<int64_t>(size_t(row.parts), 1), row.n);
        ASSERT_EQ(layout.GroupCount(), row.groups) << row.parts;
        // next is where the following group must start, which holds the groups consecutive with no
        // gaps.
        int32_t next = 0;
        for (int32_t g = 0; g < layout.GroupCount(); ++g) {
            EXPECT_EQ(layout.FirstPartOf(g), next);
            EXPECT_EQ(layout.PartsIn(g), row.sizes[size_t(g)]);
            EXPECT_LE(layout.PartsIn(g) + row.n, split::MostShards);
            // Each part must map back to the group that holds it.
            for (int32_t k = next; k < next + layout.PartsIn(g); ++k)
                EXPECT_EQ(layout.GroupOf(k), g);
            next += layout.PartsIn(g);
        }
        // The groups together cover every part once.
        EXPECT_EQ(next, row.parts);
    }
}

TEST(Recovery, ThePlainSplitsRecordStaysOfTheSecondFormatAndRecoveryLinesMustBeWhole)
{
    SplitSet plain;
    MakeSet(plain, 0);
    // A split with no recovery files writes the record in the second format and no recovery file.
    EXPECT_TRUE(ReadWholeFile(plain.dir(QStringLiteral("data.bin.parcelon"))).startsWith("# Parcelon set record 2\n"));
    EXPECT_FALSE(QFile::exists(plain.Recovery(1)));

    SplitSet s;
    MakeSet(s, 2);
    const QString recordPath = s.dir(QStringLiteral("data.bin.parcelon"));
    const split::ReadRecord read = split::ReadSetRecord(recordPath);
    ASSERT_EQ(read.Kind, split::RecordFileKind::Record);
    EXPECT_EQ(read.Record.RecoveryCount, 2);
    ASSERT_EQ(read.Record.RecoveryHashes.size(), 2u);
    // Formatting the parsed record must reproduce the file byte for byte, hashes included.
    EXPECT_EQ(split::FormatSetRecord(read.Record), ReadWholeFile(recordPath));
    // Names no join and no "cat data.bin.0*" takes for a part.
    EXPECT_TRUE(join::DiscoverParts(s.First()).WorkList.size() == 11);

    // A recovery line missing.
    QByteArray text = split::FormatSetRecord(read.Record);
    // The line is cut out along with its newline, leaving the rest of the text intact.
    const qsizetype line = text.indexOf("# recovery 2 1 ");
    text.remove(line, text.indexOf('\n', line) + 1 - line);
    // Refreshing the record's own digest leaves only the missing line to find.
    text.truncate(text.lastIndexOf("# record "));
    text += "# record xxh128 " + TinyHash::DigestHex(TinyHash::Xxh128Of(text.constData(), text.size())) + '\n';
    // Once the record's own digest matches again, the missing recovery line is the only thing
    // wrong, and the record must still read as damaged.
    EXPECT_EQ(split::ParseSetRecord(text).Kind, split::RecordFileKind::Damaged);
}

} // namespace
