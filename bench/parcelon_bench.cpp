// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Split, join and MD5 through the engines the window uses (pumping on, in this
// process), through the real window (offscreen) and through parcelon-cli (a
// child process), against the fastest system tools for each shape (GNU split,
// a dd bs=1M loop, cp, cat, openssl md5, md5sum) on the same random files in
// the same run. Page cache warm except for the cold MD5 (caches dropped before
// every run, as root only), contenders interleaved round by round so that drift
// cancels; prints the median throughput, its ratio to the references and the
// peak memory, for each file size, in one table, then the bars.
#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "checksum/TinyHash.h"
#include "join/JoinPage.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "platform/Widgets.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

const QString Cli = QStringLiteral(PARCELON_CLI_PATH);
constexpr int EqualParts = 4;
// The recovery files' sets: ten parts, one recovery file (10 %).
constexpr int RecoveryParts = 10;
const QStringList VolumesMb{QStringLiteral("400"), QStringLiteral("100")};
// Many tiny parts: where the per-part work and the window's repainting show.
constexpr int TinyPartCount = 20000;
constexpr int64_t TinyPartSize = 1000;

struct Contender {
    Contender(QString name, bool ours, std::function<bench::Measure()> run, std::function<bool()> outputIsRight,
              std::function<void()> cleanUp)
        : name(std::move(name)), ours(ours), run(std::move(run)), outputIsRight(std::move(outputIsRight)),
          cleanUp(std::move(cleanUp))
    {
    }

    QString name;
    bool ours; // held to the bars
    std::function<bench::Measure()> run;
    std::function<bool()> outputIsRight; // asked after the first run
    std::function<void()> cleanUp;
    std::function<void()> prepare; // before every run, not timed
    std::vector<double> seconds, cpuSeconds;
    long peakKib = 0, growthKib = 0;
    bool inProcess = false;
};

struct Group {
    QString title;
    std::vector<Contender> contenders;
    QStringList references;           // names of the contenders the ratios are taken against
    std::function<void()> afterRound; // puts back what the group's runs disturbed (the warm cache)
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

// The plain copy loop that writes the same parts as a split: one dd bs=1M per part.
QStringList DdLoop(const QString& source, int64_t size, const split::SplitPlan& plan, const QString& partPrefix)
{
    const QString script = QStringLiteral(
        "k=1; off=0; while [ \"$off\" -lt \"$2\" ]; do "
        "dd if=\"$1\" of=\"$4$(printf %03d $k)\" bs=1M iflag=skip_bytes,count_bytes skip=$off count=$3 status=none "
        "|| exit 1; off=$((off + $3)); k=$((k + 1)); done");
    return {QStringLiteral("-c"),           script,    QStringLiteral("ddloop"), source, QString::number(size),
            QString::number(plan.PartSize), partPrefix};
}

// Empties the page cache, so that the next run reads from the disk. Only root may.
bool DropCaches()
{
    ::sync();
    // Written at once, not through a buffer that would write it at some later close.
    const int control = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    const bool dropped = control >= 0 && ::write(control, "1", 1) == 1;
    if (control >= 0)
        ::close(control);
    return dropped;
}

// What the window's join does without its widgets: discovery, every check,
// and the run with the window's pumping.
void EngineJoin(const QString& firstPart, const QString& output)
{
    const join::PartDiscovery found = join::DiscoverParts(firstPart);
    const join::JoinVerdict verdict = join::VerifyJoin(found.WorkList, found.BaseName, output, firstPart);
    if (verdict.Refusal)
        throw platform::Exception(*verdict.Refusal);
    join::JoinEvents events;
    events.Pump = WindowPump;
    join::JoinJob job;
    job.Parts = verdict.Parts;
    job.OutputPath = output;
    job.Expected = verdict.Expected;
    join::RunJoin(job, events);
}

// The real window joins: the first part chosen, the output named, Join pressed;
// the boxes are answered at once.
void WindowJoin(const QString& firstPart, const QString& output)
{
    ScriptedDialogs dialogs;
    MainWindow window;
    auto* page = window.findChild<JoinPage*>(QStringLiteral("joinPage"));
    page->chooseFirstPart(firstPart);
    page->findChild<QLineEdit*>(QStringLiteral("outputEdit"))->setText(output);
    page->findChild<QToolButton*>(QStringLiteral("joinButton"))->click();
    if (dialogs.Texts() != QStringList{QStringLiteral("Join Completed")})
        throw std::runtime_error("the window's join said: " + dialogs.Texts().join(u'|').toStdString());
}

// The parts in a folder in part-number order (.999 before .1000), without the
// record a split writes beside them.
QStringList PartsIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) {
        return name.endsWith(QLatin1String(".parcelon")) || name.contains(QLatin1String(".recovery"));
    });
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    QStringList paths;
    for (const QString& name : names)
        paths << folder + u'/' + name;
    return paths;
}

