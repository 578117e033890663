#pragma once
// The process's arguments exactly as the user gave them, kept before Qt sees
// (and might consume) any of them.
#include <QStringList>

namespace platform {

void SetCommandLine(const QStringList& arguments);
// Argument i (0 is the program's own path); an absent argument reads as empty text.
QString ParamStr(int index);
int ParamCount();

} // namespace platform
