#include "platform/Exceptions.h"

#include <cstring>

namespace platform {

QString SystemErrorText(int errorCode) { return QString::fromLocal8Bit(std::strerror(errorCode)); }

} // namespace platform
