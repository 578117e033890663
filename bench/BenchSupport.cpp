// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "BenchSupport.h"

#include "SpawnProtocol.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so the spawner inherits this process's environment, PATH included.
extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the wall clock during a run cannot skew the
// seconds.
double SecondsSince(Clock::time_point started) { return std::chrono::duration<double>(Clock::now() - started).count(); }

// Reads this process's own resource usage and turns it into seconds through CpuSeconds;
// RunInProcess takes the difference of two such readings.
double CpuSecondsOfThisProcess()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

// Thrown, so that the temporary files go with the stack.
[[noreturn]] void Fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Exits with status 2 straight away, for a missing value, an unknown option or a value out of
// range.
[[noreturn]] void Usage(const char* program)
{
    std::fprintf(
        stderr,
        "usage: %s [--rounds N] [--size-mib N[,N...]] [--dir FOLDER] [--par2 on|off] [--groups PATTERN[,PATTERN...]]\n"
        "  --rounds    timed rounds per contender (default 5)\n"
        "  --size-mib  file sizes in MiB (default 1024,4096; a size the disk cannot take is skipped)\n"
        "  --dir       where the temporary files go (default /var/tmp)\n"
        "  --par2      also time par2 create beside the recovery files (default off: minutes a run)\n"
        "  --groups    only the operations whose title matches one of these wildcard patterns, comma-separated "
        "(default *)\n",
        program);
    std::exit(2);
}

// The value of "Name:   123 kB"-style lines of a /proc file, in the file's unit.
long ProcField(const char* path, const QByteArray& name)
{
    // Returns -1 when the file cannot be opened or holds no such line. For "VmRSS:   123 kB" it
    // drops the name and colon, trims to "123 kB" and keeps the first word, giving 123.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').front().toLong();
    return -1;
}

// Lets the high-water mark of this process start again from its present size.
bool ResetPeakMemory()
{
    // Writing "5" to clear_refs is the kernel's way to set the peak resident size (VmHWM) back to
    // the current one; false when the file cannot be opened or the write fails.
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
}

} // namespace

// Every option takes exactly one following value, so the arguments are consumed in pairs; a
// repeated option overrides the earlier one.
Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = argv[i];
        if (i + 1 >= argc)
            Usage(argv[0]);
        const QByteArray value = argv[++i];
        bool ok = true;
        if (name == "--rounds") {
            options.rounds = value.toInt(&ok);
            ok = ok && options.rounds > 0;
        } else if (name == "--size-mib") {
            // A given size list replaces the default one: "512,2048" yields two sizes, while "0"
            // or "abc" ends in the usage.
            options.sizesMib.clear();
            for (const QByteArray& size : value.split(',')) {
                options.sizesMib.push_back(size.toLongLong(&ok));
                if (!ok || options.sizesMib.back() < 1)
                    Usage(argv[0]);
            }
        } else if (name == "--dir") {
            options.dir = QString::fromLocal8Bit(value);
        } else if (name == "--groups") {
            options.groups = QString::fromLocal8Bit(value);
        } else if (name == "--par2") {
            ok = value == "on" || value == "off";
            // Only "on" and "off" are accepted; anything else fails through ok.
            options.par2 = value == "on";
        } else {
            ok = false;
        }
        if (!ok)
            Usage(argv[0]);
    }
    return options;
}

// The peak reset and the resident baseline come before the clocks start, so their cost stays out
// of the timing. Without a reset the peak falls back to getrusage's lifetime maximum. Example:
// 50000 KiB resident before and a peak of 80000 KiB give a growth of 30000 KiB.
Measure RunInProcess(const std::function<void()>& action)
{
    const bool reset = ResetPeakMemory();
    const long residentBefore = ProcField("/proc/self/status", "VmRSS");
    const double cpuBefore = CpuSecondsOfThisProcess();
    const auto started = Clock::now();
    action();
    Measure measure;
    measure.seconds = SecondsSince(started);
    measure.cpuSeconds = CpuSecondsOfThisProcess() - cpuBefore;
    if (reset) {
        measure.peakKib = ProcField("/proc/self/status", "VmHWM");
    } else {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        measure.peakKib = usage.ru_maxrss;
    }
    measure.inProcess = true;
    measure.growthKib = std::max(0L, measure.peakKib - residentBefore);
    return measure;
}

