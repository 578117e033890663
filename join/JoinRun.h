#pragma once
// Joining the parts: one run with its inputs taken once, progress and message
// pumping through callbacks, the platform's errors thrown.
#include "platform/FileCopy.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace join {

struct JoinJob {
    QStringList Parts;  // full paths, in the order they are joined
    QString OutputPath; // created, or emptied when it exists
    platform::CopyOptions Copy;
};

struct JoinEvents {
    platform::Pump Pump;
    std::function<void()> OutputCreated;
    std::function<void(int partNumber, const QString& partPath)> PartJoined; // 1-based
};

// Creates the output and appends every part whole, in order. Run CheckJoin
// first: the run itself trusts its work list. A failure ends the run with the
// platform's error; the output keeps the parts joined before it. A stop
// (ERunStopped from the pump) before the last part is joined removes the output.
void RunJoin(const JoinJob& job, const JoinEvents& events);

} // namespace join
