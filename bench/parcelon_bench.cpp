// Split, join and MD5 through the engines the window uses (pumping on, in this
// process) and through parcelon-cli (a child process), against GNU split, cat,
// openssl md5 and md5sum on the same random files in the same run. Page cache
// warm, contenders interleaved round by round so that drift cancels; prints
// the median throughput, its ratio to the system tools and the peak memory,
// for each file size, in one table, then the bars.
#include "BenchSupport.h"
#include "checksum/TinyHash.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/Widgets.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

const QString Cli = QStringLiteral(PARCELON_CLI_PATH);
constexpr int EqualParts = 4;
const QString VolumeMb = QStringLiteral("400");

struct Contender {
    Contender(QString name, bool ours, std::function<bench::Measure()> run, std::function<bool()> outputIsRight,
              std::function<void()> cleanUp)
        : name(std::move(name)), ours(ours), run(std::move(run)), outputIsRight(std::move(outputIsRight)),
          cleanUp(std::move(cleanUp)) {}

    QString name;
    bool ours; // held to the bars
    std::function<bench::Measure()> run;
    std::function<bool()> outputIsRight; // asked after the first run
    std::function<void()> cleanUp;
    std::vector<double> seconds, cpuSeconds;
    long peakKib = 0, growthKib = 0;
    bool inProcess = false;
};

struct Group {
    QString title;
    std::vector<Contender> contenders;
    QStringList references; // names of the contenders the ratios are taken against
};

struct Row {
    int64_t sizeMib;
    QString group, contender;
    bool ours;
    bool inProcess;
    double mibPerSecond, cpuSeconds;
    // Reference name → ratio of wall-clock throughputs, and of processor time per byte.
    std::map<QString, double> ratios, cpuRatios;
    long peakKib, growthKib;
};

// The window's pump, after every copy step of a split or join.
const platform::Pump WindowPump = platform::ProcessMessages;

// What the checksum page does with a digest's progress: every third block it
// works out the percentage and pumps.
volatile int32_t shownPercent = 0;
void PagePumpingProgress(int32_t block, int64_t size, int64_t position)
{
    if (block % TinyHash::ProgressEveryBlocks != 0)
        return;
    shownPercent = TinyHash::DigestPercent(size, position);
    platform::ProcessMessages();
}

QString Digest32(const QString& toolOutput) { return ReadWholeFile(toolOutput).left(32).toLower(); }

// The files of a folder in name order, a split's set record left out.
QStringList FilesIn(const QString& folder)
{
    QStringList paths;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (split::ReadSetRecord(folder + u'/' + name).Kind != split::RecordFileKind::Record)
            paths << folder + u'/' + name;
    return paths;
}

