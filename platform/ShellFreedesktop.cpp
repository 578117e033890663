// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// The desktop shell of freedesktop systems: the file manager over D-Bus.
#include "platform/Shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

namespace {

// The same D-Bus name serves as both the service and the interface name in the file manager calls
// below.
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// True when a file manager already runs or the bus can start it on demand. RevealFile uses this to
// choose between ShowItems and opening the folder.
bool FileManagerAvailable(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    if (bus.interface()->isServiceRegistered(FileManagerService))
        return true;
    // A service that is not registered yet may still be activatable, so the bus daemon is asked
    // for its activatable names. The call blocks for at most 2000 ms.
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
        QDBus::Block, 2000);
    // An error reply, a timeout or an empty answer all count as unavailable.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().constFirst().toStringList().contains(FileManagerService);
}

class DesktopShell final : public IShell {
public:
    void OpenDocument(const QString& address) override { QDesktopServices::openUrl(QUrl(address)); }

    void RevealFile(const QString& path) override
    {
        const QFileInfo file(path);
        if (!file.exists())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (FileManagerAvailable(bus)) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(FileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                               FileManagerService, QStringLiteral("ShowItems"));
            // ShowItems takes a list of file URIs and a startup id, which is left empty here.
            call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
            // The call is asynchronous: its reply is not awaited, and a failure goes unreported.
            bus.asyncCall(call);
            return;
        }
        // Without a file manager, the containing folder is opened instead, so the file is shown
        // but not selected.
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
    }
};

} // namespace

IShell& SystemShell()
{
    // A single instance for the process, created on the first call.
    static DesktopShell shell;
    return shell;
}

} // namespace platform
