// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Rebuilding a set's lost or damaged files from its recovery files: one
// group's surviving shards are read once, piece by piece, each checked against
// its recorded digest as it passes, and the lost shards computed from them are
// written and checked too. The join, the check and the repair share it.
#include "platform/FileCopy.h"
#include "platform/FileStream.h"
#include "split/RecoveryCode.h"
#include "split/SetRecord.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace join {

// A set's files as its record lists them.
struct RecoverySet {
    split::SetRecord Record;
    split::RecoveryLayout Layout;
    QStringList PartPaths;     // part 1 first, whether there or not
    QStringList RecoveryPaths; // recovery file 1 first, whether there or not

    // Shards are numbered within their group: its parts, then its recovery shards.
    int ShardCount(int32_t group) const { return Layout.PartsIn(group) + Layout.RecoveryCount(); }
    bool IsPart(int32_t group, int shard) const { return shard < Layout.PartsIn(group); }
    int32_t PartOf(int32_t group, int shard) const { return Layout.FirstPartOf(group) + shard; } // from 0
    int RecoveryFileOf(int32_t group, int shard) const { return shard - Layout.PartsIn(group); } // from 0
    QString PathOf(int32_t group, int shard) const;
    int64_t LengthOf(int32_t group, int shard) const; // its bytes; a shard is ShardSize long, zeros after them
    int64_t OffsetOf(int32_t group, int shard) const; // where it begins in its file
    TinyHash::Xxh128Digest HashOf(int32_t group, int shard) const;
    // The size the whole file holding the shard must have.
    int64_t FileSizeOf(int32_t group, int shard) const;
};

// The record's set in folder, under the parts' base name (the letter case of
// the parts found may differ: partPaths gives each present part's path, in
// number order, the others taking the name the split gives them).
RecoverySet RecoverySetOf(const split::SetRecord& record, const QString& folder, const QString& baseName,
                          const QStringList& presentParts = {});

// The recovery file of the set's parts: lost when it is missing or of another
// size than its shards make.
bool RecoveryFileUsable(const RecoverySet& set, int index);

// Where a rebuilt shard goes: its stream, positioned by the read at offset.
struct ShardOutput {
    platform::FileStream* Stream = nullptr;
    int64_t Offset = 0;
};

struct GroupReading {
    // Shards read whose bytes are not the recorded ones, or that could not be
    // opened or read (with the platform's text): lost too.
    std::vector<int> Failed;
    std::vector<QString> Errors;
    // Every lost shard was written and gives its recorded digest.
    bool Rebuilt = false;
};

// Reads the group's shards that are not in lost (with every, all of them;
// otherwise only as many as it has parts, parts first) and checks each against
// its digest; from the first of them it computes the lost shards and writes
// each to its output (outputs in lost's order), checking those too. Too few
// shards left: nothing is read or written. A stop (ERunStopped from the pump)
// passes; the failures of the shards' files are findings.
GroupReading ReadGroup(const RecoverySet& set, int32_t group, const std::vector<int>& lost,
                       const std::vector<ShardOutput>& outputs, bool every, const platform::Pump& pump);

// Rebuilds a group's lost shards with ReadGroup, adding each shard found
// failing on the way to lost and reading again, as long as the group has as
// many shards left as parts. outputFor gives each lost shard's output for
// each reading (emptied by it; a stream of nothing: not wanted). False, with
// lost holding every shard lost, when the recovery files do not suffice.
bool RebuildGroup(const RecoverySet& set, int32_t group, std::vector<int>& lost, bool every,
                  const std::function<ShardOutput(int shard)>& outputFor, const platform::Pump& pump);

// The recovery files that are missing or not of their size, from 0.
std::vector<int> UnusableRecoveryFiles(const RecoverySet& set);

// Parts rebuilt into files of their own for a join, named after a stem
// ("<stem>-rebuilt.002"), removed when it goes.
class RebuiltParts {
public:
    RebuiltParts(const RecoverySet& set, const QString& stem) : set_(set), stem_(stem) {}
    ~RebuiltParts();
    RebuiltParts(const RebuiltParts&) = delete;
    RebuiltParts& operator=(const RebuiltParts&) = delete;

    // Rebuilds the groups of the lost parts (from 0) not rebuilt yet, with
    // the parts found damaged on the way. EReadError with CannotRebuildText
    // when the recovery files do not suffice.
    void Rebuild(const std::vector<int32_t>& lostParts, const platform::Pump& pump);
    // Where part's bytes are read: its rebuilt file, or original.
    QString PathFor(int32_t part, const QString& original) const;
    bool Holds(int32_t part) const;
    // The parts rebuilt, in number order, by their own paths.
    QStringList Parts() const;

private:
    const RecoverySet& set_;
    QString stem_;
    std::vector<int32_t> parts_;
};

} // namespace join
