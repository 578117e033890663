// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Exceptions.h"

#include <windows.h>

namespace platform {

// Asks the system to allocate and format its text for the code, falling back to the number alone
// when it has none.
QString SystemErrorText(int errorCode)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the new buffer's address in text, hence the cast of
    // its address.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return QStringLiteral("System error %1").arg(errorCode);
    // The text is copied before LocalFree releases the system's buffer.
    const QString message = QString::fromWCharArray(text, static_cast<qsizetype>(length));
    ::LocalFree(text);
    return message;
}

} // namespace platform
