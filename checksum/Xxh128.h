// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// XXH3-128 of bytes fed piece by piece: the digest the set record keeps of
// every part and of the whole file. It runs at memory speed (tens of GB/s), so
// it can be computed as the bytes of every split and join pass. Not made to
// resist someone forging a part on purpose: for that, the record also takes MD5s.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace TinyHash {

// The digest in canonical (big-endian) order, as xxh128sum prints it.
using Xxh128Digest = std::array<uint8_t, 16>;

class Xxh128 {
public:
    Xxh128();
    ~Xxh128();
    Xxh128(const Xxh128&) = delete;
    Xxh128& operator=(const Xxh128&) = delete;
    void Update(const void* data, int64_t count);
    // The digest of everything fed since the start or the last Reset.
    Xxh128Digest Digest() const;
    void Reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

Xxh128Digest Xxh128Of(const void* data, int64_t count);

// 32 lower-case hexadecimal digits, and back; nothing for any other text.
QByteArray DigestHex(const Xxh128Digest& digest);
std::optional<Xxh128Digest> DigestFromHex(QByteArrayView hex);

} // namespace TinyHash