std::vector<Group> MakeGroups(const QString& work, const QString& source, int64_t size, QString& referenceDigest)
{
    const QString out = work + QStringLiteral("/out");
    const QString joinParts = work + QStringLiteral("/parts");
    QDir().mkpath(out);
    QDir().mkpath(joinParts);
    const QString partPrefix = out + u'/' + platform::ExtractFileName(source) + u'.';
    const auto removeOut = [out] { bench::RemoveFiles(out); };

    // The split contenders for one plan: the engine, the CLI, then GNU split with the given sizings.
    const auto splitGroup = [&](const QString& title, const split::SplitPlan& plan, const QStringList& cliSizing,
                                const std::vector<QStringList>& gnuSizings) {
        Group group{title, {}, {QStringLiteral("split ") + gnuSizings.back().join(u' ')}};
        const auto partsAreRight = [=](int count) {
            return [=] {
                const QStringList parts = FilesIn(out);
                return (count < 0 || parts.size() == count) && ConcatenationEquals(parts, source);
            };
        };
        group.contenders.emplace_back(QStringLiteral("engine, pumping"), true,
                                    [=] {
                                        return bench::RunInProcess([&] {
                                            split::SplitEvents events;
                                            events.Pump = WindowPump;
                                            split::RunSplit({source, out, size, plan, {}}, events);
                                        });
                                    },
                                    partsAreRight(plan.PartCount), removeOut);
        group.contenders.emplace_back(QStringLiteral("parcelon-cli ") + cliSizing.join(u' '), true,
                                    [=] {
                                        return bench::RunChild(Cli, QStringList{QStringLiteral("split"), source} + cliSizing
                                                                        + QStringList{QStringLiteral("--out"), out});
                                    },
                                    partsAreRight(plan.PartCount), removeOut);
        for (const QStringList& sizing : gnuSizings)
            group.contenders.emplace_back(
                QStringLiteral("split ") + sizing.join(u' '), false,
                 [=] {
                     return bench::RunChild(QStringLiteral("split"), sizing + QStringList{QStringLiteral("-d"), QStringLiteral("-a"), QStringLiteral("3"),
                                                                       QStringLiteral("--numeric-suffixes=1"), source, partPrefix});
                 },
                 partsAreRight(-1), removeOut);
        return group;
    };

    std::vector<Group> groups;
    const split::SplitPlan equal = split::PlanEqualParts(size, EqualParts);
    groups.push_back(splitGroup(QStringLiteral("split, %1 equal parts").arg(EqualParts), equal,
                                {QStringLiteral("--parts"), QString::number(EqualParts)},
                                {{QStringLiteral("-n"), QString::number(EqualParts)},
                                 {QStringLiteral("-b"), QString::number(equal.PartSize)}}));
    // Not a split: the plain copy loop that the split bar is measured against.
    const QString copy = out + QStringLiteral("/copy.bin");
    groups.back().contenders.emplace_back(
        QStringLiteral("dd bs=1M (one copy)"), false,
        [=] {
            return bench::RunChild(QStringLiteral("dd"), {QStringLiteral("if=") + source, QStringLiteral("of=") + copy,
                                                          QStringLiteral("bs=1M"), QStringLiteral("status=none")});
        },
        [=] { return bench::SameContent(copy, source); }, removeOut);
    const split::SplitPlan volume = split::PlanVolume(size, VolumeMb, QStringLiteral("MB"));
    groups.push_back(splitGroup(QStringLiteral("split, %1 MB volumes").arg(VolumeMb), volume,
                                {QStringLiteral("--volume"), VolumeMb + QStringLiteral("MB")},
                                {{QStringLiteral("-b"), QString::number(volume.PartSize)}}));

    // The join reads the equal parts, written once by the split engine.
    split::RunSplit({source, joinParts, size, equal, {}}, {});
    const QStringList parts = FilesIn(joinParts);
    const QString joined = out + QStringLiteral("/joined.bin");
    const auto joinedIsRight = [=] { return bench::SameContent(joined, source); };
    Group join{QStringLiteral("join, %1 parts").arg(parts.size()), {}, {QStringLiteral("cat")}};
    join.contenders.emplace_back(QStringLiteral("engine, pumping"), true,
                               [=] {
                                   return bench::RunInProcess([&] {
                                       const join::PartDiscovery found = join::DiscoverParts(parts.front());
                                       if (const auto refusal = join::CheckJoin(found.WorkList, found.BaseName, joined))
                                           throw platform::Exception(*refusal);
                                       join::JoinEvents events;
                                       events.Pump = WindowPump;
                                       join::RunJoin({found.WorkList, joined, {}}, events);
                                   });
                               },
                               joinedIsRight, removeOut);
    join.contenders.emplace_back(QStringLiteral("parcelon-cli join"), true,
                               [=] { return bench::RunChild(Cli, {QStringLiteral("join"), parts.front(), QStringLiteral("--out"), joined}); },
                               joinedIsRight, removeOut);
    join.contenders.emplace_back(QStringLiteral("cat"), false, [=] { return bench::RunChild(QStringLiteral("cat"), parts, joined); },
                               joinedIsRight, removeOut);
    groups.push_back(std::move(join));

    const QString digestOut = out + QStringLiteral("/digest.txt");
    bench::RunChild(QStringLiteral("md5sum"), {source}, digestOut);
    referenceDigest = Digest32(digestOut);
    removeOut();
    const auto digestIsRight = [digestOut, &referenceDigest] { return Digest32(digestOut) == referenceDigest; };
    auto engineDigest = std::make_shared<QString>();
    Group md5{QStringLiteral("MD5"), {}, {QStringLiteral("openssl md5"), QStringLiteral("md5sum")}};
    md5.contenders.emplace_back(QStringLiteral("engine, pumping every 3rd block"), true,
                              [=] {
                                  return bench::RunInProcess([&] {
                                      platform::TFileStream stream(source, platform::FileMode::OpenRead);
                                      *engineDigest = TinyHash::DigestToHex(TinyHash::DigestStream(stream, &PagePumpingProgress));
                                  });
                              },
                              [engineDigest, &referenceDigest] { return *engineDigest == referenceDigest; }, nullptr);
    md5.contenders.emplace_back(QStringLiteral("parcelon-cli md5"), true,
                              [=] { return bench::RunChild(Cli, {QStringLiteral("md5"), source}, digestOut); }, digestIsRight,
                              removeOut);
    md5.contenders.emplace_back(QStringLiteral("openssl md5"), false,
                              [=] { return bench::RunChild(QStringLiteral("openssl"), {QStringLiteral("md5"), QStringLiteral("-r"), source}, digestOut); },
                              digestIsRight, removeOut);
    md5.contenders.emplace_back(QStringLiteral("md5sum"), false,
                              [=] { return bench::RunChild(QStringLiteral("md5sum"), {source}, digestOut); }, digestIsRight,
                              removeOut);
    groups.push_back(std::move(md5));
    return groups;
}

