// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The pieces of the benchmark that know nothing of Parcelon: options, random
// files, timed runs in this process and in child processes with their peak
// memory, medians, free space.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

struct Options {
    std::vector<int64_t> sizesMib{1024, 4096};
    int rounds = 5;
    QString dir = QStringLiteral("/var/tmp");
    // par2 among the recovery files' contenders: minutes per run.
    bool par2 = false;
    // Only the operations whose title matches one of these comma-separated wildcard patterns ("join*,check*").
    QString groups = QStringLiteral("*");
};

// --rounds N, --size-mib N[,N...], --dir FOLDER, --par2 on|off, --groups PATTERN; prints the usage and exits on
// anything else.
Options ParseOptions(int argc, char** argv);

// One timed run: wall-clock seconds, processor seconds (user and system) and
// the peak resident memory of whoever did the work.
struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKib = 0;
    bool inProcess = false;
    long growthKib = 0; // in process: the peak over the resident memory at the start
};

// Runs the action here. The peak is this process's high-water mark, reset just
// before the action where the kernel allows it (else the lifetime peak).
Measure RunInProcess(const std::function<void()>& action);

// Starts the spawner, the small program that starts the children: the peak
// that wait4 reports for a child includes the memory of the process it was
// forked from, which must therefore stay small.
void StartSpawner();

// Runs a program (looked up in PATH) through the spawner, which forks it, waits
// for it with wait4 and times it, as /usr/bin/time does. Its standard output
// goes to stdoutPath (created or emptied), or nowhere when that is empty.
// Throws std::runtime_error when the program fails.
Measure RunChild(const QString& program, const QStringList& arguments, const QString& stdoutPath = {});

// A file of random bytes, so that no file system can shortcut it.
void MakeRandomFile(const QString& path, int64_t size);
// Reads the files once, so that every contender starts with a warm page cache.
void WarmCache(const QStringList& paths);
// True when the files hold the same bytes (ConcatenationEquals of the tests'
// support compares parts with their source).
bool SameContent(const QString& a, const QString& b);
// Removes every file in the folder (not the folder).
void RemoveFiles(const QString& folder);

// Bytes free for an ordinary user below the folder, and memory the system can
// give without swapping (what the page cache may hold).
int64_t FreeBytes(const QString& folder);
int64_t AvailableMemoryBytes();

double Median(std::vector<double> values);

} // namespace bench
