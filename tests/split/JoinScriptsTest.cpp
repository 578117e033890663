// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The join scripts a split writes, run as their users run them: the shell
// script by sh (dash on Debian), the command script by cmd (Wine's on Linux),
// over real sets in a temporary folder, from another folder.
#include "split/JoinScripts.h"
#include "platform/Exceptions.h"
#include "split/SetRecord.h"
#include "split/SplitRun.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>

using namespace split;

namespace {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "status " << o.status << "\nout: " << o.out.toStdString() << "\nerr: " << o.err.toStdString();
}

// Splits a file of size bytes named name in the folder into parts of volume
// bytes, with MD5s when asked, and with the join scripts; the source is moved
// aside to "<folder>/../original" so that the scripts may write it.
QString SplitWithScripts(const TempFolder& dir, const QString& folder, const QString& name, int64_t size,
                         int64_t volume, bool md5, uint32_t seed = 7)
{
    QDir(dir.Path()).mkpath(folder);
    const QString source = dir.MakeFile(folder + u'/' + name, size, seed);
    SplitJob job;
    job.SourcePath = source;
    job.OutputFolder = dir(folder);
    job.SourceFileSize = size;
    job.Plan = PlanVolume(size, QString::number(volume), QString());
    job.RecordMd5s = md5;
    job.JoinScripts = true;
    const SplitOutcome outcome = RunSplit(job, {});
    EXPECT_EQ(outcome.JoinScripts.value(0), dir(folder + u'/' + ShellJoinScriptName(name)));
    const QString original = dir(folder + QStringLiteral(".original"));
    EXPECT_TRUE(QFile::rename(source, original));
    return original;
}

