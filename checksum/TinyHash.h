// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// MD5 of a stream, read block by block with a progress report after every
// non-empty block, and the digest as hexadecimal text.
#include "platform/FileStream.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace TinyHash {

// The digest in the byte order MD5 delivers it.
using TDigest128 = std::array<uint8_t, 16>;

// Block number (the first block is 1), the stream's size and its position.
using TDigestProgressProc = void (*)(int32_t block, int64_t size, int64_t position);
// The same report for callers that carry state of their own.
using TDigestProgress = std::function<void(int32_t block, int64_t size, int64_t position)>;

inline constexpr int64_t DigestBlockSize = 65536;

// An MD5 fed piece by piece, for bytes that pass through a copy.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void Update(const void* data, int64_t count);
    TDigest128 Final();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Digests the stream from its current position to its end. Every block but the
// last is full; a read error, a failing size or position query and anything
// progress throws pass to the caller, and no digest is returned then.
TDigest128 DigestStream(platform::Stream& stream, const TDigestProgress& progress);
TDigest128 DigestStream(platform::Stream& stream, TDigestProgressProc progress);

// Two lower-case hexadecimal digits per byte, no separators; empty for count <= 0.
QString BytesToHex(const void* data, int count);
QString DigestToHex(const TDigest128& digest);

// How often a progress display acts: on every third block.
inline constexpr int32_t ProgressEveryBlocks = 3;

// position / size as a whole percentage, 0 to 100: (100 / size) * position in
// extended precision, halves to the even neighbour. A file that shrank or grew
// while being read cannot push it out of range.
int32_t DigestPercent(int64_t size, int64_t position);

} // namespace TinyHash
