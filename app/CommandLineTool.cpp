#include "app/CommandLineTool.h"

#include "checksum/TinyHash.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

const QString ProgramName = QStringLiteral("parcelon-cli");
const QString StandardInputName = QStringLiteral("standard input");

const char* const HelpText = R"(Usage: parcelon-cli COMMAND [ARGUMENT]...
Split a file into numbered parts, join such parts, compute MD5 checksums.

  split FILE (--parts N | --volume SIZE[KB|MB|GB]) [--out DIR] [--replace] [--md5]
        cut FILE into N equal parts, or into parts of SIZE bytes (units are
        decimal: 1 KB = 1000 bytes, 1 MB = 1,000,000 bytes); the parts are
        named FILE.001, FILE.002, ... and go into DIR (default: FILE's folder),
        replacing files of those names, beside the set's record FILE.parcelon
        (its name, size, part sizes, and whether the split finished);
        parts of an earlier split numbered above the new last part are
        refused, or removed with --replace; --md5 adds each part's and FILE's
        MD5 to the record, as lines md5sum -c reads
  join FIRST.001 [--out FILE] [--force]
        find the parts beside FIRST.001 and concatenate them in number order
        into FILE (default: FIRST.001's name up to ".001"; when that file
        exists, the same name with "_joined" before its last four characters,
        and a refusal when that one exists too); the parts are checked against
        the set record the split wrote beside them, and their MD5s when it
        holds them; without a record, parts before the last that differ in
        size from the first are refused unless --force is given
  md5 FILE...
        print one line per file as md5sum does; FILE "-" is standard input
  md5 -c LIST...
        check the files listed in each LIST, as md5sum -c does; LIST "-" is
        standard input

      --help     display this help and exit
      --version  output version information and exit

Relative paths are taken from the current folder. Pipes are read by md5 only.
An interrupt, termination or hang-up stops a split or join and removes the
part or output it was writing; a split's record then says it is unfinished.
Exit status: 0 on success, 1 on failure, 2 for a usage error, 128 + the
signal's number when a signal stopped the command.
)";

class UsageException : public std::exception {
public:
    explicit UsageException(QString message) : message_(std::move(message)) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return "usage error"; }

private:
    QString message_;
};

// Options of one command: "--name value" pairs and plain arguments.
struct ParsedArguments {
    std::map<QString, QString> options;
    QStringList plain;

    std::optional<QString> Option(const QString& name) const
    {
        const auto found = options.find(name);
        return found == options.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    bool Has(const QString& name) const { return options.count(name) != 0; }
};

// valueOptions take a value ("--out DIR", "--out=DIR"); flagOptions take none.
ParsedArguments Parse(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flagOptions = {})
{
    ParsedArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            parsed.plain += arguments.mid(i + 1);
            break;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            QString name = argument, value;
            const qsizetype equals = argument.indexOf(u'=');
            if (equals > 0) {
                name = argument.left(equals);
                value = argument.mid(equals + 1);
            } else if (valueOptions.contains(name)) {
                if (i + 1 >= arguments.size())
                    throw UsageException(QStringLiteral("option '%1' requires an argument").arg(name));
                value = arguments[++i];
            }
            if (flagOptions.contains(name) && equals > 0)
                throw UsageException(QStringLiteral("option '%1' doesn't allow an argument").arg(name));
            if (!valueOptions.contains(name) && !flagOptions.contains(name))
                throw UsageException(QStringLiteral("unrecognized option '%1'").arg(argument));
            if (parsed.options.count(name))
                throw UsageException(QStringLiteral("option '%1' given twice").arg(name));
            parsed.options[name] = value;
        } else if (argument.size() > 1 && argument.startsWith(u'-')) {
            throw UsageException(QStringLiteral("invalid option '%1'").arg(argument));
        } else {
            parsed.plain << argument;
        }
    }
    return parsed;
}

