// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What a join is made of: the names derived from the first part, the ordered
// work list picked out of the part listing, and the checks that refuse a join
// which would destroy a part or write a corrupted file. Rules over names; the
// current folder anchors relative paths, and only DiscoverParts and the checks
// look at the disk.
#include "join/JoinRun.h"
#include "split/SetRecord.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace join {

// The warnings that end a join before anything is written.
inline const QString FileNotFoundText = QStringLiteral("File Not Found..!");
QString MissingPartText(const QString& missingPartPath);
// A gap in the numbers, with the part found after it by its file name.
QString MissingPartBeforeText(const QString& missingPartPath, const QString& foundPartPath);
QString OutOfSequenceText(const QString& partPath);
QString OutputIsAPartText(const QString& outputPath);
QString OutputNamedAsAPartText(const QString& outputPath);
QString OutputIsTheRecordText(const QString& outputPath);
QString NotAFirstPartText(const QString& chosenFirstPart);
QString SamePartTwiceText(const QString& partPath, const QString& samePartPath);
QString DamagedRecordText(const QString& recordPath, const QString& problem = {});
// A file at the record's name that cannot be read as one, and why.
QString NotARecordText(const QString& recordPath, const QString& problem);
QString OtherSourceRecordText(const QString& recordPath, const QString& sourceName);
QString TwoRecordsText(const QString& recordPath, const QString& otherRecordPath);
QString UnfinishedSplitText(const QString& recordPath);
QString LeftOverPartText(const QString& partPath, int32_t setPartCount);
QString PartSizeText(const QString& partPath, int64_t size, int64_t recordedSize);
// The run's own refusals, after which the output it began is removed.
QString PartChangedText(const QString& partPath);
QString PartDigestText(const QString& partPath, const QString& recordPath);
QString PartHoldsOtherPartText(const QString& partPath, const QString& otherPartPath);
QString OutputDigestText(const QString& outputPath, const QString& recordPath);
// A join into a stream ended by problem (one of the refusals above), after
// the parts before it went out.
QString StreamStoppedText(const QString& problem, const QString& outputName);
// Lost parts (and recovery files) that the recovery files cannot rebuild:
// moreNeeded more recovery files would have been needed.
QString CannotRebuildText(const QStringList& lostFiles, int recoveryCount, int moreNeeded);
// What a join rebuilt, for its completion box.
QString RebuiltPartsNote(const QStringList& rebuiltParts);
// What a join that ran could not prove, said where its user sees it.
QString NoRecordNote();
QString SizesOnlyNote(const QString& recordPath);
// "Join Completed", and what could not be proven or was rebuilt in the same box.
QString JoinCompletedText(const std::optional<QString>& unproven, const QStringList& rebuiltParts = {});
// The information box shown when the proposed output name is taken.
QString JoinFileExistsText(const QString& proposedPath);
// An output that exists already: the window's question, the CLI's refusal.
QString ReplaceOutputQuestion(const QString& outputPath);
QString OutputExistsText(const QString& outputPath);

// The name of the file the parts were cut from: the first part's file name up
// to its last ".001" ("x.001.001" gives "x.001"); the folders never count.
// Empty when the file name holds no ".001".
QString BaseNameOf(const QString& firstPartPath);
// The first part's folder, made absolute, followed by its base name.
QString OutputNameFor(const QString& firstPartPath);
// The names a first part gives, read at once: a relative path is taken against
// the current folder of that moment, whatever folder the listing enters later,
// and its ".001" is looked for in the path as given, never in that folder's own.
struct FirstPartNames {
    QString FirstPart; // absolute
    QString Folder;    // absolute, ending with the delimiter
    QString BaseName;
    QString OutputName() const { return Folder + BaseName; }
    QString Mask() const { return OutputName() + QStringLiteral(".*"); }
};
FirstPartNames NamesOf(const QString& firstPartPath);
// The output name moved aside: "_joined" before the last four characters of the
// file name ("movie.avi" gives "movie_joined.avi"), in front of a shorter name;
// from number 2 on with the number behind it ("movie_joined2.avi").
QString JoinedName(const QString& outputPath, int number = 1);
// The output a first part proposes: its output name, or, when a file (not a
// folder) of that name exists, the first moved name that names no entry at all.
struct OutputProposal {
    QString Path;
    bool MovedAside = false;
};
OutputProposal ProposeOutput(const FirstPartNames& names);
OutputProposal ProposeOutput(const QString& firstPartPath);
// The listing mask for a first part: its output name followed by ".*".
QString PartMask(const QString& firstPartPath);

