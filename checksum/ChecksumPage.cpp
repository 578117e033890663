// The MD5 Checksum page.
#include "app/UnitMain.h"

void Tmainformf::CreateChecksumPage(QWidget*) {}

void Tmainformf::ConnectChecksumPage() {}