// What md5 reads for a name: "-" is standard input from where it stands, as
// for md5sum; anything else is opened, a pipe too.
std::unique_ptr<platform::TFileStream> OpenForDigest(const QString& name)
{
    if (name == QLatin1String("-"))
        return std::make_unique<platform::TFileStream>(STDIN_FILENO, StandardInputName);
    return std::make_unique<platform::TFileStream>(platform::AbsolutePath(name), platform::FileMode::OpenReadWaiting);
}

// How messages name a list: md5sum's words for standard input.
QString ListName(const QString& name) { return name == QLatin1String("-") ? StandardInputName : name; }

// A message on the error stream, after the results written so far. The window's
// texts break their lines with CR LF; a terminal takes LF.
void ReportError(Console& console, const QString& message)
{
    console.out.flush();
    console.err << ProgramName << ": " << QString(message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << '\n';
    console.err.flush();
}

class Progress {
public:
    explicit Progress(Console& console) : console_(console) {}
    ~Progress() { Clear(); }
    bool Enabled() const { return console_.errIsTerminal; }
    void Show(const QString& text)
    {
        if (!Enabled())
            return;
        console_.err << '\r' << text << QStringLiteral("\x1b[K");
        console_.err.flush();
        shown_ = true;
    }
    void Clear()
    {
        if (shown_) {
            console_.err << QStringLiteral("\r\x1b[K");
            console_.err.flush();
        }
        shown_ = false;
    }

private:
    Console& console_;
    bool shown_ = false;
};

// The signal that asked a split or join to stop; 0 while none has.
volatile std::sig_atomic_t StopSignal = 0;

extern "C" void RequestStop(int signal) { StopSignal = signal; }

// While a split or join writes files, an interrupt, a termination or a hang-up
// stops it at its next pump (ERunStopped, as the window's stop does), so that
// the engine removes the part or output it left unfinished rather than the
// process dying with it on disk. Signals ignored when the command began (nohup,
// a background job) stay ignored.
class StopOnSignals {
public:
    StopOnSignals()
    {
        StopSignal = 0;
        struct sigaction stop {};
        stop.sa_handler = RequestStop;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], nullptr, &saved_[i]);
            if (saved_[i].sa_handler != SIG_IGN)
                ::sigaction(Signals[i], &stop, nullptr);
        }
    }
    ~StopOnSignals()
    {
        for (size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &saved_[i], nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    static void Pump()
    {
        if (StopSignal)
            throw platform::ERunStopped();
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(Signals)] {};
};

// "400MB" → ("400", "MB"); a number without a unit counts bytes.
std::pair<QString, QString> SplitVolumeUnit(const QString& volume)
{
    for (const char* unit : {"KB", "MB", "GB"})
        if (volume.endsWith(QLatin1String(unit), Qt::CaseInsensitive))
            return {volume.chopped(2), QLatin1String(unit)};
    return {volume, QString()};
}

// The window's sizing, with what its fields never let through refused: a
// volume without a number (the field's empty text reads as 100), and a count
// whose rounding leaves parts of a small file empty (ten bytes in six parts:
// five of two bytes and an empty one). An empty file splits into empty parts.
split::SplitPlan PlanVolume(int64_t sourceSize, const QString& volume)
{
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

split::SplitPlan PlanEqualParts(int64_t sourceSize, int32_t count)
{
    const split::SplitPlan plan = split::PlanEqualParts(sourceSize, count);
    if (sourceSize > 0 && (plan.PartSize < 1 || int64_t(plan.PartCount - 1) * plan.PartSize >= sourceSize))
        throw platform::EConvertError(
            QStringLiteral("%1 parts of a file of %2 bytes would leave a part empty").arg(count).arg(sourceSize));
    return plan;
}

int Split(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--parts"), QStringLiteral("--volume"), QStringLiteral("--out")},
                                         {QStringLiteral("--replace"), QStringLiteral("--md5")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("split takes one FILE"));
    const auto parts = parsed.Option(QStringLiteral("--parts"));
    const auto volume = parsed.Option(QStringLiteral("--volume"));
    if (parts.has_value() == volume.has_value())
        throw UsageException(QStringLiteral("split needs either --parts or --volume"));
    const auto out = parsed.Option(QStringLiteral("--out"));

    // Paths are made absolute against the caller's folder now, whatever the
    // engines later do with the process's current folder; an empty path stays
    // empty, so that the engines refuse it in their own words.
    split::SplitJob job;
    job.SourcePath = platform::AbsolutePath(parsed.plain.front());
    job.OutputFolder = out ? platform::AbsolutePath(*out) : platform::ExtractFilePath(job.SourcePath);
    // As the window does: a missing, locked or unsplittable source and sizes
    // that cannot be cut are reported before anything is created, and the
    // source is held open until the run has ended.
    const split::SplitSource source(job.SourcePath);
    job.SourceFileSize = source.Size();

    if (parts) {
        const int32_t count = platform::StrToInt(*parts, platform::IntSyntax::DecimalOnly);
        // The window's count field cannot leave these limits; here a count
        // outside them is refused rather than silently moved into them.
        const split::PartCountRange limits = split::PartCountLimits(job.SourceFileSize);
        if (count < limits.Minimum || count > limits.Maximum)
            throw platform::EConvertError(QStringLiteral("The part count must lie between %1 and %2 for this file")
                                              .arg(limits.Minimum).arg(limits.Maximum));
        job.Plan = PlanEqualParts(job.SourceFileSize, count);
    } else {
        job.Plan = PlanVolume(job.SourceFileSize, *volume);
    }

    job.RemoveStaleParts = parsed.Has(QStringLiteral("--replace"));
    job.RecordDigests = parsed.Has(QStringLiteral("--md5"));
    if (!job.RemoveStaleParts) {
        const QStringList stale = split::FindStaleParts(job.OutputFolder, platform::ExtractFileName(job.SourcePath),
                                                        job.Plan.PartCount);
        if (!stale.isEmpty())
            throw platform::Exception(split::StalePartsText(job.OutputFolder, stale)
                                      + QStringLiteral("\r\nThe file was not split; --replace removes them."));
    }

    StopOnSignals stopOnSignals;
    Progress progress(console);
    split::SplitEvents events;
    events.Pump = StopOnSignals::Pump;
    events.PartStarting = [&](int32_t k, const QString& name) {
        progress.Show(QStringLiteral("%1: writing %2 (%3 of %4)").arg(ProgramName, name).arg(k).arg(job.Plan.PartCount));
    };
    split::RunSplit(job, events);
    return Success;
}

int Join(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--out")}, {QStringLiteral("--force")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("join takes one FIRST.001"));
    // The names come from the path as given (relative to the caller's folder,
    // which is still the current one), so that ".001" in the caller's own
    // folder path does not count.
    const QString firstPart = parsed.plain.front();
    const join::FirstPartNames names = join::NamesOf(firstPart);
    // The window would propose its folder as the output of such a path.
    if (names.BaseName.isEmpty())
        throw UsageException(QStringLiteral("'%1' is no first part: it needs a name before \".001\"").arg(firstPart));

    const join::PartDiscovery found = join::DiscoverParts(firstPart);
    const auto out = parsed.Option(QStringLiteral("--out"));
    const join::OutputProposal proposal = join::ProposeOutput(names);
    const QString output = out ? platform::AbsolutePath(*out) : proposal.Path;
    const join::JoinVerdict verdict = join::VerifyJoin(found.WorkList, found.BaseName, output, names.FirstPart);
    if (verdict.Refusal)
        throw platform::Exception(*verdict.Refusal);
    // Other splitters cut by lines and make such sets on purpose.
    if (verdict.Uneven && !parsed.Has(QStringLiteral("--force")))
        throw platform::Exception(join::UnevenPartText(*verdict.Uneven)
                                  + QStringLiteral("\r\nGive --force to join them all the same."));
    // The window would overwrite a moved-aside name that is taken as well.
    if (!out && proposal.MovedAside && platform::FileExists(proposal.Path))
        throw platform::Exception(QStringLiteral("\"%1\" and \"%2\" both exist; name the output with --out")
                                      .arg(found.OutputPath, proposal.Path));
    if (!out && proposal.MovedAside)
        ReportError(console, join::JoinFileExistsText(proposal.Path));

    StopOnSignals stopOnSignals;
    Progress progress(console);
    join::JoinEvents events;
    events.Pump = StopOnSignals::Pump;
    events.PartJoined = [&](int k, const QString&) {
        progress.Show(QStringLiteral("%1: joined %2 of %3 parts").arg(ProgramName).arg(k).arg(found.WorkList.size()));
    };
    join::JoinJob job;
    job.Parts = found.WorkList;
    job.OutputPath = output;
    job.Expected = verdict.Expected;
    join::RunJoin(job, events);
    return Success;
}

// md5sum's escaping: a backslash, a line feed and a carriage return in a name
// are written as \\, \n and \r, and such a line begins with a backslash.
QString Escaped(const QString& name)
{
    QString escaped;
    for (const QChar c : name) {
        if (c == u'\\')
            escaped += QLatin1String("\\\\");
        else if (c == u'\n')
            escaped += QLatin1String("\\n");
        else if (c == u'\r')
            escaped += QLatin1String("\\r");
        else
            escaped += c;
    }
    return escaped;
}

std::optional<QByteArray> Unescaped(const QByteArray& text)
{
    QByteArray name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\0')
            return std::nullopt;
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': name += '\\'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        default: return std::nullopt;
        }
    }
    return name;
}

