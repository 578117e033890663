#include "platform/Exceptions.h"
#include "split/SplitRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using namespace split;
using platform::CopyOptions;

namespace {

QStringList PartPaths(const TempFolder& dir, const QString& folder, const QString& name, int count)
{
    QStringList paths;
    for (int k = 1; k <= count; ++k)
        paths << dir(folder + u'/' + name + PartSuffix(k));
    return paths;
}

struct Recorder {
    QStringList log;
    std::function<void()> duringPump;
    SplitEvents Events()
    {
        SplitEvents events;
        events.Pump = [this] {
            if (duringPump)
                duringPump();
        };
        events.PartStarting = [this](int32_t k, const QString& name) { log << QStringLiteral("start %1 %2").arg(k).arg(name); };
        events.PartWritten = [this](int32_t k) { log << QStringLiteral("done %1").arg(k); };
        return events;
    }
};

SplitJob Job(const TempFolder& dir, const QString& source, int64_t size, SplitPlan plan, int64_t bufferSize, bool kernel)
{
    QDir(dir.Path()).mkpath(QStringLiteral("out"));
    return {source, dir(QStringLiteral("out")), size, plan, CopyOptions{bufferSize, kernel, {}}};
}

template <typename Error>
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class SplitRunTest : public ::testing::TestWithParam<bool> {};

TEST_P(SplitRunTest, PartsConcatenateToTheSourceForEveryPlan)
{
    TempFolder dir;
    const int64_t size = 10007;
    const QString source = dir.MakeFile(QStringLiteral("data.bin"), size);
    const SplitPlan plans[] = {PlanEqualParts(size, 1), PlanEqualParts(size, 3), PlanEqualParts(size, 7),
                               PlanEqualParts(size, 1500), PlanVolume(size, QStringLiteral("1"), QStringLiteral("KB")),
                               PlanVolume(size, QStringLiteral("10007"), QString())};
    for (const SplitPlan& plan : plans) {
        QDir(dir(QStringLiteral("out"))).removeRecursively();
        Recorder recorder;
        RunSplit(Job(dir, source, size, plan, 1000, GetParam()), recorder.Events());
        const QStringList parts = PartPaths(dir, QStringLiteral("out"), QStringLiteral("data.bin"), plan.PartCount);
        EXPECT_TRUE(ConcatenationEquals(parts, source)) << plan.PartCount;
        EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out/data.bin")) + PartSuffix(plan.PartCount + 1)));
        EXPECT_EQ(recorder.log.size(), 2 * plan.PartCount);
        EXPECT_EQ(recorder.log.value(0), QStringLiteral("start 1 data.bin.001"));
        EXPECT_EQ(recorder.log.value(1), QStringLiteral("done 1"));
    }
}

TEST_P(SplitRunTest, OnlyTheChosenSizeIsSplitWhenTheSourceGrew)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("grown.bin"), 5000);
    RunSplit(Job(dir, source, 3000, PlanEqualParts(3000, 2), 700, GetParam()), {});
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("out/grown.bin.001"))), PatternBytes(0, 1500));
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("out/grown.bin.002"))), PatternBytes(1500, 1500));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out/grown.bin.003"))));
}

TEST_P(SplitRunTest, ASourceThatShrinksMidRunIsAReadErrorAndEarlierPartsStay)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("shrink.bin"), 4000);
    Recorder recorder;
    recorder.duringPump = [&] {
        if (recorder.log.contains(QStringLiteral("done 1")))
            QFile::resize(source, 2500);
    };
    EXPECT_EQ(ErrorOf<platform::EReadError>([&] {
                  RunSplit(Job(dir, source, 4000, PlanEqualParts(4000, 2), 500, GetParam()), recorder.Events());
              }),
              QStringLiteral("Stream read error on \"%1\". The file ended before the bytes expected").arg(source));
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("out/shrink.bin.001"))), PatternBytes(0, 2000));
    const QByteArray second = ReadWholeFile(dir(QStringLiteral("out/shrink.bin.002")));
    EXPECT_LE(second.size(), 500);
    EXPECT_EQ(second, PatternBytes(2000, second.size()));
}

