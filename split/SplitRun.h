#pragma once
// Writing the parts: one run of the split with its inputs taken once, progress
// and message pumping through callbacks, the platform's errors thrown.
#include "platform/FileCopy.h"
#include "split/SplitPlan.h"

#include <QString>
#include <functional>

namespace split {

struct SplitJob {
    QString SourcePath;
    QString OutputFolder;   // used as given; the parts go directly into it
    int64_t SourceFileSize = 0; // bytes to split; a source that grew is cut here
    SplitPlan Plan;
    platform::CopyOptions Copy;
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

// Writes Plan.PartCount parts. Parts written before a failure stay on disk; a
// stop (ERunStopped from the pump) also removes the part it cut short.
void RunSplit(const SplitJob& job, const SplitEvents& events);

// Copies length bytes of source from offset on into part, pumping after every step.
void CopyPartRange(platform::TFileStream& source, platform::TFileStream& part, int64_t offset, int64_t length,
                   const platform::Pump& pump, const platform::CopyOptions& options = {});

} // namespace split
