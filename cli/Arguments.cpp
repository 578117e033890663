// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/Arguments.h"

#include <algorithm>

namespace cli {

// The usage text printed for --help; its account of each command's options must match what the
// commands accept.
const char* const HelpText = R"(Usage: parcelon-cli COMMAND [ARGUMENT]...
Split a file into numbered parts, join or check such parts, compute MD5 checksums.

  split FILE (--parts N | --volume SIZE) [--out DIR] [--replace] [--md5]
        [--recovery N] [--name NAME] [--join-scripts] [--progress | --quiet]
        cut FILE into N equal parts, or into parts of SIZE bytes: a number,
        with a decimal unit (1 KB = 1000 bytes, 1 MB = 1,000,000 bytes, 1 GB)
        or a binary one (1 KiB = 1024 bytes, 1 MiB = 1,048,576 bytes, 1 GiB),
        or a medium: fat32 (4,294,967,295 bytes, the largest file FAT32
        holds), cd (734,003,200 bytes, 700 MiB), dvd (4,700,000,000 bytes,
        4.7 GB); the parts are named FILE.001, FILE.002, ... and go into DIR
        (default: FILE's folder), replacing files of those names, beside the
        set's record FILE.parcelon
        (its name, size, each part's size and XXH3-128 digest, the whole
        file's digest, and whether the split finished); parts of an earlier
        split numbered above the new last part are refused (so are other
        files a join would take for parts, such as FILE.000 or a part's name
        in another letter case), or removed with --replace; --md5 adds each
        part's and FILE's MD5 to the record, as lines md5sum -c reads;
        --recovery N (1 to 254) also writes N recovery files FILE.recovery1,
        ... (each as long as a part, for sets of up to 255 - N parts), from
        which any N lost or damaged files of the set, parts or recovery
        files, are rebuilt byte for byte; a set of more parts is cut into
        groups of at most 255 - N consecutive parts, each of which may lose
        N (each recovery file then holds one part's length per group);
        --join-scripts also writes FILE.join.sh and FILE.join.cmd beside the
        parts, scripts that join them without this program, with the
        system's own tools (sh: cat, wc, md5sum and xxh128sum where present;
        Windows: copy /b, certutil), refusing a missing part or one of
        another size, checking the digests the system has a tool for, and
        never replacing an existing FILE;
        FILE "-" is standard input and a named pipe is read alike, to its
        end, with --volume only and without --recovery: the parts are
        written as they fill and named NAME.001, ... after --name NAME
        (required for "-"; DIR defaults to the current folder), and any
        file a join would take for one of them is refused, or removed with
        --replace
  join FIRST.001 [--out FILE] [--force] [--replace] [--progress | --quiet]
        find the parts beside FIRST.001 and concatenate them in number order
        into FILE (default: FIRST.001's name up to ".001"; when that file
        exists, the same name with "_joined" before its last four characters,
        then "_joined2", "_joined3", ... while those exist); an existing FILE
        is replaced only with --replace; FILE may not be a part or the set
        record, nor be named as one; the parts are checked against the set
        record the split wrote beside them, and every byte against its
        digests as it is copied; FILE gets its name only once it is proven
        whole (until then FILE.unfinished); parts missing or damaged are
        rebuilt from the recovery files when there are enough of them (the
        files at their names are left alone), otherwise nothing is written
        and the lost parts are named; without a record, parts before
        the last that differ in size from the first are refused unless
        --force is given, and a note says nothing could be checked;
        FILE "-" is standard output (not a terminal): each part is proven
        by its digests before any of its bytes are written (a lost or
        damaged part is rebuilt first, in the system's folder for temporary
        files), and a part that fails stops the join naming it
  check FIRST.001 [--quiet] [--status] [--strict] [--progress]
        check the parts beside FIRST.001 against the set record the split
        wrote beside them, writing nothing: one line per part as md5sum -c
        writes them (OK, FAILED, MISSING, LEFT OVER from an earlier split),
        then the whole file's; --quiet leaves out the OK lines, --status
        writes nothing on standard output; exit status 0 only when the set
        is whole and its digests prove every byte and every recovery file
        (so --strict, taken as md5sum takes it, changes nothing); with
        recovery files, says whether what is lost can be rebuilt
  repair FIRST.001 [--quiet]
        rebuild the set's missing or damaged parts and recovery files in
        place from its recovery files: each is written as NAME.unfinished,
        proven by its digest, then renamed into place; a damaged file is
        moved aside, never removed (FILE.007 to FILE.damaged.007, which no
        join and no "cat FILE.0*" takes in; a recovery file to
        NAME.damaged); exit status 0 when the set is whole and proven
  md5 [-b|-t|--tag] [-z] [--progress] [FILE]...
        print one line per file as md5sum does; FILE "-", or no FILE, is
        standard input; -b, --binary marks the name with "*" as md5sum -b
        does (the digest is the same), -t, --text with a blank (the
        default), --tag writes "MD5 (FILE) = DIGEST" lines, -z, --zero ends
        each line with a NUL instead, names unescaped
  md5 -c [--quiet|--status|-w] [--strict] [--ignore-missing] [--progress]
        [LIST]...
        check the files listed in each LIST, as md5sum -c does; LIST "-",
        or no LIST, is standard input; --quiet leaves out the OK lines,
        --status writes nothing on standard output, -w, --warn names each
        improperly formatted line (the last of the three counts), --strict
        fails a LIST holding such lines, --ignore-missing passes over
        listed files that do not exist but fails a LIST where none did;
        as with md5sum, a usage error of md5 exits with status 1

      --help     display this help and exit
      --version  output version information and exit

Relative paths are taken from the current folder. A file named "-" is "./-".
On a terminal, split, join, check and md5 show a progress line on standard
error (bytes done of all, per cent, speed, time left, the file at hand), gone
when they end; --progress shows it elsewhere too (redrawn after a carriage
return, ended by a line feed), --quiet leaves it out (md5's with -c only).
An interrupt, termination or hang-up stops a split or join and removes the
part or output it was writing; a split's record then says it is unfinished.
Exit status: 0 on success, 1 on failure, 2 for a usage error, 128 + the
signal's number when a signal stopped the command.
)";

// Splits arguments into long options and plain arguments. A value option takes its value after "="
// or from the next argument, and a flag may not carry "=". Unknown names, repeated options and any
// short option are usage errors. Example: with valueOptions {"--parts"}, the arguments "--parts 4
// a.bin" give options {--parts: "4"} and plain {"a.bin"}.
ParsedArguments Parse(const QStringList& arguments, const QStringList& valueOptions, const QStringList& flagOptions)
{
    ParsedArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Everything after "--" is plain, even text that begins with a dash, and "--" itself is
        // dropped.
        if (argument == QLatin1String("--")) {
            parsed.plain += arguments.mid(i + 1);
            break;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            QString name = argument, value;
            // The name ends at the first "=", so "--out=a=b" gives the value "a=b"; the index is
            // at least 2 because the argument begins with "--".
            const qsizetype equals = argument.indexOf(u'=');
            if (equals > 0) {
                name = argument.left(equals);
                value = argument.mid(equals + 1);
            } else if (valueOptions.contains(name)) {
                if (i + 1 >= arguments.size())
                    throw UsageException(QStringLiteral("option '%1' requires an argument").arg(name));
                value = arguments[++i];
            }
            // Flags carry no value, so "--quiet=1" fails here.
            if (flagOptions.contains(name) && equals > 0)
                throw UsageException(QStringLiteral("option '%1' doesn't allow an argument").arg(name));
            // The message quotes the argument as typed, value included, e.g. "--foo=1".
            if (!valueOptions.contains(name) && !flagOptions.contains(name))
                throw UsageException(QStringLiteral("unrecognized option '%1'").arg(argument));
            // A repeated option is refused whatever its values, so "--parts 2 --parts 3" fails and
            // neither value wins.
            if (parsed.options.count(name))
                throw UsageException(QStringLiteral("option '%1' given twice").arg(name));
            // A flag is stored with an empty value, so its presence alone carries the information.
            parsed.options[name] = value;
        } else if (argument.size() > 1 && argument.startsWith(u'-')) {
            throw UsageException(QStringLiteral("invalid option '%1'").arg(argument));
        } else {
            parsed.plain << argument;
        }
    }
    return parsed;
}

// Parses flags only, in the way md5sum does: long flags by name, and short ones by letter, bundled
// or not. Flags are listed in the order given, repeats included, so the caller can let a later
// flag outweigh an earlier one. Every usage error carries usageStatus, since md5 exits with 1
// rather than 2 for one.
OrderedFlags ParseFlags(const QStringList& arguments, const std::vector<Flag>& known, int usageStatus)
{
    OrderedFlags parsed;
    const auto fail = [&](const QString& message) { throw UsageException(message, usageStatus); };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            parsed.plain += arguments.mid(i + 1);
            break;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            // With "=", only the text before it is looked up: an unknown name is reported with its
            // whole argument, and a known one fails just below because flags take no value.
            const QString name = equals > 0 ? argument.left(equals) : argument;
            const bool isKnown = std::any_of(known.begin(), known.end(), [&](const Flag& f) { return f.name == name; });
            if (!isKnown)
                fail(QStringLiteral("unrecognized option '%1'").arg(argument));
            if (equals > 0)
                fail(QStringLiteral("option '%1' doesn't allow an argument").arg(name));
            // Repeats are kept here, unlike in Parse.
            parsed.flags << name;
        } else if (argument.size() > 1 && argument.startsWith(u'-')) {
            // Each letter after the dash is a flag of its own: "-bz" yields the names of the flags
            // whose letters are b and z, in that order. A letter in no Flag stops parsing, quoting
            // that letter.
            for (const QChar letter : QStringView(argument).mid(1)) {
                const auto found = std::find_if(known.begin(), known.end(),
                                                [&](const Flag& f) { return f.letter && f.letter == letter; });
                if (found == known.end())
                    fail(QStringLiteral("invalid option -- '%1'").arg(letter));
                parsed.flags << found->name;
            }
        } else {
            // A lone "-" stays plain, for standard input.
            parsed.plain << argument;
        }
    }
    return parsed;
}

// Tells whether option appears as an argument of its own before any "--". The match is exact, so
// "--help=x" does not count. It does not know which options take values, so in "--out --help" the
// "--help" counts even though Parse would take it as the value of --out.
bool AsksFor(const QString& option, const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // Arguments after "--" are plain text, so an option named there is not asked for.
        if (argument == QLatin1String("--"))
            return false;
        if (argument == option)
            return true;
    }
    return false;
}

} // namespace cli
