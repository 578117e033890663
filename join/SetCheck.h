// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// A set checked against its record without joining or writing anything: each
// part's presence, size and bytes, and the whole file's digest across the
// parts in order. Pumping and progress through callbacks; a part that cannot
// be read is a finding, not an error, while the platform's other errors are
// thrown.
#include "platform/FileCopy.h"
#include "split/SetRecord.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace join {

enum class PartState {
    Ok,             // its bytes give the recorded digests
    Failed,         // they do not
    HoldsOtherPart, // they give another part's recorded digests
    WrongSize,      // its size is not the recorded one; not read
    SizeOnly,       // the recorded size, but the record holds no digests to read it against
    Missing,        // listed by the record, not there
    LeftOver,       // numbered above the record's count: left by an earlier split
    Unreadable,     // could not be opened or read
};

struct PartCheck {
    int64_t Number = 0;
    bool Recovery = false; // a recovery file, not a part
    QString Path;          // absolute; for a missing part, the name it would have
    PartState State = PartState::Ok;
    QString OtherPath;        // HoldsOtherPart: the part whose bytes it holds
    int64_t Size = 0;         // WrongSize: as found
    int64_t RecordedSize = 0; // WrongSize
    int32_t SetPartCount = 0; // LeftOver: the record's count
    QString Error;            // Unreadable: the platform's text
};

struct SetCheck {
    QString RecordPath;
    QString WholePath; // the file the parts make up: their folder and base name
    // Why nothing was checked: no record, or one that does not vouch for these
    // parts (the join's refusals, without their word on joining).
    std::optional<QString> Refusal;
    // Why the sizes alone were checked: a record without digests.
    std::optional<QString> Unproven;
    int32_t PartCount = 0; // the record's
    // The record's parts in number order, then those left over.
    std::vector<PartCheck> Parts;
    // Whether the parts' bytes in order give the whole file's recorded digests;
    // nothing unless every part was read whole.
    std::optional<bool> WholeMatches;
    // The recovery files the record lists, in order (Number from 1): Ok,
    // Failed (a shard's bytes are not the recorded ones), WrongSize, Missing
    // or Unreadable.
    std::vector<PartCheck> RecoveryFiles;
    // With recovery files and a part or recovery file lost: whether they can
    // rebuild every one, and if not, how many more would have been needed.
    std::optional<bool> Repairable;
    int MoreRecoveryNeeded = 0;

    // Every part there and Ok, none left over, and the whole file's digest
    // matched: the set is whole and proven (and every recovery file Ok).
    bool Proven() const;
};

struct SetCheckEvents {
    platform::Pump Pump;
    // Before a part's bytes are read.
    std::function<void(int64_t partNumber, const QString& partPath, int32_t partCount)> PartReading;
    // Each part's finding, in the order of SetCheck::Parts.
    std::function<void(const PartCheck& part)> PartChecked;
    // After every step of reading and after each file: the recorded bytes of
    // the parts and recovery files dealt with (read or not) and of those read
    // so far of the current one, of all the record lists.
    std::function<void(int64_t done, int64_t total)> BytesChecked;
};

// The set record beside the parts (FindRecord) and the parts DiscoverParts
// finds for the first part's path, relative to the current folder. Each part
// of the record's size is read once, with the digests computed on threads of
// their own as the bytes pass. A stop (ERunStopped from the pump) passes.
SetCheck CheckSet(const QString& firstPartPath, const SetCheckEvents& events = {});

// A join's refusal as a check or a repair says it: without its last line,
// which says that nothing was joined.
QString WithoutJoinWord(const QString& text);

// Where no record lies beside the parts.
QString NoRecordText(const QString& recordPath);

// The set record a check or a repair goes by: the one beside the first part's
// parts, or why none can vouch for them (a first part that is none, two
// records, a damaged or foreign file, a record of another file or of an
// unfinished split: the join's refusals without their word on joining).
struct RecordForParts {
    QString Path; // where it is, or would be
    std::optional<split::SetRecord> Record;
    std::optional<QString> Refusal;
};
// noRecord: the refusal where no record lies there, given its path.
RecordForParts FindRecordForParts(const QString& firstPartPath,
                                  const std::function<QString(const QString& recordPath)>& noRecord);

} // namespace join
