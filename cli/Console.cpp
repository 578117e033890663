#include "cli/Console.h"

namespace cli {

const QString ProgramName = QStringLiteral("parcelon-cli");

void ReportError(Console& console, const QString& message)
{
    console.out.flush();
    console.err << ProgramName << ": " << QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
    console.err.flush();
}

} // namespace cli
