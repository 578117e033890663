// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SplitRun.h"

#include "checksum/PartDigests.h"
#include "checksum/TinyHash.h"
#include "platform/Exceptions.h"
#include "split/JoinScripts.h"
#include "split/RecoveryEncoder.h"
#include "split/SetRecord.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

namespace split {

using platform::FileMode;
using platform::FileStream;

namespace {

QString UnsplittableText(const QString& path)
{
    return QStringLiteral("\"%1\" has no size to split by: it is a device, a pipe or a file that the system "
                          "makes up as it is read.")
        .arg(path);
}

QString ChangedSinceChosenText(const QString& path, int64_t chosen, int64_t now)
{
    return QStringLiteral("The file \"%1\" changed after it was chosen (%2 bytes then, %3 now).\r\n"
                          "The file was not split; please choose it again.")
        .arg(path)
        .arg(chosen)
        .arg(now);
}

QString ChangedWhileSplitText(const QString& path)
{
    return QStringLiteral("The file \"%1\" changed while it was split.\r\nThe split is unfinished.").arg(path);
}

// The path, once it is known to name something that can be cut by its size.
const QString& SplittablePath(const QString& path)
{
    if (const auto refusal = SplitSourceRefusal(path))
        throw platform::EFOpenError(*refusal);
    return path;
}

// A part name longer than the folder takes would end the run at that part;
// the longest name is the last part's, so it is tried before anything exists.
// The last part's name and the set record's must fit the folder's file system:
// refused before anything is created, naming the first that does not.
void CheckNamesFit(const QString& outputFolder, const QString& sourceName, int32_t partCount, bool joinScripts)
{
    const int64_t longest = platform::LongestNameIn(outputFolder);
    const auto check = [longest](const QString& name, const QString& path) {
        if (platform::NameLength(name) > longest)
            throw platform::EFCreateError(platform::CannotCreateFileText(path, platform::ErrorNameTooLong));
    };
    if (partCount >= 1) {
        const QString lastName = sourceName + PartSuffix(partCount);
        check(lastName, PartPath(outputFolder, lastName));
    }
    check(SetRecordName(sourceName), SetRecordPath(outputFolder, sourceName));
    if (joinScripts)
        for (const QString& name : {ShellJoinScriptName(sourceName), CommandJoinScriptName(sourceName)})
            check(name, PartPath(outputFolder, name));
}

// A part number as PartSuffix writes it: at least three digits, and no
// leading zero beyond those three. Anything else is some other file's name.
std::optional<int64_t> CanonicalPartNumber(const QString& digits)
{
    if (digits.size() < 3 || (digits.size() > 3 && digits[0] == u'0'))
        return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Numbers too long to read are above any count a split can have.
    if (digits.size() > 18)
        return INT64_MAX;
    return digits.toLongLong();
}

void RemoveStaleFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // Looked at again just before: whatever took its place since is left alone.
        if (platform::LinkEntryOf(path).kind != platform::EntryKind::File)
            continue;
        const int error = platform::RemoveFile(path);
        if (error && error != platform::ErrorNotFound)
            throw platform::EInOutError(
                QStringLiteral("Cannot remove file \"%1\". %2").arg(path, platform::SysErrorMessage(error)));
    }
}

QString SetInUseText(const QString& outputFolder, const QString& sourceName)
{
    return QStringLiteral("The parts of \"%1\" in \"%2\" are in use by another run: a split or a join of them has "
                          "not ended.\r\nThe file was not split.")
        .arg(sourceName, outputFolder);
}

// A split owns its set's names from before anything of the set changes until
// it ends: the first part, held open without sharing all along, is what a
// second split of the same set (or a join of it), in this process or another,
// meets first and is refused by. Every other part's name is looked at before
// anything changes too, so that a split that could not write one of them
// leaves the set, record included, as it found it.
class SetClaim {
public:
    // otherNames: the set's files beside its parts (the recovery files).
    SetClaim(const QString& outputFolder, const QString& sourceName, int32_t partCount,
             const QStringList& otherNames = {})
    {
        if (partCount < 1)
            return;
        const QString firstPath = PartPath(outputFolder, sourceName + PartSuffix(1));
        if (const int reason = platform::OwnFileRefusal(firstPath))
            throw platform::EFCreateError(reason == platform::ErrorSharingViolation
                                              ? SetInUseText(outputFolder, sourceName)
                                              : platform::CannotCreateFileText(firstPath, reason));
        first_.emplace(firstPath, FileMode::HoldOwnFile);
        QStringList names;
        for (int32_t k = 2; k <= partCount; ++k)
            names << sourceName + PartSuffix(k);
        for (const QString& name : names + otherNames) {
            const QString path = PartPath(outputFolder, name);
            if (const int reason = platform::OwnFileRefusal(path)) {
                Abandon();
                throw platform::EFCreateError(platform::CannotCreateFileText(path, reason));
            }
        }
    }
    ~SetClaim() { Abandon(); }
    SetClaim(const SetClaim&) = delete;
    SetClaim& operator=(const SetClaim&) = delete;