namespace {

// Ends of the pipes to the spawner; -1 until StartSpawner has run.
int toSpawner = -1, fromSpawner = -1;

} // namespace

void StartSpawner()
{
    int requests[2], answers[2];
    // Both pipes are close-on-exec; dup2 clears that flag on the copies, so the spawner keeps only
    // its stdin and stdout.
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
        Fail(QStringLiteral("cannot make pipes"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
    char program[] = PARCELON_BENCH_SPAWNER;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        Fail(QStringLiteral("cannot start %1").arg(QString::fromLocal8Bit(program)));
    ::close(requests[0]);
    ::close(answers[1]);
    toSpawner = requests[1];
    fromSpawner = answers[0];
}

Measure RunChild(const QString& program, const QStringList& arguments, const QString& stdoutPath)
{
    if (toSpawner < 0)
        Fail(QStringLiteral("the spawner was not started"));
    // The request is the output path, the program and each argument, each ending in a NUL, after a
    // 32-bit length. Example: no output path, "cat" and "a" give "/dev/null\0cat\0a\0", 16 bytes.
    QByteArray request = (stdoutPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(stdoutPath)) + '\0';
    request += QFile::encodeName(program) + '\0';
    for (const QString& argument : arguments)
        request += QFile::encodeName(argument) + '\0';
    const uint32_t length = uint32_t(request.size());
    SpawnResult result{};
    if (!WriteExactly(toSpawner, &length, sizeof length) || !WriteExactly(toSpawner, request.constData(), length)
        || !ReadExactly(fromSpawner, &result, sizeof result))
        Fail(QStringLiteral("the spawner is gone"));
    if (result.status != 0)
        Fail(QStringLiteral("%1 %2 failed (status %3)").arg(program, arguments.join(u' ')).arg(result.status));
    return {result.seconds, result.cpuSeconds, result.peakKib};
}

void MakeRandomFile(const QString& path, int64_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(QStringLiteral("cannot create %1").arg(path));
    // The fixed seed makes every run write the same bytes, so rounds and contenders work on
    // identical content.
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17); // 1 MiB
    for (int64_t written = 0; written < size;) {
        for (uint64_t& word : block)
            word = random();
        // The last block may be partial: 1.5 MiB is written as 1 MiB, then 0.5 MiB.
        const int64_t n = std::min<int64_t>(size - written, int64_t(block.size() * sizeof(uint64_t)));
        if (file.write(reinterpret_cast<const char*>(block.data()), n) != n)
            Fail(QStringLiteral("cannot write %1").arg(path));
        written += n;
    }
}

// Files that cannot be opened are passed over without a word.
void WarmCache(const QStringList& paths)
{
    std::vector<char> buffer(1 << 20);
    for (const QString& path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), qint64(buffer.size())) > 0) {}
    }
}

bool SameContent(const QString& a, const QString& b) { return ConcatenationEquals({a}, b); }

void RemoveFiles(const QString& folder)
{
    // Hidden files go too; subfolders stay, and a failed removal is ignored.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder + u'/' + name);
}

int64_t FreeBytes(const QString& folder)
{
    struct statvfs fs {};
    // A folder that statvfs cannot query counts as having no free space.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return 0;
    // f_bavail leaves out the blocks kept for the superuser.
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

// MemAvailable is given in kB, hence the factor 1024.
int64_t AvailableMemoryBytes() { return int64_t(ProcField("/proc/meminfo", "MemAvailable")) * 1024; }

// Works on a copy, so the caller's order stays as it was. Example: {3,1,2} gives 2, and {4,1,3,2}
// gives 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
