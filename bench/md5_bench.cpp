// Throughput of the checksum page's digest path (DigestStream over a file
// stream, pumping the event loop on every third block) against `openssl md5`
// and `md5sum` on the same file, page cache warm, runs interleaved.
//
//   parcelon_md5_bench [FOLDER [MIB [ROUNDS]]]   (defaults: temp folder, 1024, 5)
#include "checksum/TinyHash.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

// What the page's progress does, short of the bar: every third block the
// percentage is worked out and the event loop runs.
volatile int32_t lastPercent = 0;
// DigestStream calls this with a running block count; only every ProgressEveryBlocks-th block does
// any work, and the percentage goes into a volatile so that its computation cannot be dropped as
// unused.
void PumpingProgress(int32_t block, int64_t size, int64_t position)
{
    if (block % TinyHash::ProgressEveryBlocks != 0)
        return;
    lastPercent = TinyHash::DigestPercent(size, position);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Wall-clock time, and the processor time (user and system) spent on the run,
// which other work on a busy machine disturbs far less.
struct Run {
    double seconds;
    double cpuSeconds;
    QString digest;
};

// The counters are cumulative for the whole process or for its reaped children, so callers read
// them before and after a run and take the difference.
double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time covers the entire process, including whatever the event loop does while
// pumping, and opening the file falls inside the timed span.
Run TimeParcelon(const QString& path)
{
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    platform::TFileStream stream(path, platform::FileMode::OpenRead);
    const QString digest = TinyHash::DigestToHex(TinyHash::DigestStream(stream, &PumpingProgress));
    return {timer.nsecsElapsed() / 1e9, CpuSeconds(RUSAGE_SELF) - cpuBefore, digest};
}

// RUSAGE_CHILDREN only grows once a child has been waited for, so the difference is taken after
// waitForFinished has returned.
Run TimeTool(const QString& program, const QStringList& arguments)
{
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    // The clock is read before the output is parsed, so parsing does not count toward the tool's
    // time.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Both `openssl md5 -r` and `md5sum -b` start their line with the hex digest, hence the first
    // 32 characters, lowercased. A failed run yields a bracketed text that can never equal a
    // digest, so main reports it as a disagreement.
    const QString digest = ok ? QString::fromLatin1(process.readAllStandardOutput().left(32)).toLower()
                              : QStringLiteral("<%1 failed>").arg(program);
    return {seconds, CpuSeconds(RUSAGE_CHILDREN) - cpuBefore, digest};
}

// The fixed seed makes every run write the same bytes. Each 4 MiB chunk is refilled, and the last
// one is cut to what remains.
bool WriteRandomFile(const QString& path, int64_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937_64 random(20250101);
    std::vector<uint64_t> chunk((4 << 20) / sizeof(uint64_t));
    for (int64_t written = 0; written < size;) {
        for (auto& word : chunk)
            word = random();
        const int64_t n = std::min<int64_t>(size - written, int64_t(chunk.size() * sizeof(uint64_t)));
        if (file.write(reinterpret_cast<const char*>(chunk.data()), n) != n)
            return false;
        written += n;
    }
    return file.flush();
}

// With an even count the two middle values are averaged: {1, 2, 3, 4} gives 2.5. Callers never
// pass an empty vector, because main rejects a round count of zero or less.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QString();
    // The MiB count is shifted into bytes, so 1024 becomes 1073741824. Text that is not a number
    // reads as 0 and is rejected below.
    const int64_t size = (args.size() > 2 ? args[2].toLongLong() : 1024) << 20;
    const int rounds = args.size() > 3 ? args[3].toInt() : 5;

    // With no folder given, QTemporaryDir falls back to its default template in the system's
    // temporary folder.
    QTemporaryDir dir(folder.isEmpty() ? QString() : folder + QStringLiteral("/parcelon-md5-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("random.bin"));
    if (!dir.isValid() || size <= 0 || rounds <= 0 || !WriteRandomFile(path, size)) {
        std::fprintf(stderr, "cannot make a %lld-byte test file\n", static_cast<long long>(size));
        return 2;
    }

    const QStringList openssl{QStringLiteral("md5"), QStringLiteral("-r"), path};
    const QStringList md5sum{QStringLiteral("-b"), path};
    // The run's result is discarded; it only pulls the file into the page cache.
    TimeTool(QStringLiteral("md5sum"), md5sum); // warms the page cache

    std::vector<Run> mine, theirsOpenssl, theirsMd5sum;
    QString reference;
    try {
        for (int round = 1; round <= rounds; ++round) {
            const Run a = TimeParcelon(path);
            const Run b = TimeTool(QStringLiteral("openssl"), openssl);
            const Run c = TimeTool(QStringLiteral("md5sum"), md5sum);
            // The first digest, which is parcelon's, becomes the reference, and all three tools
            // must match it in every round.
            if (reference.isEmpty())
                reference = a.digest;
            if (a.digest != reference || b.digest != reference || c.digest != reference) {
                std::fprintf(stderr, "digests disagree: parcelon %s, openssl %s, md5sum %s\n", qPrintable(a.digest),
                             qPrintable(b.digest), qPrintable(c.digest));
                return 1;
            }
            std::printf("round %d: parcelon %.3f s (cpu %.3f), openssl md5 %.3f s (cpu %.3f), md5sum %.3f s (cpu %.3f)\n",
                        round, a.seconds, a.cpuSeconds, b.seconds, b.cpuSeconds, c.seconds, c.cpuSeconds);
            mine.push_back(a);
            theirsOpenssl.push_back(b);
            theirsMd5sum.push_back(c);
        }
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }

    std::printf("file: %lld bytes, md5 %s, %d rounds, medians\n", static_cast<long long>(size), qPrintable(reference),
                rounds);
    const double mib = double(size) / (1 << 20);
    // Two passes over the same runs: the first by wall clock, the second by processor time.
    for (const bool cpu : {false, true}) {
        const auto throughput = [&](const std::vector<Run>& runs) {
            std::vector<double> seconds;
            for (const Run& run : runs)
                seconds.push_back(cpu ? run.cpuSeconds : run.seconds);
            // Throughput is the size over the median time: 1024 MiB in a median of 2 s gives 512
            // MiB/s.
            return mib / Median(seconds);
        };
        const double a = throughput(mine), b = throughput(theirsOpenssl), c = throughput(theirsMd5sum);
        std::printf("%s MiB/s: parcelon (DigestStream, pumping every 3rd block) %.1f, openssl md5 %.1f, md5sum %.1f\n",
                    cpu ? "by processor time" : "by wall clock    ", a, b, c);
        // Parcelon must reach 95 % of openssl's throughput and at least match md5sum's.
        std::printf("  parcelon / openssl md5 = %.3f (bar 0.95: %s), parcelon / md5sum = %.3f (bar 1.00: %s)\n", a / b,
                    a / b >= 0.95 ? "met" : "MISSED", a / c, a / c >= 1.0 ? "met" : "MISSED");
    }
    return 0;
}
