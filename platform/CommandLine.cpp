// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/CommandLine.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace platform {

namespace {
// This function-local static holds whatever SetCommandLine last stored, and stays empty until
// then.
QStringList& Arguments()
{
    static QStringList arguments;
    return arguments;
}
} // namespace

QStringList SystemArguments(int argc, char* argv[])
{
    QStringList arguments;
#ifdef _WIN32
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    // argc and argv are ignored, and the UTF-16 command line is split again. If that fails, the
    // list stays empty. The array the call returns is freed with LocalFree.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    // Each argument's raw bytes go through PathFromNative, so names that are not UTF-8 are not
    // decoded here.
    for (int i = 0; i < argc; ++i)
        arguments << PathFromNative(QByteArray(argv[i]));
#endif
    return arguments;
}

void SetCommandLine(const QStringList& arguments) { Arguments() = arguments; }

QString ParamStr(int index) { return index >= 0 && index < Arguments().size() ? Arguments().at(index) : QString(); }

// This excludes argument 0, so with nothing stored yet it gives -1.
int ParamCount() { return static_cast<int>(Arguments().size()) - 1; }

QString OwnExecutablePath(const QString& argument0)
{
    // Argument 0 is only what the caller typed: a bare name found on PATH, or a link.
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    // A length equal to the buffer's size means the path was cut short, so the code falls through
    // to the other ways.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length > 0 && length < path.size())
        return QString::fromWCharArray(path.data(), static_cast<qsizetype>(length));
#endif
    // Where /proc/self/exe is not a readable link, the target is empty. argument0 is then resolved
    // against the current folder; an argument0 that is already absolute comes back unchanged.
    QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!target.isEmpty())
        return target;
    return QDir(QDir::currentPath()).absoluteFilePath(argument0);
}

} // namespace platform
