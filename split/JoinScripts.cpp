// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/JoinScripts.h"

#include "checksum/Xxh128.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "split/SplitPlan.h"

#include <algorithm>

namespace split {

namespace {

// The second line of every script: what tells a script of ours from a file
// of the same name that is someone else's.
const QByteArray ScriptMark = "Parcelon join script";

// The longest copy line the command script writes, far below cmd's 8191
// characters, so that a folder's long names cannot reach that limit.
constexpr qsizetype LongestCopyLine = 2000;

// A word the shell takes as it is: single quotes, each quote in the name
// closed, escaped and opened again. Newlines and bytes that are no text pass
// as they are.
QByteArray ShellWord(const QByteArray& bytes)
{
    QByteArray word = "'";
    // Example: the name a'b becomes 'a'\''b', which the shell reads back as a'b.
    for (const char c : bytes) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + '\'';
}

QByteArray Md5Of(const std::vector<QByteArray>& md5s, size_t index)
{
    // A part without a recorded MD5 gets an empty digest, which makes the shell script's
    // check_digests skip that part's MD5.
    return index < md5s.size() ? md5s[index] : QByteArray();
}

QByteArray Number(int64_t n) { return QByteArray::number(static_cast<qlonglong>(n)); }

// Characters no Windows file name holds; a name ending in a blank or a dot
// cannot be made there either.
bool WindowsTakesName(const QString& name)
{
    // Names for which HoldsRawBytes is true are refused along with empty names and names ending in
    // a blank or a dot.
    if (name.isEmpty() || name.endsWith(u' ') || name.endsWith(u'.') || platform::HoldsRawBytes(name))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c.unicode() < 0x20 || QStringView(u"\"*?<>|:\\/").contains(c); });
}

} // namespace

QString ShellJoinScriptName(const QString& sourceName) { return sourceName + QStringLiteral(".join.sh"); }

QString CommandJoinScriptName(const QString& sourceName) { return sourceName + QStringLiteral(".join.cmd"); }