// Every file below the folder, read once into the page cache.
void WarmTree(const QString& folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    bench::WarmCache(paths);
}

// The join contenders over one list of parts: the engines with the window's
// pumping, parcelon-cli and cat, all writing joined.
Group JoinGroup(const QString& title, const QStringList& parts, const QString& joined, const QString& source,
                const std::function<void()>& removeOut)
{
    const auto joinedIsRight = [=] { return bench::SameContent(joined, source); };
    Group join{title, {}, {QStringLiteral("cat")}, {}};
    join.contenders.emplace_back(
        QStringLiteral("engine, pumping"), true,
        [=] { return bench::RunInProcess([&] { EngineJoin(parts.front(), joined); }); }, joinedIsRight, removeOut);
    join.contenders.emplace_back(
        QStringLiteral("parcelon-cli join"), true,
        [=] {
            return bench::RunChild(Cli, {QStringLiteral("join"), parts.front(), QStringLiteral("--out"), joined});
        },
        joinedIsRight, removeOut);
    join.contenders.emplace_back(
        QStringLiteral("cat"), false, [=] { return bench::RunChild(QStringLiteral("cat"), parts, joined); },
        joinedIsRight, removeOut);
    return join;
}

std::vector<Group> MakeGroups(const QString& work, const QString& source, int64_t size, QString& referenceDigest,
                              bool withPar2)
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
        Group group{title, {}, {QStringLiteral("split ") + gnuSizings.back().join(u' ')}, {}};
        const auto partsAreRight = [=](int count) {
            return [=] {
                const QStringList parts = PartsIn(out);
                return (count < 0 || parts.size() == count) && ConcatenationEquals(parts, source);
            };
        };
        group.contenders.emplace_back(
            QStringLiteral("engine, pumping"), true,
            [=] {
                return bench::RunInProcess([&] {
                    split::SplitEvents events;
                    events.Pump = WindowPump;
                    split::RunSplit({source, out, size, plan, {}}, events);
                });
            },
            partsAreRight(plan.PartCount), removeOut);
        group.contenders.emplace_back(
            QStringLiteral("parcelon-cli ") + cliSizing.join(u' '), true,
            [=] {
                return bench::RunChild(Cli, QStringList{QStringLiteral("split"), source} + cliSizing
                                                + QStringList{QStringLiteral("--out"), out});
            },
            partsAreRight(plan.PartCount), removeOut);
        for (const QStringList& sizing : gnuSizings)
            group.contenders.emplace_back(
                QStringLiteral("split ") + sizing.join(u' '), false,
                [=] {
                    return bench::RunChild(
                        QStringLiteral("split"),
                        sizing
                            + QStringList{QStringLiteral("-d"), QStringLiteral("-a"), QStringLiteral("3"),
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
    // Not a split: a whole-file copy, what equal parts that cover the file cost at best.
    const QString copy = out + QStringLiteral("/copy.bin");
    groups.back().references << QStringLiteral("cp (one copy)");
    groups.back().contenders.emplace_back(
        QStringLiteral("cp (one copy)"), false,
        [=] {
            return bench::RunChild(QStringLiteral("cp"), {source, copy});
        },
        [=] { return bench::SameContent(copy, source); }, removeOut);
    for (const QString& volumeMb : VolumesMb) {
        const split::SplitPlan volume = split::PlanVolume(size, volumeMb, QStringLiteral("MB"));
        groups.push_back(splitGroup(QStringLiteral("split, %1 MB volumes").arg(volumeMb), volume,
                                    {QStringLiteral("--volume"), volumeMb + QStringLiteral("MB")},
                                    {{QStringLiteral("-b"), QString::number(volume.PartSize)}}));
        groups.back().references << QStringLiteral("dd bs=1M loop");
        groups.back().contenders.emplace_back(
            QStringLiteral("dd bs=1M loop"), false,
            [=] { return bench::RunChild(QStringLiteral("sh"), DdLoop(source, size, volume, partPrefix)); },
            [=] { return ConcatenationEquals(PartsIn(out), source); }, removeOut);
    }

    // What a pipe brings, split as it comes, against GNU split reading the
    // same pipe: cat feeds each through a shell.
    const auto piped = [=](const QString& command, const QStringList& arguments) {
        return bench::RunChild(QStringLiteral("sh"),
                               QStringList{QStringLiteral("-c"), command, QStringLiteral("pipe"), Cli, out}
                                   + arguments);
    };
    {
        const QString volumeMb = VolumesMb.back();
        const split::SplitPlan volume = split::PlanVolume(size, volumeMb, QStringLiteral("MB"));
        const QStringList arguments{source, platform::ExtractFileName(source), QString::number(volume.PartSize)};
        Group pipe{
            QStringLiteral("pipe split, %1 MB volumes").arg(volumeMb), {}, {QStringLiteral("split -b, pipe")}, {}};
        pipe.contenders.emplace_back(
            QStringLiteral("parcelon-cli split - --volume %1MB").arg(volumeMb), true,
            [=] {
                return piped(QStringLiteral(R"(cat "$3" | "$1" split - --volume "$5" --name "$4" --out "$2")"),
                             arguments);
            },
            [=] {
                const QStringList parts = PartsIn(out);
                return parts.size() == volume.PartCount && ConcatenationEquals(parts, source);
            },
            removeOut);
        pipe.contenders.emplace_back(
            QStringLiteral("split -b, pipe"), false,
            [=] {
                return piped(QStringLiteral(R"(cat "$3" | split -b "$5" -d -a 3 --numeric-suffixes=1 - "$2/$4.")"),
                             arguments);
            },
            [=] { return ConcatenationEquals(PartsIn(out), source); }, removeOut);
        groups.push_back(std::move(pipe));
    }

    // Equal parts with MD5s in the record as well: held to one MD5 pass of
    // the source, the two MD5s (each part's, the whole file's) on two threads.
    {
        Group md5Split{
            QStringLiteral("split, %1 equal parts, MD5s").arg(EqualParts), {}, {QStringLiteral("md5sum")}, {}};
        const auto partsAreRight = [=] { return ConcatenationEquals(PartsIn(out), source); };
        md5Split.contenders.emplace_back(
            QStringLiteral("engine, pumping"), true,
            [=] {
                return bench::RunInProcess([&] {
                    split::SplitJob job{source, out, size, equal, {}};
                    job.RecordMd5s = true;
                    split::SplitEvents events;
                    events.Pump = WindowPump;
                    split::RunSplit(job, events);
                });
            },
            partsAreRight, removeOut);
        md5Split.contenders.emplace_back(
            QStringLiteral("parcelon-cli --parts %1 --md5").arg(EqualParts), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("split"), source, QStringLiteral("--parts"),
                                             QString::number(EqualParts), QStringLiteral("--md5"),
                                             QStringLiteral("--out"), out});
            },
            partsAreRight, removeOut);
        const QString sums = out + QStringLiteral("/md5sum.txt");
        md5Split.contenders.emplace_back(
            QStringLiteral("md5sum"), false, [=] { return bench::RunChild(QStringLiteral("md5sum"), {source}, sums); },
            [] { return true; }, removeOut);
        groups.push_back(std::move(md5Split));
    }

    // The joins read parts written once by the split engine: the equal parts,
    // and the parts of the smallest volume.
    const QString joined = out + QStringLiteral("/joined.bin");
    const auto joinGroup = [&](const QString& shape, const QString& partsFolder) {
        const QStringList parts = PartsIn(partsFolder);
        return JoinGroup(QStringLiteral("join, %1 %2").arg(parts.size()).arg(shape), parts, joined, source, removeOut);
    };
    split::RunSplit({source, joinParts, size, equal, {}}, {});
    groups.push_back(joinGroup(QStringLiteral("equal parts"), joinParts));
    const QString volumeParts = work + QStringLiteral("/volume-parts");
    QDir().mkpath(volumeParts);
    split::RunSplit({source, volumeParts, size, split::PlanVolume(size, VolumesMb.back(), QStringLiteral("MB")), {}},
                    {});
    groups.push_back(joinGroup(QStringLiteral("parts of %1 MB").arg(VolumesMb.back()), volumeParts));
    // The same parts joined into a pipe, each proven before it goes out,
    // against cat's concatenation into the same pipe.
    {
        const QStringList parts = PartsIn(volumeParts);
        Group pipe{QStringLiteral("pipe join, %1 parts of %2 MB").arg(parts.size()).arg(VolumesMb.back()),
                   {},
                   {QStringLiteral("cat, pipe")},
                   {}};
        pipe.contenders.emplace_back(
            QStringLiteral("parcelon-cli join --out -"), true,
            [=] {
                return piped(QStringLiteral(R"("$1" join "$3" --out - | cat > "$4")"), {parts.value(0), joined});
            },
            [=] { return bench::SameContent(joined, source); }, removeOut);
        pipe.contenders.emplace_back(
            QStringLiteral("cat, pipe"), false,
            [=] {
                return piped(QStringLiteral(R"(shift 2; out="$1"; shift; cat "$@" | cat > "$out")"),
                             QStringList{joined} + parts);
            },
            [=] { return bench::SameContent(joined, source); }, removeOut);
        groups.push_back(std::move(pipe));
    }

    // The same parts checked against their record, writing nothing, against
    // xxh128sum's digests of them; both lists of lines are kept to be looked at.
    {
        const QStringList parts = PartsIn(volumeParts);
        const QString lines = out + QStringLiteral("/check.txt");
        Group check{QStringLiteral("check, %1 parts of %2 MB").arg(parts.size()).arg(VolumesMb.back()),
                    {},
                    {QStringLiteral("xxh128sum")},
                    {}};
        check.contenders.emplace_back(
            QStringLiteral("parcelon-cli check"), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("check"), parts.front()}, lines);
            },
            // Its summary says the set is whole.
            [=] { return ReadWholeFile(lines).contains(": whole, "); }, removeOut);
        check.contenders.emplace_back(
            QStringLiteral("xxh128sum"), false,
            [=] { return bench::RunChild(QStringLiteral("xxh128sum"), parts, lines); }, [] { return true; }, removeOut);
        groups.push_back(std::move(check));
    }

    // Recovery files: a split of ten parts with one recovery file against the
    // plain split (and par2 at the same redundancy, when asked for); a join
    // with one part missing against the join of the whole set; the repair of
    // that part against a check of the set.
    {
        const QString partsArg = QString::number(RecoveryParts);
        const auto partsAreRight = [=] { return ConcatenationEquals(PartsIn(out), source); };
        Group recoverySplit{QStringLiteral("split, %1 parts, recovery").arg(RecoveryParts),
                            {},
                            {QStringLiteral("parcelon-cli --parts %1").arg(RecoveryParts)},
                            {}};
        recoverySplit.contenders.emplace_back(
            QStringLiteral("parcelon-cli --parts %1").arg(RecoveryParts), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("split"), source, QStringLiteral("--parts"), partsArg,
                                             QStringLiteral("--out"), out});
            },
            partsAreRight, removeOut);
        recoverySplit.contenders.emplace_back(
            QStringLiteral("parcelon-cli --parts %1 --recovery 1").arg(RecoveryParts), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("split"), source, QStringLiteral("--parts"), partsArg,
                                             QStringLiteral("--recovery"), QStringLiteral("1"), QStringLiteral("--out"),
                                             out});
            },
            [=] { return partsAreRight() && QFileInfo::exists(out + QStringLiteral("/source.bin.recovery1")); },
            removeOut);
        if (withPar2) {
            recoverySplit.references << QStringLiteral("par2 create -r10");
            // par2 takes only files under its base folder, by default the one its own file goes into.
            const QString par2File = out + QStringLiteral("/source.bin.par2");
            recoverySplit.contenders.emplace_back(
                QStringLiteral("par2 create -r10"), false,
                [=] {
                    return bench::RunChild(QStringLiteral("par2"),
                                           {QStringLiteral("create"), QStringLiteral("-q"), QStringLiteral("-r10"),
                                            QStringLiteral("-n1"), QStringLiteral("-B"), work, par2File, source});
                },
                [=] {
                    return QProcess::execute(QStringLiteral("par2"), {QStringLiteral("verify"), QStringLiteral("-q"),
                                                                      QStringLiteral("-B"), work, par2File})
                           == 0;
                },
                removeOut);
        }
        groups.push_back(std::move(recoverySplit));

        // The set, and a second folder of links to it without its part 5.
        const QString whole = work + QStringLiteral("/recovery-parts");
        const QString missing = work + QStringLiteral("/recovery-missing");
        QDir().mkpath(whole);
        QDir().mkpath(missing);
        split::SplitJob job{source, whole, size, split::PlanEqualParts(size, RecoveryParts), {}};
        job.RecoveryCount = 1;
        split::RunSplit(job, {});
        const QString lostName = QStringLiteral("source.bin.005");
        for (const QString& name : QDir(whole).entryList(QDir::Files))
            if (name != lostName && ::link(qPrintable(whole + u'/' + name), qPrintable(missing + u'/' + name)) != 0)
                throw std::runtime_error("cannot link the recovery set");
        const QString wholeFirst = whole + QStringLiteral("/source.bin.001");
        const QString missingFirst = missing + QStringLiteral("/source.bin.001");

        Group rebuild{QStringLiteral("join, %1 parts, 1 missing").arg(RecoveryParts),
                      {},
                      {QStringLiteral("join, whole set")},
                      {}};
        const auto joinedIsRight = [=] { return bench::SameContent(joined, source); };
        rebuild.contenders.emplace_back(
            QStringLiteral("join, whole set"), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("join"), wholeFirst, QStringLiteral("--out"), joined});
            },
            joinedIsRight, removeOut);
        rebuild.contenders.emplace_back(
            QStringLiteral("join, part 5 rebuilt"), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("join"), missingFirst, QStringLiteral("--out"), joined});
            },
            joinedIsRight, removeOut);
        groups.push_back(std::move(rebuild));

        const QString lines = out + QStringLiteral("/check.txt");
        Group repair{QStringLiteral("repair, %1 parts, 1 missing").arg(RecoveryParts),
                     {},
                     {QStringLiteral("check, whole set")},
                     {}};
        repair.contenders.emplace_back(
            QStringLiteral("check, whole set"), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("check"), wholeFirst}, lines);
            },
            [=] { return ReadWholeFile(lines).contains(": whole, "); }, removeOut);
        Contender repairing(
            QStringLiteral("repair part 5"), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("repair"), missingFirst}, lines);
            },
            [=] { return bench::SameContent(missing + u'/' + lostName, whole + u'/' + lostName); }, removeOut);
        repairing.prepare = [=] { QFile::remove(missing + u'/' + lostName); };
        repair.contenders.push_back(std::move(repairing));
        // The part the last repair wrote is not left for the joins to find.
        repair.afterRound = [=] { QFile::remove(missing + u'/' + lostName); };
        groups.push_back(std::move(repair));
    }

    const QString digestOut = out + QStringLiteral("/digest.txt");
    bench::RunChild(QStringLiteral("md5sum"), {source}, digestOut);
    referenceDigest = Digest32(digestOut);
    removeOut();
    const auto digestIsRight = [digestOut, &referenceDigest] { return Digest32(digestOut) == referenceDigest; };
    const auto md5Group = [&](const QString& title, bool cold) {
        auto engineDigest = std::make_shared<QString>();
        Group md5{title, {}, {QStringLiteral("openssl md5"), QStringLiteral("md5sum")}, {}};
        md5.contenders.emplace_back(
            QStringLiteral("engine, pumping every 3rd block"), true,
            [=] {
                return bench::RunInProcess([&] {
                    platform::FileStream stream(source, platform::FileMode::OpenRead);
                    *engineDigest = TinyHash::DigestToHex(TinyHash::DigestStream(stream, &PagePumpingProgress));
                });
            },
            [engineDigest, &referenceDigest] { return *engineDigest == referenceDigest; }, nullptr);
        md5.contenders.emplace_back(
            QStringLiteral("parcelon-cli md5"), true,
            [=] {
                return bench::RunChild(Cli, {QStringLiteral("md5"), source}, digestOut);
            },
            digestIsRight, removeOut);
        md5.contenders.emplace_back(
            QStringLiteral("openssl md5"), false,
            [=] {
                return bench::RunChild(QStringLiteral("openssl"), {QStringLiteral("md5"), QStringLiteral("-r"), source},
                                       digestOut);
            },
            digestIsRight, removeOut);
        md5.contenders.emplace_back(
            QStringLiteral("md5sum"), false,
            [=] { return bench::RunChild(QStringLiteral("md5sum"), {source}, digestOut); }, digestIsRight, removeOut);
        if (cold) {
            for (Contender& c : md5.contenders)
                c.prepare = [] { DropCaches(); };
            md5.afterRound = [work] { WarmTree(work); };
        }
        return md5;
    };
    groups.push_back(md5Group(QStringLiteral("MD5"), false));
    if (DropCaches())
        groups.push_back(md5Group(QStringLiteral("MD5, cold"), true));
    else
        std::fprintf(stderr, "MD5 from a cold cache skipped: only root can drop the page cache\n");
    return groups;
}

