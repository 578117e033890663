#include "cli/Commands.h"

#include "cli/Arguments.h"
#include "cli/StopOnSignals.h"
#include "platform/Exceptions.h"

#include <functional>
#include <map>

namespace cli {

namespace {

using Command = std::function<int(const QStringList&, Console&)>;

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
        if (command == QLatin1String("--help")) {
            console.out << HelpText;
            return Success;
        }
        if (command == QLatin1String("--version")) {
            console.out << ProgramName << ' ' << PARCELON_VERSION << '\n';
            return Success;
        }
        const auto found = Commands().find(command);
        if (found == Commands().end())
            throw UsageException(QStringLiteral("unknown command '%1'").arg(command));
        if (AsksForHelp(arguments.mid(1))) {
            console.out << HelpText;
            return Success;
        }
        return found->second(arguments.mid(1), console);
    } catch (const platform::ERunStopped&) {
        // Stopped by a signal, with what was unfinished removed: the status a
        // shell gives a command that signal ended.
        return 128 + StopSignal;
    } catch (const UsageException& e) {
        console.err << ProgramName << ": " << e.Message() << '\n'
                    << QStringLiteral("Try '%1 --help' for more information.\n").arg(ProgramName);
        return UsageError;
    } catch (...) {
        ReportError(console, platform::CurrentExceptionText());
        return Failure;
    }
}

} // namespace cli
