// The Join page: choosing the first part and the output, and the join run.
#include "app/UnitMain.h"

void Tmainformf::CreateJoinPage(QWidget*) {}

void Tmainformf::ConnectJoinPage() {}
