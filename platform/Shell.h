// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Requests to the desktop shell: open a document or web address with its
// default handler, show a file in the file manager. Every failure is ignored.
#include <QString>

namespace platform {

class IShell {
public:
    virtual ~IShell() = default;
    virtual void OpenDocument(const QString& address) = 0;
    // Opens a file-manager window on the file's folder with the file selected.
    virtual void RevealFile(const QString& path) = 0;
};

IShell& Shell();
// The platform's own shell, whatever is installed.
IShell& SystemShell();
// Installs a replacement shell (nullptr restores the real one); returns the previous override.
IShell* SetShell(IShell* shell);

} // namespace platform
