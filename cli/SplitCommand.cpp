// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli split: the window's sizing rules and split run.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/StopOnSignals.h"
#include "cli/SystemConsole.h"
#include "cli/VolumeSize.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "split/JoinScripts.h"
#include "split/RecoveryCode.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"

#include <algorithm>
#include <climits>

namespace cli {

namespace {

// "400MB" → ("400", "MB"); a number without a unit counts bytes.
std::pair<QString, QString> SplitVolumeUnit(const QString& volume)
{
    for (const char* unit : {"KB", "MB", "GB"})
        if (volume.endsWith(QLatin1String(unit), Qt::CaseInsensitive))
            return {volume.chopped(2), QLatin1String(unit)};
    return {volume, QString()};
}

} // namespace

std::optional<int64_t> VolumeBytes(const QString& volume)
{
    const QString text = platform::Trim(volume);
    for (const NamedVolume& named : NamedVolumes)
        if (text.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0)
            return named.bytes;
    static const std::pair<const char*, int> binary[] = {{"KiB", 10}, {"MiB", 20}, {"GiB", 30}};
    for (const auto& [unit, shift] : binary) {
        if (!text.endsWith(QLatin1String(unit), Qt::CaseInsensitive))
            continue;
        const QString digits = platform::Trim(text.chopped(3));
        bool ok = !digits.isEmpty()
                  && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const qulonglong number = ok ? digits.toULongLong(&ok) : 0;
        if (!ok || number == 0 || number > (qulonglong(INT64_MAX) >> shift))
            throw platform::EConvertError(QStringLiteral("'%1' is not a valid volume size").arg(volume));
        return int64_t(number << shift);
    }
    return std::nullopt;
}

namespace {

// The window's sizing, with what its fields never let through refused: a
// volume without a number (the field's empty text reads as 100), and a count
// whose rounding leaves parts of a small file empty (ten bytes in six parts:
// five of two bytes and an empty one). An empty file splits into empty parts.
// Binary units and named targets come to bytes first.
split::SplitPlan PlanVolume(int64_t sourceSize, const QString& volume)
{
    if (const auto bytes = VolumeBytes(volume))
        return split::PlanVolume(sourceSize, QString::number(*bytes), QString());
    const auto [number, unit] = SplitVolumeUnit(volume);
    try {
        if (platform::Trim(number).isEmpty())
            throw platform::EConvertError(QString());
        return split::PlanVolume(sourceSize, number, unit);
    } catch (const platform::EConvertError&) {
        // Said of the volume as given, not of the digits the unit appends.
        throw platform::EConvertError(QStringLiteral("'%1' is not a valid volume size").arg(volume));
    }
}

int RunSplit(split::SplitJob& job, const ParsedArguments& parsed, Console& console)
{
    StopOnSignals stopOnSignals;
    Progress progress(console, ShowsProgress(console, parsed.Has(QStringLiteral("--progress")),
                                             parsed.Has(QStringLiteral("--quiet"))));
    split::SplitEvents events;
    events.Pump = StopOnSignals::Pump;
    // A stream's length and part count are known only at its end.
    const bool streamed = job.HeldSource && job.HeldSource->Streamed();
    if (progress.Enabled()) {
        progress.Start(streamed ? -1 : job.SourceFileSize);
        events.PartStarting = [&](int32_t k, const QString& name) {
            progress.SetItem(streamed ? name
                                      : QStringLiteral("%1 (%2 of %3)").arg(name).arg(k).arg(job.Plan.PartCount));
            progress.Update();
        };
        job.Copy.progress = [&](int64_t bytes) {
            progress.Add(bytes);
            progress.Update();
        };
    }
    const split::SplitOutcome outcome = split::RunSplit(job, events);
    progress.Finish();
    if (job.JoinScripts && outcome.JoinScripts.size() < 2)
        ReportError(console,
                    split::NoCommandScriptText(job.SourceName.isEmpty() ? platform::ExtractFileName(job.SourcePath)
                                                                        : job.SourceName));
    return Success;
}

split::SplitPlan PlanEqualParts(int64_t sourceSize, int32_t count)
{
    const split::SplitPlan plan = split::PlanEqualParts(sourceSize, count);
    if (sourceSize > 0 && (plan.PartSize < 1 || int64_t(plan.PartCount - 1) * plan.PartSize >= sourceSize))
        throw platform::EConvertError(
            QStringLiteral("%1 parts of a file of %2 bytes would leave a part empty").arg(count).arg(sourceSize));
    return plan;
}

// A name for the parts of a stream: a file name alone, which the parts and
// the record extend.
QString StreamName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || platform::LastDelimiter(name) >= 0 || name.contains(u'/'))
        throw UsageException(QStringLiteral("--name takes a file name without a folder, not '%1'").arg(name));
    return name;
}

} // namespace