// The work list: the full paths of the base name's parts in the listing, in
// part-number order. A part is named the base name (case ignored), "." and
// its number as the split writes it: decimal digits, at least three, no zero
// before a fourth ("movie.avi.001", "movie.avi.1000"). So "movie.avi.x86",
// "movie.avi.$1F", "movie.avi.001.bak", "movie.avi.0002" and the parts of
// "movie.avi.old" are never taken. The listing may come in any order: the
// entries are put in listing order (PartListing.h), which for such names is
// number order.
QStringList BuildWorkList(const QStringList& listing, const QString& baseName, const QString& partFolder);

// The part number of a work-list entry (a full path): 0 for a name that is no
// part of the base name, the largest number for one too long to count.
int64_t PartNumberOfPath(const QString& path, const QString& baseName);

// The warning that refuses this join by its names, or nothing when it may
// run: no part at all; part numbers that do not run 1, 2, 3, … in work-list
// order (a number missing, repeated, or 0; a part numbered above the last one
// of a finished set's record is named as a leftover of an earlier split); a
// chosen first part whose name does not end in ".001", which is no part of the
// set its name gives; an output that is one of the parts or the set record,
// however it is spelled, or that would be named as a part or as the record
// beside the parts (in any letter case: the join takes parts whatever theirs).
std::optional<QString> CheckJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                                 const QString& chosenFirstPart = {});

// True when a join into outputPath would replace what is there: a file, a
// link or anything else but a folder (which no join can replace).
bool OutputWouldReplace(const QString& outputPath);

// A part before the last whose size differs from the first part's, in a set
// without a set record: a download cut short, or the parts of a splitter that
// cuts by lines. Joined only when the user says so.
struct UnevenPart {
    QString Path;
    int64_t Size = 0;
    int64_t FirstPartSize = 0;
};
QString UnevenPartQuestion(const UnevenPart& part);
QString UnevenPartText(const UnevenPart& part);

// The set record of a base name in the parts' folder: its exact name, or
// else the names that differ from it only in letter case, as the parts' names
// may. Read when there is exactly one; the platform's error where it cannot be.
struct FoundRecord {
    QStringList Paths; // none, one, or (to be refused) more
    split::ReadRecord Read;
};
FoundRecord FindRecord(const QString& folder, const QString& baseName);
// A record that cannot vouch for these parts whatever they hold: one of
// another source's name, or of a split that did not finish.
std::optional<QString> UnusableRecordText(const split::SetRecord& record, const QString& recordPath,
                                          const QString& baseName);
// The digests a record holds, for a run or a check to prove the parts by
// (the sizes left to the caller, which reads them from the disk).
PartExpectations ExpectationsOf(const split::SetRecord& record, const QString& recordPath);

struct JoinVerdict {
    std::optional<QString> Refusal;
    std::optional<UnevenPart> Uneven;
    // Set when the join may run but cannot prove its bytes: no record, or one
    // without digests (NoRecordNote, SizesOnlyNote).
    std::optional<QString> Unproven;
    // For the run, which verifies them again as it reads the parts.
    PartExpectations Expected;
    // The parts to join, in order: the work list, or, with recovery files,
    // every part the record lists (a lost one by the name it would have).
    QStringList Parts;
};
// Every check before a join, nothing created: CheckJoin's, then the disk's,
// each part's size and identity read once. One file named as two parts is
// refused. The set record beside the parts (the base name and ".parcelon",
// letter case ignored as it is for the parts) must be of these parts' source,
// say the split finished, and count and size the parts as they are; its
// digests go to the run. A file there that cannot be read as a record
// refuses, saying why. Without a record, an uneven part is reported for a
// question. A part that cannot be read throws the platform's error. A record
// with recovery files vouches for its set with parts missing, of other sizes
// or unreadable as long as its recovery files can rebuild them: they go to
// the run as lost; otherwise CannotRebuildText refuses.
JoinVerdict VerifyJoin(const QStringList& workList, const QString& baseName, const QString& outputPath,
                       const QString& chosenFirstPart = {});

// Everything a join needs from a first part, found without any window.
struct PartDiscovery {
    QString BaseName;
    QString OutputPath;
    QStringList WorkList;
};
PartDiscovery DiscoverParts(const QString& firstPartPath);

} // namespace join
