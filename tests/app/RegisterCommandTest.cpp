// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// "/register" run as the real program against a private desktop home, checked
// with the desktop's own tools.
#include "support/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString Parcelon = QStringLiteral(PARCELON_EXECUTABLE);
const QString PartType = QStringLiteral("application/x-vormelparcelon-001");
const QString EntryId = QStringLiteral("vormelparcelon.desktop");

QString EntryPath(const PrivateDesktop& desktop)
{
    return desktop.DataHome() + QStringLiteral("/applications/") + EntryId;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(RegisterCommand, RegistersTheProgramForTheCurrentUser)
{
    PrivateDesktop desktop;
    // Somebody else's choices in mimeapps.list stay as they are.
    const QByteArray otherChoices = "[Default Applications]\ntext/plain=editor.desktop\n\n"
                                    "[Added Associations]\nimage/png=viewer.desktop;\n";
    QDir().mkpath(desktop.ConfigHome());
    QFile list(desktop.ConfigHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly) && list.write(otherChoices) == otherChoices.size());
    list.close();

    const ProcessResult registered = desktop.Run(Parcelon, {QStringLiteral("/register")});
    ASSERT_EQ(registered.exitCode, 0) << registered.err.toStdString();
    // No window, no message, nothing on the console.
    EXPECT_EQ(registered.out, QString());
    EXPECT_EQ(registered.err, QString());

    const QString part = desktop.dir.MakeFile(QStringLiteral("x.001"), QByteArray("not a known format\n"));
    const ProcessResult type =
        desktop.Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), part});
    EXPECT_EQ(type.out.trimmed(), PartType) << type.err.toStdString();
    const ProcessResult opener =
        desktop.Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), PartType});
    EXPECT_EQ(opener.out.trimmed(), EntryId) << opener.err.toStdString();

    const ProcessResult validated = desktop.Run(QStringLiteral("desktop-file-validate"), {EntryPath(desktop)});
    EXPECT_EQ(validated.exitCode, 0);
    EXPECT_EQ(validated.out + validated.err, QString());

    // Any file: the entry takes every data type and passes the file as the only argument.
    const QString entry = QString::fromUtf8(ReadFile(EntryPath(desktop)));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Parcelon\n"))) << entry.toStdString();
    EXPECT_TRUE(
        entry.contains(QStringLiteral("\nMimeType=application/octet-stream;") + PartType + QStringLiteral(";\n")))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + Parcelon + QStringLiteral("\" %f\n")))
        << entry.toStdString();

    const QString choices = QString::fromUtf8(ReadFile(desktop.ConfigHome() + QStringLiteral("/mimeapps.list")));
    EXPECT_EQ(choices, QStringLiteral("[Default Applications]\ntext/plain=editor.desktop\n") + PartType + u'=' + EntryId
                           + QStringLiteral("\n\n[Added Associations]\nimage/png=viewer.desktop;\n"));

    // The type's description and icon, as a file manager shows them.
    const QByteArray typeInfo =
        ReadFile(desktop.DataHome() + QStringLiteral("/mime/application/x-vormelparcelon-001.xml"));
    EXPECT_TRUE(typeInfo.contains("<comment>Parcelon file (.001)</comment>")) << typeInfo.toStdString();
    EXPECT_TRUE(QFile::exists(desktop.DataHome() + QStringLiteral("/icons/hicolor/scalable/apps/vormelparcelon.svg")));
    EXPECT_TRUE(
        ReadFile(desktop.DataHome() + QStringLiteral("/mime/icons")).contains(PartType.toUtf8() + ":vormelparcelon"));

    // Running it again leaves the same files.
    const auto once = desktop.Snapshot();
    ASSERT_EQ(desktop.Run(Parcelon, {QStringLiteral("/register")}).exitCode, 0);
    EXPECT_EQ(desktop.Snapshot(), once);
}

TEST(RegisterCommand, AValueThatCannotBeWrittenEndsWithStatusOne)
{
    PrivateDesktop desktop;
    // A folder where the desktop entry belongs: the entry cannot be written.
    ASSERT_TRUE(QDir().mkpath(EntryPath(desktop)));
    QProcessEnvironment environment = desktop.Environment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // no display: the report goes to stderr
    const ProcessResult result = desktop.Run(Parcelon, {QStringLiteral("/register")}, environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, QStringLiteral("Application Error: Failed to set data for ''\n"));
    EXPECT_EQ(result.out, QString());
}

TEST(RegisterCommand, AdminOptionWithoutRightsSkipsWhatItCannotWriteAndEndsNormally)
{
    // Every user's registration goes to the system's folders; an ordinary
    // user may write none of them.
    if (geteuid() != 0)
        GTEST_SKIP() << "runs the program as an unprivileged user, which needs root";
    PrivateDesktop desktop;
    const QStringList asNobody = {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")};
    if (desktop
            .Run(QStringLiteral("runuser"),
                 asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"), Parcelon})
            .exitCode
        != 0)
        GTEST_SKIP() << "the unprivileged user cannot reach the built program";
    const ProcessResult result =
        desktop.Run(QStringLiteral("runuser"), asNobody + QStringList{Parcelon, QStringLiteral("/adminoption")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out + result.err, QString());
}