// A digest line as md5sum writes it, escaped when the name needs it.
QString DigestLine(const QString& hex, const QString& name)
{
    const bool escape = name.contains(u'\\') || name.contains(u'\n') || name.contains(u'\r');
    return escape ? u'\\' + hex + QStringLiteral("  ") + Escaped(name) : hex + QStringLiteral("  ") + name;
}

// The name in a check result; md5sum -c escapes only names with a line feed.
QString CheckedName(const QString& name) { return name.contains(u'\n') ? u'\\' + Escaped(name) : name; }

QString DigestFile(const QString& path, const QString& shownName, Progress& progress)
{
    const auto stream = OpenForDigest(path);
    TinyHash::TDigestProgress report;
    // A pipe has no size to show a percentage of.
    struct stat st {};
    if (progress.Enabled() && ::fstat(stream->Handle(), &st) == 0 && S_ISREG(st.st_mode))
        report = [&](int32_t block, int64_t size, int64_t position) {
            if (block % TinyHash::ProgressEveryBlocks == 0)
                progress.Show(QStringLiteral("%1: %2 %3%").arg(ProgramName, shownName).arg(TinyHash::DigestPercent(size, position)));
        };
    const QString hex = TinyHash::DigestToHex(TinyHash::DigestStream(*stream, report));
    progress.Clear();
    return hex;
}

