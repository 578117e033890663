// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/ShellRegistration.h"
#include "app/RegistrationSwitch.h"
#include "support/RecordingRegistry.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::wstring>;

// A program path with a space in it, so the expected command lines show that the path is quoted as
// a whole.
const std::wstring Program = L"/opt/My Tools/parcelon";
// Quotes both the program and the %1 placeholder, so a file path with spaces reaches the program
// as one argument.
const std::wstring Command = L"\"/opt/My Tools/parcelon\" \"%1\"";

// Takes the left list by value and appends the right one, so expected sequences can be chained
// from the step lists without changing the originals.
Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The registry effects, step by step, for the program at Program.
const Calls Steps1To4 = {
    L"open HKLM\\SOFTWARE\\RegisteredApplications",
    L"set VormelParcelon REG_SZ = Software\\Clients\\Media\\VormelParcelon\\Capabilities",
    L"open HKLM\\Software\\Clients\\Media\\VormelParcelon\\Capabilities",
    L"set ApplicationDescription REG_EXPAND_SZ = Vormel  Parcelon",
    L"set ApplicationName REG_EXPAND_SZ = VormelParcelon",
    L"create association object",
};
// The shell verb "Parcelon" offered for every file type, under HKCR\*.
const Calls Steps5To6 = {
    L"open HKCR\\*\\shell\\VormelParcelon",
    L"set (default) REG_SZ = Parcelon",
    L"open HKCR\\*\\shell\\VormelParcelon\\command",
    L"set (default) REG_SZ = " + Command,
};
// The ProgId is the prefix joined to the extension with its dot. For ".001" that gives
// "VormelParcelon.001", whose icon, open command and extension default are written in that order.
Calls Steps7To10(const std::wstring& extension)
{
    const std::wstring progId = L"VormelParcelon" + extension;
    return {
        L"open HKCR\\" + progId,
        L"set (default) REG_SZ = Parcelon file (" + extension + L")",
        L"open HKCR\\" + progId + L"\\DefaultIcon",
        L"set (default) REG_SZ = /opt/My Tools/parcelon,0",
        L"open HKCR\\" + progId + L"\\shell\\open\\command",
        L"set (default) REG_SZ = " + Command,
        L"open HKCR\\" + extension,
        L"set (default) REG_SZ = " + progId,
    };
}
// Fixed to .001. The test for other extensions builds its own copy for ".xyz".
const Calls Step11 = {
    L"open HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.001",
    L"set Progid REG_SZ = VormelParcelon.001",
};
const Calls Step12 = {
    L"open HKLM\\Software\\Clients\\Media\\VormelParcelon\\Capabilities\\FileAssociations",
    L"set .001 REG_SZ = VormelParcelon.001",
};
// Only expected when the association object could be created and the system is NT version 6 or
// later, as the cases below show.
const Calls Step13 = {L"set app as default VormelParcelon .001"};
const Calls End = {L"close key", L"notify association changed", L"sleep 2000"};
const Calls Release = {L"release association object"};

// Each test starts and ends with the global AssociationList empty, so a list set by one test
// cannot leak into the next.
class ShellRegistration : public ::testing::Test {
protected:
    void SetUp() override { AssociationList.clear(); }
    void TearDown() override { AssociationList.clear(); }

    // Runs the routine as the process would: the exit status, and what it reported.
    int Run()
    {
        // Collects every report in `reported` instead of showing it, and returns the routine's
        // exit status.
        return RunShellRegistration(registry, Program, [this](const std::wstring& text) { reported.push_back(text); });
    }

    RecordingRegistry registry;
    std::vector<std::wstring> reported;
};

} // namespace

TEST_F(ShellRegistration, WritesTheTableForEachVersionAndFamily)
{
    struct Case {
        int version;
        bool nt;
        Calls expected;
    };
    // Version 6 and later add steps 1 to 4 and the release of the association object. Only the NT
    // family adds step 11, and only NT 6+ adds steps 12 and 13. Version 5 NT therefore gets steps
    // 5 to 11 and End.
    const Case cases[] = {
        {6, true, Steps1To4 + Steps5To6 + Steps7To10(L".001") + Step11 + Step12 + Step13 + End + Release},
        {10, true, Steps1To4 + Steps5To6 + Steps7To10(L".001") + Step11 + Step12 + Step13 + End + Release},
        {5, true, Steps5To6 + Steps7To10(L".001") + Step11 + End},
        {6, false, Steps1To4 + Steps5To6 + Steps7To10(L".001") + End + Release},
        {4, false, Steps5To6 + Steps7To10(L".001") + End},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.nt ? " NT" : ""));
        AssociationList.clear();
        // A new registry for each case, so recorded calls do not add up across cases.
        RecordingRegistry fresh;
        fresh.majorVersion = c.version;
        fresh.ntFamily = c.nt;
        // Any report fails the case, since every case here must succeed silently.
        EXPECT_EQ(RunShellRegistration(fresh, Program, [](const std::wstring&) { FAIL(); }), 0);
        EXPECT_EQ(fresh.calls, c.expected);
        // An empty list comes back as the single flagged entry "1001", meaning .001 is associated.
        EXPECT_EQ(AssociationList, L"1001");
    }
}

