// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/Rebuild.h"

#include "checksum/Xxh128.h"
#include "join/JoinPlan.h"
#include "platform/Exceptions.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "split/SplitPlan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace join {

namespace {

// Every shard's piece in every slot together stays within this, each piece
// within the copy's buffer: a group of 250 shards reads pieces of 64 KiB.
constexpr int64_t PieceBudget = 64 << 20;
// Sets of pieces in turn: one is read into while a second thread hashes,
// rebuilds from and writes those handed before it.
constexpr int Slots = platform::ByteWatch::BuffersInTurn;
// This is the lower bound of a piece: ReadGroup's clamp never goes below it unless the shard
// itself is smaller.
constexpr int64_t SmallestPiece = 64 << 10;

} // namespace

QString RecoverySet::PathOf(int32_t group, int shard) const
{
    return IsPart(group, shard) ? PartPaths[PartOf(group, shard)] : RecoveryPaths[RecoveryFileOf(group, shard)];
}

int64_t RecoverySet::LengthOf(int32_t group, int shard) const
{
    // A part's shard is as long as the part and may be shorter than ShardSize; a recovery shard is
    // ShardSize.
    return IsPart(group, shard) ? Record.PartSizes[size_t(PartOf(group, shard))] : Layout.ShardSize();
}

int64_t RecoverySet::OffsetOf(int32_t group, int shard) const
{
    // A recovery file holds one shard for each group, back to back. With a shard size of 1 MiB,
    // group 2 starts at 2 MiB; a part is its own shard and starts at 0.
    return IsPart(group, shard) ? 0 : int64_t(group) * Layout.ShardSize();
}

TinyHash::Xxh128Digest RecoverySet::HashOf(int32_t group, int shard) const
{
    if (IsPart(group, shard))
        return Record.PartHashes[size_t(PartOf(group, shard))];
    // Recovery digests are stored file by file, each file's groups in turn. With 4 groups,
    // recovery file 1's digest for group 2 sits at 1 × 4 + 2 = 6.
    return Record.RecoveryHashes[size_t(RecoveryFileOf(group, shard)) * size_t(Layout.GroupCount()) + size_t(group)];
}

int64_t RecoverySet::FileSizeOf(int32_t group, int shard) const
{
    // This is the whole file's expected size, checked before any reading: a part's own length, or
    // the full recovery file size.
    return IsPart(group, shard) ? LengthOf(group, shard) : Layout.RecoveryFileSize();
}

RecoverySet RecoverySetOf(const split::SetRecord& record, const QString& folder, const QString& baseName,
                          const QStringList& presentParts)
{
    RecoverySet set;
    set.Record = record;
    set.Layout = split::RecoveryLayout(record.PartSizes, record.RecoveryCount);
    const QString prefix = platform::IncludeTrailingPathDelimiter(folder);
    // Every part first gets a path built from the base name and its number, so a missing part
    // still has a name. A present part whose number parses inside 1..PartCount replaces the path
    // at index number - 1.
    for (int32_t k = 1; k <= record.PartCount(); ++k)
        set.PartPaths << prefix + baseName + split::PartSuffix(k);
    for (const QString& path : presentParts) {
        const int64_t number = PartNumberOfPath(path, baseName);
        if (number >= 1 && number <= record.PartCount())
            set.PartPaths[qsizetype(number - 1)] = path;
    }
    for (int i = 1; i <= record.RecoveryCount; ++i)
        set.RecoveryPaths << prefix + split::RecoveryFileName(baseName, i);
    return set;
}

bool RecoveryFileUsable(const RecoverySet& set, int index)
{
    const platform::EntryInfo entry = platform::EntryOf(set.RecoveryPaths[index]);
    // Only kind and size are checked here; bytes are checked through the digests when a group is
    // read.
    return entry.kind == platform::EntryKind::File && entry.size == set.Layout.RecoveryFileSize();
}

std::vector<int> UnusableRecoveryFiles(const RecoverySet& set)
{
    std::vector<int> unusable;
    // Indexes start from 0, as RecoveryPaths uses them.
    for (int i = 0; i < set.Layout.RecoveryCount(); ++i)
        if (!RecoveryFileUsable(set, i))
            unusable.push_back(i);
    return unusable;
}

