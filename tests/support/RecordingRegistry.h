// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// A registry that records every call the shell registration makes, keeps the
// values it was given, and fails where a test says so.
#include "platform/registry/ShellRegistry.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class RecordingRegistry final : public platform::IShellRegistry {
public:
    int majorVersion = 6;
    bool ntFamily = true;
    bool objectCanBeCreated = true;
    std::set<std::wstring> keysThatCannotBeOpened;        // "HKLM\\SOFTWARE\\..."
    std::set<std::wstring> hivesThatCannotBeOpened;       // "HKLM"
    std::optional<std::wstring> valueThatCannotBeWritten; // a value name; the default value is ""

    // One line per call: "open HKCR\\.001", "set (default) REG_SZ = ...", "notify", ...
    std::vector<std::wstring> calls;
    // What the registry holds: hive\\key, value name -> type and data.
    std::map<std::pair<std::wstring, std::wstring>, std::pair<std::wstring, std::wstring>> values;
    bool keyOpen = false;
    bool objectAlive = false;

    bool OpenKey(platform::RegistryHive hive, const std::wstring& key) override
    {
        keyOpen = false; // opening closes the key open before
        const std::wstring path = HiveName(hive) + L"\\" + key;
        calls.push_back(L"open " + path);
        if (keysThatCannotBeOpened.count(path) || hivesThatCannotBeOpened.count(HiveName(hive)))
            return false;
        openKey_ = path;
        keyOpen = true;
        return true;
    }
    bool WriteValue(const std::wstring& name, platform::RegistryValueKind kind, const std::wstring& data) override
    {
        const std::wstring type = kind == platform::RegistryValueKind::String ? L"REG_SZ" : L"REG_EXPAND_SZ";
        calls.push_back(L"set " + (name.empty() ? std::wstring(L"(default)") : name) + L" " + type + L" = " + data);
        if (!keyOpen || name == valueThatCannotBeWritten)
            return false;
        values[{openKey_, name}] = {type, data};
        return true;
    }
    void CloseKey() override
    {
        calls.push_back(L"close key");
        keyOpen = false;
    }
    bool CreateAssociationObject() override
    {
        calls.push_back(L"create association object");
        objectAlive = objectCanBeCreated;
        return objectCanBeCreated;
    }
    void SetAppAsDefault(const std::wstring& application, const std::wstring& extension) override
    {
        calls.push_back(L"set app as default " + application + L" " + extension);
    }
    void ReleaseAssociationObject() override
    {
        calls.push_back(L"release association object");
        objectAlive = false;
    }
    void NotifyAssociationChanged() override { calls.push_back(L"notify association changed"); }
    void Sleep(unsigned milliseconds) override { calls.push_back(L"sleep " + std::to_wstring(milliseconds)); }
    int MajorVersion() const override { return majorVersion; }
    bool IsNtFamily() const override { return ntFamily; }

    static std::wstring HiveName(platform::RegistryHive hive)
    {
        switch (hive) {
        case platform::RegistryHive::ClassesRoot:
            return L"HKCR";
        case platform::RegistryHive::CurrentUser:
            return L"HKCU";
        case platform::RegistryHive::LocalMachine:
            return L"HKLM";
        }
        return L"?";
    }

private:
    std::wstring openKey_;
};
