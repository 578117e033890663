#pragma once
// The process's arguments exactly as the user gave them, kept before Qt sees
// (and might consume) any of them.
#include <QStringList>

namespace platform {

void SetCommandLine(const QStringList& arguments);
// Argument i (0 is the program's own path); an absent argument reads as empty text.
QString ParamStr(int index);
int ParamCount();

// The running program's executable as an absolute path, wherever it was
// started from; argument0 made absolute where the system cannot tell.
QString OwnExecutablePath(const QString& argument0);

} // namespace platform