bool RebuildGroup(const RecoverySet& set, int32_t group, std::vector<int>& lost, bool every,
                  const std::function<ShardOutput(int shard)>& outputFor, const platform::Pump& pump)
{
    for (;;) {
        // More lost shards than recovery files cannot be rebuilt. lost grows every round that does
        // not return, so this check also ends the loop.
        if (int(lost.size()) > set.Layout.RecoveryCount())
            return false;
        std::vector<ShardOutput> outputs;
        outputs.reserve(lost.size());
        // Outputs are asked for again each round, so a shard whose earlier attempt wrote partial
        // bytes starts a fresh output.
        for (const int shard : lost)
            outputs.push_back(outputFor(shard));
        const GroupReading reading = ReadGroup(set, group, lost, outputs, every, pump);
        if (reading.Rebuilt)
            return true;
        // Survivors that all gave their digests rebuild what they were made
        // from: anything else is a fault of this program, not of the set.
        if (reading.Failed.empty())
            throw platform::EReadError(
                QStringLiteral("The lost files of \"%1\" could not be rebuilt.").arg(set.PathOf(group, lost.front())));
        // Survivors that failed to open, to be read or to match their digest become lost too, and
        // the group is tried again without them. Sorting keeps lost in shard order.
        lost.insert(lost.end(), reading.Failed.begin(), reading.Failed.end());
        std::sort(lost.begin(), lost.end());
    }
}

RebuiltParts::~RebuiltParts()
{
    // Every part rebuilt into its own file is removed when the object goes; PathFor with no
    // original gives that file's name.
    for (const int32_t part : parts_)
        platform::RemoveFile(PathFor(part, QString()));
}

bool RebuiltParts::Holds(int32_t part) const { return std::find(parts_.begin(), parts_.end(), part) != parts_.end(); }

QString RebuiltParts::PathFor(int32_t part, const QString& original) const
{
    // Parts count from 0 and suffixes from 1: part 0 gives the stem, "-rebuilt" and the first
    // part's suffix.
    return Holds(part) || original.isEmpty() ? stem_ + QStringLiteral("-rebuilt") + split::PartSuffix(part + 1)
                                             : original;
}

QStringList RebuiltParts::Parts() const
{
    // A sorted copy gives the list in part-number order. The paths are the set's own part paths,
    // not those of the rebuilt files.
    std::vector<int32_t> sorted = parts_;
    std::sort(sorted.begin(), sorted.end());
    QStringList paths;
    for (const int32_t part : sorted)
        paths << set_.PartPaths[part];
    return paths;
}

void RebuiltParts::Rebuild(const std::vector<int32_t>& lostParts, const platform::Pump& pump)
{
    // Recovery files that are missing or of the wrong size count as lost in every group, as the
    // shards after that group's parts.
    const std::vector<int> lostRecovery = UnusableRecoveryFiles(set_);
    for (const int32_t lostPart : lostParts) {
        // A group rebuilt before holds its lost parts already, unless one was
        // found lost since.
        if (Holds(lostPart))
            continue;
        const int32_t group = set_.Layout.GroupOf(lostPart);
        std::vector<int> lost;
        // All lost parts of this group are rebuilt in one reading, as shard indexes within the
        // group, each listed once.
        for (const int32_t part : lostParts)
            if (set_.Layout.GroupOf(part) == group
                && std::find(lost.begin(), lost.end(), part - set_.Layout.FirstPartOf(group)) == lost.end())
                lost.push_back(part - set_.Layout.FirstPartOf(group));
        for (const int file : lostRecovery)
            lost.push_back(set_.Layout.PartsIn(group) + file);
        std::map<int, std::unique_ptr<platform::FileStream>> files;
        // Recovery shards get no output: they are rebuilt only so that their digest is computed. A
        // part's earlier file is closed and opened anew, and the part is recorded before its file
        // is opened, so the destructor removes it whatever happens next.
        const auto outputFor = [&](int shard) -> ShardOutput {
            if (!set_.IsPart(group, shard))
                return {};
            auto& file = files[shard];
            file.reset();
            const int32_t part = set_.PartOf(group, shard);
            if (!Holds(part))
                parts_.push_back(part);
            file =
                std::make_unique<platform::FileStream>(PathFor(part, QString()), platform::FileMode::CreateReadWrite);
            return {file.get(), 0};
        };
        // On failure, lost holds every shard given up by then. With 3 recovery files and 5 shards
        // lost, the message names the 5 and reports 2 more than can be rebuilt.
        if (!RebuildGroup(set_, group, lost, false, outputFor, pump)) {
            QStringList lostFiles;
            for (const int shard : lost)
                lostFiles << set_.PathOf(group, shard);
            throw platform::EReadError(CannotRebuildText(lostFiles, set_.Layout.RecoveryCount(),
                                                         int(lost.size()) - set_.Layout.RecoveryCount()));
        }
        // Files are closed only after the group was rebuilt. A close that fails ends the run with
        // EWriteError naming the file.
        for (auto& [shard, file] : files)
            if (const int error = file->Close())
                throw platform::EWriteError(platform::WriteErrorText(file->FileName(), error));
    }
}

