// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli entry: the same engines as the window, on a terminal.
#include "cli/Commands.h"
#include "cli/SystemConsole.h"
#include "cli/SystemTextStreams.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    cli::PrepareProcess();
    const QStringList systemArguments = platform::SystemArguments(argc, argv);
    cli::NameProgram(systemArguments.value(0));
    const QStringList arguments = systemArguments.mid(1);
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    cli::SystemTextStream out(platform::StandardOutput());
    cli::SystemTextStream err(platform::StandardError());
    const bool terminal = cli::ErrorIsProgressTerminal();
    int status = cli::Execute(arguments, {out.Stream(), err.Stream(), terminal, terminal ? cli::ErrorColumns() : 0});
    // Results that did not reach their file (a full disk, a closed pipe) are a failure.
    if (const int error = out.Finish()) {
        err.Stream() << cli::ProgramName << ": " << platform::WriteErrorText(QStringLiteral("standard output"), error)
                     << '\n';
        status = cli::Failure;
    }
    err.Finish();
    return status;
}
