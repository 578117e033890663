// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/ShellRegistration.h"

#include <vector>

using platform::IShellRegistry;
using platform::RegistryHive;
using platform::RegistryValueKind;

// Read by RegisterShellIntegration, which fills in "1001" when it is empty.
std::wstring AssociationList;

namespace {

const std::wstring ContextMenuCaption = L"Parcelon";
const std::wstring ApplicationDescription = L"Vormel  Parcelon";
const std::wstring CapabilitiesKey = L"Software\\Clients\\Media\\" + ShellApplicationName + L"\\Capabilities";
// Under "*", the entry appears in the context menu of every file type.
const std::wstring ContextMenuKey = L"*\\shell\\" + ShellApplicationName;
// Ends in a backslash; each extension is appended to it.
const std::wstring FileExtsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

struct Value {
    std::wstring name; // empty: the key's default value
    RegistryValueKind kind;
    std::wstring data;
};

Value Default(const std::wstring& data) { return {std::wstring(), RegistryValueKind::String, data}; }

// Opens the key and writes the values; a key that cannot be opened is skipped.
void WriteKey(IShellRegistry& registry, RegistryHive hive, const std::wstring& key, std::initializer_list<Value> values)
{
    // Values written before a failed write stay written.
    if (!registry.OpenKey(hive, key))
        return;
    for (const Value& value : values)
        if (!registry.WriteValue(value.name, value.kind, value.data))
            throw ERegistryException(FailedToSetDataText(value.name));
}

// Splits at every comma and keeps empty entries: "1001,0txt" gives {"1001", "0txt"}, "a,,b" gives
// {"a", "", "b"}, and "" gives {""}.
std::vector<std::wstring> SplitEntries(const std::wstring& list)
{
    std::vector<std::wstring> entries;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(L',', start);
        entries.push_back(list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (comma == std::wstring::npos)
            return entries;
        start = comma + 1;
    }
}

// "." and the entry's extension with A to Z folded to lower case.
std::wstring ExtensionOf(const std::wstring& entry)
{
    // The flag character is dropped: "1001" gives ".001", "1TXT" gives ".txt"; only A to Z are
    // folded.
    std::wstring extension = L"." + entry.substr(1);
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension;
}

// Releases the association object however the routine ends.
class AssociationObject {
public:
    explicit AssociationObject(IShellRegistry& registry) : registry_(registry) {}
    // Released only when Create succeeded, also when a write throws out of the routine.
    ~AssociationObject()
    {
        if (created_)
            registry_.ReleaseAssociationObject();
    }
    AssociationObject(const AssociationObject&) = delete;
    AssociationObject& operator=(const AssociationObject&) = delete;
    void Create() { created_ = registry_.CreateAssociationObject(); }
    bool Created() const { return created_; }

private:
    IShellRegistry& registry_;
    bool created_ = false;
};

// Keeps characters below 0x80 and turns every other into '?', for what().
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (const wchar_t c : text)
        narrow += static_cast<unsigned long>(c) < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

} // namespace

// message_ is declared before narrow_, so it is already set from the moved parameter when Narrow
// reads it.
ERegistryException::ERegistryException(std::wstring message) : message_(std::move(message)), narrow_(Narrow(message_))
{
}

std::wstring FailedToSetDataText(const std::wstring& valueName)
{
    return L"Failed to set data for '" + valueName + L"'";
}

// For programPath /opt/p/app the result is "/opt/p/app" "%1", each in double quotes, with %1
// standing for the file the shell passes.
std::wstring ShellCommandFor(const std::wstring& programPath) { return L"\"" + programPath + L"\" \"%1\""; }

