// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/Commands.h"

#include "cli/Arguments.h"
#include "cli/StopOnSignals.h"
#include "platform/Exceptions.h"

#include <functional>
#include <map>

namespace cli {

namespace {

using Command = std::function<int(const QStringList&, Console&)>;

// Said after the version, in the words GNU's tools use.
const char* const LicenceText = "Copyright (C) 2026 The Parcelon developers.\n"
                                "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                                "This is free software: you are free to change and redistribute it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";

const std::map<QString, Command>& Commands()
{
    static const std::map<QString, Command> commands{
        {QStringLiteral("split"), Split}, {QStringLiteral("join"), Join},     {QStringLiteral("md5"), Md5},
        {QStringLiteral("check"), Check}, {QStringLiteral("repair"), Repair},
    };
    return commands;
}

// The command's own entries of the help text ("  split FILE ..." and the lines
// indented under it), as its usage.
QString CommandHelp(const QString& command)
{
    const QStringList lines = QString::fromUtf8(HelpText).split(u'\n');
    const QString start = QStringLiteral("  ") + command + u' ';
    QStringList own;
    bool inside = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            inside = line.startsWith(start);
        else if (!line.startsWith(QStringLiteral("        ")))
            inside = false;
        if (inside)
            own << (line.startsWith(start) ? QStringLiteral("Usage: %1 %2").arg(ProgramName, line.mid(2)) : line);
    }
    return own.join(u'\n') + QStringLiteral("\n\nFull help: %1 --help\n").arg(ProgramName);
}

// Where a usage error points: the command's own help, but for md5, whose
// messages are md5sum's.
QString HelpHint(const QString& command)
{
    const bool own = Commands().count(command) && command != QLatin1String("md5");
    return QStringLiteral("Try '%1%2 --help' for more information.\n")
        .arg(ProgramName, own ? u' ' + command : QString());
}

} // namespace

int Execute(const QStringList& arguments, Console console)
{
    try {
        if (arguments.isEmpty())
            throw UsageException(QStringLiteral("missing command"));
        const QString& command = arguments.front();
        const auto found = Commands().find(command);
        const bool known = found != Commands().end();
        // Help and version also after a command, as GNU tools take them.
        const auto asks = [&](const QString& option) {
            return command == option || (known && AsksFor(option, arguments.mid(1)));
        };
        if (asks(QStringLiteral("--help"))) {
            console.out << (known ? CommandHelp(command) : QString::fromUtf8(HelpText));
            return Success;
        }
        if (asks(QStringLiteral("--version"))) {
            console.out << ProgramName << ' ' << PARCELON_VERSION << '\n' << LicenceText;
            return Success;
        }
        if (!known)
            throw UsageException(QStringLiteral("unknown command '%1'").arg(command));
        return found->second(arguments.mid(1), console);
    } catch (const platform::ERunStopped&) {
        // Stopped by a signal, with what was unfinished removed: the status a
        // shell gives a command that signal ended.
        return 128 + StopSignal;
    } catch (const UsageException& e) {
        console.err << ProgramName << ": " << e.Message() << '\n' << HelpHint(arguments.value(0));
        return e.Status();
    } catch (...) {
        ReportError(console, platform::CurrentExceptionText());
        return Failure;
    }
}

} // namespace cli
