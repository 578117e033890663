// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The registry as the shell registration sees it: keys below a hive root,
// string values, the shell's default-application object and its change
// notification. Free of Qt, so the Windows backend builds with a bare
// cross compiler. Texts are UTF-16 on Windows (std::wstring there).
#include <memory>
#include <string>

namespace platform {

enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine };
enum class RegistryValueKind { String, ExpandString };

class IShellRegistry {
public:
    virtual ~IShellRegistry() = default;

    // Opens the key below the hive's root with full access, creating it when
    // missing; the key open before is closed first. False when it can be
    // neither opened nor created (then no key is open).
    virtual bool OpenKey(RegistryHive hive, const std::wstring& key) = 0;
    // Sets a value of the open key; an empty name is the key's default value.
    // False when it cannot be written.
    virtual bool WriteValue(const std::wstring& name, RegistryValueKind kind, const std::wstring& data) = 0;
    virtual void CloseKey() = 0;

    // The shell's default-application registration object: true when it was created.
    virtual bool CreateAssociationObject() = 0;
    // Asks the object to make the application the default for the extension
    // (".001"); the result is ignored.
    virtual void SetAppAsDefault(const std::wstring& application, const std::wstring& extension) = 0;
    virtual void ReleaseAssociationObject() = 0;
    // Tells the shell that file associations changed.
    virtual void NotifyAssociationChanged() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;

    virtual int MajorVersion() const = 0;
    virtual bool IsNtFamily() const = 0;
};

// Whose registration the process writes: the user's own, or every user's.
// The Windows registry decides that by hive and ignores it.
enum class RegistrationScope { CurrentUser, AllUsers };

// The system's registry; applicationName is the name the routine registers under.
std::unique_ptr<IShellRegistry> CreateShellRegistry(RegistrationScope scope, const std::wstring& applicationName);

// The system's major version number (6 and later: Windows Vista and later).
int SystemMajorVersion();
// True where registering for all users needs the shell to start the program
// again with administrator rights (Windows); false where the process registers
// its own user in place (Linux desktops).
bool RegistrationNeedsElevation();
// Starts the program again with administrator rights, the system asking the
// user for consent; does not wait and ignores the result.
void RunElevated(const std::wstring& program, const std::wstring& parameters);

} // namespace platform
