#include "cli/SystemConsole.h"

#include <windows.h>
#include <shellapi.h>

namespace cli {

QStringList CommandArguments(int, char*[])
{
    // The narrow arguments are the command line in the code page, which cannot
    // hold every name; the wide command line holds them all.
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (!words)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments << QString::fromWCharArray(words[i]);
    ::LocalFree(words);
    return arguments;
}

QString SystemPathText(const QString& path) { return QString(path).replace(u'/', u'\\'); }

void PrepareProcess() {}

bool ErrorIsProgressTerminal()
{
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!err || err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode))
        return false;
    // Without virtual terminal processing the line's escapes would show as text.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        || ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace cli
