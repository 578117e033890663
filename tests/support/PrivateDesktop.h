// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// A desktop user's home in a temporary folder (data, config, home), and the
// freedesktop tools run against it, so no test touches the real user's files.
#include "support/TempFolder.h"

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessResult {
    int exitCode = -1; // -1: did not start, crashed or timed out
    QString out;
    QString err;
};

class PrivateDesktop {
public:
    PrivateDesktop();
    QString DataHome() const { return dir(QStringLiteral("data")); }
    QString ConfigHome() const { return dir(QStringLiteral("config")); }
    // HOME and the XDG homes inside the folder; no display, session bus or desktop name.
    QProcessEnvironment Environment() const;
    ProcessResult Run(const QString& program, const QStringList& arguments) const;
    ProcessResult Run(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) const;
    // Every file below the folder with its content, by relative path.
    QMap<QString, QByteArray> Snapshot() const;

    TempFolder dir;
};
