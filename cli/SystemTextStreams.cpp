// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/SystemTextStreams.h"

#include "platform/FileSystem.h"

#include <QStringConverter>
#include <QSysInfo>
#include <cstring>

namespace cli {

SystemTextDevice::SystemTextDevice(platform::NativeHandle handle)
    : handle_(handle), console_(platform::TakesText(handle))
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

    if (!error_ && !text.isEmpty()) {
        if (console_) {
            error_ = platform::WriteText(handle_, text);
        } else {
            const QByteArray bytes = platform::NameBytes(text);
            error_ = platform::WriteAll(handle_, bytes.constData(), bytes.size());
        }
    }
    return error_ ? -1 : size;
}

SystemTextStream::SystemTextStream(platform::NativeHandle handle) : device_(handle), stream_(&device_)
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
