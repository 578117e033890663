// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Shell integration: a "Parcelon" entry in every file's context menu, the
// ".001" file type opening with the program, and on version 6 and later the
// program's registered capabilities and its default for ".001". Written once
// against platform::IShellRegistry and free of Qt, so the Windows registry
// and the freedesktop files are fed by the same steps.
#include "platform/registry/ShellRegistry.h"

#include <exception>
#include <functional>
#include <string>

// Comma-separated entries: a flag character followed by an extension without
// its dot; the flag "1" associates the extension with the program. Empty at
// start; the routine fills in "1001" (".001").
extern std::wstring AssociationList;

inline const std::wstring ShellApplicationName = L"VormelParcelon";
inline const std::wstring ApplicationErrorCaption = L"Application Error";
// What the elevated copy of the program is started with.
inline const std::wstring AdminOptionParameters = L"/adminoption 0";

// Raised when a value cannot be written although its key is open.
class ERegistryException : public std::exception {
public:
    explicit ERegistryException(std::wstring message);
    const std::wstring& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    std::wstring message_;
    std::string narrow_;
};

std::wstring FailedToSetDataText(const std::wstring& valueName);

// The command the shell runs for a file: the program's path and the file's,
// each in double quotes.
std::wstring ShellCommandFor(const std::wstring& programPath);

// Writes the registration for the program at programPath (absolute). A key
// that cannot be opened is skipped; a value that cannot be written throws
// ERegistryException, leaving what was written before.
void RegisterShellIntegration(platform::IShellRegistry& registry, const std::wstring& programPath);

// What the process does with its first argument.
enum class RegistrationRoad {
    Window,                 // no registration switch: the main window opens
    ElevatedCopy,           // start the program again with administrator rights, then end
    RegisterHere,           // register in this process (the current user's registration on Linux)
    RegisterAsAdministrator // the elevated copy (every user's registration on Linux)
};

// Switches are compared exactly and case-sensitively. Where registration needs
// elevation, "/register" asks for it from version 6 on and "/adminoption" is a
// switch only there; elsewhere both register in place.
RegistrationRoad ChooseRegistrationRoad(const std::wstring& firstArgument, int majorVersion, bool needsElevation);
// The road on this system.
RegistrationRoad SystemRegistrationRoad(const std::wstring& firstArgument);

// Runs the routine and gives the process's exit status: 0, or 1 after
// reportError received the failure's text.
int RunShellRegistration(platform::IShellRegistry& registry, const std::wstring& programPath,
                         const std::function<void(const std::wstring&)>& reportError);

// Follows a registration road on the system's own registry to the process's
// exit status: the elevated copy is started without waiting for it; the
// registration runs for the current user or, as administrator, for all users.
int FollowRegistrationRoad(RegistrationRoad road, const std::wstring& programPath,
                           const std::function<void(const std::wstring&)>& reportError);
