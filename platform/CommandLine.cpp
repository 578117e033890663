#include "platform/CommandLine.h"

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

} // namespace platform