    // The first part, emptied now and written through the held handle: a
    // second open would be refused by the hold itself.
    FileStream& FirstPart(std::optional<mode_t> permissions)
    {
        first_->Empty(permissions);
        taken_ = true;
        return *first_;
    }

    // A set that turned out to have no part: the file at the first part's
    // name, an earlier split's, would be taken for one.
    void RemoveFirstPart()
    {
        if (first_)
            first_->CloseAndRemove();
        first_.reset();
    }

private:
    // A first part this claim made and nothing wrote is not left behind.
    void Abandon()
    {
        if (first_ && first_->Created() && !taken_)
            first_->CloseAndRemove();
    }

    std::optional<FileStream> first_;
    bool taken_ = false;
};

FileStream OpenStreamed(const StreamedSource& source)
{
    if (source.Path.isEmpty())
        return FileStream(platform::StandardInput(), source.ShownName);
    return FileStream(source.Path, FileMode::OpenReadWaiting);
}

QString StreamRecoveryText()
{
    return QStringLiteral("Recovery files cannot be written for a pipe: they are laid out by the number of parts, "
                          "which a pipe tells only at its end.");
}

SetRecord PlannedRecord(const QString& sourceName, const SplitJob& job, bool streamed)
{
    SetRecord record;
    record.SourceName = sourceName;
    // A stream's parts are counted as they come.
    if (streamed)
        return record;
    record.SourceSize = job.SourceFileSize;
    int64_t offset = 0;
    for (int32_t k = 1; k <= job.Plan.PartCount; ++k) {
        record.PartSizes.push_back(job.Plan.PartLength(k, offset, job.SourceFileSize));
        offset += record.PartSizes.back();
    }
    return record;
}

} // namespace

int64_t ProbeFileSize(const QString& path)
{
    const platform::EntryInfo entry = platform::EntryOf(path);
    if (!entry.Exists() || entry.kind == platform::EntryKind::Folder)
        return 0;
    return entry.size;
}

QString PartPath(const QString& outputFolder, const QString& partName)
{
    return platform::IncludeTrailingPathDelimiter(outputFolder) + partName;
}

QString FirstPartName(const QString& sourcePath) { return platform::ExtractFileName(sourcePath) + PartSuffix(1); }

std::optional<QString> SplitSourceRefusal(const QString& path)
{
    const platform::EntryInfo entry = platform::EntryOf(path);
    if (!entry.Exists())
        return platform::CannotOpenFileText(path, entry.error);
    if (entry.kind == platform::EntryKind::Folder)
        return std::nullopt;
    if (entry.kind != platform::EntryKind::File || platform::IsKernelMadeFile(path))
        return UnsplittableText(path);
    return std::nullopt;
}

SplitSource::SplitSource(const QString& path, std::optional<int64_t> chosenSize)
    : stream_(SplittablePath(path), FileMode::OpenRead)
{
    version_ = platform::VersionOf(stream_.Handle());
    // Something else may have taken the name between the look and the open.
    if (!version_.stored)
        throw platform::EFOpenError(UnsplittableText(path));
    if (chosenSize && *chosenSize != version_.size)
        throw platform::Exception(ChangedSinceChosenText(path, *chosenSize, version_.size));
    permissions_ = platform::PermissionBitsOf(stream_.Handle()).value_or(0);
}

SplitSource::SplitSource(const StreamedSource& source)
    : stream_(OpenStreamed(source)), permissions_(0666), streamed_(true)
{
    version_.size = -1;
}

void SplitSource::CheckUnchanged() const
{
    if (streamed_)
        return;
    // What kind of file it is was settled at the open; its size and the time
    // of its last change tell the rest, one call per part.
    if (platform::SizeAndTimeOf(stream_.Handle()) != version_)
        throw platform::EReadError(ChangedWhileSplitText(stream_.FileName()));
}

