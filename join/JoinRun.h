#pragma once
// Joining the parts: one run with its inputs taken once, progress and message
// pumping through callbacks, the platform's errors thrown.
#include "platform/FileCopy.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace join {

// What the checks found, held against the parts again as they are read: a
// part may change while a question is open or the window pumps. MD5s come from
// a set record that holds them (lower-case hexadecimal).
struct PartExpectations {
    std::vector<int64_t> Sizes;        // one per part, or none
    std::vector<QByteArray> Digests;   // one per part, or none
    QByteArray OutputDigest;           // with Digests: the whole file's
    QString RecordPath;                // where the MD5s come from
};

struct JoinJob {
    QStringList Parts;  // full paths, in the order they are joined
    QString OutputPath; // created, or emptied when it exists
    platform::CopyOptions Copy;
    PartExpectations Expected;
};

struct JoinEvents {
    platform::Pump Pump;
    std::function<void()> OutputCreated;
    std::function<void(int partNumber, const QString& partPath)> PartJoined; // 1-based
};

// Creates the output and appends every part whole, in order. Run VerifyJoin
// first: the run itself trusts its work list. A failure ends the run with the
// platform's error; the output keeps the parts joined before it. A part whose
// size is not the expected one, or whose bytes or the output's do not give the
// expected MD5 (computed as the bytes pass, no second reading), ends the run
// with EReadError naming it and removes the output, and so does a stop
// (ERunStopped from the pump) before the last part is joined.
void RunJoin(const JoinJob& job, const JoinEvents& events);

} // namespace join