QByteArray ShellJoinScript(const SetRecord& record)
{
    const QByteArray name = platform::NameBytes(record.SourceName);
    QByteArray s;
    // The script's fixed part: the set's name, part count, size and whole-file digests as shell
    // variables, refuse, which prints why and removes the unfinished file only once this run made
    // it, and traps that exit with 128 plus the signal's number (129, 130, 143) after the same
    // cleanup.
    s += "#!/bin/sh\n"
         "# "
         + ScriptMark
         + ": joins the parts of one set with the system's own tools.\n"
           "# Written by parcelon-cli split --join-scripts beside the parts and their set\n"
           "# record. Run it with sh from any folder: it works in its own. It checks that\n"
           "# every part is there with the size the record gives and the digests this\n"
           "# system has a tool for (md5sum, xxh128sum), joins the parts with cat under a\n"
           "# temporary name, and gives the joined file its name only once every check\n"
           "# passed. It never replaces an existing file.\n"
           "# Exit status: 0 joined, 1 not joined.\n"
           "set -u\n"
           "case $0 in */*) cd \"${0%/*}\" || exit 1 ;; esac\n"
           "\n"
           "name="
         + ShellWord(name)
         + "\n"
           "out=\"./$name\"\n"
           "unfinished=\"./$name.unfinished\"\n"
           "parts="
         + Number(record.PartCount())
         + "\n"
           "wholesize="
         + Number(record.SourceSize)
         + "\n"
           "wholemd5='"
         + record.SourceMd5
         + "'\n"
           "wholexxh='"
         + (record.SourceHash ? TinyHash::DigestHex(*record.SourceHash) : QByteArray())
         + "'\n"
           "made=\n"
           "\n"
           "refuse()\n"
           "{\n"
           "    printf '%s\\n' \"$*\" 'The parts were not joined.' >&2\n"
           "    [ -z \"$made\" ] || rm -f \"$unfinished\"\n"
           "    exit 1\n"
           "}\n"
           "# An interrupt leaves nothing half written behind.\n"
           "trap '[ -z \"$made\" ] || rm -f \"$unfinished\"; exit 129' HUP\n"
           "trap '[ -z \"$made\" ] || rm -f \"$unfinished\"; exit 130' INT\n"
           "trap '[ -z \"$made\" ] || rm -f \"$unfinished\"; exit 143' TERM\n"
           "have() { command -v \"$1\" >/dev/null 2>&1; }\n"
           "\n"
           "# The bytes of a file, into $bytes (some systems' wc pads the number).\n"
           "size_of()\n"
           "{\n"
           "    bytes=$(wc -c <\"$1\") || return 1\n"
           "    bytes=${bytes##* }\n"
           "}\n"
           "check_size() # part size md5 xxh128\n"
           "{\n"
           "    [ -f \"$1\" ] || refuse \"Part ${1#./} is missing.\"\n"
           "    size_of \"$1\" || refuse \"Part ${1#./} cannot be read.\"\n"
           "    [ \"$bytes\" = \"$2\" ] || refuse \"Part ${1#./} holds $bytes bytes; the set record says $2.\"\n"
           "}\n"
           "check_digests() # file md5 xxh128 what\n"
           "{\n"
           "    if [ -n \"$md5tool\" ] && [ -n \"$2\" ]; then\n"
           "        sum=$(md5sum <\"$1\") || refuse \"$4 cannot be read.\"\n"
           "        [ \"${sum%% *}\" = \"$2\" ] || refuse \"$4 is damaged: its MD5 is not the one the set record "
           "holds.\"\n"
           "    fi\n"
           "    if [ -n \"$xxhtool\" ] && [ -n \"$3\" ]; then\n"
           "        sum=$(xxh128sum <\"$1\") || refuse \"$4 cannot be read.\"\n"
           "        [ \"${sum%% *}\" = \"$3\" ] || refuse \"$4 is damaged: its XXH3-128 digest is not the one the set "
           "record holds.\"\n"
           "    fi\n"
           "}\n"
           "join_part() # part size md5 xxh128\n"
           "{\n"
           "    check_digests \"$1\" \"$3\" \"$4\" \"Part ${1#./}\"\n"
           "    cat \"$1\" >>\"$unfinished\" || refuse \"Part ${1#./} could not be added to $name.unfinished.\"\n"
           "}\n"
           "# The set's parts in number order: name, size, MD5, XXH3-128.\n"
           "each_part()\n"
           "{\n"
           "    :\n";
    // Each part becomes one line of each_part calling "$1" with the part's quoted name, size, MD5
    // and XXH3-128 digest, so one list serves both the size check and the join; a missing XXH3-128
    // digest is written as an empty word, which check_digests skips.
    for (int32_t k = 1; k <= record.PartCount(); ++k) {
        const size_t i = size_t(k - 1);
        s += "    \"$1\" " + ShellWord("./" + platform::NameBytes(record.SourceName + PartSuffix(k))) + ' '
             + Number(record.PartSizes[i]) + " '" + Md5Of(record.PartMd5s, i) + "' '"
             + (i < record.PartHashes.size() ? TinyHash::DigestHex(record.PartHashes[i]) : QByteArray()) + "'\n";
    }
    // The order matters: the output's name is checked, then every part's size, before anything is
    // written; the unfinished file is made under noclobber (set -C) so that two runs cannot share
    // it; the joined size and digests are checked before the name is given, and ln fails where a
    // file took the name meanwhile, where mv would replace it.
    s += "}\n"
         "\n"
         "if [ -e \"$out\" ] || [ -h \"$out\" ]; then\n"
         "    refuse \"$name exists already; move it away to join the parts again.\"\n"
         "fi\n"
         "# Every part there, of its size, before anything is written.\n"
         "each_part check_size\n"
         "checked='sizes'\n"
         "md5tool=\n"
         "xxhtool=\n"
         "if [ -z \"$wholemd5\" ]; then\n"
         "    echo 'The set has no MD5s (it was split without --md5).'\n"
         "elif have md5sum; then\n"
         "    md5tool=md5sum\n"
         "    checked=\"$checked, MD5s\"\n"
         "else\n"
         "    echo 'md5sum is not installed: the MD5s were not checked.'\n"
         "fi\n"
         "if have xxh128sum; then\n"
         "    xxhtool=xxh128sum\n"
         "    checked=\"$checked, XXH3-128 digests\"\n"
         "else\n"
         "    echo 'xxh128sum is not installed: the XXH3-128 digests were not checked.'\n"
         "fi\n"
         "# Made only where no file has the name: a join cut short or still running.\n"
         "if ! (set -C && : >\"$unfinished\") 2>/dev/null; then\n"
         "    refuse \"$name.unfinished exists: a join of these parts was cut short or still runs. Remove it to join "
         "them again.\"\n"
         "fi\n"
         "made=1\n"
         "each_part join_part\n"
         "size_of \"$unfinished\" || refuse \"$name.unfinished cannot be read.\"\n"
         "[ \"$bytes\" = \"$wholesize\" ] || refuse \"The joined file holds $bytes bytes; the set record says "
         "$wholesize.\"\n"
         "check_digests \"$unfinished\" \"$wholemd5\" \"$wholexxh\" 'The joined file'\n"
         "# A link fails where the name was taken meanwhile; where the file system\n"
         "# has no links, the name is looked at once more.\n"
         "if ln \"$unfinished\" \"$out\" 2>/dev/null; then\n"
         "    rm -f \"$unfinished\"\n"
         "elif [ -e \"$out\" ] || [ -h \"$out\" ]; then\n"
         "    refuse \"$name exists already; move it away to join the parts again.\"\n"
         "else\n"
         "    mv \"$unfinished\" \"$out\" || refuse \"$name.unfinished could not be renamed to $name.\"\n"
         "fi\n"
         "made=\n"
         "echo \"Joined $parts parts into $name; checked: $checked.\"\n";
    return s;
}

