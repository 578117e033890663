#include "checksum/TinyHash.h"

#include "platform/Exceptions.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace TinyHash {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// A library built without MD5 (FIPS mode) says so instead of returning a wrong digest.
[[noreturn]] void ThrowDigestUnavailable()
{
    char reason[256] = "unknown reason";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw platform::Exception(QStringLiteral("MD5 is not available: %1").arg(QString::fromLocal8Bit(reason)));
}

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
        const auto* file = dynamic_cast<platform::FileStream*>(&stream);
        struct stat st {};
        if (!file || ::fstat(file->Handle(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        const off_t position = ::lseek(file->Handle(), 0, SEEK_CUR);
        if (position < 0)
            return;
        fd_ = file->Handle();
        consumed_ = advised_ = position;
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        Consumed(0);
    }

    void Consumed(int64_t count)
    {
        if (fd_ < 0)
            return;
        consumed_ += count;
        while (advised_ < consumed_ + Window) {
            ::posix_fadvise(fd_, advised_, Step, POSIX_FADV_WILLNEED);
            advised_ += Step;
        }
    }

private:
    static constexpr int64_t Step = 2 << 20;
    static constexpr int64_t Window = 16 << 20;
    int fd_ = -1;
    int64_t consumed_ = 0;
    int64_t advised_ = 0;
};

} // namespace

struct Md5::Context {
    DigestContext digest{EVP_MD_CTX_new()};
};

Md5::Md5() : context_(std::make_unique<Context>())
{
    if (!context_->digest || EVP_DigestInit_ex(context_->digest.get(), EVP_md5(), nullptr) != 1)
        ThrowDigestUnavailable();
}

Md5::~Md5() = default;

void Md5::Update(const void* data, int64_t count)
{
    if (count > 0 && EVP_DigestUpdate(context_->digest.get(), data, static_cast<size_t>(count)) != 1)
        ThrowDigestUnavailable();
}

TDigest128 Md5::Final()
{
    TDigest128 digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 || length != digest.size())
        ThrowDigestUnavailable();
    return digest;
}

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
