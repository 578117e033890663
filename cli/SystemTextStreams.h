// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// parcelon-cli's standard output and error: text in, the system's bytes out.
// QTextStream's own encoders would turn a name that is not UTF-8 into another
// name; here the text reaches the device as UTF-16 and leaves it through
// NameBytes, so each name is written as the bytes it came from. On Windows
// that is UTF-8 for pipes and files, and a console takes the text as it is.
#include "platform/FileSystem.h"

#include <QIODevice>
#include <QTextStream>

namespace cli {

class SystemTextDevice final : public QIODevice {
public:
    explicit SystemTextDevice(platform::NativeHandle handle);
    // The system's reason for the first write that failed, 0 while none did.
    int Error() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    platform::NativeHandle handle_;
    bool console_;
    int error_ = 0;
    QByteArray pending_; // half of a character, until its other half arrives
};

// A text stream over a handle of the process, through a SystemTextDevice.
class SystemTextStream {
public:
    explicit SystemTextStream(platform::NativeHandle handle);
    QTextStream& Stream() { return stream_; }
    // Flushes and returns the system's reason when a write failed, else 0.
    int Finish();

private:
    SystemTextDevice device_;
    QTextStream stream_;
};

} // namespace cli
