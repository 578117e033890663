// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// MD5 through libcrypto.
#include "checksum/TinyHash.h"

#include "platform/Exceptions.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace TinyHash {

namespace {

// Frees the context through EVP_MD_CTX_free when Md5 is destroyed, and also when its constructor
// throws after the context was made.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// A library built without MD5 (FIPS mode) says so instead of returning a wrong digest.
[[noreturn]] void ThrowDigestUnavailable()
{
    // The fallback text when the library's error queue holds no code.
    char reason[256] = "unknown reason";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, reason, sizeof reason);
    // Empties the rest of the queue, so a later failure does not report errors left over from this
    // one.
    ERR_clear_error();
    throw platform::Exception(QStringLiteral("MD5 is not available: %1").arg(QString::fromLocal8Bit(reason)));
}

} // namespace

struct Md5::Context {
    DigestContext digest{EVP_MD_CTX_new()};
};

Md5::Md5() : context_(std::make_unique<Context>())
{
    // A null context from EVP_MD_CTX_new and a refused initialisation end in the same exception.
    if (!context_->digest || EVP_DigestInit_ex(context_->digest.get(), EVP_md5(), nullptr) != 1)
        ThrowDigestUnavailable();
}

Md5::~Md5() = default;

void Md5::Update(const void* data, int64_t count)
{
    // Zero or negative counts are skipped, so a negative count is never cast to a huge size_t.
    if (count > 0 && EVP_DigestUpdate(context_->digest.get(), data, static_cast<size_t>(count)) != 1)
        ThrowDigestUnavailable();
}

TDigest128 Md5::Final()
{
    TDigest128 digest{};
    unsigned int length = 0;
    // A length other than 16 also counts as a failure, so a partly filled array is never returned.
    if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 || length != digest.size())
        ThrowDigestUnavailable();
    return digest;
}

} // namespace TinyHash