// Removes what a run wrote and lets the file system finish with it (the
// journal commit, the freeing and discarding of blocks), so that none of that
// lands in the next contender's time.
void Settle(const Contender& c)
{
    if (c.cleanUp)
        c.cleanUp();
    ::sync();
}

// One size: the files, a first run of every contender that checks its output
// (and warms caches and binaries), then the timed rounds.
std::vector<Row> RunSize(const bench::Options& options, int64_t sizeMib)
{
    const int64_t size = sizeMib << 20;
    // The source, the join's parts and one output at a time, with room to spare.
    const int64_t needed = 3 * size + (int64_t(256) << 20);
    if (bench::FreeBytes(options.dir) < needed) {
        std::fprintf(stderr, "%lld MiB skipped: %s has %lld MiB free, %lld needed\n", static_cast<long long>(sizeMib),
                     qPrintable(options.dir), static_cast<long long>(bench::FreeBytes(options.dir) >> 20),
                     static_cast<long long>(needed >> 20));
        return {};
    }
    if (bench::AvailableMemoryBytes() < needed)
        std::fprintf(stderr, "%lld MiB: less memory available than the files take, the page cache will not stay warm\n",
                     static_cast<long long>(sizeMib));

    QTemporaryDir work(options.dir + QStringLiteral("/parcelon-bench-XXXXXX"));
    if (!work.isValid())
        throw std::runtime_error("cannot create a folder in " + options.dir.toStdString());
    const QString source = work.filePath(QStringLiteral("source.bin"));
    std::fprintf(stderr, "%lld MiB: making the files\n", static_cast<long long>(sizeMib));
    bench::MakeRandomFile(source, size);
    QString referenceDigest;
    std::vector<Group> groups = MakeGroups(work.path(), source, size, referenceDigest);
    // Inputs on disk and in the page cache: no write-back of them runs during the rounds.
    ::sync();
    bench::WarmCache(QStringList{source} + FilesIn(work.filePath(QStringLiteral("parts"))));

    for (Group& group : groups)
        for (Contender& c : group.contenders) {
            c.run();
            if (!c.outputIsRight())
                throw std::runtime_error(QStringLiteral("%1: %2 wrote a wrong result").arg(group.title, c.name).toStdString());
            Settle(c);
        }
    for (int round = 1; round <= options.rounds; ++round) {
        for (Group& group : groups)
            // A B C, then B C A, …: each contender takes each place in turn.
            for (size_t i = 0; i < group.contenders.size(); ++i) {
                Contender& c = group.contenders[(i + size_t(round)) % group.contenders.size()];
                const bench::Measure m = c.run();
                c.seconds.push_back(m.seconds);
                c.cpuSeconds.push_back(m.cpuSeconds);
                c.peakKib = std::max(c.peakKib, m.peakKib);
                c.growthKib = std::max(c.growthKib, m.growthKib);
                c.inProcess = m.inProcess;
                Settle(c);
            }
        std::fprintf(stderr, "%lld MiB: round %d of %d done\n", static_cast<long long>(sizeMib), round, options.rounds);
    }

    std::vector<Row> rows;
    const double mib = double(sizeMib);
    for (const Group& group : groups) {
        std::map<QString, const Contender*> references;
        for (const Contender& c : group.contenders)
            if (group.references.contains(c.name))
                references[c.name] = &c;
        for (const Contender& c : group.contenders) {
            const double seconds = bench::Median(c.seconds), cpu = bench::Median(c.cpuSeconds);
            Row row{sizeMib, group.title, c.name, c.ours, c.inProcess, mib / seconds, cpu, {}, {}, c.peakKib, c.growthKib};
            for (const auto& [name, reference] : references) {
                row.ratios[name] = bench::Median(reference->seconds) / seconds;
                row.cpuRatios[name] = bench::Median(reference->cpuSeconds) / cpu;
            }
            rows.push_back(row);
        }
    }
    return rows;
}

// "split -b 268435456" is shown as "split -b".
QString ShortName(const QString& name) { return name.startsWith(QLatin1String("split")) ? name.section(u' ', 0, 1) : name; }

