// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Names as the system's bytes: the round trip through text, what text cannot
// show, a dialog's text that reads as another entry, and relative paths when
// the current folder is gone. All Linux: Windows names are UTF-16 text, and
// Windows keeps a process's current folder from being removed.
#include "platform/FileSystem.h"
#include "platform/Exceptions.h"
#include "support/Faults.h"
#include "support/TempFolder.h"

#ifndef _WIN32

#include <QRandomGenerator>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

using namespace platform;

namespace {

QString Raw(unsigned char byte) { return QString(QChar(char16_t(0xDC00 + byte))); }

} // namespace

TEST(NativeNames, EveryByteSequenceSurvivesTheRoundTripThroughText)
{
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QByteArray alone(1, char(byte));
        const QByteArray embedded = "a" + alone + "b";
        EXPECT_EQ(PathFromNative(alone), Raw(uchar(byte))) << byte;
        EXPECT_EQ(NativePath(PathFromNative(alone)), alone) << byte;
        EXPECT_EQ(NativePath(PathFromNative(embedded)), embedded) << byte;
    }
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"plain/name.bin", QStringLiteral("plain/name.bin")},
        {"r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", QStringLiteral(u"résumé € 😀")},
        // U+FFFD written as UTF-8 is a name of its own, not a stand-in.
        {"r\xef\xbf\xbdport", QStringLiteral(u"r\uFFFDport")},
        {"r\xe9port", "r" + Raw(0xe9) + "port"},
        // The UTF-8 form of a surrogate, overlong forms, code points past
        // U+10FFFF and cut sequences are bytes, each kept as it was.
        {"\xed\xb2\x80", Raw(0xed) + Raw(0xb2) + Raw(0x80)},
        {"\xc0\xaf", Raw(0xc0) + Raw(0xaf)},
        {"\xe0\x80\xaf", Raw(0xe0) + Raw(0x80) + Raw(0xaf)},
        {"\xf4\x90\x80\x80", Raw(0xf4) + Raw(0x90) + Raw(0x80) + Raw(0x80)},
        {"x\xe2\x82", "x" + Raw(0xe2) + Raw(0x82)},
        // A supplementary character whose low surrogate falls where the bytes' stand-ins are.
        {"\xf0\x90\x82\x80\x80", QString::fromUcs4(U"\U00010080") + Raw(0x80)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathFromNative(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(NativePath(c.text), c.bytes) << c.bytes.toHex().constData();
    }
    QRandomGenerator random(11);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(random.bounded(1, 12), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random.bounded(1, 256));
        ASSERT_EQ(NativePath(PathFromNative(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(NativeNames, OnlyBytesThatAreNotUtf8CannotBeShown)
{
    const QString raw = PathFromNative("/tmp/r\xe9port\xff.bin");
    EXPECT_TRUE(HoldsRawBytes(raw));
    EXPECT_EQ(ShownPath(raw), QStringLiteral(u"/tmp/r\uFFFDport\uFFFD.bin"));
    for (const QString& showable : {QStringLiteral(u"/tmp/résumé.bin"), QStringLiteral(u"/tmp/r\uFFFDport"),
                                    QString::fromUcs4(U"/tmp/\U00010080")}) {
        EXPECT_FALSE(HoldsRawBytes(showable));
        EXPECT_EQ(ShownPath(showable), showable);
    }
}

TEST(NativeNames, ADialogsTextThatReadsAsAnotherEntryIsFound)
{
    TempFolder dir;
    QDir().mkpath(dir("alone"));
    QDir().mkpath(dir("genuine"));
    QDir().mkpath(dir("both"));
    QDir().mkpath(dir("folder"));
    dir.MakeNativeFile("alone/r\xe9port.bin", "a");
    dir.MakeNativeFile("genuine/r\xef\xbf\xbdport.bin", "b");
    dir.MakeNativeFile("both/r\xe9port.bin", "a");
    dir.MakeNativeFile("both/r\xef\xbf\xbdport.bin", "b");
    ASSERT_EQ(::mkdir((QFile::encodeName(dir.Path()) + "/folder/d\xff").constData(), 0755), 0);
    dir.MakeNativeFile("folder/d\xff/x.bin", "c");

    // What the dialog gives back for a name that is not UTF-8: U+FFFD in its place.
    const QString shown = QStringLiteral(u"/r\uFFFDport.bin");
    EXPECT_TRUE(ReadsAsAnotherEntry(dir("alone") + shown));
    EXPECT_FALSE(ReadsAsAnotherEntry(dir("genuine") + shown));
    EXPECT_TRUE(ReadsAsAnotherEntry(dir("both") + shown));
    EXPECT_TRUE(ReadsAsAnotherEntry(dir(QStringLiteral(u"folder/d\uFFFD/x.bin"))));
    EXPECT_FALSE(ReadsAsAnotherEntry(dir("folder")));
    EXPECT_FALSE(ReadsAsAnotherEntry(dir(QStringLiteral(u"missing/r\uFFFDport.bin"))));
}

// The current folder removed: Qt would say "/" or nothing, and "tmp/x" would
// become "/tmp/x". The system's answer is kept instead.
TEST(NativeNames, ARelativePathNeedsTheRealCurrentFolder)
{
    TempFolder dir;
    const QString saved = QDir::currentPath();
    QDir().mkpath(dir("gone"));
    ASSERT_TRUE(QDir::setCurrent(dir("gone")));
    EXPECT_EQ(AbsolutePath(QStringLiteral("x.bin")), dir("gone/x.bin"));
    ASSERT_EQ(::rmdir(QFile::encodeName(dir("gone")).constData()), 0);
    EXPECT_EQ(CurrentFolder(), QString());
    EXPECT_EQ(ErrorText<EInOutError>([] { AbsolutePath(QStringLiteral("tmp/x")); }),
              QStringLiteral("Cannot read the current folder for \"tmp/x\". No such file or directory"));
    EXPECT_EQ(AbsolutePath(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
    EXPECT_EQ(AbsolutePath(QString()), QString());
    ASSERT_TRUE(QDir::setCurrent(saved));
}

#endif // _WIN32
