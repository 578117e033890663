#include "join/JoinRun.h"

#include "checksum/TinyHash.h"
#include "join/JoinPlan.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <memory>
#include <optional>

namespace join {

using platform::FileMode;
using platform::FileStream;

namespace {

QByteArray HexOf(TinyHash::Md5& digest) { return TinyHash::DigestToHex(digest.Final()).toLatin1(); }

// A file that is not what the checks promised must not pass for the joined one.
[[noreturn]] void RemoveAndFail(FileStream& output, const QString& text)
{
    output.CloseAndRemove();
    throw platform::EReadError(text);
}

} // namespace

void RunJoin(const JoinJob& job, const JoinEvents& events)
{
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    const PartExpectations& expected = job.Expected;
    const bool digests = !expected.Digests.empty();
    // The joined file is as private as its first part.
    FileStream output(job.OutputPath, FileMode::CreateReadWrite, platform::PermissionBitsOf(job.Parts.value(0)));
    if (events.OutputCreated)
        events.OutputCreated();
    // Only a record with MD5s sends the bytes through a buffer to be seen (and
    // sets up the digests at all: that costs more than a small part's copy).
    std::optional<TinyHash::Md5> outputDigest;
    std::unique_ptr<TinyHash::Md5> partDigest;
    platform::CopyHistory copyHistory;
    platform::CopyOptions copy = job.Copy;
    if (!copy.history)
        copy.history = &copyHistory;
    if (digests) {
        outputDigest.emplace();
        copy.observe = [&](const char* data, int64_t count) {
            partDigest->Update(data, count);
            outputDigest->Update(data, count);
        };
    }
    // Parts usually share one folder: each is opened from it by name.
    const platform::HeldFolder partFolder(platform::ExtractFilePath(job.Parts.value(0)));
    int partNumber = 0;
    try {
        for (const QString& path : job.Parts) {
            pump();
            {
                // Freshly opened, at its start: its size from the open, no more calls.
                FileStream part(partFolder, path);
                const int64_t size = part.SizeAtOpen() >= 0 ? part.SizeAtOpen() : part.Size();
                if (!expected.Sizes.empty() && size != expected.Sizes[static_cast<size_t>(partNumber)])
                    RemoveAndFail(output, PartChangedText(path));
                if (digests)
                    partDigest = std::make_unique<TinyHash::Md5>();
                platform::CopyBytes(part, output, size, events.Pump, copy);
                if (digests && HexOf(*partDigest) != expected.Digests[static_cast<size_t>(partNumber)])
                    RemoveAndFail(output, PartDigestText(path, expected.RecordPath));
            }
            ++partNumber;
            if (events.PartJoined)
                events.PartJoined(partNumber, path);
            pump();
        }
        if (digests && HexOf(*outputDigest) != expected.OutputDigest)
            RemoveAndFail(output, OutputDigestText(job.OutputPath, expected.RecordPath));
    } catch (const platform::ERunStopped&) {
        // An output that lacks parts must not pass for the joined file.
        if (partNumber < job.Parts.size())
            output.CloseAndRemove();
        throw;
    }
}

} // namespace join
