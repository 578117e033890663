#pragma once
// The command line's grammar: options, plain arguments, help, and the usage
// errors that end a command with status 2.
#include <QString>
#include <QStringList>
#include <exception>
#include <map>
#include <optional>

namespace cli {

extern const char* const HelpText;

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

ParsedArguments Parse(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flagOptions = {});

// "--help" anywhere before "--".
bool AsksForHelp(const QStringList& arguments);

} // namespace cli