Outcome Finished(QProcess& process)
{
    EXPECT_TRUE(process.waitForFinished(300000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

#ifndef _WIN32
// The shell script, by the path a user types, from the test's own folder.
Outcome RunShellScript(const TempFolder& dir, const QString& folder, const QString& name)
{
    QProcess process;
    process.setWorkingDirectory(dir.Path());
    process.start(QStringLiteral("sh"), {folder + u'/' + ShellJoinScriptName(name)});
    return Finished(process);
}
#endif

bool CanRunCommandScripts()
{
#ifdef _WIN32
    return true;
#else
    return !QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty();
#endif
}

// The command script, run by cmd from the test's own folder under its own
// name, which it takes the set's from. A command line through Wine passes the
// locale's code page, and cmd /c reads "&" or "^" in a name as syntax: a
// script of plain text beside it finds it and starts it as a user's click does.
Outcome RunCommandScript(const TempFolder& dir, const QString& folder, const QString&)
{
    const QString copy = folder + QStringLiteral("/run join.cmd");
    {
        QFile starter(dir(copy));
        EXPECT_TRUE(starter.open(QIODevice::WriteOnly));
        starter.write("@echo off\r\n"
                      "pushd \"%~dp0\"\r\n"
                      "for %%f in (*.join.cmd) do cmd /c \"\"%%~ff\"\"\r\n"
                      "set \"status=%errorlevel%\"\r\n"
                      "popd\r\n"
                      "exit /b %status%\r\n");
    }
    QProcess process;
    process.setWorkingDirectory(dir.Path());
#ifdef _WIN32
    process.setNativeArguments(QStringLiteral("/c \"\"%1\"\"").arg(QString(copy).replace(u'/', u'\\')));
    process.start(QStringLiteral("cmd"), {});
#else
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("wine"),
                  {QStringLiteral("cmd"), QStringLiteral("/c"), QString(copy).replace(u'/', u'\\')});
#endif
    Outcome outcome = Finished(process);
    // cmd ends its lines with CR LF; Wine adds its own notes to standard error.
    outcome.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    outcome.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QFile::remove(dir(copy));
    return outcome;
}

void Append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// What is left beside the parts besides them, the record and the scripts.
QStringList Others(const QString& folder, const QString& name)
{
    QStringList others;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QString rest = entry.startsWith(name) ? entry.mid(name.size()) : entry;
        const bool part = rest.size() >= 4 && rest[0] == u'.' && rest[1].isDigit();
        if (!part && rest != QLatin1String(".parcelon") && rest != QLatin1String(".join.sh")
            && rest != QLatin1String(".join.cmd"))
            others << entry;
    }
    return others;
}

struct Shell {
    const char* what;
    std::function<Outcome(const TempFolder&, const QString&, const QString&)> run;
    // A name with blanks and what the shell's syntax would take for its own.
    QString name;
    // A name as the script writes it in its messages.
    std::function<QString(const QString&)> shown;
    // What the script checks of a set without MD5s.
    QString checked;
    // How it names a damaged file.
    QString damaged;
};

#ifndef _WIN32
bool Installed(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

Shell ShellScript()
{
    return {"sh",
            RunShellScript,
            QStringLiteral("my \u0444\u0430\u0439\u043b 'q' \"d\" $x `y` %z% !w ^v &u (t).bin"),
            [](const QString& name) { return name; },
            Installed("xxh128sum") ? QStringLiteral("sizes, XXH3-128 digests") : QStringLiteral("sizes"),
            QStringLiteral("Part %1")};
}
#endif

// Wine's cmd expands "%" again in what a variable holds: such names are left
// to the check of the script's text below. What it echoes of letters other
// than Latin ones is its console's code page's: they have a test of their own.
Shell CommandScript()
{
    return {"cmd",
            RunCommandScript,
            QStringLiteral("my 'q' $x `y` !w ^v &u (t) ;,=.bin"),
            [](const QString& name) { return u'"' + name + u'"'; },
            QStringLiteral("sizes"),
            QStringLiteral("\"%1\"")};
}

void JoinsAndRefuses(const Shell& shell)
{
    TempFolder dir;
    const QString& name = shell.name;
    const QString big = QStringLiteral("big");
    const QString original = SplitWithScripts(dir, big, name, 1003, 1, false);
    const Outcome o = shell.run(dir, big, name);
    EXPECT_EQ(o.status, 0) << shell.what << ' ' << o;
    EXPECT_TRUE(o.out.startsWith(QStringLiteral("The set has no MD5s (it was split without --md5).\n")))
        << shell.what << ' ' << o;
    EXPECT_TRUE(o.out.endsWith(
        QStringLiteral("Joined 1003 parts into %1; checked: %2.\n").arg(shell.shown(name), shell.checked)))
        << shell.what << ' ' << o;
    EXPECT_EQ(ReadWholeFile(dir(big + u'/' + name)), ReadWholeFile(original)) << shell.what;
    EXPECT_EQ(Others(dir(big), name), QStringList{name}) << shell.what;

    // The refusals, each on a small set of its own with MD5s, leave the
    // folder as they found it.
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> fault;
        QString says;
    };
    const QString part2 = QStringLiteral("Part ") + shell.shown(name + QStringLiteral(".002"));
    const Case cases[] = {
        {"a missing part", [&](const QString& f) { QFile::remove(f + u'/' + name + QStringLiteral(".002")); },
         part2 + QStringLiteral(" is missing.")},
        {"a part of another size", [&](const QString& f) { Append(f + u'/' + name + QStringLiteral(".002"), "x"); },
         part2 + QStringLiteral(" holds 1001 bytes; the set record says 1000.")},
        {"an output that exists",
         [&](const QString& f) {
             QFile file(f + u'/' + name);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("mine");
         },
         shell.shown(name) + QStringLiteral(" exists already; move it away to join the parts again.")},
    };
    for (const Case& c : cases) {
        const QString folder = QStringLiteral("case %1").arg(&c - cases);
        SplitWithScripts(dir, folder, name, 2500, 1000, true);
        c.fault(dir(folder));
        const QByteArrayList before = dir.NativeSnapshot();
        const Outcome refused = shell.run(dir, folder, name);
        EXPECT_EQ(refused.status, 1) << shell.what << ", " << c.what << ' ' << refused;
        EXPECT_TRUE(refused.err.endsWith(c.says + QStringLiteral("\nThe parts were not joined.\n")))
            << shell.what << ", " << c.what << ' ' << refused;
        EXPECT_EQ(dir.NativeSnapshot(), before) << shell.what << ", " << c.what;
    }
}

// A part of the right size whose bytes changed: refused by its MD5 wherever
// the system can compute one, and never joined without saying so.
void RefusesADamagedPart(const Shell& shell)
{
    TempFolder dir;
    const QString& name = shell.name;
    SplitWithScripts(dir, QStringLiteral("set"), name, 2500, 1000, true);
    ASSERT_TRUE(FlipByte(dir(QStringLiteral("set/") + name + QStringLiteral(".002")), 500));
    const Outcome o = shell.run(dir, QStringLiteral("set"), name);
    if (o.out.contains(QStringLiteral("certutil cannot compute MD5s on this system: the MD5s were not checked.\n"))) {
        // Wine's certutil hashes nothing: the script says so, and checks the sizes.
        EXPECT_EQ(o.status, 0) << o;
        EXPECT_TRUE(o.out.endsWith(QStringLiteral("; checked: sizes.\n"))) << o;
        return;
    }
    EXPECT_EQ(o.status, 1) << shell.what << ' ' << o;
    EXPECT_TRUE(o.err.endsWith(shell.damaged.arg(name + QStringLiteral(".002"))
                               + QStringLiteral(" is damaged: its MD5 is not the one the set record holds.\n"
                                                "The parts were not joined.\n")))
        << shell.what << ' ' << o;
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("set/") + name)));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("set/") + name + QStringLiteral(".unfinished"))));
}

} // namespace

// A set of more than 999 parts (from 1000 on, four digits) is joined whole,
// however its name would read as shell syntax; every refusal (a missing part,
// a part of another size, an output that exists) leaves the folder as it was.
TEST(JoinScripts, ShellScriptJoinsEveryPartAndRefusesASetThatIsNotWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX shell on Windows";
#else
    JoinsAndRefuses(ShellScript());
    if (!Installed("md5sum"))
        GTEST_SKIP() << "md5sum is not installed";
    RefusesADamagedPart(ShellScript());
#endif
}

