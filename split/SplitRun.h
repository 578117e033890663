// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Writing the parts: one run of the split with its inputs taken once, progress
// and message pumping through callbacks, the platform's errors thrown.
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "split/SplitPlan.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace split {

class SplitSource;

struct SplitJob {
    QString SourcePath;
    QString OutputFolder;       // used as given, created when missing; the parts go directly into it
    int64_t SourceFileSize = 0; // bytes chosen; a source of another size by now is refused
    // For a streamed source only Plan.PartSize counts: the parts are as many
    // as its bytes fill, and SourceFileSize is not used.
    SplitPlan Plan;
    platform::CopyOptions Copy;
    // Parts of an earlier split of this name numbered above the last part:
    // removed when true; otherwise the split is refused (they would be joined in).
    bool RemoveStaleParts = false;
    // Adds each part's MD5 and the whole source's to the set record beside
    // the XXH3 digests every record holds, hashed as the bytes pass.
    bool RecordMd5s = false;
    // Recovery files written beside the parts (RecoveryCode.h): any this many
    // of the set's files lost or damaged can be rebuilt. 0: none.
    int RecoveryCount = 0;
    // The source as the caller holds it open since its checks, read by the run
    // instead of a second open: on Windows a file open without sharing cannot
    // be opened again, even by its own process. Nothing: the run opens it.
    SplitSource* HeldSource = nullptr;
    // Also writes the set's join scripts (JoinScripts.h) beside the parts once
    // the split has completed.
    bool JoinScripts = false;
    // The name the parts and the record are given; empty: the source path's
    // file name. A stream (standard input) has no name of its own.
    QString SourceName = {};
};

struct SplitEvents {
    platform::Pump Pump;
    std::function<void(int32_t partNumber, const QString& partName)> PartStarting;
    std::function<void(int32_t partNumber)> PartWritten;
};

// The size the file system records for the path, read without opening it
// (links followed); 0 for a folder or a path that names nothing.
int64_t ProbeFileSize(const QString& path);

// Path of a part: the output folder, one delimiter, the part's name.
QString PartPath(const QString& outputFolder, const QString& partName);

// Name of the first part, "<source file name>.001".
QString FirstPartName(const QString& sourcePath);

// Why a path cannot be a split source, before it is opened: it names nothing
// (the system's reason, in the words an open would give), or it has no size
// to cut by (a device, a pipe, a socket, a file the system makes up as it is
// read, such as those in /proc and /sys). Nothing for a stored file or a
// folder (which each caller refuses in its own words).
std::optional<QString> SplitSourceRefusal(const QString& path);

// A source whose length only its end tells, read once from start to end:
// standard input (Path empty) or a named pipe, opened waiting for its writer.
struct StreamedSource {
    QString Path;
    QString ShownName; // what messages call it: the path, or "standard input"
};

// The source of a split, open for reading (no one may write to it meanwhile)
// from its check to the end of the run.
class SplitSource {
public:
    // Opens the source and refuses what cannot be split (SplitSourceRefusal,
    // as EFOpenError) and, with chosenSize, a source whose size is no longer
    // the one it was chosen with. Open failures throw the platform's errors.
    explicit SplitSource(const QString& path, std::optional<int64_t> chosenSize = std::nullopt);
    explicit SplitSource(const StreamedSource& source);
    platform::FileStream& Stream() { return stream_; }
    // -1 for a streamed source.
    int64_t Size() const { return version_.size; }
    bool Streamed() const { return streamed_; }
    // A streamed source's parts get a new file's bits.
    mode_t PermissionBits() const { return permissions_; }
    // Throws when its size or modification time moved since it was opened:
    // parts cut from a changing file do not make it up again.
    void CheckUnchanged() const;

private:
    platform::FileStream stream_;
    platform::FileVersion version_;
    mode_t permissions_ = 0;
    bool streamed_ = false;
};

// Regular files of the folder that a join would take for parts of sourceName
// beside the partCount parts a split writes, in number order: named exactly
// as a part (sourceName in any letter case, ".", a number as PartSuffix writes
// it) but not as one of those parts, such as parts of an earlier split numbered
// above partCount. Links, folders and other names never count.
QStringList FindStaleParts(const QString& outputFolder, const QString& sourceName, int32_t partCount);
// "Parts of an earlier split are in …", naming the folder and the parts.
QString StalePartsText(const QString& outputFolder, const QStringList& staleParts);
// The same for a streamed source, for which every file named as a part counts.
QString StreamStalePartsText(const QString& outputFolder, const QStringList& staleParts);

// Writes the set record (state "writing", every part's planned size), then
// Plan.PartCount parts (and the recovery files as they pass), then the record
// again as complete. Refusals (a changed
// or unsplittable source, stale parts not to be removed, a name too long for
// the folder, a foreign file at the record's name, a part's name taken by what
// is not a file of its own or by a file that cannot be written, the set in use
// by another run) come before anything of the set is created or changed. The
// first part stays held without sharing from then to the end of the run, so
// that a second split of the same set, in any process, is refused. No part is
// written through a link or into a file with other names. Parts written before
// a failure stay on disk and the record keeps saying "writing"; a stop
// (ERunStopped from the pump) also removes the part it cut short. Join
// scripts of this program at the set's script names speak for the parts
// being replaced and are removed with the first record; a file of another
// kind at those names refuses a split asked for join scripts.
//
// A streamed source is read to its end, each part created and claimed as it
// starts (its length is not known before); the record says "writing" with no
// parts until the end gives their count, sizes and digests. Every file a join
// would take for a part of its name is refused before anything changes (or
// removed with RemoveStaleParts), since any of them could lie beyond the
// stream's last part; recovery files, laid out by the part count, are refused.
struct SplitOutcome {
    QStringList JoinScripts; // the paths written
};
SplitOutcome RunSplit(const SplitJob& job, const SplitEvents& events);

} // namespace split
