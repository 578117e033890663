#include "join/JoinRun.h"

#include "checksum/TinyHash.h"
#include "join/JoinPlan.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <optional>

namespace join {

using platform::FileMode;
using platform::FileStream;

namespace {

const QString UnfinishedEnding = QStringLiteral(".unfinished");
// Where the output's own name leaves no room for the ending.
const QString ShortUnfinishedName = QStringLiteral("parcelon-join.unfinished");

QByteArray HexOf(TinyHash::Md5& digest) { return TinyHash::DigestToHex(digest.Final()).toLatin1(); }

// The digests a join proves, fed by the copy's watches: XXH3 of each part
// and the whole file on one thread, the whole file's MD5 on a second.
class JoinDigests {
public:
    explicit JoinDigests(const PartExpectations& expected)
        : expected_(expected), parts_([this](const char* data, int64_t count) {
              if (hashes_) {
                  partHash_.Update(data, count);
                  wholeHash_.Update(data, count);
              }
              if (partMd5_)
                  partMd5_->Update(data, count);
          })
    {
        if (!expected.Md5s.empty())
            wholeMd5Watch_.emplace([this](const char* data, int64_t count) { wholeMd5_->Update(data, count); });
        if (!expected.Md5s.empty())
            wholeMd5_.emplace();
    }

    std::vector<platform::ByteWatch*> Watches()
    {
        std::vector<platform::ByteWatch*> watches{&parts_};
        if (wholeMd5Watch_)
            watches.push_back(&*wholeMd5Watch_);
        return watches;
    }

    // Between copies, when no watch is looking.
    void StartPart()
    {
        partHash_.Reset();
        if (wholeMd5_)
            partMd5_.emplace();
    }

    // The refusal for part i (0-based) of parts, or nothing when its bytes are the recorded ones.
    std::optional<QString> PartProblem(size_t i, const QStringList& parts)
    {
        if (hashes_) {
            const TinyHash::Xxh128Digest got = partHash_.Digest();
            if (got != expected_.Hashes[i])
                return Mismatch(i, parts, [&](size_t j) { return expected_.Hashes[j] == got; });
        }
        if (partMd5_) {
            const QByteArray got = HexOf(*partMd5_);
            if (got != expected_.Md5s[i])
                return Mismatch(i, parts, [&](size_t j) { return expected_.Md5s[j] == got; });
        }
        return std::nullopt;
    }

    std::optional<QString> OutputProblem(const QString& outputPath)
    {
        if ((hashes_ && wholeHash_.Digest() != *expected_.OutputHash)
            || (wholeMd5_ && HexOf(*wholeMd5_) != expected_.OutputMd5))
            return OutputDigestText(outputPath, expected_.RecordPath);
        return std::nullopt;
    }

private:
    // Parts swapped by a rename hold another part's bytes: said so where the
    // record tells which.
    template <typename Matches>
    QString Mismatch(size_t i, const QStringList& parts, const Matches& matches) const
    {
        const size_t count = size_t(parts.size());
        for (size_t j = 0; j < count; ++j)
            if (j != i && matches(j))
                return PartHoldsOtherPartText(parts[qsizetype(i)], parts[qsizetype(j)]);
        return PartDigestText(parts[qsizetype(i)], expected_.RecordPath);
    }

    const PartExpectations& expected_;
    const bool hashes_ = !expected_.Hashes.empty() && expected_.OutputHash;
    TinyHash::Xxh128 partHash_, wholeHash_;
    std::optional<TinyHash::Md5> partMd5_, wholeMd5_;
    // Last, so that their threads end before what they feed.
    platform::ByteWatch parts_;
    std::optional<platform::ByteWatch> wholeMd5Watch_;
};

} // namespace

QString ReplacedPath(const QString& outputPath)
{
    if (platform::LinkEntryOf(outputPath).kind != platform::EntryKind::Link)
        return outputPath;
    const QFileInfo link(outputPath);
    const QString target = link.canonicalFilePath();
    return target.isEmpty() ? link.symLinkTarget() : target;
}

QString UnfinishedPath(const QString& outputPath)
{
    const QString folder = platform::ExtractFilePath(outputPath);
    const QString name = platform::ExtractFileName(outputPath) + UnfinishedEnding;
    if (platform::NameLength(name) > platform::LongestNameIn(folder))
        return folder + ShortUnfinishedName;
    return folder + name;
}

void RunJoin(const JoinJob& job, const JoinEvents& events)
{
    const auto pump = [&] {
        if (events.Pump)
            events.Pump();
    };
    const PartExpectations& expected = job.Expected;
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
    // Only a record with digests sends the bytes through a buffer to be seen
    // (and sets up the digests at all: that costs more than a small part's copy).
    std::optional<JoinDigests> digests;
    platform::CopyHistory copyHistory;
    platform::CopyOptions copy = job.Copy;
    if (!copy.history)
        copy.history = &copyHistory;
    if (expected.Digests())
        copy.watches = digests.emplace(expected).Watches();
    // Parts usually share one folder: each is opened from it by name.
    const platform::HeldFolder partFolder(platform::ExtractFilePath(job.Parts.value(0)));
    size_t partIndex = 0;
    for (const QString& path : job.Parts) {
        pump();
        {
            // Freshly opened, at its start: its size from the open, no more calls.
            FileStream part(partFolder, path);
            const int64_t size = part.SizeAtOpen() >= 0 ? part.SizeAtOpen() : part.Size();
            if (!expected.Sizes.empty() && size != expected.Sizes[partIndex])
                throw platform::EReadError(PartChangedText(path));
            if (digests)
                digests->StartPart();
            platform::CopyBytes(part, output, size, events.Pump, copy);
            if (digests)
                if (const auto problem = digests->PartProblem(partIndex, job.Parts))
                    throw platform::EReadError(*problem);
        }
        ++partIndex;
        if (events.PartJoined)
            events.PartJoined(int(partIndex), path);
        pump();
    }
    if (digests)
        if (const auto problem = digests->OutputProblem(job.OutputPath))
            throw platform::EReadError(*problem);
    // Closed before it is renamed: a write the system took but could not
    // store shows here, and Windows renames no open file.
    const QString unfinished = output.FileName();
    const int closeError = output.Close();
    cleanup.done = true;
    if (direct) {
        if (closeError)
            throw platform::EWriteError(platform::WriteErrorText(unfinished, closeError));
        return;
    }
    if (closeError) {
        platform::RemoveFile(unfinished);
        throw platform::EWriteError(platform::WriteErrorText(unfinished, closeError));
    }
    replaced.reset();
    if (const int error = platform::ReplaceFileByRename(unfinished, finalPath)) {
        platform::RemoveFile(unfinished);
        throw platform::EFCreateError(platform::CannotCreateFileText(finalPath, error));
    }
}

} // namespace join
