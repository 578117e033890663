#include "cli/SystemConsole.h"

#include "platform/FileSystem.h"

#include <csignal>

namespace cli {

QStringList CommandArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::PathFromNative(QByteArray(argv[i]));
    return arguments;
}

QString SystemPathText(const QString& path) { return path; }

void PrepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

bool ErrorIsProgressTerminal() { return platform::IsTerminal(platform::StandardError()); }

} // namespace cli
