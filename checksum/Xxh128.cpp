// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "checksum/Xxh128.h"

#include <algorithm>
#include <new>

// Linux links the system's libxxhash and its run-time choice of SSE2, AVX2 or
// AVX-512; Windows builds the same header inline.
#ifdef PARCELON_XXHASH_INLINE
#define XXH_INLINE_ALL
#include <xxhash.h>
#else
#include <xxh_x86dispatch.h>
#endif

namespace TinyHash {

// Owns the XXH3 state; a null from XXH3_createState is caught by the constructor.
struct Xxh128::State {
    XXH3_state_t* state = XXH3_createState();
    ~State() { XXH3_freeState(state); }
};

// An allocation failure becomes std::bad_alloc, and Reset readies the state so that Digest works
// even before any Update.
Xxh128::Xxh128() : state_(std::make_unique<State>())
{
    if (!state_->state)
        throw std::bad_alloc();
    Reset();
}

Xxh128::~Xxh128() = default;

void Xxh128::Reset() { XXH3_128bits_reset(state_->state); }

// Non-positive counts are ignored, so a negative count never becomes a huge size_t.
void Xxh128::Update(const void* data, int64_t count)
{
    if (count > 0)
        XXH3_128bits_update(state_->state, data, static_cast<size_t>(count));
}

namespace {

// Puts the hash in canonical big-endian byte order, the order that DigestHex writes and
// DigestFromHex reads.
Xxh128Digest Canonical(XXH128_hash_t hash)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    Xxh128Digest digest;
    std::copy(std::begin(canonical.digest), std::end(canonical.digest), digest.begin());
    return digest;
}

// Only lower-case digits are accepted: 'A' to 'F' give -1, so DigestFromHex refuses upper-case
// text.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Reading the digest does not end the state, so more Update calls may follow and a later Digest
// covers them too.
Xxh128Digest Xxh128::Digest() const { return Canonical(XXH3_128bits_digest(state_->state)); }

Xxh128Digest Xxh128Of(const void* data, int64_t count)
{
    return Canonical(XXH3_128bits(data, static_cast<size_t>(count)));
}

// toHex writes two lower-case digits per byte: 32 for the 16-byte digest.
QByteArray DigestHex(const Xxh128Digest& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex();
}

std::optional<Xxh128Digest> DigestFromHex(QByteArrayView hex)
{
    Xxh128Digest digest;
    const auto length = qsizetype(digest.size());
    // The length is checked first, so 31 or 33 characters are refused before any digit is read.
    if (hex.size() != 2 * length)
        return std::nullopt;
    for (qsizetype i = 0; i < length; ++i) {
        const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Example: "3f" gives high 3 and low 15, so the byte is 0x3f.
        digest[size_t(i)] = uint8_t(high << 4 | low);
    }
    return digest;
}

} // namespace TinyHash
