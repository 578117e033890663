#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <random>

namespace bench {

void MakeRandomFile(const QString& path, int64_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);
    for (int64_t written = 0; written < size;) {
        for (auto& word : block)
            word = random();
        const int64_t n = std::min<int64_t>(size - written, int64_t(block.size() * sizeof(uint64_t)));
        file.write(reinterpret_cast<const char*>(block.data()), n);
        written += n;
    }
}

double Seconds(const std::function<void()>& action)
{
    const auto started = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
}

void WarmCache(const QStringList& paths)
{
    std::vector<char> buffer(1 << 20);
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), qint64(buffer.size())) > 0) {
            }
    }
}

long PeakRssKib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int64_t SizeArgument(int argc, char** argv, int64_t defaultMib)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--size-mib")
            return std::atoll(argv[i + 1]) << 20;
    return defaultMib << 20;
}

QString DirArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--dir")
            return QString::fromLocal8Bit(argv[i + 1]);
    return QStringLiteral("/var/tmp");
}

void RunInterleaved(std::vector<Contender>& contenders, int rounds, int64_t bytes)
{
    for (int round = 0; round < rounds; ++round)
        for (Contender& c : contenders) {
            c.seconds.push_back(Seconds(c.run));
            if (c.cleanUp)
                c.cleanUp();
        }
    const double reference = Median(contenders.back().seconds);
    for (const Contender& c : contenders) {
        const double median = Median(c.seconds);
        std::printf("  %-34s %9.0f MB/s   ratio %.2f\n", qPrintable(c.name), bytes / median / 1e6, reference / median);
    }
}

} // namespace bench
