// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/SetCheck.h"

#include "checksum/Xxh128.h"
#include "join/JoinPlan.h"
#include "join/Rebuild.h"
#include "join/SetDigests.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"

#include <algorithm>
#include <utility>

namespace join {

namespace {

// The check's read steps: each wakes the watches' threads, which costs tens of
// microseconds on a virtual machine's idle processor. Over 1 GiB in 100 MB
// parts from the page cache on 2 cores, in one run of interleaved rounds
// against xxh128sum: 2 MiB ran at 0.96 of its speed, 1 MiB at 0.78 (the watch
// fell behind the read), 4 MiB slower again (two buffers no longer fit the
// processor's cache), and hashing on the reading thread in steps below 64 KiB
// at 0.86.
constexpr int64_t CheckStep = 2 << 20;

// A found part's path with the number its name gives; CheckSet keeps these in number order, which
// the duplicate test and pathOf's binary search both rely on.
struct NumberedPart {
    int64_t Number;
    QString Path;
};

// What the check has dealt with of all the record lists, told to BytesChecked.
class ByteCount {
public:
    // total is every part's recorded size plus, when recovery files are checked, all of theirs;
    // events is held by reference and must outlive the count.
    ByteCount(const SetCheckEvents& events, int64_t total) : events_(events), total_(total) {}
    // Bytes read so far of the current file, from ReadThrough's progress or a recovery shard's
    // step.
    void Read(int64_t count)
    {
        inFile_ += count;
        Tell();
    }
    // A file done with, read whole, in part or not at all: its recorded size counts.
    void Passed(int64_t recordedSize)
    {
        // Adding the recorded size rather than what was read lets a missing, wrong-size or
        // half-read file still move progress by what the record expects; clearing inFile_ keeps
        // its partial reads from counting twice.
        passed_ += recordedSize;
        inFile_ = 0;
        Tell();
    }

private:
    void Tell() const
    {
        // done is clamped, so the callback never sees more than total.
        if (events_.BytesChecked)
            events_.BytesChecked(std::min(passed_ + inFile_, total_), total_);
    }

