// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Writes a split's recovery files as its parts' bytes pass: each piece of a
// part is added to its group's recovery shards at the same offset, read back
// from the recovery files and written again (only the group's first part
// starts them from zeros), so that memory holds a few pieces and never a
// shard. The shards' digests are taken as their last part passes.
#include "checksum/Xxh128.h"
#include "platform/FileCopy.h"
#include "platform/FileStream.h"
#include "split/RecoveryCode.h"

#include <memory>
#include <optional>
#include <vector>

namespace split {

class RecoveryEncoder {
public:
    // files: the layout's RecoveryCount() recovery files, empty and open for
    // reading and writing, kept by the caller until Finish.
    RecoveryEncoder(const RecoveryLayout& layout, std::vector<platform::FileStream*> files);
    RecoveryEncoder(const RecoveryEncoder&) = delete;
    RecoveryEncoder& operator=(const RecoveryEncoder&) = delete;

    platform::ByteWatch* Watch() { return &watch_; }

    // Between parts, when the watch is not looking: part (from 0) comes next,
    // length bytes of it.
    void StartPart(int32_t part, int64_t length);
    // Once every byte of the part has been seen.
    void EndPart();
    // XXH3-128 of every shard, file after file (as the set record lists
    // them), once every part has passed.
    std::vector<TinyHash::Xxh128Digest> ShardHashes() const;

private:
    void See(const char* data, int64_t count);
    // Reads count bytes of every file at offset, zeros where a file ends.
    void ReadShards(int64_t offset, int64_t count);
    void WriteShards(int64_t offset, int64_t count);
    void HashShards(int64_t count);

    RecoveryLayout layout_;
    std::vector<platform::FileStream*> files_;
    std::vector<std::unique_ptr<unsigned char[]>> buffers_;
    std::vector<unsigned char*> pointers_;
    std::optional<ReedSolomon> code_;
    int32_t group_ = -1;
    int32_t indexInGroup_ = 0;
    bool lastInGroup_ = false;
    int64_t groupOffset_ = 0; // where the group's shard begins in each file
    int64_t offset_ = 0;      // the next byte's offset in the part
    int64_t length_ = 0;
    std::vector<std::unique_ptr<TinyHash::Xxh128>> shardHashes_;
    std::vector<TinyHash::Xxh128Digest> hashes_; // group after group
    // Last, so that its thread ends before what it uses.
    platform::ByteWatch watch_;
};

} // namespace split