int Split(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed =
        Parse(arguments,
              {QStringLiteral("--parts"), QStringLiteral("--volume"), QStringLiteral("--out"),
               QStringLiteral("--recovery"), QStringLiteral("--name")},
              {QStringLiteral("--replace"), QStringLiteral("--md5"), QStringLiteral("--join-scripts"),
               QStringLiteral("--progress"), QStringLiteral("--quiet")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("split takes one FILE"));
    const auto parts = parsed.Option(QStringLiteral("--parts"));
    const auto volume = parsed.Option(QStringLiteral("--volume"));
    if (parts.has_value() == volume.has_value())
        throw UsageException(QStringLiteral("split needs either --parts or --volume"));
    const auto out = parsed.Option(QStringLiteral("--out"));
    const auto name = parsed.Option(QStringLiteral("--name"));

    // "-" is standard input, as for md5 (a file of that name is "./-"); a
    // named pipe is read to its end alike. Neither tells its length before
    // its end: parts are cut by size only, as they fill. (A named pipe cut
    // into equal parts is refused as the window refuses it: it has no size.)
    const bool standardInput = parsed.plain.front() == QLatin1String("-");
    const QString sourcePath = standardInput ? QString() : platform::AbsolutePath(SystemPathText(parsed.plain.front()));
    const bool streamed = standardInput || (volume && platform::IsPipe(sourcePath));
    const QString shownSource = standardInput ? QStringLiteral("standard input") : parsed.plain.front();
    if (standardInput && parts)
        throw UsageException(QStringLiteral("--parts needs the size of the whole file, which standard input tells "
                                            "only at its end: give --volume SIZE"));
    if (streamed) {
        const QString what = standardInput ? QStringLiteral("standard input") : QStringLiteral("a pipe");
        if (parsed.Has(QStringLiteral("--recovery")))
            throw UsageException(QStringLiteral("--recovery cannot be given for %1: the recovery files are laid out "
                                                "by the number of parts, known only at its end")
                                     .arg(what));
        if (standardInput && !name)
            throw UsageException(
                QStringLiteral("split - needs --name NAME: the parts are named NAME.001, NAME.002, ..."));
    } else if (name && !platform::IsPipe(sourcePath)) {
        throw UsageException(QStringLiteral("--name is for standard input or a pipe: a file's parts take its name"));
    }

    // Paths are made absolute against the caller's folder now, whatever the
    // engines later do with the process's current folder; an empty path stays
    // empty, so that the engines refuse it in their own words.
    split::SplitJob job;
    job.SourcePath = sourcePath;
    if (name)
        job.SourceName = StreamName(*name);
    // Standard input's parts go into the current folder, as a file of their name would.
    job.OutputFolder = out             ? platform::AbsolutePath(SystemPathText(*out))
                       : standardInput ? platform::ExtractFilePath(platform::AbsolutePath(job.SourceName))
                                       : platform::ExtractFilePath(job.SourcePath);
    const QString partsName = name ? job.SourceName : platform::ExtractFileName(job.SourcePath);
    job.RemoveStaleParts = parsed.Has(QStringLiteral("--replace"));
    job.RecordMd5s = parsed.Has(QStringLiteral("--md5"));
    job.JoinScripts = parsed.Has(QStringLiteral("--join-scripts"));
    if (streamed) {
        job.Plan = PlanVolume(0, *volume);
        // Refused before the pipe is opened, which waits for its writer.
        if (!job.RemoveStaleParts) {
            const QStringList stale = split::FindStaleParts(job.OutputFolder, partsName, 0);
            if (!stale.isEmpty())
                throw platform::Exception(
                    split::StreamStalePartsText(job.OutputFolder, stale)
                    + QStringLiteral("\r\nNothing was read from %1; --replace removes them.").arg(shownSource));
        }
        split::SplitSource source(split::StreamedSource{job.SourcePath, shownSource});
        job.HeldSource = &source;
        return RunSplit(job, parsed, console);
    }

    // As the window does: a missing, locked or unsplittable source and sizes
    // that cannot be cut are reported before anything is created, and the
    // source is held open until the run has ended.
    split::SplitSource source(job.SourcePath);
    job.SourceFileSize = source.Size();
    job.HeldSource = &source;

    if (parts) {
        const int32_t count = platform::StrToInt(*parts, platform::IntSyntax::DecimalOnly);
        // The window's count field cannot leave these limits; here a count
        // outside them is refused rather than silently moved into them.
        const split::PartCountRange limits = split::PartCountLimits(job.SourceFileSize);
        if (count < limits.Minimum || count > limits.Maximum)
            throw platform::EConvertError(QStringLiteral("The part count must lie between %1 and %2 for this file")
                                              .arg(limits.Minimum)
                                              .arg(limits.Maximum));
        job.Plan = PlanEqualParts(job.SourceFileSize, count);
    } else {
        job.Plan = PlanVolume(job.SourceFileSize, *volume);
    }

    if (const auto recovery = parsed.Option(QStringLiteral("--recovery"))) {
        job.RecoveryCount = platform::StrToInt(*recovery, platform::IntSyntax::DecimalOnly);
        if (job.RecoveryCount < 0 || job.RecoveryCount > split::MostRecoveryFiles)
            throw platform::EConvertError(
                QStringLiteral("The recovery file count must lie between 0 and %1").arg(split::MostRecoveryFiles));
    }
    if (!job.RemoveStaleParts) {
        const QStringList stale =
            split::FindStaleParts(job.OutputFolder, platform::ExtractFileName(job.SourcePath), job.Plan.PartCount);
        if (!stale.isEmpty())
            throw platform::Exception(split::StalePartsText(job.OutputFolder, stale)
                                      + QStringLiteral("\r\nThe file was not split; --replace removes them."));
    }

    return RunSplit(job, parsed, console);
}

} // namespace cli