QStringList FindStaleParts(const QString& outputFolder, const QString& sourceName, int32_t partCount)
{
    const QString folder = platform::IncludeTrailingPathDelimiter(outputFolder);
    const QString prefix = sourceName + u'.';
    std::vector<std::pair<int64_t, QString>> found;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        // Only a name that comes back to its very bytes may be removed by it.
        // The join takes parts whatever the case of their names: "X.BIN.004"
        // is a part of "x.bin" on Linux too.
        if (!entry.exactName || !entry.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const auto number = CanonicalPartNumber(entry.name.mid(prefix.size()));
        if (!number)
            continue;
        // Every name but those the split writes into (on Windows "X.BIN.002"
        // is its "x.bin.002") would be joined with the new parts: part 0, a
        // part named in other letters, and the numbers above the last.
        const bool own = *number >= 1 && *number <= partCount
                         && entry.name.compare(sourceName + PartSuffix(*number), platform::NameCase) == 0;
        const QString path = folder + entry.name;
        if (own || platform::LinkEntryOf(path).kind != platform::EntryKind::File)
            continue;
        found.emplace_back(*number, path);
    }
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto& [number, path] : found)
        paths << path;
    return paths;
}

namespace {

QString StaleNames(const QStringList& staleParts)
{
    const QString first = platform::ExtractFileName(staleParts.value(0));
    return staleParts.size() == 1 ? QStringLiteral("\"%1\"").arg(first)
                                  : QStringLiteral("\"%1\" to \"%2\" (%3 files)")
                                        .arg(first, platform::ExtractFileName(staleParts.back()))
                                        .arg(staleParts.size());
}

} // namespace

QString StreamStalePartsText(const QString& outputFolder, const QStringList& staleParts)
{
    return QStringLiteral("Parts of an earlier split are in \"%1\": %2.\r\nA pipe's length is known only at its "
                          "end: those of them the new parts did not replace would be joined with them.")
        .arg(outputFolder, StaleNames(staleParts));
}

QString StalePartsText(const QString& outputFolder, const QStringList& staleParts)
{
    return QStringLiteral("Parts of an earlier split are in \"%1\": %2.\r\nThey would be joined with the new parts.")
        .arg(outputFolder, StaleNames(staleParts));
}

