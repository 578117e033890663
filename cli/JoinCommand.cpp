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
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <vector>

namespace cli {

namespace {

const QString StandardOutputName = QStringLiteral("standard output");

// A join's job of the verdict's parts, and its progress line: the parts
// joined whole, and what the copy has written of the part at hand.
class JoinProgress {
public:
    JoinProgress(const ParsedArguments& parsed, Console& console, const join::JoinVerdict& verdict)
        : progress_(console, ShowsProgress(console, parsed.Has(QStringLiteral("--progress")),
                                           parsed.Has(QStringLiteral("--quiet")))),
          parts_(verdict.Parts), joinedBefore_{0}
    {
        for (const int64_t size : verdict.Expected.Sizes)
            joinedBefore_.push_back(joinedBefore_.back() + size);
    }

    // The job of the verdict's parts into the output, its events told to the line.
    join::JoinJob Job(const join::JoinVerdict& verdict, const QString& outputPath, join::JoinEvents& events)
    {
        join::JoinJob job;
        job.Parts = verdict.Parts;
        job.OutputPath = outputPath;
        job.Expected = verdict.Expected;
        events.Pump = StopOnSignals::Pump;
        if (!progress_.Enabled())
            return job;
        progress_.Start(joinedBefore_.back());
        AtPart(0);
        events.PartJoined = [this](int k, const QString&) {
            AtPart(k);
            progress_.Update();
        };
        job.Copy.progress = [this](int64_t bytes) {
            inPart_ += bytes;
            progress_.SetDone(joinedWhole_ + inPart_);
            progress_.Update();
        };
        return job;
    }

    void Finish() { progress_.Finish(); }

    // The parts before the given count are joined whole.
    void AtPart(qsizetype joined)
    {
        joinedWhole_ = joinedBefore_[size_t(std::min(joined, qsizetype(joinedBefore_.size()) - 1))];
        inPart_ = 0;
        progress_.SetDone(joinedWhole_);
        if (joined < parts_.size())
            progress_.SetItem(QStringLiteral("%1 (%2 of %3)")
                                  .arg(platform::ExtractFileName(parts_[joined]))
                                  .arg(joined + 1)
                                  .arg(parts_.size()));
    }

private:
    Progress progress_;
    const QStringList& parts_;
    std::vector<int64_t> joinedBefore_;
    int64_t joinedWhole_ = 0, inPart_ = 0;
};

// What a join that ended says beside its bytes: the parts it rebuilt, and
// that nothing proved them where the set has no record.
int Joined(Console& console, const join::JoinVerdict& verdict, const join::JoinOutcome& outcome)
{
    if (!outcome.RebuiltParts.isEmpty())
        ReportError(console, join::RebuiltPartsNote(outcome.RebuiltParts));
    // Joined, but not proven: whoever scripts this should know.
    if (verdict.Unproven)
        ReportError(console, *verdict.Unproven);
    return Success;
}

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
    join::JoinEvents events;
    JoinProgress progress(parsed, console, verdict);
    const join::JoinJob job = progress.Job(verdict, StandardOutputName, events);
    events.Rebuilding = [&](const QStringList& parts) {
        ReportError(console, QStringLiteral("rebuilding from the recovery files: ") + parts.join(QStringLiteral(", ")));
    };
    platform::FileStream output(standardOutput, StandardOutputName);
    join::JoinOutcome outcome;
    try {
        outcome = join::StreamJoin(job, output, events);
    } catch (const platform::EWriteError& e) {
        // The reader has all it wanted (head) or gave up: said once, with the
        // status of a writer the closed pipe's signal ended.
        if (!platform::ReaderClosedPipe(e.Reason()))
            throw;
        ReportError(console, QStringLiteral("standard output was closed by its reader before the join ended"));
        return ClosedPipeStatus;
    }
    progress.Finish();
    return Joined(console, verdict, outcome);
}

} // namespace

int Join(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--out")},
                                         {QStringLiteral("--force"), QStringLiteral("--replace"),
                                          QStringLiteral("--progress"), QStringLiteral("--quiet")});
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
    join::JoinEvents events;
    JoinProgress progress(parsed, console, verdict);
    const join::JoinJob job = progress.Job(verdict, output, events);
    events.Rebuilding = [&](const QStringList& parts) {
        // The output is written from its start again after a part found damaged.
        progress.AtPart(0);
        ReportError(console, QStringLiteral("rebuilding from the recovery files: ") + parts.join(QStringLiteral(", ")));
    };
    const join::JoinOutcome outcome = join::RunJoin(job, events);
    progress.Finish();
    return Joined(console, verdict, outcome);
}

} // namespace cli
