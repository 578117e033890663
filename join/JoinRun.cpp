#include "join/JoinRun.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

namespace join {

using platform::FileMode;
using platform::TFileStream;

void RunJoin(const JoinJob& job, const JoinEvents& events)
{
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    // The joined file is as private as its first part.
    TFileStream output(job.OutputPath, FileMode::CreateReadWrite, platform::PermissionBitsOf(job.Parts.value(0)));
    if (events.OutputCreated)
        events.OutputCreated();
    int partNumber = 0;
    try {
        for (const QString& path : job.Parts) {
            pump();
            {
                TFileStream part(path, FileMode::OpenRead);
                part.SetPosition(0);
                platform::CopyBytes(part, output, part.Size(), events.Pump, job.Copy);
            }
            ++partNumber;
            if (events.PartJoined)
                events.PartJoined(partNumber, path);
            pump();
        }
    } catch (const platform::ERunStopped&) {
        // An output that lacks parts must not pass for the joined file.
        if (partNumber < job.Parts.size())
            output.CloseAndRemove();
        throw;
    }
}

} // namespace join
