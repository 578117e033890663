// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/RecoveryEncoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace split {

namespace {

// Small enough that a piece read back from a recovery file is still in the
// processor's cache for its multiply-add and its write; larger pieces measured
// slower (1 MiB: about 10 % with one recovery file, 25 % with four), smaller
// ones pay more in system calls than they save.
constexpr int64_t PieceSize = 64 << 10;

} // namespace

RecoveryEncoder::RecoveryEncoder(const RecoveryLayout& layout, std::vector<platform::FileStream*> files)
    : layout_(layout), files_(std::move(files)), watch_([this](const char* data, int64_t count) { See(data, count); })
{
    for (size_t i = 0; i < files_.size(); ++i) {
        buffers_.push_back(std::make_unique<unsigned char[]>(size_t(PieceSize)));
        pointers_.push_back(buffers_.back().get());
        shardHashes_.push_back(std::make_unique<TinyHash::Xxh128>());
    }
}

void RecoveryEncoder::StartPart(int32_t part, int64_t length)
{
    const int32_t group = layout_.GroupOf(part);
    if (group != group_) {
        group_ = group;
        code_.emplace(layout_.PartsIn(group), layout_.RecoveryCount());
        groupOffset_ = int64_t(group) * layout_.ShardSize();
        for (auto& hash : shardHashes_)
            hash->Reset();
    }
    indexInGroup_ = part - layout_.FirstPartOf(group);
    lastInGroup_ = indexInGroup_ == layout_.PartsIn(group) - 1;
    offset_ = 0;
    length_ = length;
}

void RecoveryEncoder::See(const char* data, int64_t count)
{
    while (count > 0) {
        const int64_t n = std::min(count, PieceSize);
        // The group's first part starts its shards; the others add to them.
        if (indexInGroup_ == 0)
            for (unsigned char* buffer : pointers_)
                std::memset(buffer, 0, size_t(n));
        else
            ReadShards(groupOffset_ + offset_, n);
        code_->AddData(indexInGroup_, reinterpret_cast<const unsigned char*>(data), int(n), pointers_.data());
        WriteShards(groupOffset_ + offset_, n);
        if (lastInGroup_)
            HashShards(n);
        data += n;
        count -= n;
        offset_ += n;
    }
}

void RecoveryEncoder::EndPart()
{
    if (!lastInGroup_)
        return;
    // Beyond a short last part the shards hold what the parts before it made
    // (zeros where none reached): read for their digests, and written where
    // nothing was, so that every shard is whole.
    for (int64_t at = length_; at < layout_.ShardSize();) {
        const int64_t n = std::min(PieceSize, layout_.ShardSize() - at);
        ReadShards(groupOffset_ + at, n);
        if (indexInGroup_ == 0)
            WriteShards(groupOffset_ + at, n);
        HashShards(n);
        at += n;
    }
    for (auto& hash : shardHashes_)
        hashes_.push_back(hash->Digest());
}

std::vector<TinyHash::Xxh128Digest> RecoveryEncoder::ShardHashes() const
{
    const size_t files = files_.size(), groups = hashes_.size() / std::max<size_t>(1, files);
    std::vector<TinyHash::Xxh128Digest> byFile;
    for (size_t i = 0; i < files; ++i)
        for (size_t g = 0; g < groups; ++g)
            byFile.push_back(hashes_[g * files + i]);
    return byFile;
}

void RecoveryEncoder::ReadShards(int64_t offset, int64_t count)
{
    for (size_t i = 0; i < files_.size(); ++i) {
        files_[i]->SetPosition(offset);
        int64_t got = 0;
        while (got < count) {
            const int64_t n = files_[i]->Read(pointers_[i] + got, count - got);
            if (n <= 0)
                break;
            got += n;
        }
        std::memset(pointers_[i] + got, 0, size_t(count - got));
    }
}

void RecoveryEncoder::WriteShards(int64_t offset, int64_t count)
{
    for (size_t i = 0; i < files_.size(); ++i) {
        files_[i]->SetPosition(offset);
        files_[i]->WriteBuffer(pointers_[i], count);
    }
}

void RecoveryEncoder::HashShards(int64_t count)
{
    for (size_t i = 0; i < files_.size(); ++i)
        shardHashes_[i]->Update(pointers_[i], count);
}

} // namespace split