    const SetCheckEvents& events_;
    int64_t total_;
    // Recorded bytes of the files already passed.
    int64_t passed_ = 0;
    // Bytes read of the file in hand, reset by Passed.
    int64_t inFile_ = 0;
};

// Each recovery file's shards against their digests, read once; then whether
// what is lost can be rebuilt.
void CheckRecoveryFiles(SetCheck& check, const RecoverySet& set, const SetCheckEvents& events, ByteCount& count)
{
    const split::RecoveryLayout& layout = set.Layout;
    // One step long, or one shard if that is shorter, and at least one byte: a 512 KiB shard gives
    // a 512 KiB buffer, a 10 MiB shard is read in 2 MiB steps.
    std::vector<char> buffer(size_t(std::min<int64_t>(CheckStep, std::max<int64_t>(layout.ShardSize(), 1))));
    // Recovery file i holds one shard per group, group after group, each ShardSize long.
    for (int i = 0; i < layout.RecoveryCount(); ++i) {
        if (events.Pump)
            events.Pump();
        PartCheck file;
        file.Number = i + 1;
        file.Recovery = true;
        file.Path = set.RecoveryPaths[i];
        const platform::EntryInfo entry = platform::EntryOf(file.Path);
        // A missing or wrong-size file is not opened; for the wrong size both the found and the
        // expected sizes are kept.
        if (!entry.Exists()) {
            file.State = PartState::Missing;
        } else if (entry.size != layout.RecoveryFileSize()) {
            file.State = PartState::WrongSize;
            file.Size = entry.size;
            file.RecordedSize = layout.RecoveryFileSize();
        } else {
            try {
                if (events.PartReading)
                    events.PartReading(file.Number, file.Path, layout.RecoveryCount());
                // The stream is read straight through from the start, so its position carries each
                // group's shard on to the next.
                platform::FileStream stream(file.Path, platform::FileMode::OpenRead);
                // Reading stops at the first shard that fails; the groups after it are not read,
                // and Passed below still counts the whole file.
                for (int32_t g = 0; g < layout.GroupCount() && file.State == PartState::Ok; ++g) {
                    TinyHash::Xxh128 hash;
                    for (int64_t at = 0; at < layout.ShardSize();) {
                        const int64_t n = std::min<int64_t>(int64_t(buffer.size()), layout.ShardSize() - at);
                        stream.ReadBuffer(buffer.data(), n);
                        hash.Update(buffer.data(), n);
                        at += n;
                        count.Read(n);
                        if (events.Pump)
                            events.Pump();
                    }
                    // Within a group, shards are its parts first, so recovery file i's shard is
                    // number PartsIn(g) + i.
                    if (hash.Digest() != set.HashOf(g, layout.PartsIn(g) + i))
                        file.State = PartState::Failed;
                }
            } catch (const platform::EAbort&) {
                // A stop ends the whole check; any other platform error only marks this file
                // unreadable.
                throw;
            } catch (const platform::Exception& e) {
                file.State = PartState::Unreadable;
                file.Error = e.Message();
            }
        }
        count.Passed(layout.RecoveryFileSize());
        check.RecoveryFiles.push_back(file);
        if (events.PartChecked)
            events.PartChecked(check.RecoveryFiles.back());
    }

    // Anything but Ok or LeftOver costs a shard; left-over parts are outside the set.
    const auto lost = [](const PartCheck& part) {
        return part.State != PartState::Ok && part.State != PartState::LeftOver;
    };
    const auto lostRecovery = std::count_if(check.RecoveryFiles.begin(), check.RecoveryFiles.end(), lost);
    // A lost recovery file takes one shard from every group, so each group's count starts at the
    // number of lost recovery files.
    std::vector<int> lostInGroup(size_t(layout.GroupCount()), int(lostRecovery));
    bool anyLost = lostRecovery > 0;
    for (const PartCheck& part : check.Parts)
        if (part.Number <= layout.PartCount() && lost(part)) {
            ++lostInGroup[size_t(layout.GroupOf(int32_t(part.Number - 1)))];
            anyLost = true;
        }
    // Nothing lost: Repairable stays empty and MoreRecoveryNeeded stays 0.
    if (!anyLost)
        return;
    // A group can rebuild up to RecoveryCount lost shards; the worst group's excess is the
    // shortfall. With 3 recovery files, one missing, and a group missing 3 parts: 1 + 3 = 4, 4 − 3
    // = 1 more needed, so Repairable is false.
    check.MoreRecoveryNeeded =
        std::max(0, *std::max_element(lostInGroup.begin(), lostInGroup.end()) - layout.RecoveryCount());
    check.Repairable = check.MoreRecoveryNeeded == 0;
}

} // namespace

bool SetCheck::Proven() const
{
    const auto ok = [](const PartCheck& part) { return part.State == PartState::Ok; };
    // An empty WholeMatches counts as not proven, and a left-over part is not Ok, so it also keeps
    // the set from being proven.
    return !Refusal && !Unproven && WholeMatches.value_or(false) && std::all_of(Parts.begin(), Parts.end(), ok)
           && std::all_of(RecoveryFiles.begin(), RecoveryFiles.end(), ok);
}

QString WithoutJoinWord(const QString& text)
{
    // The join's refusals end with this line after CRLF; the text is returned unchanged when it
    // does not end so.
    static const QString joinTail = QStringLiteral("\r\nThe parts were not joined.");
    return text.endsWith(joinTail) ? text.chopped(joinTail.size()) : text;
}

QString NoRecordText(const QString& recordPath)
{
    return QStringLiteral("No set record \"%1\" lies beside the parts: nothing could be checked.").arg(recordPath);
}

RecordForParts FindRecordForParts(const QString& firstPartPath,
                                  const std::function<QString(const QString& recordPath)>& noRecord)
{
    const FirstPartNames names = NamesOf(firstPartPath);
    RecordForParts result;
    // The path where the record would lie, kept so that a refusal can name it even when no record
    // is found.
    result.Path = split::SetRecordPath(names.Folder, names.BaseName);
    // "clip.001.mp4" or "x.001.bak" names the parts of "clip" or "x", not itself.
    if (names.BaseName.isEmpty() || !platform::ExtractFileName(firstPartPath).endsWith(QStringLiteral(".001"))) {
        result.Refusal = WithoutJoinWord(NotAFirstPartText(names.FirstPart));
        return result;
    }
    const FoundRecord found = FindRecord(names.Folder, names.BaseName);
    // More than one record found is refused, naming the first two.
    if (found.Paths.size() > 1) {
        result.Refusal = WithoutJoinWord(TwoRecordsText(found.Paths[0], found.Paths[1]));
        return result;
    }
    if (found.Paths.size() == 1)
        result.Path = found.Paths.front();
    switch (found.Read.Kind) {
    case split::RecordFileKind::None:
        result.Refusal = noRecord(result.Path);
        return result;
    case split::RecordFileKind::Damaged:
        result.Refusal = WithoutJoinWord(DamagedRecordText(result.Path, found.Read.Problem));
        return result;
    case split::RecordFileKind::Foreign:
        result.Refusal = WithoutJoinWord(NotARecordText(result.Path, found.Read.Problem));
        return result;
    case split::RecordFileKind::Record:
        break;
    }
    // A record that was read can still be unusable for these parts, and is then refused.
    if (const auto unusable = UnusableRecordText(found.Read.Record, result.Path, names.BaseName)) {
        result.Refusal = WithoutJoinWord(*unusable);
        return result;
    }
    result.Record = found.Read.Record;
    return result;
}

SetCheck CheckSet(const QString& firstPartPath, const SetCheckEvents& events)
{
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    const FirstPartNames names = NamesOf(firstPartPath);
    SetCheck check;
    check.WholePath = names.OutputName();
    const PartDiscovery discovered = DiscoverParts(firstPartPath);
    // Where discovery found no part at all, the caller's text is the file-not-found one rather
    // than the missing record.
    const RecordForParts found = FindRecordForParts(firstPartPath, [&](const QString& recordPath) {
        return discovered.WorkList.isEmpty() ? FileNotFoundText : NoRecordText(recordPath);
    });
    check.RecordPath = found.Path;
    if (found.Refusal) {
        check.Refusal = found.Refusal;
        return check;
    }
    const split::SetRecord& record = *found.Record;
    check.PartCount = record.PartCount();

    // The work list comes in number order. Gaps are missing parts; a number
    // named twice (names differing in case) or 0 is refused as the join does.
    std::vector<NumberedPart> present;
    present.reserve(size_t(discovered.WorkList.size()));
    for (const QString& path : discovered.WorkList) {
        const int64_t number = PartNumberOfPath(path, names.BaseName);
        // Only adjacent numbers are compared, which is enough because the work list is in number
        // order.
        if (number == 0 || (!present.empty() && present.back().Number == number)) {
            check.Refusal = WithoutJoinWord(OutOfSequenceText(path));
            return check;
        }
        present.push_back({number, path});
    }
    // A present part's found path, or the name the split would give a missing number.
    const auto pathOf = [&](int64_t number) {
        const auto at = std::lower_bound(present.begin(), present.end(), number,
                                         [](const NumberedPart& part, int64_t n) { return part.Number < n; });
        return at != present.end() && at->Number == number ? at->Path
                                                           : names.Folder + names.BaseName + split::PartSuffix(number);
    };

    const PartExpectations expected = ExpectationsOf(record, check.RecordPath);
    // A record of an empty file cut into no parts has no part to read; its
    // whole digest is that of no bytes.
    const bool noParts = record.PartCount() == 0 && record.HasHashes();
    // Unproven is set only when there are no digests, unless the record is of an empty file with
    // no parts.
    if (!expected.Digests() && !noParts)
        check.Unproven = SizesOnlyNote(check.RecordPath);
    std::optional<SetDigests> digests;
    platform::CopyOptions reading;
    reading.bufferSize = CheckStep;
    // With digests, ReadThrough feeds the watches that compute them; without, a part of the right
    // size is only SizeOnly.
    if (expected.Digests())
        reading.watches = digests.emplace(expected).Watches();
    // Recovery files are checked only for a complete record with digests and at least one part.
    const bool checksRecovery =
        record.RecoveryCount > 0 && record.Complete && record.HasHashes() && record.PartCount() > 0;
    int64_t total = 0;
    for (const int64_t size : record.PartSizes)
        total += size;
    // Every recovery file has the same size: two of 50 MB add 100 MB to the total.
    if (checksRecovery)
        total +=
            split::RecoveryLayout(record.PartSizes, record.RecoveryCount).RecoveryFileSize() * record.RecoveryCount;
    ByteCount count(events, total);
    reading.progress = [&count](int64_t bytes) { count.Read(bytes); };

    const auto report = [&](PartCheck part) {
        // Left-over parts fall outside the record's count and add nothing, as total leaves them
        // out.
        if (part.Number >= 1 && part.Number <= check.PartCount)
            count.Passed(record.PartSizes[size_t(part.Number - 1)]);
        check.Parts.push_back(std::move(part));
        if (events.PartChecked)
            events.PartChecked(check.Parts.back());
    };
    // Parts usually share one folder: each is opened from it by name.
    const platform::HeldFolder partFolder(names.Folder);
    bool everyPartRead = true;
    // next walks the present parts in step with k, so each is matched once, and those past the end
    // are left over.
    auto next = present.begin();
    for (int64_t k = 1; k <= check.PartCount; ++k) {
        pump();
        PartCheck part;
        part.Number = k;
        part.Path = pathOf(k);
        if (next == present.end() || next->Number != k) {
            part.State = PartState::Missing;
            everyPartRead = false;
            report(std::move(part));
            continue;
        }
        ++next;
        try {
            platform::FileStream stream(partFolder, part.Path);
            // A negative SizeAtOpen means it was not known at open, so the size is asked for.
            const int64_t size = stream.SizeAtOpen() >= 0 ? stream.SizeAtOpen() : stream.Size();
            const int64_t recorded = record.PartSizes[size_t(k - 1)];
            // A part of the wrong size is not read, and with everyPartRead false the whole file's
            // digest is left unset.
            if (size != recorded) {
                part.State = PartState::WrongSize;
                part.Size = size;
                part.RecordedSize = recorded;
                everyPartRead = false;
            } else if (!digests) {
                part.State = PartState::SizeOnly;
            } else {
                if (events.PartReading)
                    events.PartReading(k, part.Path, check.PartCount);
                // StartPart comes before each part's bytes and FindPart after them; HoldsPart is
                // another part's index from 0, made a number from 1 for pathOf.
                digests->StartPart();
                platform::ReadThrough(stream, size, events.Pump, reading);
                const SetDigests::PartFinding finding = digests->FindPart(size_t(k - 1));
                if (finding.HoldsPart) {
                    part.State = PartState::HoldsOtherPart;
                    part.OtherPath = pathOf(int64_t(*finding.HoldsPart) + 1);
                } else {
                    part.State = finding.Matches ? PartState::Ok : PartState::Failed;
                }
            }
        } catch (const platform::EAbort&) {
            throw;
        } catch (const platform::Exception& e) {
            part.State = PartState::Unreadable;
            part.Error = e.Message();
            everyPartRead = false;
        }
        report(std::move(part));
    }
    // What remains of the present parts lies beyond the record's count and is reported as left
    // over.
    for (; next != present.end(); ++next) {
        PartCheck part;
        part.Number = next->Number;
        part.Path = next->Path;
        part.State = PartState::LeftOver;
        part.SetPartCount = check.PartCount;
        report(std::move(part));
    }
    // The whole digest is judged only when every part was read; an empty record compares its
    // source digest with that of no bytes.
    if (digests && everyPartRead)
        check.WholeMatches = digests->WholeMatches();
    else if (noParts)
        check.WholeMatches = *record.SourceHash == TinyHash::Xxh128Of(nullptr, 0);
    // Recovery files come last because CheckRecoveryFiles counts the lost parts in check.Parts;
    // passing the work list lets the set use the parts' found paths.
    if (checksRecovery)
        CheckRecoveryFiles(check, RecoverySetOf(record, names.Folder, names.BaseName, discovered.WorkList), events,
                           count);
    return check;
}

} // namespace join
