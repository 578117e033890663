// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli join: the window's part discovery, checks and join run.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/StopOnSignals.h"
#include "cli/SystemConsole.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace cli {

namespace {

const QString StandardOutputName = QStringLiteral("standard output");

// A pipe cannot be taken back: every part is proven before its bytes go out,
// and a join that stops says that what went out is not the whole file.
int JoinToStandardOutput(const ParsedArguments& parsed, const join::FirstPartNames& names,
                         const join::PartDiscovery& found, Console& console)
{
    const platform::NativeHandle standardOutput = platform::StandardOutput();
    if (platform::IsTerminal(standardOutput))
        throw platform::Exception(
            QStringLiteral("Standard output is a terminal: the join would write binary data to the terminal.\r\n"
                           "Send it to a pipe or a file."));
    const join::JoinVerdict verdict =
        join::VerifyJoin(found.WorkList, found.BaseName, join::ProposeOutput(names).Path, names.FirstPart);
    if (verdict.Refusal)
        throw platform::Exception(*verdict.Refusal);
    if (verdict.Uneven && !parsed.Has(QStringLiteral("--force")))
        throw platform::Exception(join::UnevenPartText(*verdict.Uneven)
                                  + QStringLiteral("\r\nGive --force to join them all the same."));
    // Standard output sent into one of the parts would read back what it writes.
    const platform::EntryInfo outputEntry = platform::EntryOf(standardOutput);
    if (outputEntry.kind == platform::EntryKind::File)
        for (const QString& part : verdict.Parts)
            if (platform::EntryOf(part).identity == outputEntry.identity)
                throw platform::Exception(join::OutputIsAPartText(StandardOutputName));

    StopOnSignals stopOnSignals;
    const ClosedPipeAsError closedPipe;
    Progress progress(console);
    join::JoinEvents events;
    events.Pump = StopOnSignals::Pump;
    const qsizetype partCount = verdict.Parts.size();
    events.PartJoined = [&](int k, const QString&) {
        if (progress.Due(k == partCount))
            progress.Show(QStringLiteral("%1: joined %2 of %3 parts").arg(ProgramName).arg(k).arg(partCount));
    };
    events.Rebuilding = [&](const QStringList& parts) {
        progress.Clear();
        ReportError(console, QStringLiteral("rebuilding from the recovery files: ") + parts.join(QStringLiteral(", ")));
    };
    join::JoinJob job;
    job.Parts = verdict.Parts;
    job.OutputPath = StandardOutputName;
    job.Expected = verdict.Expected;
    platform::FileStream output(standardOutput, StandardOutputName);
    join::JoinOutcome outcome;
    try {
        outcome = join::StreamJoin(job, output, events);
    } catch (const platform::EWriteError& e) {
        // The reader has all it wanted (head) or gave up: said once, with the
        // status of a writer the closed pipe's signal ended.
        if (!platform::ReaderClosedPipe(e.Reason()))
            throw;
        progress.Clear();
        ReportError(console, QStringLiteral("standard output was closed by its reader before the join ended"));
        return ClosedPipeStatus;
    }
    progress.Clear();
    if (!outcome.RebuiltParts.isEmpty())
        ReportError(console, join::RebuiltPartsNote(outcome.RebuiltParts));
    // Joined, but not proven: whoever scripts this should know.
    if (verdict.Unproven)
        ReportError(console, *verdict.Unproven);
    return Success;
}

} // namespace

int Join(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--out")},
                                         {QStringLiteral("--force"), QStringLiteral("--replace")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("join takes one FIRST.001"));
    const auto out = parsed.Option(QStringLiteral("--out"));
    // "-" is standard output (a file of that name is "./-").
    const bool standardOutput = out && *out == QLatin1String("-");
    if (standardOutput && parsed.Has(QStringLiteral("--replace")))
        throw UsageException(QStringLiteral("--replace is for a file: standard output has nothing to replace"));
    // The names come from the path as given (relative to the caller's folder,
    // which is still the current one), so that ".001" in the caller's own
    // folder path does not count.
    const QString firstPart = SystemPathText(parsed.plain.front());
    const join::FirstPartNames names = join::NamesOf(firstPart);
    // The window would propose its folder as the output of such a path.
    if (names.BaseName.isEmpty())
        throw UsageException(QStringLiteral("'%1' is no first part: it needs a name before \".001\"").arg(firstPart));

    const join::PartDiscovery found = join::DiscoverParts(firstPart);
    if (standardOutput)
        return JoinToStandardOutput(parsed, names, found, console);
    const join::OutputProposal proposal = join::ProposeOutput(names);
    const QString output = out ? platform::AbsolutePath(SystemPathText(*out)) : proposal.Path;
    const join::JoinVerdict verdict = join::VerifyJoin(found.WorkList, found.BaseName, output, names.FirstPart);
    if (verdict.Refusal)
        throw platform::Exception(*verdict.Refusal);
    // A file at the output is the user's: replaced only when asked to. The
    // proposed name is one that names nothing.
    if (!parsed.Has(QStringLiteral("--replace")) && join::OutputWouldReplace(output))
        throw platform::Exception(join::OutputExistsText(output) + QStringLiteral("\r\nGive --replace to replace it."));
    // Other splitters cut by lines and make such sets on purpose.
    if (verdict.Uneven && !parsed.Has(QStringLiteral("--force")))
        throw platform::Exception(join::UnevenPartText(*verdict.Uneven)
                                  + QStringLiteral("\r\nGive --force to join them all the same."));
    if (!out && proposal.MovedAside)
        ReportError(console, join::JoinFileExistsText(proposal.Path));

    StopOnSignals stopOnSignals;
    Progress progress(console);
    join::JoinEvents events;
    events.Pump = StopOnSignals::Pump;
    const qsizetype partCount = verdict.Parts.size();
    events.PartJoined = [&](int k, const QString&) {
        if (progress.Due(k == partCount))
            progress.Show(QStringLiteral("%1: joined %2 of %3 parts").arg(ProgramName).arg(k).arg(partCount));
    };
    events.Rebuilding = [&](const QStringList& parts) {
        progress.Clear();
        ReportError(console, QStringLiteral("rebuilding from the recovery files: ") + parts.join(QStringLiteral(", ")));
    };
    join::JoinJob job;
    job.Parts = verdict.Parts;
    job.OutputPath = output;
    job.Expected = verdict.Expected;
    const join::JoinOutcome outcome = join::RunJoin(job, events);
    progress.Clear();
    if (!outcome.RebuiltParts.isEmpty())
        ReportError(console, join::RebuiltPartsNote(outcome.RebuiltParts));
    // Joined, but not proven: whoever scripts this should know.
    if (verdict.Unproven)
        ReportError(console, *verdict.Unproven);
    return Success;
}

} // namespace cli
