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
        {QStringLiteral("split"), Split},
        {QStringLiteral("join"), Join},
        {QStringLiteral("md5"), Md5},
        {QStringLiteral("check"), Check},
        {QStringLiteral("repair"), Repair},
    };
    return commands;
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
            console.out << HelpText;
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
        console.err << ProgramName << ": " << e.Message() << '\n'
                    << QStringLiteral("Try '%1 --help' for more information.\n").arg(ProgramName);
        return e.Status();
    } catch (...) {
        ReportError(console, platform::CurrentExceptionText());
        return Failure;
    }
}

} // namespace cli
