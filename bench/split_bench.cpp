// Split throughput: the window's split engine (pumping on) against GNU split
// on the same file in the same run.
#include "BenchSupport.h"
#include "platform/Widgets.h"
#include "split/SplitRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

// Times the split engine, pumping events as the window does, against the split tool on one random
// file in a temporary directory. Each contender gets the same source and output folder, and the
// folder is emptied before each run. Equal-part and 400 MB volume plans are timed in interleaved
// rounds, and peak memory is printed afterwards.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int64_t size = bench::SizeArgument(argc, argv, 1024);
    QTemporaryDir dir(bench::DirArgument(argc, argv) + QStringLiteral("/parcelon-bench-XXXXXX"));
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString out = dir.filePath(QStringLiteral("out"));
    // The output folder must exist before either splitter writes parts into it.
    QDir().mkpath(out);
    bench::MakeRandomFile(source, size);
    bench::WarmCache({source});

    // Clears earlier parts so no run finds or overwrites another run's output.
    const auto removeParts = [&] {
        for (const QString& name : QDir(out).entryList(QDir::Files))
            QFile::remove(out + u'/' + name);
    };
    // Read before any run, so the second figure shows how much the runs raised the peak.
    const long rssBefore = bench::PeakRssKib();
    const auto engineSplit = [&](const split::SplitPlan& plan) {
        // The plan is captured by value because the returned lambda outlives this call's
        // parameter.
        return [&, plan] {
            split::SplitJob job{source, out, size, plan, {}};
            split::SplitEvents events;
            // Handles queued events between blocks, as the window's pumping does.
            events.Pump = [] { QCoreApplication::processEvents(); };
            split::RunSplit(job, events);
        };
    };
    const split::SplitPlan equal = split::PlanEqualParts(size, 4);
    const split::SplitPlan volume = split::PlanVolume(size, QStringLiteral("400"), QStringLiteral("MB"));
    const auto gnuSplit = [&](const QStringList& sizing) {
        return [&, sizing] {
            // These flags name the parts source.bin.001, source.bin.002 and so on, with
            // three-digit suffixes starting at 1.
            bench::RunTool(QStringLiteral("split"), sizing + QStringList{QStringLiteral("-d"), QStringLiteral("-a"),
                                                                         QStringLiteral("3"), QStringLiteral("--numeric-suffixes=1"),
                                                                         source, out + QStringLiteral("/source.bin.")});
        };
    };

    // Shifting by 20 turns bytes into MiB, so 1073741824 prints as 1024.
    std::printf("split of %lld MiB, page cache warm, median of 5 interleaved runs\n", static_cast<long long>(size >> 20));
    std::printf(" equal parts (4):\n");
    std::vector<bench::Contender> equalRuns{
        {QStringLiteral("parcelon split (engine, pumping)"), engineSplit(equal), removeParts, {}},
        {QStringLiteral("split -n 4"), gnuSplit({QStringLiteral("-n"), QStringLiteral("4")}), removeParts, {}},
        {QStringLiteral("split -b"), gnuSplit({QStringLiteral("-b"), QString::number(equal.PartSize)}), removeParts, {}}};
    bench::RunInterleaved(equalRuns, 5, size);
    std::printf(" 400 MB volumes:\n");
    std::vector<bench::Contender> volumeRuns{
        {QStringLiteral("parcelon split (engine, pumping)"), engineSplit(volume), removeParts, {}},
        {QStringLiteral("split -b 400000000"), gnuSplit({QStringLiteral("-b"), QString::number(volume.PartSize)}), removeParts, {}}};
    bench::RunInterleaved(volumeRuns, 5, size);
    std::printf(" peak RSS: %ld KiB before the runs, %ld KiB after\n", rssBefore, bench::PeakRssKib());
    return 0;
}
