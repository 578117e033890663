#include "platform/CommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QStringList& Arguments()
{
    static QStringList arguments;
    return arguments;
}
} // namespace

void SetCommandLine(const QStringList& arguments) { Arguments() = arguments; }

QString ParamStr(int index) { return index >= 0 && index < Arguments().size() ? Arguments().at(index) : QString(); }

int ParamCount() { return static_cast<int>(Arguments().size()) - 1; }

QString OwnExecutablePath(const QString& argument0)
{
    // Argument 0 is only what the caller typed: a bare name found on PATH, or a link.
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!target.isEmpty())
        return target;
    return QDir(QDir::currentPath()).absoluteFilePath(argument0);
}

} // namespace platform
