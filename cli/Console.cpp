// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/Console.h"

#include "cli/Progress.h"
#include "platform/FileSystem.h"

namespace cli {

QString ProgramName = QStringLiteral("parcelon-cli");

void NameProgram(const QString& argument0)
{
    // Called by another name (md5sum, through a link or exec -a), the messages
    // say that name, as the caller's scripts expect of the tool it stands for.
    QString name = platform::ExtractFileName(argument0);
#ifdef _WIN32
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
#endif
    if (!name.isEmpty())
        ProgramName = name;
}

void ReportError(Console& console, const QString& message)
{
    if (console.progress)
        console.progress->Clear();
    console.out.flush();
    console.err << ProgramName << ": " << QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                << '\n';
    console.err.flush();
}

} // namespace cli
