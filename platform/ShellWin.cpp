// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The Windows shell: documents and addresses through ShellExecuteW, a file
// shown selected in an Explorer window.
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <shellapi.h>

namespace platform {

namespace {

const wchar_t* Wide(const QString& text) { return reinterpret_cast<const wchar_t*>(text.utf16()); }

class WindowsShell final : public IShell {
public:
    void OpenDocument(const QString& address) override
    {
        ShellExecuteW(nullptr, L"open", Wide(address), nullptr, nullptr, SW_SHOWNORMAL);
    }

    void RevealFile(const QString& path) override
    {
        if (!QFileInfo::exists(path))
            return;
        const QString parameters = QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(path));
        ShellExecuteW(nullptr, L"open", L"explorer.exe", Wide(parameters), nullptr, SW_SHOWNORMAL);
    }
};

} // namespace

IShell& SystemShell()
{
    static WindowsShell shell;
    return shell;
}

} // namespace platform
