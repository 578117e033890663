// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "support/PrivateDesktop.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

// Makes the data, config and home subfolders up front, so a tool run with Environment() finds HOME
// and both XDG homes already there.
PrivateDesktop::PrivateDesktop()
{
    for (const char* name : {"data", "config", "home"})
        QDir().mkpath(dir(QString::fromLatin1(name)));
}

QProcessEnvironment PrivateDesktop::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Drops what would lead a child to the real session (display, session bus, desktop names) and
    // the system-wide XDG search lists, so the tools fall back on their own defaults and see only
    // this folder's homes.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), dir(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    return environment;
}

ProcessResult PrivateDesktop::Run(const QString& program, const QStringList& arguments) const
{
    return Run(program, arguments, Environment());
}

ProcessResult PrivateDesktop::Run(const QString& program, const QStringList& arguments,
                                  const QProcessEnvironment& environment) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.Path());
    process.start(program, arguments);
    ProcessResult result;
    // waitForFinished also returns false when the program never started; on a 60-second timeout
    // the child is killed and awaited, so the QProcess is not destroyed while it runs, and the
    // result keeps exitCode -1 with empty out and err.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // Both streams are read only after the child has ended and are decoded as UTF-8.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    // A crash leaves exitCode at -1, so a test can tell it from any status the program returned.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

QMap<QString, QByteArray> PrivateDesktop::Snapshot() const
{
    QMap<QString, QByteArray> files;
    const QDir root(dir.Path());
    QDirIterator it(dir.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are relative to the folder, such as "home/a.txt"; a file that cannot be opened
        // still gets an entry, with a marker for content, so comparing two snapshots notices it.
        files[root.relativeFilePath(path)] =
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return files;
}