std::optional<QByteArray> CommandJoinScript(const SetRecord& record)
{
    // No command script for such a name; WriteJoinScripts then writes only the shell script.
    if (!WindowsTakesName(record.SourceName))
        return std::nullopt;
    // The set's name is never written into the script: it takes it from its
    // own file name, which cmd holds whole whatever its letters, where this
    // file's bytes would be read in a code page (and "%", "^" or "&" in them
    // read as syntax). Each part is "%name%" and its number.
    const auto partName = [](int32_t k) { return "%name%" + PartSuffix(k).toLatin1(); };
    QByteArray s;
    // The prologue saves the console's code page from chcp's output, with blanks and dots removed,
    // and switches to 65001 so messages come out in UTF-8; it enters the script's own folder and
    // derives the set's name by cutting the last 9 characters, ".join.cmd", from its own name, so
    // "disc.iso.join.cmd" joins "disc.iso"; a script renamed away from that ending refuses.
    s += "@echo off\n"
         "rem "
         + ScriptMark
         + ": joins the parts of one set with Windows' own tools.\n"
           "rem Written by parcelon-cli split --join-scripts beside the parts and their set\n"
           "rem record. Run it from a command prompt, from any folder: it works in its own.\n"
           "rem It checks that every part is there with the size the record gives and,\n"
           "rem when the split recorded MD5s, each part's MD5 with certutil; it joins the\n"
           "rem parts with copy /b under a temporary name and gives the joined file its\n"
           "rem name only once every check passed. It never replaces an existing file.\n"
           "rem Exit status: 0 joined, 1 not joined.\n"
           "setlocal EnableExtensions DisableDelayedExpansion\n"
           "set \"chcp=%SystemRoot%\\System32\\chcp.com\"\n"
           "set \"certutil=%SystemRoot%\\System32\\certutil.exe\"\n"
           "rem The code page is put back at the end; messages are written in UTF-8.\n"
           "rem (A command's own success is not asked with \"||\": not every cmd sets it.)\n"
           "set \"codepage=\"\n"
           "for /f \"tokens=2 delims=:\" %%c in ('%SystemRoot%\\System32\\chcp.com') do set \"codepage=%%c\"\n"
           "if defined codepage set \"codepage=%codepage: =%\"\n"
           "if defined codepage set \"codepage=%codepage:.=%\"\n"
           "\"%chcp%\" 65001 >nul\n"
           "set \"status=1\"\n"
           "set \"made=\"\n"
           "cd /d \"%~dp0.\"\n"
           "if not exist \"%~nx0\" goto :cannotenter\n"
           "rem The set's name is this script's, less \".join.cmd\".\n"
           "set \"name=%~nx0\"\n"
           "if /i not \"%name:~-9%\"==\".join.cmd\" goto :renamed\n"
           "set \"name=%name:~0,-9%\"\n"
           "set \"unfinished=%name%.unfinished\"\n"
           "set \"parts="
         + Number(record.PartCount())
         + "\"\n"
           "set \"wholesize="
         + Number(record.SourceSize)
         + "\"\n"
           "set \"wholemd5="
         + record.SourceMd5
         + "\"\n"
           "set \"hashes=%TEMP%\\parcelon-join-%RANDOM%%RANDOM%.txt\"\n"
           "if exist \"%name%\" goto :exists\n"
           "if exist \"%unfinished%\" goto :unfinishedexists\n"
           "\n"
           "rem Every part there, of its size, before anything is written.\n";
    // For each part, %%~zf gives the file's size in bytes, compared as text with the recorded
    // size; the first missing or wrongly sized part jumps to its message with p and size still
    // set.
    for (int32_t k = 1; k <= record.PartCount(); ++k) {
        s += "set \"p=" + partName(k) + "\"& set \"size=" + Number(record.PartSizes[size_t(k - 1)])
             + "\"\n"
               "if not exist \"%p%\" goto :missing\n"
               "for %%f in (\"%p%\") do if not \"%%~zf\"==\"%size%\" goto :wrongsize\n";
    }
    // The MD5 probe runs the :md5 routine on a temporary file against a fixed digest with its
    // output hidden; only when it passes are the parts' MD5s checked, so a certutil that cannot
    // hash produces one note rather than every part being called damaged.
    s += "\n"
         "set \"checked=sizes\"\n"
         "set \"md5check=\"\n"
         "if defined wholemd5 goto :md5s\n"
         "echo The set has no MD5s (it was split without --md5).\n"
         "goto :join\n"
         ":md5s\n"
         "rem certutil proves itself on bytes of a known MD5 first: where it cannot\n"
         "rem hash, that is said, rather than every part taken for damaged.\n"
         "set \"p=%TEMP%\\parcelon-join-probe-%RANDOM%%RANDOM%.txt\"\n"
         ">\"%p%\" echo abc\n"
         "set \"md5=c13b6afecf97ea6b38d21a8f5167fa1e\"\n"
         "call :md5 >nul 2>&1\n"
         "if defined md5ok set \"md5check=1\"\n"
         "del \"%p%\" >nul 2>&1\n"
         "if defined md5check goto :partmd5s\n"
         "echo certutil cannot compute MD5s on this system: the MD5s were not checked.\n"
         "goto :join\n"
         ":partmd5s\n"
         "set \"checked=sizes, MD5s\"\n";
    // Each part's name and recorded MD5 go to :md5 through p and md5; the first mismatch or
    // unreadable part ends the run through :refused, which deletes the unfinished file only once
    // made is set, and it is not yet set here.
    for (int32_t k = 1; k <= record.PartCount(); ++k)
        s += "set \"p=" + partName(k) + "\"& set \"md5=" + Md5Of(record.PartMd5s, size_t(k - 1))
             + "\"& call :md5\n"
               "if not defined md5ok goto :refused\n";
    s += "\n"
         ":join\n"
         "echo The XXH3-128 digests were not checked: Windows has no tool for them.\n"
         "set \"made=1\"\n";
    // Appended a few parts a line: a line of cmd holds at most 8191 characters.
    if (record.PartCount() == 0)
        s += "type nul >\"%unfinished%\"\n";
    // The limit is of the line as cmd expands it, with the names in place.
    const qsizetype expandedName = record.SourceName.size() - qsizetype(qstrlen("%name%"));
    const qsizetype unfinished = qsizetype(qstrlen(" \"%unfinished%\"")) + expandedName;
    // Each line copies a run of parts into the unfinished file: the first line starts from part 1,
    // later lines start from the unfinished file itself and append to it. The length is estimated
    // with the name's length counted for each placeholder; a line always takes at least one part,
    // and each further part is added only while the estimate stays within LongestCopyLine.
    // Example: with a 10-character name, the first line's fixed cost is 11 + 19 + 5 = 35 before
    // its parts.
    for (int32_t k = 1; k <= record.PartCount();) {
        QByteArray line = k == 1 ? QByteArray("copy /y /b ") : QByteArray("copy /y /b \"%unfinished%\"");
        // The unfinished file is counted once as the destination and, on continuation lines, once
        // more as the first source.
        qsizetype expanded = line.size() + (k == 1 ? 0 : unfinished) + unfinished + qsizetype(qstrlen(" >nul"));
        for (bool first = true; k <= record.PartCount(); first = false, ++k) {
            const QByteArray part = (k == 1 ? "\"" : " + \"") + partName(k) + '"';
            if (!first && expanded + part.size() + expandedName > LongestCopyLine)
                break;
            line += part;
            expanded += part.size() + expandedName;
        }
        s += line + " \"%unfinished%\" >nul\n";
    }
    // After the copy, the joined size is compared, then its MD5 when the probe passed; :md5 keeps
    // the second line of certutil's output (skip=1), drops blanks and compares without regard to
    // case. :refused and :end both restore the saved code page, and endlocal with exit /b %status%
    // carries the status past the local scope.
    s += "for %%f in (\"%unfinished%\") do if not \"%%~zf\"==\"%wholesize%\" goto :wholesize\n"
         "if not defined md5check goto :name\n"
         "set \"p=%unfinished%\"& set \"md5=%wholemd5%\"& call :md5\n"
         "if not defined md5ok goto :refused\n"
         ":name\n"
         "rem A rename never replaces a file that took the name meanwhile.\n"
         "if exist \"%name%\" goto :exists\n"
         "ren \"%unfinished%\" \"%name%\"\n"
         "if exist \"%unfinished%\" goto :renamefailed\n"
         "set \"made=\"\n"
         "echo Joined %parts% parts into \"%name%\"; checked: %checked%.\n"
         "set \"status=0\"\n"
         "goto :end\n"
         "\n"
         ":md5\n"
         "set \"md5ok=\"\n"
         "set \"got=\"\n"
         "\"%certutil%\" -hashfile \"%p%\" MD5 >\"%hashes%\" 2>nul\n"
         "if errorlevel 1 goto :unhashed\n"
         "for /f \"usebackq skip=1 delims=\" %%h in (\"%hashes%\") do if not defined got set \"got=%%h\"\n"
         "del \"%hashes%\" >nul 2>&1\n"
         "rem Older certutils write the digest's bytes apart.\n"
         "if defined got set \"got=%got: =%\"\n"
         "if /i not \"%got%\"==\"%md5%\" goto :damaged\n"
         "set \"md5ok=1\"\n"
         "exit /b 0\n"
         ":unhashed\n"
         "del \"%hashes%\" >nul 2>&1\n"
         ">&2 echo certutil could not read \"%p%\".\n"
         "exit /b 1\n"
         ":damaged\n"
         ">&2 echo \"%p%\" is damaged: its MD5 is not the one the set record holds.\n"
         "exit /b 1\n"
         "\n"
         ":exists\n"
         ">&2 echo \"%name%\" exists already; move it away to join the parts again.\n"
         "goto :refused\n"
         ":unfinishedexists\n"
         ">&2 echo \"%unfinished%\" exists: a join of these parts was cut short or still runs. Remove it to join them "
         "again.\n"
         "goto :refused\n"
         ":missing\n"
         ">&2 echo Part \"%p%\" is missing.\n"
         "goto :refused\n"
         ":wrongsize\n"
         "for %%f in (\"%p%\") do >&2 echo Part \"%p%\" holds %%~zf bytes; the set record says %size%.\n"
         "goto :refused\n"
         ":wholesize\n"
         "for %%f in (\"%unfinished%\") do >&2 echo The joined file holds %%~zf bytes; the set record says "
         "%wholesize%.\n"
         "goto :refused\n"
         ":cannotenter\n"
         ">&2 echo The folder of \"%~nx0\" cannot be entered.\n"
         "goto :refused\n"
         ":renamed\n"
         ">&2 echo \"%~nx0\" joins the parts named as it is, less \".join.cmd\": give it back that name.\n"
         "goto :refused\n"
         ":renamefailed\n"
         ">&2 echo \"%unfinished%\" could not be renamed to \"%name%\".\n"
         "goto :refused\n"
         ":refused\n"
         "if defined made del \"%unfinished%\" >nul 2>&1\n"
         ">&2 echo The parts were not joined.\n"
         ":end\n"
         "if defined codepage \"%chcp%\" %codepage% >nul\n"
         "endlocal & exit /b %status%\n";
    // cmd reads its scripts line by line, labels and all, with CR LF ends.
    return s.replace("\n", "\r\n");
}

