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
#include "platform/FileSystem.h"

namespace cli {

int Join(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--out")},
                                         {QStringLiteral("--force"), QStringLiteral("--replace")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("join takes one FIRST.001"));
    // The names come from the path as given (relative to the caller's folder,
    // which is still the current one), so that ".001" in the caller's own
    // folder path does not count.
    const QString firstPart = SystemPathText(parsed.plain.front());
    const join::FirstPartNames names = join::NamesOf(firstPart);
    // The window would propose its folder as the output of such a path.
    if (names.BaseName.isEmpty())
        throw UsageException(QStringLiteral("'%1' is no first part: it needs a name before \".001\"").arg(firstPart));

    const join::PartDiscovery found = join::DiscoverParts(firstPart);
    const auto out = parsed.Option(QStringLiteral("--out"));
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
