// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Scripts beside a set's parts that join them with the system's own tools, for
// whoever has the parts but not this program: a POSIX shell script
// (cat, wc, md5sum and xxh128sum where present) and a Windows command script
// (copy /b, certutil). Each takes the parts in number order, refuses a missing
// part or one of another size than the record's, checks the digests the
// system has a tool for, writes under "<name>.unfinished" and gives the
// output its name only once every check passed, never over an existing file.
// The names are written as data only: no character of a name reaches the
// shell's or cmd's syntax. The command script holds no name at all: it takes
// the set's from its own file name, which cmd holds whole whatever its
// letters and code page.
#include "split/SetRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace split {

// "<source name>.join.sh" and "<source name>.join.cmd": never a part's name.
QString ShellJoinScriptName(const QString& sourceName);
QString CommandJoinScriptName(const QString& sourceName);

// The script of a complete record, run from any folder: it works in its own.
QByteArray ShellJoinScript(const SetRecord& record);
// Nothing when the source's name can be no Windows file name (a character
// Windows refuses, or bytes that are no text): no such set lies on Windows,
// and its name could not be quoted for cmd.
std::optional<QByteArray> CommandJoinScript(const SetRecord& record);
// Why a Windows command script was not written for such a name.
QString NoCommandScriptText(const QString& sourceName);

// Why the file at path may not be replaced by a join script: it is not a file,
// or not a join script of this program. Nothing for a free name or a script of ours.
std::optional<QString> JoinScriptRefusal(const QString& path);

// Removes the join scripts of ours at the set's script names in the folder,
// which speak for parts that are about to change; anything else stays.
void RemoveJoinScripts(const QString& folder, const QString& sourceName);

// Writes the scripts of a complete record into the folder, each in one step
// (a temporary file renamed over it), as readable as permissions allow (the
// shell script also executable by those who may read it). Returns the paths
// written; the Windows script is left out where CommandJoinScript gives
// nothing. Failures throw the platform's errors.
QStringList WriteJoinScripts(const QString& folder, const SetRecord& record, std::optional<mode_t> permissions);

} // namespace split
