// parcelon-cli md5: digests as md5sum writes them, and md5sum -c's check of a list.
#include "checksum/TinyHash.h"
#include "cli/Arguments.h"
#include "cli/ChecksumList.h"
#include "cli/Commands.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <memory>

namespace cli {

namespace {

const QString StandardInputName = QStringLiteral("standard input");

// What md5 reads for a name: "-" is standard input from where it stands, as
// for md5sum; anything else is opened, a pipe too.
std::unique_ptr<platform::FileStream> OpenForDigest(const QString& name)
{
    if (name == QLatin1String("-"))
        return std::make_unique<platform::FileStream>(platform::StandardInput(), StandardInputName);
    return std::make_unique<platform::FileStream>(platform::AbsolutePath(name), platform::FileMode::OpenReadWaiting);
}

// How messages name a list: md5sum's words for standard input.
QString ListName(const QString& name) { return name == QLatin1String("-") ? StandardInputName : name; }

QString DigestFile(const QString& path, const QString& shownName, Progress& progress)
{
    const auto stream = OpenForDigest(path);
    TinyHash::TDigestProgress report;
    // A pipe has no size to show a percentage of.
    if (progress.Enabled() && platform::EntryOf(stream->Handle()).kind == platform::EntryKind::File)
        report = [&](int32_t block, int64_t size, int64_t position) {
            if (block % TinyHash::ProgressEveryBlocks == 0)
                progress.Show(QStringLiteral("%1: %2 %3%").arg(ProgramName, shownName).arg(TinyHash::DigestPercent(size, position)));
        };
    const QString hex = TinyHash::DigestToHex(TinyHash::DigestStream(*stream, report));
    progress.Clear();
    return hex;
}

QString CountText(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

int CheckList(const QString& list, Console& console)
{
    const auto stream = OpenForDigest(list);
    ListLines lines(*stream);
    Progress progress(console);
    int formatted = 0, improper = 0, unreadable = 0, mismatched = 0;
    int lineNumber = 0;
    bool cut = false;
    for (QByteArray line;;) {
        const ListLines::Result read = lines.Next(line);
        if (read == ListLines::Result::End)
            break;
        ++lineNumber;
        if (read == ListLines::Result::TooLong) {
            ++improper;
            cut = true;
            ReportError(console, QStringLiteral("%1: line %2 is longer than %3 bytes; the rest of the list was not read")
                                     .arg(ListName(list)).arg(lineNumber).arg(ListLines::LongestLine));
            break;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const auto entry = ParseCheckLine(line);
        if (!entry) {
            ++improper;
            continue;
        }
        ++formatted;
        QString result;
        try {
            result = DigestFile(entry->name, entry->name, progress).toLatin1() == entry->hex ? QStringLiteral("OK")
                                                                                              : QStringLiteral("FAILED");
        } catch (const platform::Exception& e) {
            progress.Clear();
            ReportError(console, e.Message());
            result = QStringLiteral("FAILED open or read");
        }
        mismatched += result == QLatin1String("FAILED") ? 1 : 0;
        unreadable += result == QLatin1String("FAILED open or read") ? 1 : 0;
        console.out << CheckedName(entry->name) << ": " << result << '\n';
        console.out.flush();
    }
    if (formatted == 0) {
        ReportError(console, QStringLiteral("%1: no properly formatted checksum lines found").arg(ListName(list)));
        return Failure;
    }
    if (improper)
        ReportError(console, QStringLiteral("WARNING: %1 improperly formatted")
                                 .arg(CountText(improper, "line is", "lines are")));
    if (unreadable)
        ReportError(console, QStringLiteral("WARNING: %1 could not be read")
                                 .arg(CountText(unreadable, "listed file", "listed files")));
    if (mismatched)
        ReportError(console, QStringLiteral("WARNING: %1 did NOT match")
                                 .arg(CountText(mismatched, "computed checksum", "computed checksums")));
    // Lines not read were not checked.
    return mismatched || unreadable || cut ? Failure : Success;
}

} // namespace

int Md5(const QStringList& arguments, Console& console)
{
    bool check = false;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            files += arguments.mid(i + 1);
            break;
        }
        if (argument == QLatin1String("-c") || argument == QLatin1String("--check"))
            check = true;
        else if (argument.size() > 1 && argument.startsWith(u'-'))
            throw UsageException(QStringLiteral("invalid option '%1'").arg(argument));
        else
            files << argument;
    }
    if (check) {
        if (files.isEmpty())
            throw UsageException(QStringLiteral("md5 -c needs at least one LIST"));
        int status = Success;
        for (const QString& list : files) {
            try {
                status = std::max(status, CheckList(list, console));
            } catch (const platform::Exception& e) {
                ReportError(console, e.Message());
                status = Failure;
            }
        }
        return status;
    }
    if (files.isEmpty())
        throw UsageException(QStringLiteral("md5 needs at least one FILE"));

    Progress progress(console);
    int status = Success;
    for (const QString& file : files) {
        try {
            console.out << DigestLine(DigestFile(file, file, progress), file) << '\n';
            console.out.flush();
        } catch (const platform::Exception& e) {
            progress.Clear();
            ReportError(console, e.Message());
            status = Failure;
        }
    }
    return status;
}

} // namespace cli
