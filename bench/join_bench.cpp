// Join throughput against cat: four random parts of 1 GiB in all, joined by the
// engine the window uses (pumping the event loop as the window does) and by
// `cat` into a file, in alternating rounds with a warm page cache. Prints the
// median throughput of each, their ratio and the peak memory of this process.
// Options: --size-mib N (all parts together, default 1024), --dir FOLDER (where
// the temporary folder goes, default the system's temporary folder).
#include "join/JoinPlan.h"
#include "join/JoinRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PartCount = 4;
constexpr int Rounds = 5;

using Clock = std::chrono::steady_clock;

bool WriteRandomFile(const QString& path, int64_t size, uint64_t seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::mt19937_64 random(seed);
    std::vector<uint64_t> block(1 << 17); // 1 MiB
    for (int64_t written = 0; written < size;) {
        for (uint64_t& word : block)
            word = random();
        const int64_t n = std::min<int64_t>(size - written, int64_t(block.size() * sizeof(uint64_t)));
        if (file.write(reinterpret_cast<const char*>(block.data()), n) != n)
            return false;
        written += n;
    }
    return true;
}

// Reads the files once so that both contenders start from the page cache.
void WarmPageCache(const QStringList& paths)
{
    std::vector<char> buffer(1 << 20);
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), qint64(buffer.size())) > 0) {
            }
    }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double JoinOnce(const QString& firstPart, const QString& output)
{
    const auto started = Clock::now();
    const join::PartDiscovery found = join::DiscoverParts(firstPart);
    if (const auto refusal = join::CheckJoin(found.WorkList, found.BaseName, output))
        throw std::runtime_error(refusal->toStdString());
    join::JoinEvents events;
    events.Pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    join::RunJoin({found.WorkList, output, {}}, events);
    return Seconds(Clock::now() - started);
}

double CatOnce(const QStringList& parts, const QString& output)
{
    QProcess cat;
    cat.setStandardOutputFile(output, QIODevice::Truncate);
    const auto started = Clock::now();
    cat.start(QStringLiteral("cat"), parts);
    if (!cat.waitForFinished(-1) || cat.exitCode() != 0)
        throw std::runtime_error("cat failed");
    return Seconds(Clock::now() - started);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool SameContent(const QString& a, const QString& b)
{
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int64_t totalBytes = int64_t(1) << 30;
    QString where = QDir::tempPath();
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--size-mib")
            totalBytes = arguments[i + 1].toLongLong() << 20;
        else if (arguments[i] == u"--dir")
            where = arguments[i + 1];
    }
    if (totalBytes < PartCount) {
        std::fprintf(stderr, "usage: %s [--size-mib N] [--dir FOLDER]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir(where + QStringLiteral("/parcelon_join_bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    QStringList parts;
    for (int k = 1; k <= PartCount; ++k) {
        parts << dir.filePath(QStringLiteral("bench.bin.%1").arg(k, 3, 10, QLatin1Char('0')));
        if (!WriteRandomFile(parts.back(), totalBytes / PartCount, uint64_t(k))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parts.back()));
            return 1;
        }
    }
    const QString joinOutput = dir.filePath(QStringLiteral("joined.bin"));
    const QString catOutput = dir.filePath(QStringLiteral("cat.bin"));

    try {
        // Parts on disk and in the page cache, so that no write-back of them
        // runs during the rounds.
        ::sync();
        WarmPageCache(parts);
        JoinOnce(parts[0], joinOutput);
        CatOnce(parts, catOutput);
        if (!SameContent(joinOutput, catOutput)) {
            std::fprintf(stderr, "the joined file differs from cat's\n");
            return 1;
        }

        std::vector<double> joinSeconds, catSeconds;
        for (int round = 0; round < Rounds; ++round) {
            // Each output goes before the next run: its dirty pages are dropped, never written back.
            QFile::remove(joinOutput);
            QFile::remove(catOutput);
            joinSeconds.push_back(JoinOnce(parts[0], joinOutput));
            QFile::remove(joinOutput);
            catSeconds.push_back(CatOnce(parts, catOutput));
            std::printf("round %d: join %.3f s, cat %.3f s\n", round + 1, joinSeconds.back(), catSeconds.back());
        }
        QFile::remove(catOutput);
        const double gib = double(totalBytes) / double(int64_t(1) << 30);
        const double joinRate = gib / Median(joinSeconds);
        const double catRate = gib / Median(catSeconds);
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%d parts, %.2f GiB in all\n", PartCount, gib);
        std::printf("join (engine, pumping): %.2f GiB/s median\n", joinRate);
        std::printf("cat:                    %.2f GiB/s median\n", catRate);
        std::printf("ratio join/cat:         %.2f\n", joinRate / catRate);
        std::printf("peak RSS of this process: %ld KiB\n", usage.ru_maxrss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
