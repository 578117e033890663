// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// parcelon-cli md5: digests as md5sum writes them, and md5sum -c's check of a list.
#include "checksum/TinyHash.h"
#include "cli/Arguments.h"
#include "cli/ChecksumList.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

#include <memory>
#include <optional>

namespace cli {

namespace {

// Serves both as the stream name when md5 reads standard input and as the name ListName puts in
// messages, so both modes speak of standard input in the same words.
const QString StandardInputName = QStringLiteral("standard input");

// What md5 reads for a name: "-" is standard input from where it stands, as
// for md5sum; anything else is opened, a pipe too.
std::unique_ptr<platform::FileStream> OpenForDigest(const QString& name)
{
    // Only the exact text "-" means standard input; any other spelling, such as "./-", is resolved
    // against the current folder and opened as a file.
    if (name == QLatin1String("-"))
        return std::make_unique<platform::FileStream>(platform::StandardInput(), StandardInputName);
    return std::make_unique<platform::FileStream>(platform::AbsolutePath(name), platform::FileMode::OpenReadWaiting);
}

// How messages name a list: md5sum's words for standard input.
QString ListName(const QString& name) { return name == QLatin1String("-") ? StandardInputName : name; }

// Digests the whole stream and returns the digest as hex text. When the digest throws, Finish is
// never reached, so each caller clears the progress line in its own catch block before it reports
// the error.
QString DigestFile(const QString& path, const QString& shownName, Progress& progress)
{
    const auto stream = OpenForDigest(path);
    // Stays empty unless the progress line is shown for a regular file, so DigestStream then gets
    // no callback of ours.
    TinyHash::TDigestProgress report;
    // A pipe has no size to show a part of.
    if (progress.Enabled() && platform::EntryOf(stream->Handle()).kind == platform::EntryKind::File) {
        // The total starts unknown; the callback sets it from the size DigestStream reports with
        // each step.
        progress.Start(-1);
        progress.SetItem(shownName);
        // Captures the progress line by reference, which is sound because DigestStream returns
        // before this function does; the first argument is ignored.
        report = [&](int32_t, int64_t size, int64_t position) {
            progress.SetTotal(size);
            progress.SetDone(position);
            progress.Update();
        };
    }
    QString hex = TinyHash::DigestToHex(TinyHash::DigestStream(*stream, report));
    // Called whether or not the line is shown: Finish returns at once for a line that is not
    // shown.
    progress.Finish();
    return hex;
}

// Builds a count with its noun, e.g. (1, "line is", "lines are") gives "1 line is" and 3 gives "3
// lines are"; zero also takes the plural.
QString CountText(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// Whether nothing has the name, for --ignore-missing: a file the open could
// not read for another reason is still a failure.
bool NamesNothing(const QString& name)
{
    try {
        // "-" never counts as missing, so a list that names standard input is still reported as
        // unreadable.
        return name != QLatin1String("-") && platform::EntryOf(platform::AbsolutePath(name)).NamesNothing();
    } catch (const platform::Exception&) {
        return false;
    }
}

// md5sum's options. As there, --status, --warn and --quiet undo each other,
// the last given counting.
struct Md5Options {
    // All prints every result line; Quiet prints only failures; Status prints nothing but the exit
    // status; Warn also reports each improperly formatted line.
    enum class Report { All, Quiet, Status, Warn };
    bool check = false;
    // Empty means neither -b nor -t was given. When checking, any value at all is refused, --text
    // included; when digesting, an empty value means text mode.
    std::optional<bool> binary; // -b or -t, when given
    bool tag = false;
    bool zero = false;
    bool strict = false;
    bool ignoreMissing = false;
    bool progress = false;
    Report report = Report::All;
    QStringList files;
};

// Usage errors are thrown from here as UsageException with the status Failure.
Md5Options ParseMd5Options(const QStringList& arguments)
{
    // A usage error ends md5 with md5sum's status, not 2.
    const OrderedFlags parsed = ParseFlags(arguments,
                                           {{u'c', QStringLiteral("--check")},
                                            {u'b', QStringLiteral("--binary")},
                                            {u't', QStringLiteral("--text")},
                                            {u'w', QStringLiteral("--warn")},
                                            {u'z', QStringLiteral("--zero")},
                                            {0, QStringLiteral("--tag")},
                                            {0, QStringLiteral("--quiet")},
                                            {0, QStringLiteral("--status")},
                                            {0, QStringLiteral("--strict")},
                                            {0, QStringLiteral("--ignore-missing")},
                                            {0, QStringLiteral("--progress")}},
                                           Failure);
    Md5Options options;
    using Report = Md5Options::Report;
    // Flags come in the order given, so later ones override earlier ones: "-b -t" ends in text
    // mode, and "--quiet --status" ends in Status.
    for (const QString& flag : parsed.flags) {
        if (flag == QLatin1String("--check")) {
            options.check = true;
        } else if (flag == QLatin1String("--binary") || flag == QLatin1String("--text")) {
            options.binary = flag == QLatin1String("--binary");
        } else if (flag == QLatin1String("--tag")) {
            // As md5sum's: binary too, so that only a --text after it contradicts it.
            options.tag = true;
            // So "--tag -t" leaves binary false and is refused below, while "-t --tag" leaves it
            // true and is accepted.
            options.binary = true;
        } else if (flag == QLatin1String("--zero")) {
            options.zero = true;
        } else if (flag == QLatin1String("--strict")) {
            options.strict = true;
        } else if (flag == QLatin1String("--ignore-missing")) {
            options.ignoreMissing = true;
        } else if (flag == QLatin1String("--progress")) {
            options.progress = true;
        } else {
            // The flags left over here are exactly --quiet, --status and --warn, since -w is
            // spelled --warn.
            options.report = flag == QLatin1String("--quiet")    ? Report::Quiet
                             : flag == QLatin1String("--status") ? Report::Status
                                                                 : Report::Warn;
        }
    }
    // md5sum's refusals, in its order.
    const auto refuse = [](const QString& message) { throw UsageException(message, Failure); };
    // The dereference relies on tag having set binary; binary is only ever assigned a bool after
    // that.
    if (options.tag && !*options.binary)
        refuse(QStringLiteral("--tag does not support --text mode"));
    if (options.check) {
        if (options.zero)
            refuse(QStringLiteral("the --zero option is not supported when verifying checksums"));
        if (options.tag)
            refuse(QStringLiteral("the --tag option is meaningless when verifying checksums"));
        // Tests whether a value is present, not whether it is true, so a lone --text is refused
        // too.
        if (options.binary)
            refuse(QStringLiteral("the --binary and --text options are meaningless when verifying checksums"));
    } else {
        const auto onlyWhenChecking = [&](bool given, const char* option) {
            if (given)
                refuse(QStringLiteral("the %1 option is meaningful only when verifying checksums")
                           .arg(QLatin1String(option)));
        };
        onlyWhenChecking(options.ignoreMissing, "--ignore-missing");
        // Only one Report value can hold, so at most one of these three checks can refuse.
        onlyWhenChecking(options.report == Report::Status, "--status");
        onlyWhenChecking(options.report == Report::Warn, "--warn");
        onlyWhenChecking(options.report == Report::Quiet, "--quiet");
        onlyWhenChecking(options.strict, "--strict");
    }
    // No name: standard input, as for md5sum.
    options.files = parsed.plain.isEmpty() ? QStringList{QStringLiteral("-")} : parsed.plain;
    return options;
}

// Returns whether the list proved every file it names. A failure to open or read the list itself
// throws a platform::Exception, which Md5 catches.
bool CheckList(const QString& list, const Md5Options& options, Console& console)
{
    using Report = Md5Options::Report;
    const auto stream = OpenForDigest(list);
    ListLines lines(*stream);
    // --quiet keeps a check to what failed, the line included.
    Progress progress(console, ShowsProgress(console, options.progress, options.report == Report::Quiet));
    // The same mark is passed to each line's parse throughout the list.
    NameMark mark = NameMark::Unknown;
    // formatted counts the lines that parsed. A file skipped by --ignore-missing counts there but
    // in none of the result counters.
    int formatted = 0, improper = 0, unreadable = 0, mismatched = 0, matched = 0;
    int lineNumber = 0;
    // Set when an overlong line stops the read; it makes the whole list fail.
    bool cut = false;
    for (QByteArray line;;) {
        const ListLines::Result read = lines.Next(line);
        if (read == ListLines::Result::End)
            break;
        ++lineNumber;
        // The overlong line counts as improper, and no later line of the list is read.
        if (read == ListLines::Result::TooLong) {
            ++improper;
            cut = true;
            ReportError(console,
                        QStringLiteral("%1: line %2 is longer than %3 bytes; the rest of the list was not read")
                            .arg(ListName(list))
                            .arg(lineNumber)
                            .arg(ListLines::LongestLine));
            break;
        }
        // Drops the carriage return left by a CRLF list, so neither the digest nor the name keeps
        // it.
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines and comments are neither checked nor counted as improper, but they still
        // advance lineNumber.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        auto entry = ParseCheckLine(line, mark);
        // A list read from standard input cannot name it again.
        if (entry && list == QLatin1String("-") && entry->name == QLatin1String("-"))
            entry.reset();
        if (!entry) {
            ++improper;
            // Without --warn, improper lines show only in the summary warning below.
            if (options.report == Report::Warn)
                ReportError(console, QStringLiteral("%1: %2: improperly formatted MD5 checksum line")
                                         .arg(ListName(list))
                                         .arg(lineNumber));
            continue;
        }
        ++formatted;
        QString result;
        try {
            // An exact byte comparison, so the listed digest must use the same letter case that
            // DigestToHex produces.
            const bool same = DigestFile(entry->name, entry->name, progress).toLatin1() == entry->hex;
            result = same ? QStringLiteral("OK") : QStringLiteral("FAILED");
            (same ? matched : mismatched) += 1;
        } catch (const platform::Exception& e) {
            // The throw skipped DigestFile's Finish, so the line is cleared here before the error
            // is reported.
            progress.Clear();
            // With --ignore-missing, a missing file leaves no result line and no counter change
            // beyond formatted.
            if (options.ignoreMissing && NamesNothing(entry->name))
                continue;
            ReportError(console, e.Message());
            result = QStringLiteral("FAILED open or read");
            ++unreadable;
        }
        // Status hides every result line; Quiet hides only the OK lines, so "FAILED open or read"
        // still shows.
        if (options.report == Report::Status || (options.report == Report::Quiet && result == QLatin1String("OK")))
            continue;
        console.out << CheckedName(entry->name) << ": " << result << '\n';
        console.out.flush();
    }
    // An empty list, or one with only blank lines and comments, fails here without the summary
    // warnings.
    if (formatted == 0) {
        ReportError(console, QStringLiteral("%1: no properly formatted checksum lines found").arg(ListName(list)));
        return false;
    }
    // --status hides these warnings, but the return value still reflects them.
    if (options.report != Report::Status) {
        if (improper)
            ReportError(
                console,
                QStringLiteral("WARNING: %1 improperly formatted").arg(CountText(improper, "line is", "lines are")));
        if (unreadable)
            ReportError(console, QStringLiteral("WARNING: %1 could not be read")
                                     .arg(CountText(unreadable, "listed file", "listed files")));
        if (mismatched)
            ReportError(console, QStringLiteral("WARNING: %1 did NOT match")
                                     .arg(CountText(mismatched, "computed checksum", "computed checksums")));
        // For example, a list whose files are all missing: formatted is above zero and matched is
        // zero.
        if (options.ignoreMissing && !matched)
            ReportError(console, QStringLiteral("%1: no file was verified").arg(ListName(list)));
    }
    // Lines not read were not checked; a list whose files were all missing proved nothing.
    return matched && !mismatched && !unreadable && !cut && !(options.strict && improper);
}

} // namespace

// Returns Success only when every list checks out, or when every file was digested.
int Md5(const QStringList& arguments, Console& console)
{
    const Md5Options options = ParseMd5Options(arguments);
    bool ok = true;
    if (options.check) {
        for (const QString& list : options.files) {
            try {
                // CheckList is called before "&& ok" is tested, so every list is checked even
                // after an earlier one fails.
                ok = CheckList(list, options, console) && ok;
            } catch (const platform::Exception& e) {
                ReportError(console, e.Message());
                ok = false;
            }
        }
        return ok ? Success : Failure;
    }

    // --tag takes precedence; after it, only an explicit -b gives Binary, and both -t and no flag
    // give Text.
    const DigestStyle style = options.tag                      ? DigestStyle::Tag
                              : options.binary.value_or(false) ? DigestStyle::Binary
                                                               : DigestStyle::Text;
    // -z ends each line with a NUL and leaves the names as they are.
    const QChar end = options.zero ? QChar(u'\0') : QChar(u'\n');
    // In digest mode only --progress and the terminal decide, since no report option is allowed
    // here.
    Progress progress(console, ShowsProgress(console, options.progress, false));
    for (const QString& file : options.files) {
        try {
            // Each file is digested and printed on its own, so a failure does not stop the files
            // after it.
            console.out << DigestLine(DigestFile(file, file, progress), file, style, !options.zero) << end;
            console.out.flush();
        } catch (const platform::Exception& e) {
            // Finish was skipped by the throw, so the line is cleared before the error is
            // reported.
            progress.Clear();
            ReportError(console, e.Message());
            ok = false;
        }
    }
    return ok ? Success : Failure;
}

} // namespace cli