// Ratios to every reference, openssl md5 before md5sum as the bars name them.
QString RatioText(const std::map<QString, double>& ratios)
{
    QStringList texts;
    for (auto it = ratios.rbegin(); it != ratios.rend(); ++it)
        texts << QStringLiteral("%1 x %2").arg(it->second, 0, 'f', 2).arg(ShortName(it->first));
    return texts.join(QStringLiteral(", "));
}

void PrintTable(const std::vector<Row>& rows, int rounds)
{
    std::printf("\nmedians of %d interleaved rounds, page cache warm. ratio: throughput over the system tool's.\n"
                "CPU: user + system seconds. peak: peak resident memory; in process the benchmark's own high-water\n"
                "mark during the run (+ its growth over the run's start), for children from wait4 as /usr/bin/time.\n\n",
                rounds);
    std::printf("%-7s %-22s %-31s %6s  %-33s %6s  %-33s %s\n", "size", "operation", "contender", "MiB/s", "ratio", "CPU s",
                "CPU ratio", "peak MiB");
    QString lastGroup;
    for (const Row& row : rows) {
        const QString key = QString::number(row.sizeMib) + row.group;
        const QString size = row.sizeMib % 1024 == 0 ? QStringLiteral("%1 GiB").arg(row.sizeMib / 1024)
                                                     : QStringLiteral("%1 MiB").arg(row.sizeMib);
        const QString peak = row.inProcess ? QStringLiteral("%1 (+%2)").arg(row.peakKib / 1024.0, 0, 'f', 1).arg(row.growthKib / 1024.0, 0, 'f', 1)
                                           : QString::number(row.peakKib / 1024.0, 'f', 1);
        std::printf("%-7s %-22s %-31s %6.0f  %-33s %6.2f  %-33s %s\n", key == lastGroup ? "" : qPrintable(size),
                    key == lastGroup ? "" : qPrintable(row.group), qPrintable(row.contender), row.mibPerSecond,
                    qPrintable(RatioText(row.ratios)), row.cpuSeconds, qPrintable(RatioText(row.cpuRatios)), qPrintable(peak));
        lastGroup = key;
    }
}

void PrintBars(const std::vector<Row>& rows)
{
    struct Bar {
        const char* groupStart;
        const char* reference;
        double minimum;
    };
    const Bar bars[] = {{"split", "split -b", 1.5}, {"join", "cat", 1.0}, {"MD5", "openssl md5", 0.95}, {"MD5", "md5sum", 1.0}};
    std::printf("\nbars (ratio of medians):\n");
    for (const Row& row : rows) {
        if (!row.ours)
            continue;
        for (const Bar& bar : bars) {
            if (!row.group.startsWith(QLatin1String(bar.groupStart)))
                continue;
            for (const auto& [name, ratio] : row.ratios)
                if (name.startsWith(QLatin1String(bar.reference)))
                    std::printf("  %4lld MiB  %-22s %-31s %.2f x %-11s (bar %.2f) %-6s  by CPU time %.2f\n",
                                static_cast<long long>(row.sizeMib), qPrintable(row.group), qPrintable(row.contender), ratio,
                                qPrintable(ShortName(name)), bar.minimum, ratio >= bar.minimum ? "met" : "MISSED",
                                row.cpuRatios.at(name));
        }
    }
    // Peak memory of our runs across sizes: it must not grow with the file.
    std::map<QString, std::map<int64_t, long>> peaks;
    for (const Row& row : rows)
        if (row.ours)
            peaks[row.group + QStringLiteral(" / ") + row.contender][row.sizeMib] = row.peakKib;
    std::printf("\npeak memory by file size:\n");
    for (const auto& [name, bySize] : peaks) {
        QStringList texts;
        for (const auto& [sizeMib, kib] : bySize)
            texts << QStringLiteral("%1 MiB: %2 MiB").arg(sizeMib).arg(kib / 1024.0, 0, 'f', 1);
        const long lowest = bySize.begin()->second, highest = bySize.rbegin()->second;
        // Within a megabyte: allocator noise, not memory that grows with the file.
        const bool flat = highest - lowest <= 1024;
        std::printf("  %-50s %s%s\n", qPrintable(name), qPrintable(texts.join(QStringLiteral(", "))),
                    bySize.size() < 2 ? "" : flat ? "  flat" : "  GROWS");
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::StartSpawner();
    const bench::Options options = bench::ParseOptions(argc, argv);
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    std::vector<Row> rows;
    try {
        for (const int64_t sizeMib : options.sizesMib) {
            const std::vector<Row> sizeRows = RunSize(options, sizeMib);
            rows.insert(rows.end(), sizeRows.begin(), sizeRows.end());
        }
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parcelon_bench: %s\n", e.what());
        return 1;
    }
    PrintTable(rows, options.rounds);
    PrintBars(rows);
    return 0;
}
