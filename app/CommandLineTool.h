#pragma once
// parcelon-cli: the window's split, join and MD5 engines without a window, for
// scripts, servers and SSH sessions.
#include <QStringList>
#include <QTextStream>

namespace cli {

enum ExitStatus { Success = 0, Failure = 1, UsageError = 2 };

struct Console {
    QTextStream& out;
    QTextStream& err;
    // A progress line goes to err only when it is a terminal.
    bool errIsTerminal = false;
};

// Runs one command; arguments come without the program's name.
int Execute(const QStringList& arguments, Console console);

} // namespace cli