// 20,000 parts of 1,000 bytes, joined by the window, the engines with the
// window's pumping, parcelon-cli and cat over the same list.
std::vector<Group> MakeTinyPartGroups(const QString& work)
{
    const QString folder = work + QStringLiteral("/tiny");
    const QString out = work + QStringLiteral("/tiny-out");
    QDir().mkpath(folder);
    QDir().mkpath(out);
    const QString source = work + QStringLiteral("/t.bin");
    const int64_t size = TinyPartCount * TinyPartSize;
    bench::MakeRandomFile(source, size);
    split::RunSplit({source, folder, size, split::PlanVolume(size, QString::number(TinyPartSize), QString()), {}}, {});
    const QStringList parts = PartsIn(folder);
    const QString joined = out + QStringLiteral("/joined.bin");
    const auto removeOut = [out] { bench::RemoveFiles(out); };

    Group join = JoinGroup(QStringLiteral("join, %1 tiny parts").arg(parts.size()), parts, joined, source, removeOut);
    join.references << QStringLiteral("parcelon-cli join");
    const std::function<bool()> joinedIsRight = join.contenders.front().outputIsRight;
    join.contenders.emplace(
        join.contenders.begin(), QStringLiteral("the window"), true,
        [=] { return bench::RunInProcess([&] { WindowJoin(parts.front(), joined); }); }, joinedIsRight, removeOut);
    std::vector<Group> groups;
    groups.push_back(std::move(join));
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
std::vector<Row> RunSize(const bench::Options& options, int64_t sizeMib, bool withTinyParts)
{
    const int64_t size = sizeMib << 20;
    // The source, the two sets of parts for the joins and one output at a time, with room to spare.
    const int64_t needed = 4 * size + (int64_t(256) << 20);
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
    std::vector<Group> groups = withTinyParts ? MakeTinyPartGroups(work.path()) : std::vector<Group>{};
    std::vector<QRegularExpression> patterns;
    for (const QString& pattern : options.groups.split(u','))
        patterns.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern));
    const auto wanted = [&](const QString& title) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const QRegularExpression& p) { return p.match(title).hasMatch(); });
    };
    for (Group& group : MakeGroups(work.path(), source, size, referenceDigest, options.par2))
        groups.push_back(std::move(group));
    groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const Group& group) { return !wanted(group.title); }),
                 groups.end());
    // Inputs on disk and in the page cache: no write-back of them runs during the rounds.
    ::sync();
    WarmTree(work.path());

    for (Group& group : groups)
        for (Contender& c : group.contenders) {
            if (c.prepare)
                c.prepare();
            c.run();
            if (!c.outputIsRight())
                throw std::runtime_error(
                    QStringLiteral("%1: %2 wrote a wrong result").arg(group.title, c.name).toStdString());
            Settle(c);
        }
    for (Group& group : groups)
        if (group.afterRound)
            group.afterRound();
    for (int round = 1; round <= options.rounds; ++round) {
        for (Group& group : groups)
            // A B C, then B C A, …: each contender takes each place in turn.
            for (size_t i = 0; i < group.contenders.size(); ++i) {
                Contender& c = group.contenders[(i + size_t(round)) % group.contenders.size()];
                if (c.prepare)
                    c.prepare();
                const bench::Measure m = c.run();
                c.seconds.push_back(m.seconds);
                c.cpuSeconds.push_back(m.cpuSeconds);
                c.peakKib = std::max(c.peakKib, m.peakKib);
                c.growthKib = std::max(c.growthKib, m.growthKib);
                c.inProcess = m.inProcess;
                Settle(c);
            }
        for (Group& group : groups)
            if (group.afterRound)
                group.afterRound();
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
            Row row{sizeMib, group.title, c.name, c.ours,    c.inProcess, mib / seconds,
                    cpu,     {},          {},     c.peakKib, c.growthKib};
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
QString ShortName(const QString& name)
{
    return name.startsWith(QLatin1String("split")) ? name.section(u' ', 0, 1) : name;
}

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
    std::printf(
        "\nmedians of %d interleaved rounds, page cache warm. ratio: throughput over the system tool's.\n"
        "CPU: user + system seconds. peak: peak resident memory; in process the benchmark's own high-water\n"
        "mark during the run (+ its growth over the run's start), for children from wait4 as /usr/bin/time.\n\n",
        rounds);
    std::printf("%-7s %-22s %-31s %6s  %-33s %6s  %-33s %s\n", "size", "operation", "contender", "MiB/s", "ratio",
                "CPU s", "CPU ratio", "peak MiB");
    QString lastGroup;
    for (const Row& row : rows) {
        const QString key = QString::number(row.sizeMib) + row.group;
        const QString size = row.sizeMib % 1024 == 0 ? QStringLiteral("%1 GiB").arg(row.sizeMib / 1024)
                                                     : QStringLiteral("%1 MiB").arg(row.sizeMib);
        const QString peak =
            row.inProcess
                ? QStringLiteral("%1 (+%2)").arg(row.peakKib / 1024.0, 0, 'f', 1).arg(row.growthKib / 1024.0, 0, 'f', 1)
                : QString::number(row.peakKib / 1024.0, 'f', 1);
        std::printf("%-7s %-22s %-31s %6.0f  %-33s %6.2f  %-33s %s\n", key == lastGroup ? "" : qPrintable(size),
                    key == lastGroup ? "" : qPrintable(row.group), qPrintable(row.contender), row.mibPerSecond,
                    qPrintable(RatioText(row.ratios)), row.cpuSeconds, qPrintable(RatioText(row.cpuRatios)),
                    qPrintable(peak));
        lastGroup = key;
    }
}