TEST_P(SplitRunTest, AFullMediumIsAWriteErrorAfterTheWholePartsBeforeIt)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("big.bin"), 30000);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = 12000;
    setrlimit(RLIMIT_FSIZE, &lowered);
    const QString error = ErrorOf<platform::EWriteError>(
        [&] { RunSplit(Job(dir, source, 30000, PlanEqualParts(30000, 2), 4096, GetParam()), {}); });
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, QStringLiteral("Stream write error on \"%1\". File too large").arg(dir(QStringLiteral("out/big.bin.001"))));
    const QByteArray kept = ReadWholeFile(dir(QStringLiteral("out/big.bin.001")));
    EXPECT_EQ(kept, PatternBytes(0, 12000));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("out/big.bin.002"))));
}

// Stopped at any pump, the run leaves only whole parts, numbered from 1 on.
TEST_P(SplitRunTest, AStopAtAnyPumpLeavesOnlyWholeParts)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("stop.bin"), 4000);
    const SplitPlan plan = PlanEqualParts(4000, 3);
    for (int stopAt = 1;; ++stopAt) {
        QDir(dir(QStringLiteral("out"))).removeRecursively();
        int pumps = 0;
        Recorder recorder;
        recorder.duringPump = [&] {
            if (++pumps == stopAt)
                throw platform::ERunStopped();
        };
        const SplitJob job = Job(dir, source, 4000, plan, 500, GetParam());
        bool stopped = true;
        try {
            RunSplit(job, recorder.Events());
            stopped = false;
        } catch (const platform::ERunStopped&) {
        }
        int64_t offset = 0;
        bool gone = false;
        for (int32_t k = 1; k <= plan.PartCount; ++k) {
            const QString part = dir(QStringLiteral("out/stop.bin") + PartSuffix(k));
            const int64_t length = plan.PartLength(k, offset, 4000);
            if (QFile::exists(part)) {
                EXPECT_FALSE(gone) << "part " << k << ", stop at pump " << stopAt;
                EXPECT_EQ(ReadWholeFile(part), PatternBytes(offset, length)) << "part " << k << ", stop at pump " << stopAt;
            }
            gone = gone || !QFile::exists(part);
            offset += length;
        }
        if (!stopped)
            break;
    }
}

TEST_P(SplitRunTest, OpenAndCreateFailuresNameTheFile)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("s.bin"), 3000);
    const SplitJob job = Job(dir, source, 3000, PlanEqualParts(3000, 3), 1000, GetParam());
    {
        HeldLock lock(source);
        EXPECT_EQ(ErrorOf<platform::EFOpenError>([&] { RunSplit(job, {}); }),
                  QStringLiteral("Cannot open file \"%1\". The file is being used by another process").arg(source));
    }
    // A read-only file where the second part goes: the first part is written, the run stops there.
    const QString blocker = dir.MakeFile(QStringLiteral("out/s.bin.002"), QByteArray("keep me"));
    QFile::setPermissions(blocker, QFile::ReadOwner);
    EXPECT_EQ(ErrorOf<platform::EFCreateError>([&] { RunSplit(job, {}); }),
              QStringLiteral("Cannot create file \"%1\". Permission denied").arg(blocker));
    EXPECT_EQ(ReadWholeFile(dir(QStringLiteral("out/s.bin.001"))), PatternBytes(0, 1000));
    EXPECT_EQ(ReadWholeFile(blocker), QByteArray("keep me"));
    // Any other file of a part's name is replaced.
    QFile::setPermissions(blocker, QFile::ReadOwner | QFile::WriteOwner);
    RunSplit(job, {});
    EXPECT_EQ(ReadWholeFile(blocker), PatternBytes(1000, 1000));
}

INSTANTIATE_TEST_SUITE_P(KernelAndBuffered, SplitRunTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kernel" : "Buffered"; });

TEST(SplitRun, PartPathsTolerateATrailingDelimiter)
{
    EXPECT_EQ(PartPath(QStringLiteral("/d/out"), QStringLiteral("a.001")), QStringLiteral("/d/out/a.001"));
    EXPECT_EQ(PartPath(QStringLiteral("/d/out/"), QStringLiteral("a.001")), QStringLiteral("/d/out/a.001"));
    EXPECT_EQ(FirstPartName(QStringLiteral("/d/movie.iso")), QStringLiteral("movie.iso.001"));
    TempFolder dir;
    EXPECT_EQ(ProbeFileSize(dir.MakeFile(QStringLiteral("ten"), 10)), 10);
    EXPECT_EQ(ProbeFileSize(dir.Path()), 0);
    EXPECT_EQ(ProbeFileSize(dir(QStringLiteral("missing"))), 0);
    QFile::link(dir(QStringLiteral("ten")), dir(QStringLiteral("link")));
    EXPECT_EQ(ProbeFileSize(dir(QStringLiteral("link"))), 10);
}