SplitOutcome RunSplit(const SplitJob& job, const SplitEvents& events)
{
    const QString sourceName = job.SourceName.isEmpty() ? platform::ExtractFileName(job.SourcePath) : job.SourceName;
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    // Held for the whole run: each part is cut from this one file, and nothing
    // started meanwhile (a join into it) can write over it between two parts.
    std::optional<SplitSource> opened;
    SplitSource& source = job.HeldSource ? *job.HeldSource : opened.emplace(job.SourcePath, job.SourceFileSize);
    const bool streamed = source.Streamed();
    if (streamed && job.RecoveryCount > 0)
        throw platform::Exception(StreamRecoveryText());
    if (job.HeldSource && !streamed) {
        if (source.Size() != job.SourceFileSize)
            throw platform::Exception(ChangedSinceChosenText(job.SourcePath, job.SourceFileSize, source.Size()));
        source.CheckUnchanged();
    }
    // A stream's later parts' names are tried as each part starts.
    const int32_t claimedParts = streamed ? 1 : job.Plan.PartCount;
    CheckNamesFit(job.OutputFolder, sourceName, claimedParts, job.JoinScripts);
    if (!platform::DirectoryExists(job.OutputFolder))
        platform::CreateDir(job.OutputFolder);
    if (job.JoinScripts)
        for (const QString& name : {ShellJoinScriptName(sourceName), CommandJoinScriptName(sourceName)})
            if (const auto refusal = JoinScriptRefusal(PartPath(job.OutputFolder, name)))
                throw platform::EFCreateError(*refusal + QStringLiteral("\r\nThe file was not split."));
    const QStringList stale = FindStaleParts(job.OutputFolder, sourceName, streamed ? 0 : job.Plan.PartCount);
    if (!stale.isEmpty() && !job.RemoveStaleParts)
        throw platform::Exception(
            (streamed ? StreamStalePartsText(job.OutputFolder, stale) : StalePartsText(job.OutputFolder, stale))
            + QStringLiteral("\r\nThe file was not split."));

    // Written before the first part and completed after the last: a set cut
    // short by a failure or a stop is never taken for a whole one.
    SetRecord record = PlannedRecord(sourceName, job, streamed);
    const RecoveryLayout recovery =
        job.RecoveryCount > 0 ? RecoveryLayout(record.PartSizes, job.RecoveryCount) : RecoveryLayout();
    QStringList recoveryNames;
    if (!recovery.Empty()) {
        record.RecoveryCount = recovery.RecoveryCount();
        for (int i = 1; i <= recovery.RecoveryCount(); ++i)
            recoveryNames << RecoveryFileName(sourceName, i);
    }

    SetClaim claim(job.OutputFolder, sourceName, claimedParts, recoveryNames);
    const QString recordPath = SetRecordPath(job.OutputFolder, sourceName);
    WriteSetRecord(recordPath, record, source.PermissionBits());
    // The claim holds the first part's file and empties it itself.
    RemoveStaleFiles(streamed ? FindStaleParts(job.OutputFolder, sourceName, 1) : stale);
    RemoveJoinScripts(job.OutputFolder, sourceName);

    // Every part's digest and the whole file's, seen as the bytes pass on a
    // thread of their own; MD5s, far slower, on a second one for the whole file.
    TinyHash::PartDigests digests(true, job.RecordMd5s);
    platform::CopyHistory copyHistory;
    platform::CopyOptions copy = job.Copy;
    if (!copy.history)
        copy.history = &copyHistory;
    copy.watches = digests.Watches();
    // The source is checked unchanged after every part.
    copy.viewSource = true;
    std::vector<std::unique_ptr<FileStream>> recoveryFiles;
    std::vector<FileStream*> recoveryStreams;
    for (const QString& name : recoveryNames) {
        recoveryFiles.push_back(std::make_unique<FileStream>(PartPath(job.OutputFolder, name), FileMode::CreateOwnFile,
                                                             source.PermissionBits()));
        recoveryStreams.push_back(recoveryFiles.back().get());
    }
    std::optional<RecoveryEncoder> encoder;
    if (!recovery.Empty())
        copy.watches.push_back(encoder.emplace(recovery, recoveryStreams).Watch());

    // The parts follow each other in the source, and a copy ends exactly
    // where it was asked to or throws: one position for the whole run.
    // A stream is read ahead by one buffer, which tells whether another part
    // follows: the last part is never an empty one.
    std::optional<platform::StreamCopy> streamCopy;
    if (streamed)
        streamCopy.emplace(source.Stream(), copy);
    else
        source.Stream().SetPosition(0);
    const auto morePartsFollow = [&](int32_t k) {
        if (!streamed)
            return k <= job.Plan.PartCount;
        if (streamCopy->AtEnd())
            return false;
        if (k == INT32_MAX)
            throw platform::EIntOverflow(QStringLiteral("Too many parts: %1").arg(int64_t(k)));
        return true;
    };
    int32_t k = 1;
    for (; morePartsFollow(k); ++k) {
        const QString partName = sourceName + PartSuffix(k);
        pump();
        if (events.PartStarting)
            events.PartStarting(k, partName);
        pump();
        // Parts are as private as their source.
        std::optional<FileStream> laterPart;
        FileStream& part = k == 1 ? claim.FirstPart(source.PermissionBits())
                                  : laterPart.emplace(PartPath(job.OutputFolder, partName), FileMode::CreateOwnFile,
                                                      source.PermissionBits());
        int64_t length = streamed ? job.Plan.PartSize : record.PartSizes[size_t(k - 1)];
        digests.StartPart();
        if (encoder)
            encoder->StartPart(k - 1, length);
        try {
            if (streamed)
                length = streamCopy->CopyUpTo(part, length, events.Pump);
            else
                platform::CopyBytes(source.Stream(), part, length, events.Pump, copy);
        } catch (const platform::ERunStopped&) {
            // A part cut short by a stop must not pass for a whole one; the
            // parts before it are whole and stay.
            if (part.Size() != length)
                part.CloseAndRemove();
            throw;
        }
        if (streamed) {
            record.PartSizes.push_back(length);
            record.SourceSize += length;
        }
        source.CheckUnchanged();
        if (encoder)
            encoder->EndPart();
        record.PartHashes.push_back(digests.PartHash());
        if (job.RecordMd5s)
            record.PartMd5s.push_back(digests.PartMd5());
        if (events.PartWritten)
            events.PartWritten(k);
    }
    if (streamed && k == 1)
        claim.RemoveFirstPart();
    record.SourceHash = digests.WholeHash();
    if (job.RecordMd5s)
        record.SourceMd5 = digests.WholeMd5();
    if (encoder)
        record.RecoveryHashes = encoder->ShardHashes();
    // A write the system took but could not store shows at the close.
    for (const auto& file : recoveryFiles)
        if (const int error = file->Close())
            throw platform::EWriteError(platform::WriteErrorText(file->FileName(), error));
    record.Complete = true;
    WriteSetRecord(recordPath, record, source.PermissionBits());
    SplitOutcome outcome;
    if (job.JoinScripts)
        outcome.JoinScripts = WriteJoinScripts(job.OutputFolder, record, source.PermissionBits());
    return outcome;
}

} // namespace split
