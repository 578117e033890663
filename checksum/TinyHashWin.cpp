// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// MD5 through the system's own provider (CNG).
#include "checksum/TinyHash.h"

#include "platform/Exceptions.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace TinyHash {

namespace {

// A system without MD5 (a FIPS policy) says so instead of returning a wrong digest.
[[noreturn]] void ThrowDigestUnavailable(NTSTATUS status)
{
    throw platform::Exception(QStringLiteral("MD5 is not available: status 0x%1")
                                  .arg(static_cast<unsigned long>(status), 8, 16, QChar(u'0')));
}

void Check(NTSTATUS status)
{
    if (!BCRYPT_SUCCESS(status))
        ThrowDigestUnavailable(status);
}

// The provider is opened once and kept for the process: opening it is the
// costly step, and every digest can share it.
BCRYPT_ALG_HANDLE Md5Provider()
{
    static const auto provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        const NTSTATUS status = ::BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0);
        return std::pair(handle, status);
    }();
    Check(provider.second);
    return provider.first;
}

} // namespace

struct Md5::Context {
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<UCHAR> state; // the hash object's memory, which the system asks us to own
    ~Context()
    {
        if (hash)
            ::BCryptDestroyHash(hash);
    }
};

Md5::Md5() : context_(std::make_unique<Context>())
{
    const BCRYPT_ALG_HANDLE provider = Md5Provider();
    DWORD objectLength = 0;
    ULONG written = 0;
    Check(::BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                              sizeof objectLength, &written, 0));
    context_->state.resize(objectLength);
    Check(::BCryptCreateHash(provider, &context_->hash, context_->state.data(), objectLength, nullptr, 0, 0));
}

Md5::~Md5() = default;

void Md5::Update(const void* data, int64_t count)
{
    // The system takes at most 4 GiB - 1 bytes a call.
    const auto* bytes = static_cast<const UCHAR*>(data);
    while (count > 0) {
        const ULONG step = static_cast<ULONG>(std::min<int64_t>(count, 1 << 30));
        Check(::BCryptHashData(context_->hash, const_cast<PUCHAR>(bytes), step, 0));
        bytes += step;
        count -= step;
    }
}

TDigest128 Md5::Final()
{
    TDigest128 digest{};
    Check(::BCryptFinishHash(context_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    return digest;
}

} // namespace TinyHash
