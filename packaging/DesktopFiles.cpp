// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Writes the desktop entry, the MIME package and the icon that the package
// installs, by running the shell registration itself into a staging folder:
// the installed files are what "/adminoption" writes for the installed
// program, so the two cannot drift apart.
//
//   parcelon_desktop_files STAGING_FOLDER PROGRAM_PATH
//
// leaves applications/, mime/packages/ and icons/ below STAGING_FOLDER/share.
#include "app/ShellRegistration.h"
#include "platform/registry/RegistryFreedesktop.h"

#include <cstdio>
#include <string>

namespace {

// The desktop's caches are built where the files are installed, by the
// system's own triggers; the registration's pause is for a live shell.
class StagingRegistry final : public platform::FreedesktopRegistry {
public:
    using FreedesktopRegistry::FreedesktopRegistry;
    void NotifyAssociationChanged() override {}
    void Sleep(unsigned) override {}
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STAGING_FOLDER PROGRAM_PATH\n", argv[0]);
        return 2;
    }
    const QString staging = QString::fromLocal8Bit(argv[1]);
    StagingRegistry registry({staging + QStringLiteral("/share"), staging + QStringLiteral("/config")},
                             ShellApplicationName);
    return RunShellRegistration(registry, QString::fromLocal8Bit(argv[2]).toStdWString(), [](const std::wstring& text) {
        std::fprintf(stderr, "%s\n", QString::fromStdWString(text).toLocal8Bit().constData());
    });
}