TEST_F(ShellRegistration, WithoutTheObjectTheDefaultIsNotAskedFor)
{
    // The creation attempt is still recorded at the end of steps 1 to 4, but step 13 and the
    // release are absent.
    registry.objectCanBeCreated = false;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(registry.calls, Steps1To4 + Steps5To6 + Steps7To10(L".001") + Step11 + Step12 + End);
}

TEST_F(ShellRegistration, EveryFlaggedEntryOfTheListIsAssociatedInLowerCase)
{
    // Each entry is a one-character flag followed by an extension. "0abc" is unflagged and gets
    // nothing, and "1XyZ" is written as ".xyz". The list itself is left as given.
    AssociationList = L"1001,0abc,1XyZ";
    registry.majorVersion = 5;
    EXPECT_EQ(Run(), 0);
    Calls xyz = Steps7To10(L".xyz");
    xyz.push_back(L"open HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.xyz");
    xyz.push_back(L"set Progid REG_SZ = VormelParcelon.xyz");
    EXPECT_EQ(registry.calls, Steps5To6 + Steps7To10(L".001") + Step11 + xyz + End);
    EXPECT_EQ(AssociationList, L"1001,0abc,1XyZ");
}

TEST_F(ShellRegistration, KeysThatCannotBeOpenedAreSkippedSilently)
{
    // A user without administrator rights: nothing below HKLM, and one class key refused.
    registry.hivesThatCannotBeOpened = {L"HKLM"};
    registry.keysThatCannotBeOpened = {L"HKCR\\VormelParcelon.001\\DefaultIcon"};
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(reported.empty());

    // Keys under a refused hive are still asked for, but none of their values are set. The routine
    // goes on without reporting anything.
    Calls expected = {
        L"open HKLM\\SOFTWARE\\RegisteredApplications",
        L"open HKLM\\Software\\Clients\\Media\\VormelParcelon\\Capabilities",
        L"create association object",
    };
    Calls classes = Steps7To10(L".001");
    classes.erase(classes.begin() + 3); // the icon value of the refused key
    expected = expected + Steps5To6 + classes + Step11
               + Calls{L"open HKLM\\Software\\Clients\\Media\\VormelParcelon\\Capabilities\\FileAssociations"} + Step13
               + End + Release;
    EXPECT_EQ(registry.calls, expected);
}

TEST_F(ShellRegistration, AValueThatCannotBeWrittenStopsWithItsName)
{
    // The empty name stands for a key's (default) value. Its first write is the shell verb's name
    // in step 5, while "Progid" first fails in step 11.
    for (const std::wstring& value : {std::wstring(L"Progid"), std::wstring()}) {
        SCOPED_TRACE(testing::Message() << "value '" << testing::PrintToString(value) << "'");
        AssociationList.clear();
        RecordingRegistry failing;
        failing.valueThatCannotBeWritten = value;
        reported.clear();
        EXPECT_EQ(
            RunShellRegistration(failing, Program, [this](const std::wstring& text) { reported.push_back(text); }), 1);
        EXPECT_EQ(reported, std::vector<std::wstring>{L"Failed to set data for '" + value + L"'"});
        // It stops at the failed value: no notification, no wait; what was written stays.
        const std::wstring failedCall =
            value.empty() ? L"set (default) REG_SZ = Parcelon" : L"set Progid REG_SZ = VormelParcelon.001";
        ASSERT_FALSE(failing.calls.empty());
        // The failed write is the second-to-last call. Only the release follows it, so the close,
        // notification and wait of End never happen.
        EXPECT_EQ(failing.calls[failing.calls.size() - 2], failedCall);
        EXPECT_EQ(failing.calls.back(), L"release association object");
        EXPECT_FALSE(failing.objectAlive);
        // The value written in step 1 stays; a failure does not roll back earlier writes.
        EXPECT_EQ(failing.values.count({L"HKLM\\SOFTWARE\\RegisteredApplications", L"VormelParcelon"}), 1u);
    }
}

