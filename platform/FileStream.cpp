#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

namespace platform {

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
    while (count > 0) {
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
    while (count > 0) {
        const int64_t n = Write(bytes, count);
        // A device that takes nothing and says nothing is as full as one that says so.
        if (n <= 0)
            throw EWriteError(WriteErrorText(Name(), n < 0 ? LastError() : ErrorDiskFull));
        bytes += n;
        count -= n;
    }
}

} // namespace platform
