// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Recovery files: Reed–Solomon parity over a set's parts, so that lost or
// damaged parts can be rebuilt from the others. The arithmetic is ISA-L's
// over GF(2^8) with a Cauchy matrix, in which every square submatrix is
// invertible: any PartsIn(g) of a group's parts and recovery shards rebuild
// the rest of it.
//
// A stripe holds at most 255 shards, so a set of more than 255 - N parts is
// cut into groups of consecutive parts, as even as they come, each with N
// recovery shards of its own. Every shard is ShardSize long (the longest
// part; a shorter part counts as padded with zeros). Recovery file i
// (1-based) holds shard i of every group one after the other, so each of the
// N files is GroupCount() shards long.
#include <QString>
#include <cstdint>
#include <vector>

namespace split {

inline constexpr int MostShards = 255;
inline constexpr int MostRecoveryFiles = MostShards - 1;

class RecoveryLayout {
public:
    RecoveryLayout() = default;
    // partSizes: every part's length; recoveryCount: 1 to MostRecoveryFiles.
    RecoveryLayout(const std::vector<int64_t>& partSizes, int recoveryCount);

    int RecoveryCount() const { return recoveryCount_; }
    int32_t PartCount() const { return partCount_; }
    int64_t ShardSize() const { return shardSize_; }
    int32_t GroupCount() const { return groupCount_; }
    int64_t RecoveryFileSize() const { return shardSize_ * groupCount_; }
    bool Empty() const { return recoveryCount_ == 0 || partCount_ == 0; }

    // Parts are numbered from 0 here; groups too.
    int32_t GroupOf(int32_t part) const;
    int32_t FirstPartOf(int32_t group) const;
    int32_t PartsIn(int32_t group) const;

private:
    int recoveryCount_ = 0;
    int32_t partCount_ = 0;
    int64_t shardSize_ = 0;
    int32_t groupCount_ = 0;
    int32_t groupSize_ = 0;   // the smaller groups' part count
    int32_t largeGroups_ = 0; // the first groups, one part more
};

// "<source name>.recovery<i>": no part number at its end, so that neither a
// join nor "cat NAME.0*" takes it for a part.
QString RecoveryFileName(const QString& sourceName, int index);

// The code of one group: dataCount parts and parityCount recovery shards.
class ReedSolomon {
public:
    ReedSolomon(int dataCount, int parityCount);
    int DataCount() const { return dataCount_; }
    int ParityCount() const { return parityCount_; }

    // Adds the bytes of data shard dataIndex at some offset to the parity
    // shards' bytes at that same offset (parityCount buffers of count bytes).
    // A group's parity starts as zeros; every data shard is added once.
    void AddData(int dataIndex, const unsigned char* data, int count, unsigned char** parity) const;

    // Rebuilding: shards are numbered 0 … dataCount-1 for the parts, then
    // dataCount … for the recovery shards.
    class Decoder {
    public:
        // survivors: exactly dataCount shards that are whole, ascending;
        // lost: the shards to compute from them.
        Decoder(const ReedSolomon& code, const std::vector<int>& survivors, const std::vector<int>& lost);
        // survivorBytes: dataCount buffers, in survivors' order; lostBytes:
        // one per lost shard. count bytes of each, at one offset.
        void Rebuild(unsigned char** survivorBytes, unsigned char** lostBytes, int count) const;

    private:
        int dataCount_;
        int lostCount_;
        std::vector<unsigned char> tables_;
    };

private:
    int dataCount_;
    int parityCount_;
    std::vector<unsigned char> matrix_; // (data + parity) rows of dataCount
    std::vector<unsigned char> tables_; // the parity rows, expanded for ISA-L
};

} // namespace split
