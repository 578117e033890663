#pragma once
// What parcelon-cli takes from the system before any command runs.
#include <QStringList>

namespace cli {

// A path typed on the command line, with the system's delimiters: Windows
// takes "/" as well as "\", and the path rules know only "\" there.
// Unchanged elsewhere.
QString SystemPathText(const QString& path);

// Settings of the process for the whole run: a write beyond a file-size limit
// fails as an error instead of ending the process.
void PrepareProcess();

// True when standard error is a terminal that can show the progress line,
// whose escape sequences a Windows console takes only once asked to.
bool ErrorIsProgressTerminal();

} // namespace cli
