// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The Windows registry, the shell's default-application object and elevation.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include "platform/registry/ShellRegistry.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace platform {

namespace {

// {591209C7-767B-42B2-9FBA-44EE4615F2C7}
constexpr CLSID ApplicationAssociationRegistrationClass = {
    0x591209c7, 0x767b, 0x42b2, {0x9f, 0xba, 0x44, 0xee, 0x46, 0x15, 0xf2, 0xc7}};
// {4E530B0A-E611-4C77-A3AC-9031D022281B}
constexpr IID ApplicationAssociationRegistrationInterface = {
    0x4e530b0a, 0xe611, 0x4c77, {0xa3, 0xac, 0x90, 0x31, 0xd0, 0x22, 0x28, 0x1b}};

// Maps the hive to its predefined root key; a value outside the three named hives falls back to
// HKEY_CURRENT_USER rather than failing.
HKEY RootOf(RegistryHive hive)
{
    switch (hive) {
    case RegistryHive::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegistryHive::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryHive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    }
    return HKEY_CURRENT_USER;
}

// Reads the system's version once per call; a failed GetVersionExW leaves the major version at 0,
// below that of any real system, so MajorVersion and SystemMajorVersion report 0 then.
OSVERSIONINFOW SystemVersion()
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // Without a compatibility manifest later systems report 6.2: still "6 or later".
    if (!GetVersionExW(&info))
        info.dwMajorVersion = 0;
    return info;
}

// Holds at most one open key and at most one association object at a time: opening a key closes
// the one before, and creating the object releases the one before. COM is started in the
// constructor, and the destructor closes and releases everything before stopping COM.
class WindowsRegistry final : public IShellRegistry {
public:
    WindowsRegistry()
    {
        // COM for the association object, single-threaded apartment. A thread
        // already in another apartment keeps it and is not uninitialized by us.
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE, where this thread was already in a single-threaded apartment, also counts as
        // success and needs its own CoUninitialize; RPC_E_CHANGED_MODE fails, so nothing is
        // uninitialized for it.
        comInitialized_ = SUCCEEDED(result);
    }

    // The key and the COM object go first: the object must be released while COM is still
    // initialized on this thread.
    ~WindowsRegistry() override
    {
        CloseKey();
        ReleaseAssociationObject();
        if (comInitialized_)
            CoUninitialize();
    }

    bool OpenKey(RegistryHive hive, const std::wstring& key) override
    {
        CloseKey();
        HKEY opened = nullptr;
        // RegCreateKeyExW opens the key when it exists and creates it, with any missing parent
        // keys, when not.
        if (RegCreateKeyExW(RootOf(hive), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &opened, nullptr)
            != ERROR_SUCCESS)
            return false;
        key_ = opened;
        return true;
    }

    bool WriteValue(const std::wstring& name, RegistryValueKind kind, const std::wstring& data) override
    {
        if (!key_)
            return false;
        // The stored data is the text with its terminating zero.
        const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        // A null value name addresses the key's default value, which is what an empty name means
        // to callers.
        return RegSetValueExW(key_, name.empty() ? nullptr : name.c_str(), 0,
                              kind == RegistryValueKind::ExpandString ? REG_EXPAND_SZ : REG_SZ,
                              reinterpret_cast<const BYTE*>(data.c_str()), bytes)
               == ERROR_SUCCESS;
    }

    void CloseKey() override
    {
        if (key_)
            RegCloseKey(key_);
        key_ = nullptr;
    }

    // Any earlier object is released first so that its reference is not lost; only S_OK counts as
    // success, and on failure no object is held.
    bool CreateAssociationObject() override
    {
        ReleaseAssociationObject();
        void* object = nullptr;
        if (CoCreateInstance(ApplicationAssociationRegistrationClass, nullptr, CLSCTX_INPROC_SERVER,
                             ApplicationAssociationRegistrationInterface, &object)
            != S_OK)
            return false;
        associations_ = static_cast<IApplicationAssociationRegistration*>(object);
        return true;
    }

    void SetAppAsDefault(const std::wstring& application, const std::wstring& extension) override
    {
        // Without a created object the call does nothing; the HRESULT is dropped.
        if (associations_)
            associations_->SetAppAsDefault(application.c_str(), extension.c_str(), AT_FILEEXTENSION);
    }

    void ReleaseAssociationObject() override
    {
        if (associations_)
            associations_->Release();
        associations_ = nullptr;
    }

    // SHCNE_ASSOCCHANGED takes no items, hence the two null pointers.
    void NotifyAssociationChanged() override { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

    void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

    int MajorVersion() const override { return static_cast<int>(version_.dwMajorVersion); }

    bool IsNtFamily() const override { return version_.dwPlatformId == VER_PLATFORM_WIN32_NT; }

private:
    HKEY key_ = nullptr;
    IApplicationAssociationRegistration* associations_ = nullptr;
    bool comInitialized_ = false;
    // Taken once, when the object is made, and used by MajorVersion and IsNtFamily.
    OSVERSIONINFOW version_ = SystemVersion();
};

} // namespace

// The Windows registry chooses whose registration it is by hive, so the scope and the application
// name are not used here.
std::unique_ptr<IShellRegistry> CreateShellRegistry(RegistrationScope, const std::wstring&)
{
    return std::make_unique<WindowsRegistry>();
}

int SystemMajorVersion() { return static_cast<int>(SystemVersion().dwMajorVersion); }

bool RegistrationNeedsElevation() { return true; }

void RunElevated(const std::wstring& program, const std::wstring& parameters)
{
    // The shell may hand the request to extensions that need COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"runas", program.c_str(), parameters.c_str(), nullptr, SW_SHOWDEFAULT);
    // COM is stopped only when this call's own initialization succeeded, S_FALSE included.
    if (SUCCEEDED(com))
        CoUninitialize();
}

} // namespace platform
