// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Joining the parts: one run with its inputs taken once, progress and message
// pumping through callbacks, the platform's errors thrown.
#include "checksum/Xxh128.h"
#include "join/Rebuild.h"
#include "platform/FileCopy.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace join {

// What the checks found, held against the parts again as they are read: a
// part may change while a question is open or the window pumps. The digests
// come from a set record that holds them.
struct PartExpectations {
    std::vector<int64_t> Sizes; // one per part, or none
    // XXH3-128 of each part and of the whole file, or none.
    std::vector<TinyHash::Xxh128Digest> Hashes;
    std::optional<TinyHash::Xxh128Digest> OutputHash;
    // Lower-case hexadecimal MD5s of each part and of the whole file, or none.
    std::vector<QByteArray> Md5s;
    QByteArray OutputMd5;
    QString RecordPath; // where the digests come from
    // A record that lists recovery files: the set they rebuild, and the parts
    // (from 0) known lost before the run: missing, or of another size.
    std::optional<RecoverySet> Recovery;
    std::vector<int32_t> LostParts;

    bool Digests() const { return !Hashes.empty() || !Md5s.empty(); }
};

struct JoinJob {
    QStringList Parts;  // full paths, in the order they are joined
    QString OutputPath; // created, or replaced when it exists
    platform::CopyOptions Copy;
    PartExpectations Expected;
};

struct JoinEvents {
    platform::Pump Pump;
    // Before lost parts are rebuilt from the recovery files, group by group.
    std::function<void(const QStringList& partPaths)> Rebuilding;
    std::function<void()> OutputCreated;
    std::function<void(int partNumber, const QString& partPath)> PartJoined; // 1-based
};

// Where a run writes before its output is proven whole: "<output>.unfinished"
// in the output's folder, so that a run cut off by a crash leaves a file
// whose name says what it is (the next join into that output replaces it).
QString UnfinishedPath(const QString& outputPath);

// What a finished join did beyond the copy: the parts it rebuilt from the
// recovery files (paths, in number order), whose own files it left as they were.
struct JoinOutcome {
    QStringList RebuiltParts;
};

// Appends every part whole, in order, to UnfinishedPath(OutputPath), and
// renames it into place only when every check passed. With recovery files,
// lost parts and parts found damaged on the way are rebuilt into files of
// their own beside the output (removed at the end) and joined in their place;
// when the recovery files do not suffice, EReadError names the parts lost. Run VerifyJoin first:
// the run itself trusts its work list. A part whose size is not the expected
// one, or whose bytes or the whole file's do not give the expected digests
// (computed as the bytes pass, no second reading), ends the run with
// EReadError naming it. Any failure and a stop (ERunStopped from the pump)
// remove what the run wrote; the output's name is never taken by a file that
// is not whole.
JoinOutcome RunJoin(const JoinJob& job, const JoinEvents& events);

// Writes the joined bytes to a stream that cannot be taken back (standard
// output, a pipe), in order. With digests every part is proven before any of
// its bytes go out: read once for its digests, then read again (from the
// system's cache where it fits) and written, the written bytes hashed again,
// so that a part changed between the two reads ends the run too. Without
// digests the parts go out as they are, as cat writes them. With recovery
// files, lost parts are rebuilt before anything is written, and a part found
// damaged is rebuilt before its turn, into files of their own in the system's
// folder for temporary files (removed at the end). A part that fails and
// cannot be rebuilt, or a whole file that does not give its digest, ends the
// run with EReadError (StreamStoppedText once bytes went out); a write that
// fails, with EWriteError.
JoinOutcome StreamJoin(const JoinJob& job, platform::FileStream& output, const JoinEvents& events);

} // namespace join