void PrintBars(const std::vector<Row>& rows)
{
    // A bar: our contenders in the groups whose title matches, against one reference.
    struct Bar {
        QString group;     // a title; "*" stands for any text
        QString contender; // ours to hold to the bar; empty for all of ours
        QString reference;
        double minimum;
    };
    const QString cli = QStringLiteral("parcelon-cli join");
    const Bar bars[] = {
        // Every split hashes what it writes, and every join proves it.
        {QStringLiteral("split, 4 equal parts"), {}, QStringLiteral("split -b"), 1.5},
        {QStringLiteral("split, 4 equal parts"), {}, QStringLiteral("cp (one copy)"), 0.9},
        {QStringLiteral("split, * MB volumes"), {}, QStringLiteral("split -b"), 2.0},
        {QStringLiteral("split, * MB volumes"), {}, QStringLiteral("dd bs=1M loop"), 1.0},
        {QStringLiteral("split, 4 equal parts, MD5s"), {}, QStringLiteral("md5sum"), 0.8},
        {QStringLiteral("join, * equal parts"), {}, QStringLiteral("cat"), 0.9},
        {QStringLiteral("join, * parts of * MB"), {}, QStringLiteral("cat"), 0.9},
        {QStringLiteral("join, * tiny parts"), cli, QStringLiteral("cat"), 0.9},
        {QStringLiteral("check, * parts of * MB"), {}, QStringLiteral("xxh128sum"), 0.9},
        // The window within twice the command line's time.
        {QStringLiteral("join, * tiny parts"), QStringLiteral("the window"), cli, 0.5},
        // Recovery files cost little beside the copy, rebuilding little beside the join.
        {QStringLiteral("split, * parts, recovery"), QStringLiteral("parcelon-cli --parts 10 --recovery 1"),
         QStringLiteral("parcelon-cli --parts 10"), 0.6},
        {QStringLiteral("split, * parts, recovery"), QStringLiteral("parcelon-cli --parts 10 --recovery 1"),
         QStringLiteral("par2 create"), 20},
        {QStringLiteral("join, * parts, 1 missing"), QStringLiteral("join, part 5 rebuilt"),
         QStringLiteral("join, whole set"), 0.7},
        {QStringLiteral("repair, * parts, 1 missing"), QStringLiteral("repair part 5"),
         QStringLiteral("check, whole set"), 1 / 1.5},
        {QStringLiteral("MD5"), {}, QStringLiteral("openssl md5"), 1.0},
        {QStringLiteral("MD5"), {}, QStringLiteral("md5sum"), 1.0},
        {QStringLiteral("MD5, cold"), {}, QStringLiteral("md5sum"), 1.2},
    };
    std::printf("\nbars (ratio of medians):\n");
    for (const Row& row : rows) {
        if (!row.ours)
            continue;
        for (const Bar& bar : bars) {
            if (bar.group.contains(u'*')
                    ? !QRegularExpression(QRegularExpression::wildcardToRegularExpression(bar.group))
                           .match(row.group)
                           .hasMatch()
                    : row.group != bar.group)
                continue;
            if (!bar.contender.isEmpty() && row.contender != bar.contender)
                continue;
            for (const auto& [name, ratio] : row.ratios)
                if (name.startsWith(bar.reference) && name != row.contender)
                    std::printf("  %4lld MiB  %-22s %-31s %.2f x %-17s (bar %.2f) %-6s  by CPU time %.2f\n",
                                static_cast<long long>(row.sizeMib), qPrintable(row.group), qPrintable(row.contender),
                                ratio, qPrintable(ShortName(name)), bar.minimum,
                                ratio >= bar.minimum ? "met" : "MISSED", row.cpuRatios.at(name));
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
                    bySize.size() < 2 ? ""
                    : flat            ? "  flat"
                                      : "  GROWS");
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::StartSpawner();
    const bench::Options options = bench::ParseOptions(argc, argv);
    // The window's join runs offscreen, with the window's fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    platform::InstallFontSubstitutes();
    std::vector<Row> rows;
    try {
        for (const int64_t sizeMib : options.sizesMib) {
            const std::vector<Row> sizeRows = RunSize(options, sizeMib, sizeMib == options.sizesMib.front());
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
