// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/JoinRun.h"

#include "join/JoinPlan.h"
#include "join/SetDigests.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <future>
#include <optional>

namespace join {

using platform::FileMode;
using platform::FileStream;

namespace {

const QString UnfinishedEnding = QStringLiteral(".unfinished");
// Where the output's own name leaves no room for the ending.
const QString ShortUnfinishedName = QStringLiteral("parcelon-join.unfinished");

// Where the joined file goes: the file a link leads to, not the link.
QString ReplacedPath(const QString& outputPath)
{
    if (platform::LinkEntryOf(outputPath).kind != platform::EntryKind::Link)
        return outputPath;
    const QFileInfo link(outputPath);
    const QString target = link.canonicalFilePath();
    return target.isEmpty() ? link.symLinkTarget() : target;
}

// Lost parts rebuilt on a thread of their own while the parts before them
// are joined: the join waits only when it reaches the first of them. Where
// one file cannot be open for two readers at once (Windows), the rebuild
// comes first, pumping as the join does.
class RebuildAhead {
public:
    RebuildAhead(RebuiltParts* rebuilt, std::vector<int32_t> lost, const platform::Pump& pump)
        : rebuilt_(rebuilt), lost_(std::move(lost))
    {
        if (!rebuilt_ || lost_.empty())
            return;
        if (!platform::ReadersShareFiles) {
            rebuilt_->Rebuild(lost_, pump);
            return;
        }
        running_ = std::async(std::launch::async, [this] {
            rebuilt_->Rebuild(lost_, [this] {
                if (stopping_)
                    throw platform::ERunStopped();
            });
        });
    }
    // A join that ends early stops the rebuild and waits for its thread.
    ~RebuildAhead()
    {
        stopping_ = true;
        if (running_.valid())
            running_.wait();
    }
    RebuildAhead(const RebuildAhead&) = delete;
    RebuildAhead& operator=(const RebuildAhead&) = delete;