TEST_F(ShellRegistration, RunningTwiceLeavesTheSameValues)
{
    EXPECT_EQ(Run(), 0);
    const auto once = registry.values;
    const Calls firstCalls = registry.calls;
    registry.calls.clear();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(registry.values, once);
    // A second run repeats exactly the same calls and ends with identical values.
    EXPECT_EQ(registry.calls, firstCalls);
    // 3 values from steps 1 to 3, 2 from steps 5 and 6, 4 from steps 7 to 10, and 1 each from
    // steps 11 and 12, which makes 11.
    EXPECT_EQ(once.size(), 11u); // steps 1 to 3 (three values), 5 to 12
    EXPECT_EQ(once.at({L"HKCR\\VormelParcelon.001\\DefaultIcon", L""}),
              std::make_pair(std::wstring(L"REG_SZ"), std::wstring(L"/opt/My Tools/parcelon,0")));
}

TEST(RegistrationRoad, OnlyTheExactFirstArgumentIsASwitch)
{
    struct Case {
        const wchar_t* argument;
        int version;
        bool elevation;
        RegistrationRoad road;
    };
    // With elevation, "/register" on version 6+ goes to an elevated copy and on version 5
    // registers in place. "/adminoption" there needs version 6. Without elevation, "/adminoption"
    // registers every user on any version. Case, a trailing space and a missing slash all fall
    // back to the window.
    const Case cases[] = {
        {L"/register", 6, true, RegistrationRoad::ElevatedCopy},
        {L"/register", 10, true, RegistrationRoad::ElevatedCopy},
        {L"/register", 5, true, RegistrationRoad::RegisterHere},
        {L"/adminoption", 6, true, RegistrationRoad::RegisterAsAdministrator},
        {L"/adminoption", 5, true, RegistrationRoad::Window},
        {L"/Register", 6, true, RegistrationRoad::Window},
        {L"/REGISTER", 5, true, RegistrationRoad::Window},
        {L"/register ", 6, true, RegistrationRoad::Window},
        {L"register", 6, true, RegistrationRoad::Window},
        {L"/AdminOption", 6, true, RegistrationRoad::Window},
        {L"", 6, true, RegistrationRoad::Window},
        {L"/tmp/file.001", 6, true, RegistrationRoad::Window},
        // A desktop user registers in place; "/adminoption" registers every user.
        {L"/register", 6, false, RegistrationRoad::RegisterHere},
        {L"/adminoption", 6, false, RegistrationRoad::RegisterAsAdministrator},
        {L"/adminoption", 5, false, RegistrationRoad::RegisterAsAdministrator},
        {L"/Register", 6, false, RegistrationRoad::Window},
        {L"/ADMINOPTION", 6, false, RegistrationRoad::Window},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRegistrationRoad(c.argument, c.version, c.elevation), c.road)
            << testing::PrintToString(std::wstring(c.argument)) << " version " << c.version << " elevation "
            << c.elevation;
}

TEST(ApplicationError, TheFailureIsShownInAStopBox)
{
    // argc is passed by reference and must outlive the QApplication, so it is a local of this
    // test. argv ends with a null entry.
    int argc = 1;
    char name[] = "parcelon";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    // Captures the message boxes that would otherwise be shown, so their type, caption, text and
    // buttons can be checked.
    ScriptedDialogs dialogs;
    AssociationList.clear();
    RecordingRegistry registry;
    registry.valueThatCannotBeWritten = L"Progid";

    EXPECT_EQ(
        RunShellRegistration(registry, Program,
                             [](const std::wstring& text) { ReportApplicationError(QString::fromStdWString(text)); }),
        1);
    // One failure gives exactly one box. The "Application Error" caption comes with the report and
    // is not part of the text.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    const platform::MessageBoxRequest& box = dialogs.Messages[0];
    EXPECT_EQ(box.type, platform::MsgDlgType::Error);
    EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
    EXPECT_EQ(box.text, QStringLiteral("Failed to set data for 'Progid'"));
    EXPECT_EQ(box.buttons, platform::mbOK);
    // This test has no fixture, so it clears the global list itself.
    AssociationList.clear();
}
