#pragma once
// Shared pieces of the benchmarks: random files, timing, medians, external tools.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace bench {

// Makes a file of random bytes (so no file system can shortcut it).
void MakeRandomFile(const QString& path, int64_t size);

// Seconds one call takes.
double Seconds(const std::function<void()>& action);

double Median(std::vector<double> values);

// Runs a program with arguments, output discarded; exits on failure.
void RunTool(const QString& program, const QStringList& arguments);

// Reads the file once so that every contender starts with a warm page cache.
void WarmCache(const QStringList& paths);

// Peak resident memory of this process, in KiB.
long PeakRssKib();

// The byte count from "--size-mib N" (default given), and the work folder from "--dir D".
int64_t SizeArgument(int argc, char** argv, int64_t defaultMib);
QString DirArgument(int argc, char** argv);

struct Contender {
    QString name;
    std::function<void()> run;
    std::function<void()> cleanUp;
    std::vector<double> seconds;
};

// Runs the contenders interleaved (A B A B …) so that drift cancels, then
// prints median throughput and each one's ratio to the reference (the last).
void RunInterleaved(std::vector<Contender>& contenders, int rounds, int64_t bytes);

} // namespace bench