GroupReading ReadGroup(const RecoverySet& set, int32_t group, const std::vector<int>& lost,
                       const std::vector<ShardOutput>& outputs, bool every, const platform::Pump& pump)
{
    GroupReading result;
    const int dataCount = set.Layout.PartsIn(group);
    std::vector<int> survivors;
    // Survivors are the group's shards that are not lost, in shard order; the decoder is fed the
    // first dataCount of them.
    for (int s = 0; s < set.ShardCount(group); ++s)
        if (std::find(lost.begin(), lost.end(), s) == lost.end())
            survivors.push_back(s);
    if (int(survivors.size()) < dataCount)
        return result;
    // Without every, only as many survivors as the rebuild needs are read; with every, all of them
    // are, so each one's digest is checked too.
    const std::vector<int> reading(survivors.begin(), every ? survivors.end() : survivors.begin() + dataCount);

    // Each shard read is opened and its size checked before any byte is read.
    std::vector<std::unique_ptr<platform::FileStream>> streams;
    // An open or size failure does not stop the loop, so one round reports every shard that cannot
    // be opened; EAbort passes through.
    for (const int s : reading) {
        try {
            auto stream = std::make_unique<platform::FileStream>(set.PathOf(group, s), platform::FileMode::OpenRead);
            if (stream->Size() != set.FileSizeOf(group, s))
                throw platform::EReadError(PartChangedText(set.PathOf(group, s)));
            stream->SetPosition(set.OffsetOf(group, s));
            streams.push_back(std::move(stream));
        } catch (const platform::EAbort&) {
            throw;
        } catch (const platform::Exception& e) {
            result.Failed.push_back(s);
            result.Errors.push_back(e.Message());
        }
    }
    if (!result.Failed.empty())
        return result;
    for (size_t l = 0; l < lost.size(); ++l)
        if (outputs[l].Stream)
            outputs[l].Stream->SetPosition(outputs[l].Offset);

    std::optional<split::ReedSolomon> code;
    std::optional<split::ReedSolomon::Decoder> decoder;
    // When nothing is lost there is nothing to rebuild, and the pass only checks digests.
    if (!lost.empty()) {
        code.emplace(dataCount, set.Layout.RecoveryCount());
        decoder.emplace(*code, std::vector<int>(survivors.begin(), survivors.begin() + dataCount), lost);
    }
    const int64_t shardSize = set.Layout.ShardSize();
    // The budget is shared over the slots and every buffer in a slot, then held between
    // SmallestPiece and the copy buffer, and never above the shard. A 10 KiB shard is read in one
    // 10 KiB piece; a shard size of 0 gives a piece of 1 and no reading.
    const int64_t piece = std::min(std::clamp<int64_t>(PieceBudget / Slots / int64_t(reading.size() + lost.size()),
                                                       SmallestPiece, platform::CopyBufferSize),
                                   std::max<int64_t>(shardSize, 1));
    // Each slot owns one buffer per shard read and one per lost shard. readHas and lostHas give
    // how many of a piece's bytes really belong to each shard.
    struct Slot {
        std::vector<std::unique_ptr<unsigned char[]>> buffers;
        std::vector<unsigned char*> readBytes, lostBytes;
        std::vector<int64_t> readHas, lostHas;
    };
    Slot slots[Slots];
    for (Slot& slot : slots)
        for (size_t i = 0; i < reading.size() + lost.size(); ++i) {
            slot.buffers.push_back(std::make_unique<unsigned char[]>(size_t(piece)));
            (i < reading.size() ? slot.readBytes : slot.lostBytes).push_back(slot.buffers.back().get());
        }
    std::vector<TinyHash::Xxh128> readHashes(reading.size()), lostHashes(lost.size());
    // Handed a slot (as the "bytes") and the piece's length.
    platform::ByteWatch work([&](const char* handed, int64_t n) {
        Slot& slot = *reinterpret_cast<Slot*>(const_cast<char*>(handed));
        for (size_t r = 0; r < reading.size(); ++r)
            readHashes[r].Update(slot.readBytes[r], slot.readHas[r]);
        if (decoder)
            decoder->Rebuild(slot.readBytes.data(), slot.lostBytes.data(), int(n));
        for (size_t l = 0; l < lost.size(); ++l) {
            if (slot.lostHas[l] > 0 && outputs[l].Stream)
                outputs[l].Stream->WriteBuffer(slot.lostBytes[l], slot.lostHas[l]);
            lostHashes[l].Update(slot.lostBytes[l], slot.lostHas[l]);
        }
    });

    // turn walks the slots in a ring, and the pump is called before each piece is read.
    int turn = 0;
    for (int64_t at = 0; at < shardSize; at += piece, turn = (turn + 1) % Slots) {
        if (pump)
            pump();
        const int64_t n = std::min(piece, shardSize - at);
        // Free: the pieces read into it Slots turns ago have been seen.
        Slot& slot = slots[turn];
        slot.readHas.assign(reading.size(), 0);
        for (size_t r = 0; r < reading.size(); ++r) {
            // A part shorter than the shard has its tail padded with zeros. A 300 KiB part read in
            // 128 KiB pieces gives 44 KiB at the third piece (at = 256 KiB), followed by 84 KiB of
            // zeros.
            const int64_t has = std::clamp<int64_t>(set.LengthOf(group, reading[r]) - at, 0, n);
            try {
                if (has > 0)
                    streams[r]->ReadBuffer(slot.readBytes[r], has);
            } catch (const platform::EAbort&) {
                throw;
            } catch (const platform::Exception& e) {
                result.Failed.push_back(reading[r]);
                result.Errors.push_back(e.Message());
                // The worker is waited for before returning, because it still uses slots, streams
                // and hashes that live in this function.
                work.Wait();
                return result;
            }
            std::memset(slot.readBytes[r] + has, 0, size_t(n - has));
            slot.readHas[r] = has;
        }
        slot.lostHas.clear();
        for (const int shard : lost)
            slot.lostHas.push_back(std::clamp<int64_t>(set.LengthOf(group, shard) - at, 0, n));
        work.Hand(reinterpret_cast<const char*>(&slot), n);
    }
    work.Wait();
    // The digests of the read shards are compared only once every piece was hashed; a mismatch is
    // recorded with an empty message.
    for (size_t r = 0; r < reading.size(); ++r)
        if (readHashes[r].Digest() != set.HashOf(group, reading[r])) {
            result.Failed.push_back(reading[r]);
            result.Errors.push_back(QString());
        }
    if (!result.Failed.empty())
        return result;
    result.Rebuilt = true;
    // Only lost shards that were written are checked against their digests; lost recovery shards
    // are rebuilt but not compared.
    for (size_t l = 0; l < lost.size(); ++l)
        if (outputs[l].Stream)
            result.Rebuilt = result.Rebuilt && lostHashes[l].Digest() == set.HashOf(group, lost[l]);
    return result;
}

} // namespace join
