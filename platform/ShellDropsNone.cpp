#include "platform/ShellDrops.h"

namespace platform {

void AcceptShellDrops(QWidget*, std::function<void(ShellDrop&)>) {}

} // namespace platform
