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

} // namespace cli
