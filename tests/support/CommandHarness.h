// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The command-line tests' common ground: a command run in process, what it
// wrote and its status, and a fresh temporary folder as the current folder.
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

struct Outcome {
    int status;
    QString out;
    QString err;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "status " << o.status << "\nout: " << o.out.toStdString() << "\nerr: " << o.err.toStdString();
}

// terminal: whether standard error is taken for one; clock: what the
// progress line reads the time from (the system's clock when none).
inline Outcome Execute(const QStringList& arguments, bool terminal = false,
                       std::function<cli::ProgressClock::time_point()> clock = {})
{
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const int status = cli::Execute(arguments, {outStream, errStream, terminal, 0, std::move(clock)});
    outStream.flush();
    errStream.flush();
    return {status, out, err};
}

// Each test runs in a fresh temporary folder made the current folder.
class InTemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir::setCurrent(dir.Path())); }
    void TearDown() override { QDir::setCurrent(saved); }

    TempFolder dir;
    const QString saved = QDir::currentPath();
};