    bool Lost(int32_t part) const { return std::find(lost_.begin(), lost_.end(), part) != lost_.end(); }
    // Once done, the rebuilt parts may be asked for; a failure is thrown here.
    const RebuiltParts* Done()
    {
        if (running_.valid())
            running_.get();
        return rebuilt_;
    }

private:
    RebuiltParts* rebuilt_;
    const std::vector<int32_t> lost_;
    std::atomic<bool> stopping_{false};
    std::future<void> running_;
};

// Copies every part (or its rebuilt file) in order to output, proving each
// against its digests. A part that fails them, or cannot be read, while the
// set has recovery files to rebuild it from: its index, for a second pass.
std::optional<int32_t> CopyParts(const JoinJob& job, FileStream& output, RebuildAhead& ahead, bool direct,
                                 const JoinEvents& events)
{
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    const PartExpectations& expected = job.Expected;
    // Only a record with digests sends the bytes through a buffer to be seen
    // (and sets up the digests at all: that costs more than a small part's copy).
    std::optional<SetDigests> digests;
    platform::CopyHistory copyHistory;
    platform::CopyOptions copy = job.Copy;
    if (!copy.history)
        copy.history = &copyHistory;
    if (expected.Digests())
        copy.watches = digests.emplace(expected).Watches();
    // Parts usually share one folder: each is opened from it by name.
    const platform::HeldFolder partFolder(platform::ExtractFilePath(job.Parts.value(0)));
    const RebuiltParts* rebuilt = nullptr;
    for (int32_t partIndex = 0; partIndex < int32_t(job.Parts.size()); ++partIndex) {
        const QString& path = job.Parts[partIndex];
        pump();
        if (ahead.Lost(partIndex))
            rebuilt = ahead.Done();
        // Read from its rebuilt file, when the rebuild made one (also for a
        // part it found damaged on the way).
        const bool fromRebuilt = rebuilt && rebuilt->Holds(partIndex);
        // A part that fails may be rebuilt when the output can be written again.
        const auto rebuildable = [&] { return expected.Recovery && !direct && !fromRebuilt; };
        try {
            // Freshly opened, at its start: its size from the open, no more calls.
            FileStream part(partFolder, fromRebuilt ? rebuilt->PathFor(partIndex, path) : path);
            const int64_t size = part.SizeAtOpen() >= 0 ? part.SizeAtOpen() : part.Size();
            if (!expected.Sizes.empty() && size != expected.Sizes[size_t(partIndex)]) {
                if (rebuildable())
                    return partIndex;
                throw platform::EReadError(PartChangedText(path));
            }
            if (digests)
                digests->StartPart();
            platform::CopyBytes(part, output, size, events.Pump, copy);
        } catch (const platform::EReadError&) {
            if (rebuildable())
                return partIndex;
            throw;
        } catch (const platform::EFOpenError&) {
            if (rebuildable())
                return partIndex;
            throw;
        }
        if (digests)
            if (const auto problem = digests->PartProblem(size_t(partIndex), job.Parts)) {
                if (rebuildable())
                    return partIndex;
                throw platform::EReadError(*problem);
            }
        if (events.PartJoined)
            events.PartJoined(int(partIndex + 1), path);
        pump();
    }
    if (digests)
        if (const auto problem = digests->OutputProblem(job.OutputPath))
            throw platform::EReadError(*problem);
    return std::nullopt;
}

} // namespace

QString UnfinishedPath(const QString& outputPath)
{
    const QString folder = platform::ExtractFilePath(outputPath);
    const QString name = platform::ExtractFileName(outputPath) + UnfinishedEnding;
    if (platform::NameLength(name) > platform::LongestNameIn(folder))
        return folder + ShortUnfinishedName;
    return folder + name;
}

JoinOutcome StreamJoin(const JoinJob& job, FileStream& output, const JoinEvents& events)
{
    const PartExpectations& expected = job.Expected;
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    bool anyWritten = false;
    const auto stop = [&](const QString& problem) {
        throw platform::EReadError(anyWritten ? StreamStoppedText(problem, output.Name()) : problem);
    };
    // Lost parts are rebuilt into files of their own in the system's folder
    // for temporary files, before their turn comes: nothing of a part goes
    // out before it is whole, so a part found damaged on the way is rebuilt
    // there too.
    std::optional<RebuiltParts> rebuilt;
    if (expected.Recovery)
        rebuilt.emplace(*expected.Recovery, platform::IncludeTrailingPathDelimiter(QDir::tempPath())
                                                + expected.Recovery->Record.SourceName + UnfinishedEnding);
    const auto rebuild = [&](const std::vector<int32_t>& lost) {
        if (events.Rebuilding) {
            QStringList paths;
            for (const int32_t k : lost)
                paths << job.Parts.value(k);
            events.Rebuilding(paths);
        }
        try {
            rebuilt->Rebuild(lost, events.Pump);
        } catch (const platform::EReadError& e) {
            stop(e.Message());
        }
    };
    if (rebuilt && !expected.LostParts.empty())
        rebuild(expected.LostParts);

    // The digests of what is read to prove a part, and of what is written:
    // the written bytes are proven again, part by part (a part changed
    // between the two reads), and only they make the whole file's digest.
    std::optional<SetDigests> proven, written;
    platform::CopyOptions proving = job.Copy;
    proving.progress = nullptr; // progress counts the bytes that went out
    platform::CopyOptions writing = job.Copy;
    if (expected.Digests()) {
        proving.watches = proven.emplace(expected).Watches();
        writing.watches = written.emplace(expected).Watches();
    }
    platform::CopyHistory copyHistory;
    if (!writing.history)
        writing.history = &copyHistory;
    const platform::HeldFolder partFolder(platform::ExtractFilePath(job.Parts.value(0)));
    for (int32_t partIndex = 0; partIndex < int32_t(job.Parts.size()); ++partIndex) {
        const QString& path = job.Parts[partIndex];
        pump();
        // The part, or its rebuilt file: proven before anything of it goes out.
        std::optional<FileStream> part;
        int64_t size = 0;
        for (;;) {
            const bool fromRebuilt = rebuilt && rebuilt->Holds(partIndex);
            const bool rebuildable = rebuilt && !fromRebuilt;
            std::optional<QString> problem;
            try {
                part.emplace(partFolder, fromRebuilt ? rebuilt->PathFor(partIndex, path) : path);
                size = part->SizeAtOpen() >= 0 ? part->SizeAtOpen() : part->Size();
                if (!expected.Sizes.empty() && size != expected.Sizes[size_t(partIndex)]) {
                    problem = PartChangedText(path);
                } else if (proven) {
                    proven->StartPart();
                    platform::ReadThrough(*part, size, events.Pump, proving);
                    problem = proven->PartProblem(size_t(partIndex), job.Parts);
                }
            } catch (const platform::EStreamError& e) {
                problem = e.Message();
            }
            if (!problem)
                break;
            if (!rebuildable)
                stop(*problem);
            part.reset();
            rebuild({partIndex});
            if (!rebuilt->Holds(partIndex))
                stop(*problem);
        }
        if (written) {
            part->SetPosition(0);
            written->StartPart();
        }
        anyWritten = anyWritten || size > 0;
        platform::CopyBytes(*part, output, size, events.Pump, writing);
        if (written && !written->FindPart(size_t(partIndex)).Matches)
            stop(PartChangedText(path));
        if (events.PartJoined)
            events.PartJoined(int(partIndex + 1), path);
        pump();
    }
    if (written)
        if (const auto problem = written->OutputProblem(output.Name()))
            stop(*problem);
    JoinOutcome outcome;
    if (rebuilt)
        outcome.RebuiltParts = rebuilt->Parts();
    return outcome;
}

JoinOutcome RunJoin(const JoinJob& job, const JoinEvents& events)
{
    const PartExpectations& expected = job.Expected;
    // No name, no file to take it: said before anything is written.
    if (job.OutputPath.isEmpty())
        throw platform::EFCreateError(platform::CannotCreateFileText(job.OutputPath, platform::ErrorNotFound));
    const QString finalPath = ReplacedPath(job.OutputPath);
    const platform::EntryInfo existing = platform::EntryOf(finalPath);
    // A folder cannot take the joined file's place: said before anything is written.
    if (existing.kind == platform::EntryKind::Folder)
        throw platform::EFCreateError(platform::CannotCreateFileText(finalPath, platform::ErrorIsFolder));
    // A device or a pipe takes the bytes as they come: there is nothing to rename.
    const bool direct = existing.Exists() && existing.kind != platform::EntryKind::File;
    // A file in the output's place is held from the start, so that one that
    // another program holds is refused before anything is written.
    std::optional<FileStream> replaced;
    if (existing.kind == platform::EntryKind::File)
        replaced.emplace(finalPath, FileMode::OpenForReplace);
    // The joined file is as private as its first part.
    FileStream output(direct ? finalPath : UnfinishedPath(finalPath), FileMode::CreateReadWrite,
                      platform::PermissionBitsOf(job.Parts.value(0)));
    // Whatever ends the run early, the unfinished file goes with it.
    struct RemoveUnlessDone {
        FileStream& output;
        bool done = false;
        ~RemoveUnlessDone()
        {
            if (!done)
                output.CloseAndRemove();
        }
    } cleanup{output};
    if (events.OutputCreated)
        events.OutputCreated();
    // Rebuilt parts lie beside the unfinished output, or, where the output is
    // a device, in the system's folder for temporary files.
    std::optional<RebuiltParts> rebuilt;
    if (expected.Recovery)
        rebuilt.emplace(*expected.Recovery, direct ? platform::IncludeTrailingPathDelimiter(QDir::tempPath())
                                                         + platform::ExtractFileName(UnfinishedPath(finalPath))
                                                   : UnfinishedPath(finalPath));
    std::vector<int32_t> lost = expected.LostParts;
    for (;;) {
        if (rebuilt && !lost.empty() && events.Rebuilding) {
            QStringList paths;
            for (const int32_t k : lost)
                paths << job.Parts.value(k);
            events.Rebuilding(paths);
        }
        std::optional<int32_t> damaged;
        {
            RebuildAhead ahead(rebuilt ? &*rebuilt : nullptr, lost, events.Pump);
            damaged = CopyParts(job, output, ahead, direct, events);
            // Every part was read from where it should: what the rebuild found is in.
            ahead.Done();
        }
        if (!damaged)
            break;
        // A part found damaged on the way: rebuilt, and the output written
        // again from its start (its size stays that of the whole file).
        lost.push_back(*damaged);
        output.SetPosition(0);
    }
    // Closed before it is renamed: a write the system took but could not
    // store shows here, and Windows renames no open file.
    const QString unfinished = output.FileName();
    const int closeError = output.Close();
    cleanup.done = true;
    if (closeError) {
        if (!direct)
            platform::RemoveFile(unfinished);
        throw platform::EWriteError(platform::WriteErrorText(unfinished, closeError));
    }
    JoinOutcome outcome;
    if (rebuilt)
        outcome.RebuiltParts = rebuilt->Parts();
    if (direct)
        return outcome;
    replaced.reset();
    if (const int error = platform::ReplaceFileByRename(unfinished, finalPath)) {
        platform::RemoveFile(unfinished);
        throw platform::EFCreateError(platform::CannotCreateFileText(finalPath, error));
    }
    return outcome;
}

} // namespace join
