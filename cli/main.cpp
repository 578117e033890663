// parcelon-cli entry: the same engines as the window, on a terminal.
#include "cli/Commands.h"
#include "cli/SystemTextStreams.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <csignal>
#include <unistd.h>

int main(int argc, char* argv[])
{
    std::signal(SIGXFSZ, SIG_IGN);
    // Each argument whole, as the system's bytes: a name need not be UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::PathFromNative(QByteArray(argv[i]));
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    cli::SystemTextStream out(STDOUT_FILENO);
    cli::SystemTextStream err(STDERR_FILENO);
    int status = cli::Execute(arguments, {out.Stream(), err.Stream(), ::isatty(STDERR_FILENO) == 1});
    // Results that did not reach their file (a full disk, a closed pipe) are a failure.
    if (const int error = out.Finish()) {
        err.Stream() << "parcelon-cli: " << platform::WriteErrorText(QStringLiteral("standard output"), error) << '\n';
        status = cli::Failure;
    }
    err.Finish();
    return status;
}