void RegisterShellIntegration(IShellRegistry& registry, const std::wstring& programPath)
{
    if (AssociationList.empty())
        AssociationList = L"1001";
    const std::vector<std::wstring> entries = SplitEntries(AssociationList);
    const std::wstring command = ShellCommandFor(programPath);
    // The major version and NT family decide which of the extra keys below are written.
    const bool version6 = registry.MajorVersion() >= 6;
    const bool nt = registry.IsNtFamily();

    AssociationObject associations(registry);
    // Only from version 6 on are the registered application, its capabilities and the association
    // object set up.
    if (version6) {
        WriteKey(registry, RegistryHive::LocalMachine, L"SOFTWARE\\RegisteredApplications",
                 {{ShellApplicationName, RegistryValueKind::String, CapabilitiesKey}});
        WriteKey(registry, RegistryHive::LocalMachine, CapabilitiesKey,
                 {{L"ApplicationDescription", RegistryValueKind::ExpandString, ApplicationDescription},
                  {L"ApplicationName", RegistryValueKind::ExpandString, ShellApplicationName}});
        associations.Create();
    }
    WriteKey(registry, RegistryHive::ClassesRoot, ContextMenuKey, {Default(ContextMenuCaption)});
    WriteKey(registry, RegistryHive::ClassesRoot, ContextMenuKey + L"\\command", {Default(command)});

    for (const std::wstring& entry : entries) {
        // Empty entries and entries with any other flag are skipped.
        if (entry.empty() || entry[0] != L'1')
            continue; // only the flag "1" associates an extension
        const std::wstring extension = ExtensionOf(entry);
        // The program's name followed by the extension, for example ".001", names the file type.
        const std::wstring progId = ShellApplicationName + extension;
        WriteKey(registry, RegistryHive::ClassesRoot, progId, {Default(L"Parcelon file (" + extension + L")")});
        // ",0" picks the program file's first icon.
        WriteKey(registry, RegistryHive::ClassesRoot, progId + L"\\DefaultIcon", {Default(programPath + L",0")});
        WriteKey(registry, RegistryHive::ClassesRoot, progId + L"\\shell\\open\\command", {Default(command)});
        // The extension's default value points it at the file type.
        WriteKey(registry, RegistryHive::ClassesRoot, extension, {Default(progId)});
        if (nt)
            WriteKey(registry, RegistryHive::CurrentUser, FileExtsKey + extension,
                     {{L"Progid", RegistryValueKind::String, progId}});
        if (nt && version6) {
            WriteKey(registry, RegistryHive::LocalMachine, CapabilitiesKey + L"\\FileAssociations",
                     {{extension, RegistryValueKind::String, progId}});
            // Setting the program as the extension's default needs the association object created
            // above.
            if (associations.Created())
                registry.SetAppAsDefault(ShellApplicationName, extension);
        }
    }

    // After the last key is closed, the shell is told that associations changed, then the routine
    // waits before it returns.
    registry.CloseKey();
    registry.NotifyAssociationChanged();
    registry.Sleep(2000);
}

// needsElevation with version 6 or later turns "/register" into ElevatedCopy, otherwise it
// registers here. "/adminoption" registers as administrator unless elevation is needed before
// version 6, where it opens the window like any other argument.
RegistrationRoad ChooseRegistrationRoad(const std::wstring& firstArgument, int majorVersion, bool needsElevation)
{
    if (firstArgument == L"/register") {
        if (needsElevation && majorVersion >= 6)
            return RegistrationRoad::ElevatedCopy;
        return RegistrationRoad::RegisterHere;
    }
    if (firstArgument == L"/adminoption" && (!needsElevation || majorVersion >= 6))
        return RegistrationRoad::RegisterAsAdministrator;
    return RegistrationRoad::Window;
}

RegistrationRoad SystemRegistrationRoad(const std::wstring& firstArgument)
{
    return ChooseRegistrationRoad(firstArgument, platform::SystemMajorVersion(),
                                  platform::RegistrationNeedsElevation());
}

int RunShellRegistration(IShellRegistry& registry, const std::wstring& programPath,
                         const std::function<void(const std::wstring&)>& reportError)
{
    // The last-resort report: whatever stops the routine is shown, then the process fails.
    try {
        RegisterShellIntegration(registry, programPath);
        return 0;
    } catch (const ERegistryException& e) {
        // The registry exception is caught first to keep its wide text intact.
        reportError(e.Message());
    } catch (const std::exception& e) {
        std::wstring text;
        // Each byte becomes the character of the same value, so multi-byte UTF-8 text is not
        // decoded.
        for (const char c : std::string(e.what()))
            text += static_cast<wchar_t>(static_cast<unsigned char>(c));
        reportError(text);
    }
    // Reached only after reportError has been called; exceptions not derived from std::exception
    // are not caught here.
    return 1;
}

int FollowRegistrationRoad(RegistrationRoad road, const std::wstring& programPath,
                           const std::function<void(const std::wstring&)>& reportError)
{
    switch (road) {
    // The window road leaves the process to open its window; 0 means nothing was done.
    case RegistrationRoad::Window:
        return 0;
    case RegistrationRoad::ElevatedCopy:
        platform::RunElevated(programPath, AdminOptionParameters);
        return 0;
    case RegistrationRoad::RegisterHere:
    case RegistrationRoad::RegisterAsAdministrator:
        break;
    }
    // RegisterHere registers for the current user, RegisterAsAdministrator for all users.
    const auto scope = road == RegistrationRoad::RegisterHere ? platform::RegistrationScope::CurrentUser
                                                              : platform::RegistrationScope::AllUsers;
    const auto registry = platform::CreateShellRegistry(scope, ShellApplicationName);
    return RunShellRegistration(*registry, programPath, reportError);
}
