// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The digests of a set's bytes as a copy or a read passes them, part by part:
// XXH3-128 of each part and of the whole file, and, when asked for, each
// part's MD5 on the same thread and the whole file's MD5 on a second one (MD5
// is forty times slower: two threads take one pass's time). Fed by the watches
// of platform::CopyBytes or ReadThrough.
#include "checksum/TinyHash.h"
#include "checksum/Xxh128.h"
#include "platform/FileCopy.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace TinyHash {

class PartDigests {
public:
    // hashes: XXH3 of the parts and the whole file; md5s: their MD5s.
    PartDigests(bool hashes, bool md5s);
    PartDigests(const PartDigests&) = delete;
    PartDigests& operator=(const PartDigests&) = delete;

    // For the copy's options: every watch that must see the bytes.
    std::vector<platform::ByteWatch*> Watches();

    // Between parts, when no watch is looking: the next bytes are a new part's.
    void StartPart();
    // Once a part's (or every) byte has passed; each asked once per part or run.
    Xxh128Digest PartHash() const { return partHash_.Digest(); }
    Xxh128Digest WholeHash() const { return wholeHash_.Digest(); }
    // Lower-case hexadecimal, or empty without MD5s.
    QByteArray PartMd5();
    QByteArray WholeMd5();

private:
    const bool hashes_;
    Xxh128 partHash_, wholeHash_;
    std::optional<Md5> partMd5_, wholeMd5_;
    // Last, so that their threads end before what they feed.
    platform::ByteWatch parts_;
    std::optional<platform::ByteWatch> wholeMd5Watch_;
};

} // namespace TinyHash
