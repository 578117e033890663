// parcelon-cli entry: the same engines as the window, on a terminal.
#include "app/CommandLineTool.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    int status = cli::Execute(arguments, {out, err, ::isatty(STDERR_FILENO) == 1});
    out.flush();
    // Results that did not reach their file (a full disk, a closed pipe) are a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        err << "parcelon-cli: Stream write error\n";
        status = cli::Failure;
    }
    err.flush();
    return status;
}
