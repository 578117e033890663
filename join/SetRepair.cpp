// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/SetRepair.h"

#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "join/Rebuild.h"
#include "join/SetCheck.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "split/SetRecord.h"
#include "split/SplitPlan.h"

#include <algorithm>
#include <map>
#include <memory>

namespace join {

namespace {

// A name beside path that names nothing: "<path>.damaged", then ".damaged2",
// …; for a part, the word goes before its number ("x.bin.damaged.007"), so
// that neither a join nor "cat x.bin.0*" takes the damaged bytes back in.
QString FreeDamagedName(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString number = dot <= platform::LastDelimiter(path) ? QString() : path.mid(dot + 1);
    const bool part =
        !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const auto candidate = [&](int n) {
        const QString word = QStringLiteral(".damaged") + (n > 1 ? QString::number(n) : QString());
        return part ? path.left(dot) + word + path.mid(dot) : path + word;
    };
    int n = 1;
    while (platform::LinkEntryOf(candidate(n)).Exists())
        ++n;
    return candidate(n);
}

// The temporary files of one repair: the unfinished rebuilt files, removed
// unless they were renamed into place.
class Unfinished {
public:
    ~Unfinished()
    {
        for (auto& [path, stream] : streams_)
            if (stream)
                stream->CloseAndRemove();
    }
    // The stream for the file at path, created empty at first use.
    platform::FileStream& For(const QString& path)
    {
        auto& stream = streams_[path];
        if (!stream)
            stream = std::make_unique<platform::FileStream>(UnfinishedPath(path), platform::FileMode::CreateReadWrite);
        return *stream;
    }
    // A part's file written again from its start.
    platform::FileStream& Fresh(const QString& path)
    {
        auto& stream = streams_[path];
        if (stream)
            stream->CloseAndRemove();
        stream.reset();
        return For(path);
    }
    // Closes every file; the system's error of the first that fails.
    void CloseAll()
    {
        for (auto& [path, stream] : streams_)
            if (const int error = stream->Close())
                throw platform::EWriteError(platform::WriteErrorText(stream->FileName(), error));
    }
    // Moves what stands at each path aside and the rebuilt file into place.
    void Install(SetRepair& repair)
    {
        for (auto& [path, stream] : streams_) {
            if (platform::LinkEntryOf(path).Exists()) {
                const QString aside = FreeDamagedName(path);
                if (const int error = platform::ReplaceFileByRename(path, aside))
                    throw platform::EFCreateError(platform::CannotCreateFileText(aside, error));
                repair.MovedAside.emplace_back(path, aside);
            }
            if (const int error = platform::ReplaceFileByRename(stream->FileName(), path))
                throw platform::EFCreateError(platform::CannotCreateFileText(path, error));
            stream.reset();
            repair.Rebuilt << path;
        }
    }

private:
    std::map<QString, std::unique_ptr<platform::FileStream>> streams_;
};

} // namespace

QString NoRecoveryFilesText(const QString& recordPath)
{
    return QStringLiteral("The set record \"%1\" lists no recovery files: nothing can be rebuilt.").arg(recordPath);
}

SetRepair RepairSet(const QString& firstPartPath, const SetRepairEvents& events)
{
    const FirstPartNames names = NamesOf(firstPartPath);
    SetRepair repair;
    repair.WholePath = names.OutputName();
    const RecordForParts found = FindRecordForParts(firstPartPath, [](const QString& recordPath) {
        return QStringLiteral("No set record \"%1\" lies beside the parts: nothing can be rebuilt.").arg(recordPath);
    });
    repair.RecordPath = found.Path;
    if (found.Refusal) {
        repair.Refusal = found.Refusal;
        return repair;
    }
    const split::SetRecord& record = *found.Record;
    if (record.RecoveryCount == 0 || record.PartCount() == 0) {
        repair.Refusal = NoRecoveryFilesText(repair.RecordPath);
        return repair;
    }

    // The parts found, by number; one number named twice is refused as the join does.
    const PartDiscovery discovered = DiscoverParts(firstPartPath);
    int64_t previous = 0;
    for (const QString& path : discovered.WorkList) {
        const int64_t number = PartNumberOfPath(path, names.BaseName);
        if (number == previous || number == 0) {
            repair.Refusal = WithoutJoinWord(OutOfSequenceText(path));
            return repair;
        }
        previous = number;
    }
    const RecoverySet set = RecoverySetOf(record, names.Folder, names.BaseName, discovered.WorkList);
    const split::RecoveryLayout& layout = set.Layout;

    // What is lost before a byte is read: files missing or of another size.
    std::vector<int> lostRecovery = UnusableRecoveryFiles(set);
    for (bool again = true; again;) {
        again = false;
        Unfinished unfinished;
        std::vector<QString> lostFiles;
        for (int32_t g = 0; g < layout.GroupCount() && !again; ++g) {
            if (events.GroupReading)
                events.GroupReading(layout.FirstPartOf(g) + 1, layout.FirstPartOf(g) + layout.PartsIn(g),
                                    layout.PartCount());
            std::vector<int> lost;
            for (int shard = 0; shard < layout.PartsIn(g); ++shard) {
                const platform::EntryInfo entry = platform::EntryOf(set.PathOf(g, shard));
                if (entry.kind != platform::EntryKind::File || entry.size != set.LengthOf(g, shard))
                    lost.push_back(shard);
            }
            for (const int file : lostRecovery)
                lost.push_back(layout.PartsIn(g) + file);
            const auto outputFor = [&](int shard) -> ShardOutput {
                const QString path = set.PathOf(g, shard);
                if (set.IsPart(g, shard))
                    return {&unfinished.Fresh(path), 0};
                return {&unfinished.For(path), set.OffsetOf(g, shard)};
            };
            const bool rebuilt = RebuildGroup(set, g, lost, true, outputFor, events.Pump);
            // A recovery file found damaged in one group is rebuilt whole: every
            // group is read again with it lost.
            for (const int shard : lost)
                if (!set.IsPart(g, shard)
                    && std::find(lostRecovery.begin(), lostRecovery.end(), set.RecoveryFileOf(g, shard))
                           == lostRecovery.end()) {
                    lostRecovery.push_back(set.RecoveryFileOf(g, shard));
                    again = rebuilt;
                }
            if (!rebuilt) {
                QStringList paths;
                for (const int shard : lost)
                    paths << set.PathOf(g, shard);
                repair.Refusal = WithoutJoinWord(
                    CannotRebuildText(paths, layout.RecoveryCount(), int(lost.size()) - layout.RecoveryCount()));
                return repair;
            }
        }
        if (again)
            continue;
        unfinished.CloseAll();
        unfinished.Install(repair);
    }
    return repair;
}

} // namespace join
