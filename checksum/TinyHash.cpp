// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "checksum/TinyHash.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <cmath>
#include <limits>

namespace TinyHash {

namespace {

// Reads until the block is full or the stream ends, so that a stream that
// hands out fewer bytes than asked for is not mistaken for one that ended.
int64_t ReadBlock(platform::Stream& stream, uint8_t* block)
{
    int64_t filled = 0;
    while (filled < DigestBlockSize) {
        const int64_t n = stream.Read(block + filled, DigestBlockSize - filled);
        if (n <= 0)
            break;
        filled += n;
    }
    return filled;
}

// Keeps the kernel reading a window ahead of the hash, so that a file that is
// not in the page cache hashes at the speed of the slower of the disk and MD5,
// not of their sum: the reads are started early and the hash never waits for
// them. Single-threaded: the kernel does the reading in the background.
class ReadAhead {
public:
    explicit ReadAhead(platform::Stream& stream)
    {
        auto* file = dynamic_cast<platform::FileStream*>(&stream);
        if (!file || platform::EntryOf(file->Handle()).kind != platform::EntryKind::File)
            return;
        try {
            consumed_ = advised_ = file->Position();
        } catch (const platform::EStreamError&) {
            return;
        }
        handle_ = file->Handle();
        advising_ = true;
        platform::AdviseSequential(handle_);
        Consumed(0);
    }

    void Consumed(int64_t count)
    {
        if (!advising_)
            return;
        consumed_ += count;
        while (advised_ < consumed_ + Window) {
            platform::AdviseWillNeed(handle_, advised_, Step);
            advised_ += Step;
        }
    }

private:
    static constexpr int64_t Step = 2 << 20;
    static constexpr int64_t Window = 16 << 20;
    bool advising_ = false;
    platform::NativeHandle handle_{};
    int64_t consumed_ = 0;
    int64_t advised_ = 0;
};

} // namespace

TDigest128 DigestStream(platform::Stream& stream, const TDigestProgress& progress)
{
    Md5 md5;

    ReadAhead readAhead(stream);
    alignas(64) uint8_t block[DigestBlockSize];
    int32_t blockNumber = 0;
    int64_t n;
    do {
        n = ReadBlock(stream, block);
        if (n > 0) {
            readAhead.Consumed(n);
            md5.Update(block, n);
            if (blockNumber == std::numeric_limits<int32_t>::max())
                throw platform::EIntOverflow(QStringLiteral("Integer overflow"));
            ++blockNumber;
            // Asked only for a report: a pipe has neither, and a digest without
            // one needs no system call beyond the reads.
            if (progress)
                progress(blockNumber, stream.Size(), stream.Position());
        }
    } while (n == DigestBlockSize);
    return md5.Final();
}

TDigest128 DigestStream(platform::Stream& stream, TDigestProgressProc progress)
{
    return DigestStream(stream, progress ? TDigestProgress(progress) : TDigestProgress());
}

QString BytesToHex(const void* data, int count)
{
    static constexpr char16_t HexDigits[] = u"0123456789abcdef";
    if (count <= 0)
        return {};
    QString text(2 * qsizetype(count), Qt::Uninitialized);
    QChar* out = text.data();
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count; ++i) {
        *out++ = QChar(HexDigits[bytes[i] >> 4]);
        *out++ = QChar(HexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

QString DigestToHex(const TDigest128& digest) { return BytesToHex(digest.data(), int(digest.size())); }

int32_t DigestPercent(int64_t size, int64_t position)
{
    if (size <= 0 || position >= size)
        return 100;
    if (position <= 0)
        return 0;
    // x87 extended precision, as the percentage has always been computed;
    // nearbyintl rounds halves to even in the default rounding mode.
    long double percent = 100.0L / static_cast<long double>(size);
    percent *= static_cast<long double>(position);
    return static_cast<int32_t>(std::nearbyintl(percent));
}

} // namespace TinyHash
