#include "cli/SystemTextStreams.h"

#include "platform/FileSystem.h"

#include <QStringConverter>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cli {

SystemTextDevice::SystemTextDevice(int handle) : handle_(handle)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 SystemTextDevice::writeData(const char* data, qint64 size)
{
    pending_.append(data, static_cast<qsizetype>(size));
    qsizetype units = pending_.size() / qsizetype(sizeof(char16_t));
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), pending_.constData(), static_cast<size_t>(units) * sizeof(char16_t));
    // A pair of surrogates is one character: its first half waits for the second.
    if (units > 0 && text.back().isHighSurrogate()) {
        text.chop(1);
        --units;
    }
    pending_.remove(0, units * qsizetype(sizeof(char16_t)));

    const QByteArray bytes = platform::NativePath(text);
    for (qsizetype written = 0; written < bytes.size() && !error_;) {
        const ssize_t n = ::write(handle_, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error_ = n < 0 ? errno : ENOSPC;
        else
            written += n;
    }
    return error_ ? -1 : size;
}

SystemTextStream::SystemTextStream(int handle) : device_(handle), stream_(&device_)
{
    // The device reads the characters in the processor's own byte order.
    stream_.setEncoding(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringConverter::Utf16LE
                                                                      : QStringConverter::Utf16BE);
    stream_.setGenerateByteOrderMark(false);
}

int SystemTextStream::Finish()
{
    stream_.flush();
    return device_.Error();
}

} // namespace cli
