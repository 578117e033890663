// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The registration's freedesktop backend: files, quoting and failures, checked
// with the desktop's own tools in a private desktop home.
#include "app/ShellRegistration.h"
#include "platform/registry/RegistryFreedesktop.h"
#include "support/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The real backend without the shell's two-second pause.
class QuickRegistry final : public FreedesktopRegistry {
public:
    using FreedesktopRegistry::FreedesktopRegistry;
    // Only the pause is replaced and its argument is ignored, so every file the backend writes is
    // still written for real.
    void Sleep(unsigned) override {}
};

// A file that cannot be opened reads as empty, so a missing file fails the later comparisons
// instead of throwing.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points the backend at the private desktop's data and config homes and clears the shared
// AssociationList both on construction and on destruction, so no test sees another test's
// associations.
struct Registration {
    explicit Registration(const PrivateDesktop& desktop)
        : registry({desktop.DataHome(), desktop.ConfigHome()}, ShellApplicationName)
    {
        AssociationList.clear();
    }
    ~Registration() { AssociationList.clear(); }
    // Each text the registration reports is collected in reported, and the tests expect a result
    // of 0 even when a part of the registration is skipped.
    int Run(const QString& program)
    {
        return RunShellRegistration(registry, program.toStdWString(), [this](const std::wstring& text) {
            reported.push_back(QString::fromStdWString(text));
        });
    }
    QuickRegistry registry;
    QStringList reported;
};

} // namespace

TEST(FreedesktopRegistry, TheEntryStartsTheProgramWithTheFileAsItsOnlyArgument)
{
    PrivateDesktop desktop;
    // Blanks, shell and key-file specials in the program's folder.
    const QString folder = desktop.dir(QStringLiteral("tools $HOME `x` \"q\" back\\slash 'a'"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/record-arguments");
    const QString record = desktop.dir(QStringLiteral("arguments"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes one line per argument to a temporary file and then moves it into place, so
    // the record appears whole or not at all. A single line equal to the file's path means its
    // blanks and "$1" reached the program as one argument.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" '"
                 + QFile::encodeName(record) + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Registration registration(desktop);
    ASSERT_EQ(registration.Run(program), 0);
    const ProcessResult validated =
        desktop.Run(QStringLiteral("desktop-file-validate"), {registration.registry.DesktopEntryPath()});
    EXPECT_EQ(validated.exitCode, 0) << validated.out.toStdString();

    const QString file = desktop.dir.MakeFile(QStringLiteral("my part $1.001"), QByteArray("x"));
    const ProcessResult launched =
        desktop.Run(QStringLiteral("gio"), {QStringLiteral("launch"), registration.registry.DesktopEntryPath(), file});
    ASSERT_EQ(launched.exitCode, 0) << launched.err.toStdString();
    // gio launch returns before the program has run, so the record is polled up to 200 times at 50
    // ms, about ten seconds in all.
    for (int i = 0; i < 200 && !QFile::exists(record); ++i)
        QThread::msleep(50);
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)), file + u'\n');

    // The desktop lists it for files of no known type, and for its own type.
    const ProcessResult anyFile =
        desktop.Run(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("application/octet-stream")});
    EXPECT_TRUE(anyFile.out.contains(QStringLiteral("vormelparcelon.desktop"))) << anyFile.out.toStdString();
}

// Two layers of escaping: Exec quoting puts a backslash before a quote, a dollar sign or a
// backslash, and the key file then doubles every backslash. So one backslash becomes four, "$x"
// becomes \\$x, and a percent sign is doubled. An unquoted command is split into words, each word
// is quoted, and the quoted "%1" becomes a bare %f.
TEST(FreedesktopRegistry, ExecQuotesTheProgramAndLeavesTheFieldCodeBare)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\"/usr/bin/parcelon\" \"%1\""), QStringLiteral("\"/usr/bin/parcelon\" %f")},
        {QStringLiteral("\"/opt/My Tools/parcelon\" \"%1\""), QStringLiteral("\"/opt/My Tools/parcelon\" %f")},
        {QStringLiteral("\"/opt/100% $x/p\" \"%1\""), QStringLiteral("\"/opt/100%% \\\\$x/p\" %f")},
        {QStringLiteral("\"/a\\b/p\" \"%1\""), QStringLiteral("\"/a\\\\\\\\b/p\" %f")},
        {QStringLiteral("\"/a \"q\"/p\" \"%1\""), QStringLiteral("\"/a \\\\\"q\\\\\"/p\" %f")},
        {QStringLiteral("p -x \"%1\""), QStringLiteral("\"p\" \"-x\" %f")},
    };
    for (const auto& [command, exec] : cases)
        EXPECT_EQ(DesktopExecFromCommand(command), exec) << command.toStdString();
}