TEST(JoinScripts, CommandScriptJoinsEveryPartAndRefusesASetThatIsNotWhole)
{
    if (!CanRunCommandScripts())
        GTEST_SKIP() << "wine is not installed";
    JoinsAndRefuses(CommandScript());
    RefusesADamagedPart(CommandScript());
}

// A set named in other letters than Latin ones, of more than 999 parts, and
// a script given another set's name, which looks for that set's parts.
TEST(JoinScripts, CommandScriptJoinsASetNamedInAnyLettersUnderItsOwnName)
{
    if (!CanRunCommandScripts())
        GTEST_SKIP() << "wine is not installed";
    TempFolder dir;
    const QString name = QStringLiteral("\u0444\u043e\u0442\u043e \u00fc \u65e5\u672c (1).bin");
    const QString big = QStringLiteral("big");
    const QString original = SplitWithScripts(dir, big, name, 1003, 1, false);
    const Outcome o = RunCommandScript(dir, big, name);
    EXPECT_EQ(o.status, 0) << o;
    EXPECT_EQ(ReadWholeFile(dir(big + u'/' + name)), ReadWholeFile(original));

    const QString other = QStringLiteral("other");
    SplitWithScripts(dir, other, name, 2500, 1000, true);
    ASSERT_TRUE(QFile::rename(dir(other + u'/' + CommandJoinScriptName(name)),
                              dir(other + u'/' + CommandJoinScriptName(other))));
    const QByteArrayList before = dir.NativeSnapshot();
    const Outcome refused = RunCommandScript(dir, other, other);
    EXPECT_EQ(refused.status, 1) << refused;
    EXPECT_TRUE(refused.err.endsWith(QStringLiteral("Part \"other.001\" is missing.\nThe parts were not joined.\n")))
        << refused;
    EXPECT_EQ(dir.NativeSnapshot(), before);
}

// No byte of the set's name is in the command script, which takes it from
// its own; a name no Windows file can have gets no command script at all.
TEST(JoinScripts, CommandScriptNamesAreCmdTextOrNone)
{
    SetRecord record;
    record.Complete = true;
    record.SourceSize = 1;
    record.PartSizes = {1};
    record.SourceName = QStringLiteral("100% \u0444 !x!.bin");
    const QByteArray script = CommandJoinScript(record).value();
    EXPECT_FALSE(script.contains("100")) << "the set's name comes from the script's own";
    EXPECT_FALSE(script.contains("\xd1\x84"));
    EXPECT_TRUE(script.contains("set \"name=%~nx0\"\r\n"));
    EXPECT_TRUE(script.contains("set \"p=%name%.001\"& set \"size=1\"\r\n"));
    for (const char* name : {"a\"b", "a*b", "a?b", "a<b", "a>b", "a|b", "a:b", "a\\b", "a\nb", "ab.", "ab "}) {
        record.SourceName = QString::fromUtf8(name);
        EXPECT_FALSE(CommandJoinScript(record).has_value()) << name;
    }
}

// A split asked for the scripts refuses a file of another kind at their names
// before anything of the set is written; any later split of the name removes
// scripts of ours, which speak for the parts it replaces.
TEST(JoinScripts, ASplitNeverReplacesAForeignFileAndRemovesItsOwnStaleScripts)
{
    TempFolder dir;
    const QString source = dir.MakeFile(QStringLiteral("f.bin"), 3000);
    const QString script = dir(ShellJoinScriptName(QStringLiteral("f.bin")));
    dir.MakeFile(ShellJoinScriptName(QStringLiteral("f.bin")), QByteArray("#!/bin/sh\necho mine\n"));
    SplitJob job;
    job.SourcePath = source;
    job.OutputFolder = dir.Path();
    job.SourceFileSize = 3000;
    job.Plan = PlanVolume(3000, QStringLiteral("1000"), QString());
    job.JoinScripts = true;
    try {
        RunSplit(job, {});
        ADD_FAILURE() << "a foreign script was replaced";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("\"%1\" is not a join script of this program and was left alone.\r\n"
                                              "The file was not split.")
                                   .arg(script));
    }
    EXPECT_EQ(ReadWholeFile(script), QByteArray("#!/bin/sh\necho mine\n"));
    EXPECT_FALSE(QFile::exists(dir(QStringLiteral("f.bin.001"))));

    QFile::remove(script);
    RunSplit(job, {});
    EXPECT_TRUE(QFile::exists(script));
    EXPECT_TRUE(QFile::exists(dir(CommandJoinScriptName(QStringLiteral("f.bin")))));
    job.JoinScripts = false;
    RunSplit(job, {});
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_FALSE(QFile::exists(dir(CommandJoinScriptName(QStringLiteral("f.bin")))));
}