QString NoCommandScriptText(const QString& sourceName)
{
    return QStringLiteral("No Windows command script was written: \"%1\" cannot be a file name on Windows.")
        .arg(sourceName);
}

std::optional<QString> JoinScriptRefusal(const QString& path)
{
    // An entry that does not exist needs no refusal; anything other than a plain file, such as a
    // folder, is refused outright.
    const platform::EntryInfo entry = platform::LinkEntryOf(path);
    if (!entry.Exists())
        return std::nullopt;
    const QString refusal = QStringLiteral("\"%1\" is not a join script of this program and was left alone.").arg(path);
    if (entry.kind != platform::EntryKind::File)
        return refusal;
    try {
        platform::FileStream file(path, platform::FileMode::OpenRead);
        // Only the first 256 bytes are read: the mark must stand on the second line, where both
        // scripts put it after their first line.
        QByteArray head(256, '\0');
        head.truncate(qsizetype(file.Read(head.data(), head.size())));
        const QList<QByteArray> lines = head.split('\n');
        if (lines.size() > 1 && lines[1].contains(ScriptMark))
            return std::nullopt;
    } catch (const platform::Exception&) {
    }
    return refusal;
}

void RemoveJoinScripts(const QString& folder, const QString& sourceName)
{
    for (const QString& name : {ShellJoinScriptName(sourceName), CommandJoinScriptName(sourceName)}) {
        const QString path = platform::IncludeTrailingPathDelimiter(folder) + name;
        // Only files that carry the mark are removed; anything else under a script's name stays.
        if (platform::LinkEntryOf(path).Exists() && !JoinScriptRefusal(path))
            platform::RemoveFile(path);
    }
}

QStringList WriteJoinScripts(const QString& folder, const SetRecord& record, std::optional<mode_t> permissions)
{
    const QString base = platform::IncludeTrailingPathDelimiter(folder);
    // Only read and write bits of the given permissions are kept, 0666 when none are given.
    const mode_t readable = permissions ? *permissions & 0666 : 0666;
    QStringList written;
    const auto write = [&](const QString& path, const QByteArray& text, mode_t bits) {
        if (const auto refusal = JoinScriptRefusal(path))
            throw platform::EFCreateError(*refusal);
        WriteFileInOneStep(path, text, bits);
        written << path;
    };
    // Whoever may read the shell script may run it.
    write(base + ShellJoinScriptName(record.SourceName), ShellJoinScript(record), readable | ((readable & 0444) >> 2));
    // The shell script is written first; a refusal for the command script's path throws after it
    // has been written.
    if (const auto command = CommandJoinScript(record))
        write(base + CommandJoinScriptName(record.SourceName), *command, readable);
    return written;
}

} // namespace split