// Each result is passed through a second time and must come back unchanged. The last case shows
// that application/x-tt does not match application/x-t as a prefix, that the same line under
// Removed Associations is left alone, and that the new line goes at the end of the Default
// Applications section, before its blank line.
TEST(FreedesktopRegistry, TheDefaultReplacesOnlyItsOwnLine)
{
    const QString type = QStringLiteral("application/x-t");
    const QString id = QStringLiteral("p.desktop");
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("[Default Applications]\napplication/x-t=p.desktop\n")},
        {QStringLiteral("[Added Associations]\na/b=c.desktop;"),
         QStringLiteral("[Added Associations]\na/b=c.desktop;\n\n[Default Applications]\napplication/x-t=p.desktop\n")},
        {QStringLiteral("[Default Applications]\napplication/x-t=old.desktop\na/b=c.desktop\n"),
         QStringLiteral("[Default Applications]\napplication/x-t=p.desktop\na/b=c.desktop\n")},
        {QStringLiteral("[Default Applications]\napplication/x-tt=q.desktop\n\n[Removed "
                        "Associations]\napplication/x-t=p.desktop\n"),
         QStringLiteral("[Default Applications]\napplication/x-tt=q.desktop\napplication/x-t=p.desktop\n\n"
                        "[Removed Associations]\napplication/x-t=p.desktop\n")},
    };
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(WithDefaultApplication(before, type, id), after) << before.toStdString();
        EXPECT_EQ(WithDefaultApplication(after, type, id), after) << "again: " << before.toStdString();
    }
}

TEST(FreedesktopRegistry, KeysItCannotWriteOrDoesNotKnowAreSkipped)
{
    PrivateDesktop desktop;
    // A file where the MIME folder belongs: no type can be registered, the rest still is.
    ASSERT_TRUE(QDir().mkpath(desktop.DataHome()));
    // A plain file at data/mime keeps the MIME folder from being created. The run still returns 0,
    // reports nothing, and writes the desktop entry and the mimeapps list.
    desktop.dir.MakeFile(QStringLiteral("data/mime"), QByteArray("in the way"));
    Registration registration(desktop);
    EXPECT_EQ(registration.Run(QStringLiteral("/usr/bin/parcelon")), 0);
    EXPECT_TRUE(registration.reported.isEmpty());
    EXPECT_FALSE(QFile::exists(registration.registry.MimePackagePath()));
    EXPECT_TRUE(ReadFile(registration.registry.DesktopEntryPath())
                    .contains("MimeType=application/octet-stream;application/x-vormelparcelon-001;\n"));
    EXPECT_TRUE(ReadFile(registration.registry.MimeAppsListPath())
                    .contains("application/x-vormelparcelon-001=vormelparcelon.desktop\n"));

    // Keys that mean nothing on this desktop, or name another program.
    for (const wchar_t* key : {L"txtfile", L"*\\shell\\Other", L"Other.001", L"VormelParcelon.001\\shell\\edit",
                               L"Software\\Clients\\Media\\Other\\Capabilities"})
        EXPECT_FALSE(registration.registry.OpenKey(RegistryHive::ClassesRoot, key))
            << QString::fromWCharArray(key).toStdString();
    // After only failed opens, writing a value with an empty name also returns false.
    EXPECT_FALSE(registration.registry.WriteValue(L"", RegistryValueKind::String, L"x"));
}
