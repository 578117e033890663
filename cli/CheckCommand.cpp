// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli check: a set proven against its record without joining, one
// line per part as md5sum -c writes them.
#include "cli/Arguments.h"
#include "cli/ChecksumList.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/StopOnSignals.h"
#include "cli/SystemConsole.h"
#include "join/JoinPlan.h"
#include "join/SetCheck.h"
#include "platform/FileSystem.h"

namespace cli {

namespace {

using join::PartState;

// md5sum marks a line whose name it escaped with a leading backslash; a later
// name in that line is escaped alike, without a mark of its own.
QString LaterName(const QString& name) { return name.contains(u'\n') ? CheckedName(name).mid(1) : name; }

QString CountText(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString PartCountText(int32_t count)
{
    return count == 0 ? QStringLiteral("no parts") : CountText(count, "part", "parts");
}

struct Tally {
    int mismatched = 0, wrongSize = 0, missing = 0, leftOver = 0, unreadable = 0, recovery = 0;
};

} // namespace

int Check(const QStringList& arguments, Console& console)
{
    // --strict as md5sum's, for scripts that give it: a record the check cannot
    // read whole is refused, and anything short of a proven set fails already.
    const ParsedArguments parsed = Parse(arguments, {},
                                         {QStringLiteral("--quiet"), QStringLiteral("--status"),
                                          QStringLiteral("--strict"), QStringLiteral("--progress")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("check takes one FIRST.001"));
    const QString firstPart = SystemPathText(parsed.plain.front());
    if (join::BaseNameOf(firstPart).isEmpty())
        throw UsageException(QStringLiteral("'%1' is no first part: it needs a name before \".001\"").arg(firstPart));
    // md5sum's --status: the exit status alone says how it went; --quiet: only what failed.
    const bool status = parsed.Has(QStringLiteral("--status"));
    const bool quiet = status || parsed.Has(QStringLiteral("--quiet"));
    // Names as the caller gave the first part's folder: a relative path gives relative names.
    const QString shownFolder = platform::ExtractFilePath(firstPart);
    const auto shown = [&](const QString& path) { return shownFolder + platform::ExtractFileName(path); };
    StopOnSignals stopOnSignals;
    Progress progress(console, ShowsProgress(console, parsed.Has(QStringLiteral("--progress")),
                                             parsed.Has(QStringLiteral("--quiet"))));
    const auto result = [&](const QString& path, const QString& text, bool failed) {
        if (status || (quiet && !failed))
            return;
        // A terminal shows both streams on one screen: results begin a line.
        progress.Clear();
        console.out << CheckedName(shown(path)) << ": " << text << '\n';
        console.out.flush();
    };

    Tally tally;
    join::SetCheckEvents events;
    events.Pump = StopOnSignals::Pump;
    if (progress.Enabled()) {
        events.PartReading = [&](int64_t k, const QString& path, int32_t count) {
            progress.SetItem(QStringLiteral("%1 (%2 of %3)").arg(platform::ExtractFileName(path)).arg(k).arg(count));
        };
        events.BytesChecked = [&](int64_t done, int64_t total) {
            progress.SetTotal(total);
            progress.SetDone(done);
            progress.Update();
        };
    }
    events.PartChecked = [&](const join::PartCheck& part) {
        if (part.Recovery && part.State != PartState::Ok) {
            ++tally.recovery;
            if (part.State == PartState::Unreadable)
                ReportError(console, part.Error);
            result(part.Path, part.State == PartState::Missing ? QStringLiteral("MISSING") : QStringLiteral("FAILED"),
                   true);
            return;
        }
        switch (part.State) {
        case PartState::Ok:
            result(part.Path, QStringLiteral("OK"), false);
            break;
        case PartState::SizeOnly:
            result(part.Path, QStringLiteral("size OK"), false);
            break;
        case PartState::Failed:
            ++tally.mismatched;
            result(part.Path, QStringLiteral("FAILED"), true);
            break;
        case PartState::HoldsOtherPart:
            ++tally.mismatched;
            result(part.Path, QStringLiteral("FAILED (holds the bytes of %1)").arg(LaterName(shown(part.OtherPath))),
                   true);
            break;
        case PartState::WrongSize:
            ++tally.wrongSize;
            result(part.Path,
                   QStringLiteral("FAILED (%1 bytes, the record says %2)").arg(part.Size).arg(part.RecordedSize), true);
            break;
        case PartState::Missing:
            ++tally.missing;
            result(part.Path, QStringLiteral("MISSING"), true);
            break;
        case PartState::LeftOver:
            ++tally.leftOver;
            result(part.Path, QStringLiteral("LEFT OVER (the set has %1)").arg(PartCountText(part.SetPartCount)), true);
            break;
        case PartState::Unreadable:
            ++tally.unreadable;
            // As md5sum: the system's reason even with --status, then the part's line.
            ReportError(console, part.Error);
            result(part.Path, QStringLiteral("FAILED open or read"), true);
            break;
        }
    };
    // The total comes with the record, once the check has found it.
    progress.Start(-1);
    const join::SetCheck check = join::CheckSet(firstPart, events);
    progress.Finish();
    if (check.Refusal) {
        ReportError(console, *check.Refusal);
        return Failure;
    }
    if (check.WholeMatches) {
        const bool matches = *check.WholeMatches;
        tally.mismatched += matches ? 0 : 1;
        result(check.WholePath, matches ? QStringLiteral("OK") : QStringLiteral("FAILED"), !matches);
    }
    if (check.Proven()) {
        if (!quiet)
            console.out << CheckedName(shown(check.WholePath)) << ": whole, " << PartCountText(check.PartCount)
                        << " proven by " << LaterName(shown(check.RecordPath)) << '\n';
        return Success;
    }
    if (!status) {
        const auto warn = [&](int count, const char* one, const char* many) {
            if (count)
                ReportError(console, QStringLiteral("WARNING: ") + CountText(count, one, many));
        };
        warn(tally.missing, "part is missing", "parts are missing");
        warn(tally.leftOver, "part is left over from an earlier split", "parts are left over from an earlier split");
        warn(tally.wrongSize, "part is not of its recorded size", "parts are not of their recorded sizes");
        warn(tally.unreadable, "part could not be read", "parts could not be read");
        warn(tally.mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
        warn(tally.recovery, "recovery file is missing or damaged", "recovery files are missing or damaged");
    }
    // What the recovery files can do about it, even with --status.
    if (check.Repairable)
        ReportError(console, *check.Repairable
                                 ? QStringLiteral("the recovery files can rebuild what is lost: %1 repair %2")
                                       .arg(ProgramName, firstPart)
                                 : QStringLiteral("the recovery files cannot rebuild what is lost: %1 more would "
                                                  "have been needed")
                                       .arg(check.MoreRecoveryNeeded));
    // Not a part's result: said even with --status.
    if (check.Unproven)
        ReportError(console, *check.Unproven);
    return Failure;
}

} // namespace cli
