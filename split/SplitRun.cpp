#include "split/SplitRun.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace split {

using platform::FileMode;
using platform::TFileStream;

int64_t ProbeFileSize(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(platform::NativePath(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return st.st_size;
}

QString PartPath(const QString& outputFolder, const QString& partName)
{
    return platform::IncludeTrailingPathDelimiter(outputFolder) + partName;
}

QString FirstPartName(const QString& sourcePath) { return platform::ExtractFileName(sourcePath) + PartSuffix(1); }

void CopyPartRange(TFileStream& source, TFileStream& part, int64_t offset, int64_t length, const platform::Pump& pump,
                   const platform::CopyOptions& options)
{
    source.SetPosition(offset);
    platform::CopyBytes(source, part, length, pump, options);
}

void RunSplit(const SplitJob& job, const SplitEvents& events)
{
    const QString sourceName = platform::ExtractFileName(job.SourcePath);
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    int64_t offset = 0;
    for (int32_t k = 1; k <= job.Plan.PartCount; ++k) {
        const QString partName = sourceName + PartSuffix(k);
        pump();
        if (events.PartStarting)
            events.PartStarting(k, partName);
        pump();
        // The source is opened anew for every part, so that each part stands alone.
        TFileStream source(job.SourcePath, FileMode::OpenRead);
        TFileStream part(PartPath(job.OutputFolder, partName), FileMode::CreateReadWrite);
        const int64_t length = job.Plan.PartLength(k, offset, job.SourceFileSize);
        try {
            CopyPartRange(source, part, offset, length, events.Pump, job.Copy);
        } catch (const platform::ERunStopped&) {
            // A part cut short by a stop must not pass for a whole one; the
            // parts before it are whole and stay.
            if (part.Size() != length)
                part.CloseAndRemove();
            throw;
        }
        if (events.PartWritten)
            events.PartWritten(k);
        offset += length;
    }
}

} // namespace split
