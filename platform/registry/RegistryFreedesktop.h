// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The shell registration on a freedesktop desktop. The registry's keys map to
// the files the desktop reads:
//   *\shell\APP, *\shell\APP\command, Software\Clients\Media\APP\Capabilities
//     (and ...\FileAssociations), PROGID\shell\open\command
//         -> applications/APP.desktop (name, command, description, types)
//   PROGID, PROGID\DefaultIcon, .EXT
//         -> mime/packages/APP.xml (the type's comment, icon and glob) and the
//            icon in icons/hicolor/scalable/apps/APP.svg
//   ...\Explorer\FileExts\.EXT "Progid", and SetAppAsDefault
//         -> [Default Applications] of mimeapps.list in the config folder
//   SOFTWARE\RegisteredApplications -> nothing beyond the desktop entry
// (APP in lower case). The hive does not pick the folder, the scope does: the
// user's data and config homes, or the system's folders for every user. A key
// whose folder cannot be created or written cannot be opened. Any other key
// cannot be opened either.
#include "platform/registry/ShellRegistry.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {

struct FreedesktopFolders {
    QString dataHome;   // applications/, mime/, icons/ below it
    QString configHome; // mimeapps.list in it
};

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or ~/.local/share and ~/.config.
FreedesktopFolders UserFreedesktopFolders();
// /usr/local/share and /etc/xdg: read for every user, written by root.
FreedesktopFolders SystemFreedesktopFolders();

// The MIME type that stands for a registry file type (ProgID):
// "VormelParcelon.001" -> "application/x-vormelparcelon-001".
QString MimeTypeForProgId(const QString& progId);
// A Windows command line such as "PATH" "%1" as a desktop entry's Exec value,
// quoted and escaped for the key file; "%1" becomes the single-file code %f.
QString DesktopExecFromCommand(const QString& command);
// mimeapps.list text with type=desktopId set under [Default Applications], as
// xdg-mime default does; every other line is kept.
QString WithDefaultApplication(const QString& mimeAppsList, const QString& mimeType, const QString& desktopId);

class FreedesktopRegistry : public IShellRegistry {
public:
    FreedesktopRegistry(FreedesktopFolders folders, const std::wstring& applicationName);

    bool OpenKey(RegistryHive hive, const std::wstring& key) override;
    bool WriteValue(const std::wstring& name, RegistryValueKind kind, const std::wstring& data) override;
    void CloseKey() override;
    bool CreateAssociationObject() override { return true; }
    void SetAppAsDefault(const std::wstring& application, const std::wstring& extension) override;
    void ReleaseAssociationObject() override {}
    // Refreshes the MIME and desktop-entry caches with the desktop's tools when they are installed.
    void NotifyAssociationChanged() override;
    void Sleep(unsigned milliseconds) override;
    // A current desktop: per-user defaults and declared capabilities exist.
    int MajorVersion() const override { return 6; }
    bool IsNtFamily() const override { return true; }

    QString DesktopEntryPath() const;
    QString MimePackagePath() const;
    QString IconPath() const;
    QString MimeAppsListPath() const;

private:
    enum class KeyRole {
        None,
        RegisteredApplications,
        Capabilities,
        FileAssociations,
        ContextMenu,
        ContextMenuCommand,
        FileType,
        FileTypeIcon,
        FileTypeCommand,
        Extension,
        UserChoice
    };
    struct FileType {
        QString comment;
        bool icon = false;
        QStringList globs;
    };

    KeyRole RoleOf(const QString& key, QString& argument) const;
    QStringList FoldersOf(KeyRole role) const;
    bool Apply(const QString& name, const QString& data);
    bool WriteDesktopEntry();
    bool WriteMimePackage();
    bool InstallIcon();
    bool SetDefault(const QString& mimeType);

    FreedesktopFolders folders_;
    QString application_; // as the registry names it
    QString id_;          // lower case: file names and the icon name
    KeyRole role_ = KeyRole::None;
    QString argument_; // the ProgID or extension a key names

    // What this run has written so far.
    QString name_;
    QString comment_;
    QString exec_;
    QStringList entryTypes_;
    QMap<QString, FileType> types_;     // by ProgID, in a fixed order
    QMap<QString, QString> extensions_; // ".001" -> ProgID
};

} // namespace platform
