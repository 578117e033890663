// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The command line's grammar: options, plain arguments, help, and the usage
// errors that end a command with status 2 (md5's with md5sum's 1).
#include "cli/Console.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace cli {

extern const char* const HelpText;

class UsageException : public std::exception {
public:
    explicit UsageException(QString message, int status = UsageError) : message_(std::move(message)), status_(status) {}
    const QString& Message() const { return message_; }
    int Status() const { return status_; }
    const char* what() const noexcept override { return "usage error"; }

private:
    QString message_;
    int status_;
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

ParsedArguments Parse(const QStringList& arguments, const QStringList& valueOptions,
                      const QStringList& flagOptions = {});

// Flags as GNU getopt takes them, for commands that stand in for GNU tools:
// "--name", or letters alone or run together ("-cw"), each given by its long
// name in the order they came, repeats and all; "--" ends them, "-" is a
// plain argument. A usage error carries the given exit status.
struct Flag {
    char16_t letter; // 0: none
    QString name;    // "--name"
};
struct OrderedFlags {
    QStringList flags;
    QStringList plain;
};
OrderedFlags ParseFlags(const QStringList& arguments, const std::vector<Flag>& known, int usageStatus);

// An option such as "--help" anywhere before "--".
bool AsksFor(const QString& option, const QStringList& arguments);

} // namespace cli
