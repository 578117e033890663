#include "platform/Exceptions.h"

#include <cstring>

namespace platform {

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}

QString SysErrorMessage(int errorCode)
{
    QString text = errorCode == ErrorSharingViolation
        ? QStringLiteral("The file is being used by another process")
        : QString::fromLocal8Bit(std::strerror(errorCode));
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

QString CannotOpenFileText(const QString& path, int errorCode)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, SysErrorMessage(errorCode));
}

QString CannotCreateFileText(const QString& path, int errorCode)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, SysErrorMessage(errorCode));
}

void Abort() { throw EAbort(); }

} // namespace platform
