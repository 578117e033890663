#include "app/CommandLineTool.h"

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/IntParse.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <map>
#include <optional>

namespace cli {

namespace {

const QString ProgramName = QStringLiteral("parcelon-cli");

const char* const HelpText = R"(Usage: parcelon-cli COMMAND [ARGUMENT]...
Split a file into numbered parts, join such parts, compute MD5 checksums.

  split FILE (--parts N | --volume SIZE[KB|MB|GB]) [--out DIR]
        cut FILE into N equal parts, or into parts of SIZE bytes (units are
        decimal: 1 MB = 1,000,000 bytes); the parts are named FILE.001,
        FILE.002, ... and go into DIR (default: FILE's folder)
  join FIRST.001 [--out FILE]
        find the parts beside FIRST.001 and concatenate them in number order
        into FILE (default: the name without .001, moved aside with _joined
        when that file exists)
  md5 FILE...
        print one line per file as md5sum does
  md5 -c LIST
        check the files listed in LIST, as md5sum -c does

      --help     display this help and exit
      --version  output version information and exit

Exit status: 0 on success, 1 on failure, 2 for a usage error.
)";

class UsageException : public std::runtime_error {
public:
    explicit UsageException(const QString& message) : std::runtime_error(message.toStdString()) {}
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
};

ParsedArguments Parse(const QStringList& arguments, const QStringList& valueOptions)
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
            if (!valueOptions.contains(name))
                throw UsageException(QStringLiteral("unrecognized option '%1'").arg(argument));
            if (parsed.options.count(name))
                throw UsageException(QStringLiteral("option '%1' given twice").arg(name));
            parsed.options[name] = value;
        } else {
            parsed.plain << argument;
        }
    }
    return parsed;
}

// Paths are taken relative to the caller's folder, whatever the engines later
// do with the process's current folder.
QString Absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

class Progress {
public:
    explicit Progress(Console& console) : console_(console) {}
    ~Progress() { Clear(); }
    void Show(const QString& text)
    {
        if (!console_.errIsTerminal)
            return;
        console_.err << '\r' << text << QStringLiteral("\x1b[K");
        console_.err.flush();
        shown_ = true;
    }
    void Clear()
    {
        if (shown_)
            console_.err << QStringLiteral("\r\x1b[K");
        console_.err.flush();
        shown_ = false;
    }

private:
    Console& console_;
    bool shown_ = false;
};

int Split(const QStringList& arguments, Console& console)
{
    const ParsedArguments parsed = Parse(arguments, {QStringLiteral("--parts"), QStringLiteral("--volume"), QStringLiteral("--out")});
    if (parsed.plain.size() != 1)
        throw UsageException(QStringLiteral("split takes one FILE"));
    const auto parts = parsed.Option(QStringLiteral("--parts"));
    const auto volume = parsed.Option(QStringLiteral("--volume"));
    if (parts.has_value() == volume.has_value())
        throw UsageException(QStringLiteral("split needs either --parts or --volume"));

    split::SplitJob job;
    job.SourcePath = Absolute(parsed.plain.front());
    job.OutputFolder = parsed.Option(QStringLiteral("--out")) ? Absolute(*parsed.Option(QStringLiteral("--out")))
                                                               : platform::ExtractFilePath(job.SourcePath);
    // Opening the source first reports a missing or locked file in the window's words.
    { platform::TFileStream probe(job.SourcePath, platform::FileMode::OpenRead); }
    job.SourceFileSize = split::ProbeFileSize(job.SourcePath);

    if (parts) {
        const int32_t count = platform::StrToInt(*parts, platform::IntSyntax::DecimalOnly);
        const split::PartCountRange limits = split::PartCountLimits(job.SourceFileSize);
        if (count < limits.Minimum || count > limits.Maximum)
            throw platform::EConvertError(QStringLiteral("The part count must lie between %1 and %2 for this file")
                                              .arg(limits.Minimum).arg(limits.Maximum));
        job.Plan = split::PlanEqualParts(job.SourceFileSize, count);
    } else {
        QString number = volume->trimmed(), unit;
        for (const char* candidate : {"KB", "MB", "GB"})
            if (number.endsWith(QLatin1String(candidate), Qt::CaseInsensitive)) {
                unit = QLatin1String(candidate);
                number.chop(2);
            }
        if (platform::TryParseInteger(number, 1, INT64_MAX, platform::IntSyntax::DecimalOnly) == std::nullopt)
            throw platform::EConvertError(QStringLiteral("'%1' is not a valid volume size").arg(*volume));
        job.Plan = split::PlanVolume(job.SourceFileSize, number, unit);
    }

    if (!platform::DirectoryExists(job.OutputFolder))
        platform::CreateDir(job.OutputFolder);
    Progress progress(console);
    split::SplitEvents events;
    events.PartStarting = [&](int32_t k, const QString& name) {
        progress.Show(QStringLiteral("%1: writing %2 (%3 of %4)").arg(ProgramName, name).arg(k).arg(job.Plan.PartCount));
    };
    split::RunSplit(job, events);
    return Success;
}

using Command = std::function<int(const QStringList&, Console&)>;

const std::map<QString, Command>& Commands()
{
    static const std::map<QString, Command> commands{
        {QStringLiteral("split"), Split},
    };
    return commands;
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
        if (arguments.contains(QStringLiteral("--help"))) {
            console.out << HelpText;
            return Success;
        }
        return found->second(arguments.mid(1), console);
    } catch (const UsageException& e) {
        console.err << ProgramName << ": " << e.what() << '\n'
                    << QStringLiteral("Try '%1 --help' for more information.\n").arg(ProgramName);
        return UsageError;
    } catch (const platform::Exception& e) {
        console.err << ProgramName << ": " << e.Message() << '\n';
        return Failure;
    } catch (const std::exception& e) {
        console.err << ProgramName << ": " << e.what() << '\n';
        return Failure;
    }
}

} // namespace cli
