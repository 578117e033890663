// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

namespace platform {

namespace {
void (*interruptionCheck)() = nullptr;
} // namespace

void SetInterruptionCheck(void (*check)()) { interruptionCheck = check; }

void CheckInterruption()
{
    if (interruptionCheck)
        interruptionCheck();
}

int64_t Stream::Size()
{
    const int64_t position = Seek(0, SEEK_CUR);
    const int64_t size = Seek(0, SEEK_END);
    Seek(position, SEEK_SET);
    return size;
}

void Stream::ReadBuffer(void* buffer, int64_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    for (bool shortRead = false; count > 0; shortRead = true) {
        // A signal may have cut the last read short: the next one could wait for long.
        if (shortRead)
            CheckInterruption();
        const int64_t n = Read(bytes, count);
        if (n <= 0)
            throw EReadError(ReadErrorText(Name(), n < 0 ? ErrorInputOutput : ErrorEndOfFile));
        bytes += n;
        count -= n;
    }
}

void Stream::WriteBuffer(const void* buffer, int64_t count)
{
    auto* bytes = static_cast<const char*>(buffer);
    for (bool shortWrite = false; count > 0; shortWrite = true) {
        if (shortWrite)
            CheckInterruption();
        const int64_t n = Write(bytes, count);
        // A device that takes nothing and says nothing is as full as one that says so.
        if (n <= 0) {
            const int reason = n < 0 ? LastError() : ErrorDiskFull;
            throw EWriteError(WriteErrorText(Name(), reason), reason);
        }
        bytes += n;
        count -= n;
    }
}

} // namespace platform
