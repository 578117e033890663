// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli repair: a set's lost or damaged files rebuilt in place from its
// recovery files.
#include "cli/Arguments.h"
#include "cli/ChecksumList.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/StopOnSignals.h"
#include "cli/SystemConsole.h"
#include "join/JoinPlan.h"
#include "join/SetRepair.h"
#include "platform/FileSystem.h"

namespace cli {

// Returns Failure when the set refuses repair. Exceptions thrown while repairing are not caught
// here and pass to the caller.
int Repair(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {}, {QStringLiteral("--quiet")});
    // Exactly one plain argument is accepted; --quiet is the only flag.
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("repair takes one FIRST.001"));
    const QString firstPart = SystemPathText(parsed.plain.front());
    if (join::BaseNameOf(firstPart).isEmpty())
        throw UsageException(QStringLiteral("'%1' is no first part: it needs a name before \".001\"").arg(firstPart));
    const bool quiet = parsed.Has(QStringLiteral("--quiet"));
    // Names as the caller gave the first part's folder.
    const QString shownFolder = platform::ExtractFilePath(firstPart);
    const auto shown = [&](const QString& path) { return CheckedName(shownFolder + platform::ExtractFileName(path)); };

    // Kept alive until RepairSet returns, because the events' Pump checks it.
    StopOnSignals stopOnSignals;
    // Shown only when standard error is a terminal; --quiet does not affect it.
    Progress progress(console);
    join::SetRepairEvents events;
    events.Pump = StopOnSignals::Pump;
    events.GroupReading = [&](int32_t first, int32_t last, int32_t count) {
        // The last group (last == count) is always drawn, whatever the throttle; the others at
        // most once per interval.
        if (progress.Due(last == count))
            progress.Show(
                QStringLiteral("%1: reading parts %2 to %3 of %4").arg(ProgramName).arg(first).arg(last).arg(count));
    };
    const join::SetRepair repair = join::RepairSet(firstPart, events);
    // Clears the line before any refusal message or result line is written.
    progress.Clear();
    if (repair.Refusal) {
        ReportError(console, *repair.Refusal);
        return Failure;
    }
    // With --quiet, the exit status alone tells the outcome.
    if (!quiet) {
        for (const auto& [damaged, aside] : repair.MovedAside)
            console.out << shown(damaged) << ": moved aside to " << platform::ExtractFileName(aside) << '\n';
        for (const QString& path : repair.Rebuilt)
            console.out << shown(path) << ": REBUILT\n";
        // The wording depends only on whether anything was rebuilt.
        console.out << shown(repair.WholePath) << ": "
                    << (repair.Rebuilt.isEmpty() ? QStringLiteral("nothing to repair, every file proven by ")
                                                 : QStringLiteral("repaired, every file proven by "))
                    << platform::ExtractFileName(repair.RecordPath) << '\n';
    }
    return Success;
}

} // namespace cli