struct CheckLine {
    QByteArray hex; // lower case
    QString name;
};

// One line of a checksum list: "HEX  NAME", "HEX *NAME", "HEX NAME" or
// "MD5 (NAME) = HEX", escaped when it begins with a backslash.
std::optional<CheckLine> ParseCheckLine(const QByteArray& line)
{
    // No name holds a NUL: cut there, the name would be another file's.
    if (line.contains('\0'))
        return std::nullopt;
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    const bool escaped = at < line.size() && line[at] == '\\';
    const QByteArray rest = line.mid(at + (escaped ? 1 : 0));
    QByteArray hex, name;
    constexpr qsizetype HexLength = 32;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const auto afterBlanks = [&](qsizetype from) {
        while (from < rest.size() && isBlank(rest[from]))
            ++from;
        return from;
    };
    if (rest.startsWith("MD5")) {
        // "MD5 (NAME) = HEX", the blanks around "(" and "=" optional.
        const qsizetype open = rest.startsWith("MD5 (") ? 5 : rest.startsWith("MD5(") ? 4 : -1;
        const qsizetype close = rest.lastIndexOf(')');
        if (open < 0 || close < open)
            return std::nullopt;
        name = rest.mid(open, close - open);
        const qsizetype equals = afterBlanks(close + 1);
        if (equals == rest.size() || rest[equals] != '=')
            return std::nullopt;
        hex = rest.mid(afterBlanks(equals + 1));
    } else {
        if (rest.size() < HexLength + 2 || !isBlank(rest[HexLength]))
            return std::nullopt;
        hex = rest.left(HexLength);
        const qsizetype nameAt = HexLength + 1 + (rest[HexLength + 1] == ' ' || rest[HexLength + 1] == '*' ? 1 : 0);
        name = rest.mid(nameAt);
    }
    if (hex.size() != HexLength || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    if (escaped) {
        const auto unescaped = Unescaped(name);
        if (!unescaped)
            return std::nullopt;
        name = *unescaped;
    }
    if (name.isEmpty())
        return std::nullopt;
    return CheckLine{hex.toLower(), platform::PathFromNative(name)};
}

QString CountText(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// The lines of a list, one at a time and in bounded memory, read to the end
// and not by the size, as a list may come through a pipe.
class ListLines {
public:
    // No line longer than this can name a file the system would open.
    static constexpr qsizetype LongestLine = 65536;
    enum class Result { Line, TooLong, End };

    explicit ListLines(platform::TStream& stream) : stream_(stream) {}

    Result Next(QByteArray& line)
    {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', at_);
            const qsizetype length = (end < 0 ? buffer_.size() : end) - at_;
            // Too long to be a line of a list: the rest is not read, so that a
            // stream without line ends (/dev/zero) ends here too.
            if (length > LongestLine)
                return Result::TooLong;
            if (end >= 0 || (ended_ && length > 0)) {
                line = buffer_.mid(at_, length);
                at_ += length + (end >= 0 ? 1 : 0);
                return Result::Line;
            }
            if (ended_)
                return Result::End;
            buffer_.remove(0, at_);
            at_ = 0;
            const qsizetype filled = buffer_.size();
            buffer_.resize(filled + ReadSize);
            const int64_t n = stream_.Read(buffer_.data() + filled, ReadSize);
            buffer_.resize(filled + static_cast<qsizetype>(n));
            ended_ = n == 0;
        }
    }

private:
    static constexpr qsizetype ReadSize = 65536;
    platform::TStream& stream_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool ended_ = false;
};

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

using Command = std::function<int(const QStringList&, Console&)>;

const std::map<QString, Command>& Commands()
{
    static const std::map<QString, Command> commands{
        {QStringLiteral("split"), Split},
        {QStringLiteral("join"), Join},
        {QStringLiteral("md5"), Md5},
    };
    return commands;
}

bool AsksForHelp(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--help"))
            return true;
    }
    return false;
}

} // namespace

int Execute(const QStringList& arguments, Console console)
{
    try {
        if (arguments.isEmpty())
            throw UsageException(QStringLiteral("missing command"));
        const QString& command = arguments.front();
        if (command == QLatin1String("--help")) {
            console.out << HelpText;
            return Success;
        }
        if (command == QLatin1String("--version")) {
            console.out << ProgramName << ' ' << PARCELON_VERSION << '\n';
            return Success;
        }
        const auto found = Commands().find(command);
        if (found == Commands().end())
            throw UsageException(QStringLiteral("unknown command '%1'").arg(command));
        if (AsksForHelp(arguments.mid(1))) {
            console.out << HelpText;
            return Success;
        }
        return found->second(arguments.mid(1), console);
    } catch (const platform::ERunStopped&) {
        // Stopped by a signal, with what was unfinished removed: the status a
        // shell gives a command that signal ended.
        return 128 + StopSignal;
    } catch (const UsageException& e) {
        console.err << ProgramName << ": " << e.Message() << '\n'
                    << QStringLiteral("Try '%1 --help' for more information.\n").arg(ProgramName);
        return UsageError;
    } catch (...) {
        ReportError(console, platform::CurrentExceptionText());
        return Failure;
    }
}

} // namespace cli
