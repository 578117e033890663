// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli join: the window's part discovery, checks and join run.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/StopOnSignals.h"
#include "cli/SystemConsole.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <vector>

namespace cli {

int Join(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--out")},
                                         {QStringLiteral("--force"), QStringLiteral("--replace"),
                                          QStringLiteral("--progress"), QStringLiteral("--quiet")});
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
    Progress progress(console, ShowsProgress(console, parsed.Has(QStringLiteral("--progress")),
                                             parsed.Has(QStringLiteral("--quiet"))));
    join::JoinEvents events;
    events.Pump = StopOnSignals::Pump;
    join::JoinJob job;
    job.Parts = verdict.Parts;
    job.OutputPath = output;
    job.Expected = verdict.Expected;
    // Done: the parts joined whole, and what the copy moved of the part at hand.
    const qsizetype partCount = verdict.Parts.size();
    std::vector<int64_t> joinedBefore{0};
    for (const int64_t size : verdict.Expected.Sizes)
        joinedBefore.push_back(joinedBefore.back() + size);
    int64_t joinedWhole = 0, inPart = 0;
    const auto atPart = [&](qsizetype joined) {
        joinedWhole = joinedBefore[size_t(std::min(joined, qsizetype(joinedBefore.size()) - 1))];
        inPart = 0;
        progress.SetDone(joinedWhole);
        if (joined < partCount)
            progress.SetItem(QStringLiteral("%1 (%2 of %3)")
                                 .arg(platform::ExtractFileName(verdict.Parts[joined]))
                                 .arg(joined + 1)
                                 .arg(partCount));
    };
    if (progress.Enabled()) {
        progress.Start(joinedBefore.back());
        atPart(0);
        events.PartJoined = [&](int k, const QString&) {
            atPart(k);
            progress.Update();
        };
        job.Copy.progress = [&](int64_t bytes) {
            inPart += bytes;
            progress.SetDone(joinedWhole + inPart);
            progress.Update();
        };
    }
    events.Rebuilding = [&](const QStringList& parts) {
        // The output is written from its start again after a part found damaged.
        atPart(0);
        ReportError(console, QStringLiteral("rebuilding from the recovery files: ") + parts.join(QStringLiteral(", ")));
    };
    const join::JoinOutcome outcome = join::RunJoin(job, events);
    progress.Finish();
    if (!outcome.RebuiltParts.isEmpty())
        ReportError(console, join::RebuiltPartsNote(outcome.RebuiltParts));
    // Joined, but not proven: whoever scripts this should know.
    if (verdict.Unproven)
        ReportError(console, *verdict.Unproven);
    return Success;
}

} // namespace cli
