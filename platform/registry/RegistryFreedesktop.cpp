// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/registry/RegistryFreedesktop.h"

#include "platform/registry/ProgramIcon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process's own environment is passed on to the spawned tools.
extern char** environ;

namespace platform {

namespace {

const QString OctetStream = QStringLiteral("application/octet-stream");
const QString DefaultApplicationsHeader = QStringLiteral("[Default Applications]");

// Key names are compared without regard to case, as the registry does.
bool SameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "prefix" + rest, compared as the registry does (without case): the rest, or nothing.
std::optional<QString> After(const QString& key, const QString& prefix)
{
    if (!key.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    return key.mid(prefix.size());
}

// A single level of key name: not empty and free of backslashes. ".abc" qualifies; ".abc\\x" does
// not.
bool IsKeyName(const QString& part) { return !part.isEmpty() && !part.contains(u'\\'); }

// A value of a desktop entry, escaped for the key file.
QString DesktopString(const QString& value)
{
    // Backslash, newline, tab and carriage return become escape sequences. For example, a tab
    // followed by "a" becomes the text \ta.
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    // Only a leading space is escaped, as \s, so that the key file's reader does not strip it.
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

// Splits a Windows command line into its arguments: blanks separate them,
// double quotes group them and are removed.
QStringList CommandArguments(const QString& command)
{
    // Backslashes have no special meaning here, and a quote toggles grouping wherever it appears.
    // For example, a"b c"d becomes the single argument ab cd.
    QStringList arguments;
    QString current;
    bool quoted = false;
    // any records that an argument has begun, even an empty one, so "" alone yields one empty
    // argument.
    bool any = false;
    for (const QChar c : command) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments << current;
    return arguments;
}

bool SaveFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file intact.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// Runs a desktop tool on a folder; a missing tool or a failure is ignored.
void RunTool(const char* tool, const QString& folder)
{
    if (!QDir(folder).exists())
        return;
    const QByteArray argument = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>(tool), const_cast<char*>(argument.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's output and errors are discarded.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp searches PATH for the tool. If the spawn fails, there is nothing to wait for.
    if (posix_spawnp(&child, tool, &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waits for the child to exit, retrying when a signal interrupts the wait; the exit status
        // is not checked.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

FreedesktopFolders UserFreedesktopFolders()
{
    // Relative values are invalid and ignored, as the base-directory rules say.
    const auto base = [](const char* variable, const QString& fallback) {
        const QString value = qEnvironmentVariable(variable);
        // Unset, empty or relative values fall back to a folder under home; with XDG_DATA_HOME
        // unset, the result is the home folder plus /.local/share.
        return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
    };
    return {base("XDG_DATA_HOME", QStringLiteral("/.local/share")),
            base("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
}

FreedesktopFolders SystemFreedesktopFolders()
{
    // These are fixed folders; the environment is not consulted.
    return {QStringLiteral("/usr/local/share"), QStringLiteral("/etc/xdg")};
}

QString MimeTypeForProgId(const QString& progId)
{
    // The ProgId is lowercased, then every character outside a-z, 0-9, + and - becomes '-'. For
    // example, "App.001" becomes "app-001", giving "application/x-app-001".
    QString subtype = progId.toLower();
    for (QChar& c : subtype)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'))
            c = u'-';
    return QStringLiteral("application/x-") + subtype;
}

QString DesktopExecFromCommand(const QString& command)
{
    // The registration's own form, "PATH" "%1", taken whole: a Linux path may
    // itself hold double quotes, which a Windows path never does.
    const QString fileArgument = QStringLiteral("\" \"%1\"");
    // Recognises the form "path" "%1". fileArgument is six characters long, so requiring a longer
    // command guarantees that the leading quote is a separate character. For example, "/opt/a
    // b/run" "%1" yields {/opt/a b/run, %1}, even if the path contains quotes.
    const QStringList arguments =
        command.startsWith(u'"') && command.endsWith(fileArgument) && command.size() > fileArgument.size()
            ? QStringList{command.mid(1, command.size() - 1 - fileArgument.size()), QStringLiteral("%1")}
            : CommandArguments(command);
    QStringList exec;
    for (const QString& argument : arguments) {
        // Only an argument that is exactly %1 becomes %f; a %1 inside a longer argument is escaped
        // to %%1 below.
        if (argument == QStringLiteral("%1")) {
            exec << QStringLiteral("%f"); // field codes stand unquoted
            continue;
        }
        QString quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            // Inside a double-quoted Exec argument, these four characters must be preceded by a
            // backslash.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
        // Each percent sign is doubled so that a literal % is not read as a field code.
        exec << quoted.replace(u'%', QStringLiteral("%%"));
    }
    // The whole line is escaped once more as a key-file string, so every quoting backslash is
    // doubled: the argument a"b ends up as "a\\"b".
    return DesktopString(exec.join(u' '));
}

QString WithDefaultApplication(const QString& mimeAppsList, const QString& mimeType, const QString& desktopId)
{
    QStringList lines = mimeAppsList.split(u'\n');
    // The empty element produced by a final newline is dropped, so the output ends with exactly
    // one newline.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    const QString prefix = mimeType + u'=';
    const QString line = prefix + desktopId;

    // Only an exact header line is found; a header with extra spaces counts as missing and a new
    // group is appended.
    const qsizetype header = lines.indexOf(DefaultApplicationsHeader);
    if (header < 0) {
        // A blank line separates the new group from the preceding text.
        if (!lines.isEmpty() && !lines.constLast().isEmpty())
            lines << QString();
        lines << DefaultApplicationsHeader << line;
        return lines.join(u'\n') + u'\n';
    }
    qsizetype end = header + 1;
    // The group extends up to the next line that starts with '['.
    while (end < lines.size() && !lines.at(end).startsWith(u'['))
        ++end;
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < end; ++i) {
        // The first existing line for this MIME type is replaced in place.
        if (lines.at(i).startsWith(prefix)) {
            lines[i] = line;
            return lines.join(u'\n') + u'\n';
        }
        // The new line goes after the last non-blank line of the group, ahead of any blank lines
        // that separate it from the next group.
        if (!lines.at(i).trimmed().isEmpty())
            insertAt = i + 1;
    }
    lines.insert(insertAt, line);
    return lines.join(u'\n') + u'\n';
}

// id_, the lowercased application name, is used for every file name below.
FreedesktopRegistry::FreedesktopRegistry(FreedesktopFolders folders, const std::wstring& applicationName)
    : folders_(std::move(folders)), application_(QString::fromStdWString(applicationName)), id_(application_.toLower())
{
}

QString FreedesktopRegistry::DesktopEntryPath() const
{
    return folders_.dataHome + QStringLiteral("/applications/") + id_ + QStringLiteral(".desktop");
}

QString FreedesktopRegistry::MimePackagePath() const
{
    return folders_.dataHome + QStringLiteral("/mime/packages/") + id_ + QStringLiteral(".xml");
}

QString FreedesktopRegistry::IconPath() const
{
    return folders_.dataHome + QStringLiteral("/icons/hicolor/scalable/apps/") + id_ + QStringLiteral(".svg");
}

QString FreedesktopRegistry::MimeAppsListPath() const { return folders_.configHome + QStringLiteral("/mimeapps.list"); }

// Maps a Windows registry key path to its meaning here. argument receives the extension or the
// ProgId, and is empty for the other roles.
FreedesktopRegistry::KeyRole FreedesktopRegistry::RoleOf(const QString& key, QString& argument) const
{
    argument.clear();
    if (SameKey(key, QStringLiteral("SOFTWARE\\RegisteredApplications")))
        return KeyRole::RegisteredApplications;
    const QString capabilities =
        QStringLiteral("Software\\Clients\\Media\\") + application_ + QStringLiteral("\\Capabilities");
    if (SameKey(key, capabilities))
        return KeyRole::Capabilities;
    if (SameKey(key, capabilities + QStringLiteral("\\FileAssociations")))
        return KeyRole::FileAssociations;
    const QString contextMenu = QStringLiteral("*\\shell\\") + application_;
    if (SameKey(key, contextMenu))
        return KeyRole::ContextMenu;
    if (SameKey(key, contextMenu + QStringLiteral("\\command")))
        return KeyRole::ContextMenuCommand;
    // A FileExts key such as "...\\FileExts\\.abc" gives UserChoice with ".abc". A deeper subkey
    // fails IsKeyName and falls through to the checks below.
    if (const auto extension =
            After(key, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"));
        extension && extension->startsWith(u'.') && IsKeyName(*extension)) {
        argument = *extension;
        return KeyRole::UserChoice;
    }
    if (key.startsWith(u'.') && IsKeyName(key)) {
        argument = key;
        return KeyRole::Extension;
    }
    // File types of this application only: "VormelParcelon.001".
    const QString progId = key.section(u'\\', 0, 0);
    // A ProgId matches only if its first key component starts with the application name and a dot,
    // compared without case.
    if (!progId.startsWith(application_ + u'.', Qt::CaseInsensitive))
        return KeyRole::None;
    argument = progId;
    const QString rest = key.mid(progId.size());
    if (rest.isEmpty())
        return KeyRole::FileType;
    if (SameKey(rest, QStringLiteral("\\DefaultIcon")))
        return KeyRole::FileTypeIcon;
    if (SameKey(rest, QStringLiteral("\\shell\\open\\command")))
        return KeyRole::FileTypeCommand;
    return KeyRole::None;
}

// The folders a role writes to; OpenKey creates them and checks that they are writable.
QStringList FreedesktopRegistry::FoldersOf(KeyRole role) const
{
    const QString applications = folders_.dataHome + QStringLiteral("/applications");
    const QString packages = folders_.dataHome + QStringLiteral("/mime/packages");
    const QString icons = folders_.dataHome + QStringLiteral("/icons/hicolor/scalable/apps");
    switch (role) {
    case KeyRole::None:
        return {};
    case KeyRole::RegisteredApplications:
    case KeyRole::Capabilities:
    case KeyRole::FileAssociations:
    case KeyRole::ContextMenu:
    case KeyRole::ContextMenuCommand:
    case KeyRole::FileTypeCommand:
        return {applications, icons}; // the entry carries the icon
    case KeyRole::FileType:
    case KeyRole::Extension:
        return {packages};
    case KeyRole::FileTypeIcon:
        return {packages, icons};
    case KeyRole::UserChoice:
        return {folders_.configHome};
    }
    return {};
}

bool FreedesktopRegistry::OpenKey(RegistryHive, const std::wstring& key)
{
    // Any open key is closed first, so a failed open leaves no key open.
    CloseKey();
    QString argument;
    const KeyRole role = RoleOf(QString::fromStdWString(key), argument);
    if (role == KeyRole::None)
        return false;
    // Full access: the folders exist (or are made) and can be written.
    for (const QString& folder : FoldersOf(role))
        if (!QDir().mkpath(folder) || ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            return false;
    // The role and argument are stored only after every folder has passed the check.
    role_ = role;
    argument_ = argument;
    return true;
}

void FreedesktopRegistry::CloseKey()
{
    role_ = KeyRole::None;
    argument_.clear();
}

bool FreedesktopRegistry::WriteValue(const std::wstring& name, RegistryValueKind, const std::wstring& data)
{
    // Writing without an open key fails. The value kind is ignored, and data is always handled as
    // text.
    if (role_ == KeyRole::None)
        return false;
    return Apply(QString::fromStdWString(name), QString::fromStdWString(data));
}

bool FreedesktopRegistry::Apply(const QString& name, const QString& data)
{
    // Keeps MIME types in the order they were first added, without duplicates.
    const auto addEntryType = [this](const QString& mimeType) {
        if (!entryTypes_.contains(mimeType))
            entryTypes_ << mimeType;
    };
    switch (role_) {
    case KeyRole::None:
        return false;
    case KeyRole::RegisteredApplications:
        // Accepted without writing anything.
        return true;
    case KeyRole::Capabilities:
        if (!SameKey(name, QStringLiteral("ApplicationDescription")))
            return true;
        comment_ = data;
        // Each write rebuilds the whole entry from the accumulated fields, so the order in which
        // values arrive does not matter.
        return WriteDesktopEntry();
    case KeyRole::FileAssociations:
        // Here data is a ProgId, which is turned into its MIME type.
        addEntryType(MimeTypeForProgId(data));
        return WriteDesktopEntry();
    case KeyRole::ContextMenu:
        if (!name.isEmpty())
            return true;
        name_ = data;
        return WriteDesktopEntry();
    case KeyRole::ContextMenuCommand:
        if (!name.isEmpty())
            return true;
        // Every file: all data types descend from application/octet-stream.
        exec_ = DesktopExecFromCommand(data);
        addEntryType(OctetStream);
        return WriteDesktopEntry();
    case KeyRole::FileTypeCommand:
        if (!name.isEmpty())
            return true;
        // The context menu and the file type command share exec_, so whichever is written last
        // provides the entry's command.
        exec_ = DesktopExecFromCommand(data);
        addEntryType(MimeTypeForProgId(argument_));
        return WriteDesktopEntry();
    case KeyRole::FileType:
        if (!name.isEmpty())
            return true;
        // types_ is keyed by ProgId, and indexing creates the entry when it is missing.
        types_[argument_].comment = data;
        return WriteMimePackage();
    case KeyRole::FileTypeIcon:
        if (!name.isEmpty())
            return true;
        // The program's own icon stands for the type, as PATH,0 does on Windows.
        types_[argument_].icon = true;
        return InstallIcon() && WriteMimePackage();
    case KeyRole::Extension: {
        // Only extensions that point to this application's ProgIds are recorded; all others are
        // accepted and ignored.
        if (!name.isEmpty() || !data.startsWith(application_ + u'.', Qt::CaseInsensitive))
            return true;
        // The extension is stored lowercased; ".ABC" gives the glob "*.abc".
        extensions_[argument_.toLower()] = data;
        QStringList& globs = types_[data].globs;
        const QString glob = u'*' + argument_.toLower();
        if (!globs.contains(glob))
            globs << glob;
        return WriteMimePackage();
    }
    case KeyRole::UserChoice:
        if (!SameKey(name, QStringLiteral("Progid")))
            return true;
        return SetDefault(MimeTypeForProgId(data));
    }
    return false;
}

bool FreedesktopRegistry::WriteDesktopEntry()
{
    // An entry without a name or a command is not valid; it waits for both.
    if (name_.isEmpty() || exec_.isEmpty())
        return true;
    // Name and Comment are escaped here; exec_ was already escaped by DesktopExecFromCommand.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + DesktopString(name_) + u'\n';
    if (!comment_.isEmpty())
        text += QStringLiteral("Comment=") + DesktopString(comment_) + u'\n';
    text += QStringLiteral("Icon=") + id_ + u'\n';
    text += QStringLiteral("Exec=") + exec_ + u'\n';
    text += QStringLiteral("Terminal=false\n");
    if (!entryTypes_.isEmpty())
        text += QStringLiteral("MimeType=") + entryTypes_.join(u';') + QStringLiteral(";\n");
    text += QStringLiteral("Categories=Utility;\n");
    // The icon is installed first; if that fails, the entry is not saved.
    return InstallIcon() && SaveFile(DesktopEntryPath(), text.toUtf8());
}

bool FreedesktopRegistry::WriteMimePackage()
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    // Every accumulated type is written again on each call, in types_'s iteration order, so the
    // package always holds all types.
    for (auto type = types_.cbegin(); type != types_.cend(); ++type) {
        // The keys are ProgIds, converted to MIME types here.
        text += QStringLiteral("  <mime-type type=\"%1\">\n").arg(MimeTypeForProgId(type.key()).toHtmlEscaped());
        if (!type->comment.isEmpty())
            text += QStringLiteral("    <comment>%1</comment>\n").arg(type->comment.toHtmlEscaped());
        if (type->icon)
            text += QStringLiteral("    <icon name=\"%1\"/>\n").arg(id_.toHtmlEscaped());
        for (const QString& glob : type->globs)
            text += QStringLiteral("    <glob pattern=\"%1\"/>\n").arg(glob.toHtmlEscaped());
        text += QStringLiteral("  </mime-type>\n");
    }
    text += QStringLiteral("</mime-info>\n");
    return SaveFile(MimePackagePath(), text.toUtf8());
}

bool FreedesktopRegistry::InstallIcon()
{
    const QByteArray icon(ProgramIconSvg);
    QFile existing(IconPath());
    // If the installed icon already matches, the file is not rewritten.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == icon)
        return true;
    return SaveFile(IconPath(), icon);
}

bool FreedesktopRegistry::SetDefault(const QString& mimeType)
{
    QFile list(MimeAppsListPath());
    QString text;
    // A missing or unreadable list is treated as empty, and a new file is created.
    if (list.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(list.readAll());
    return SaveFile(MimeAppsListPath(),
                    WithDefaultApplication(text, mimeType, id_ + QStringLiteral(".desktop")).toUtf8());
}

void FreedesktopRegistry::SetAppAsDefault(const std::wstring& application, const std::wstring& extension)
{
    // Requests for any other application are ignored.
    if (!SameKey(QString::fromStdWString(application), application_))
        return;
    // Only extensions already seen through Extension values are known; the lookup ignores case
    // because keys are stored lowercased.
    const QString progId = extensions_.value(QString::fromStdWString(extension).toLower());
    if (progId.isEmpty())
        return;
    // As on Windows, the result is the desktop's business.
    QDir().mkpath(folders_.configHome);
    SetDefault(MimeTypeForProgId(progId));
}

void FreedesktopRegistry::NotifyAssociationChanged()
{
    // Rebuilds the user's MIME and desktop entry caches so that the new types and the entry take
    // effect.
    RunTool("update-mime-database", folders_.dataHome + QStringLiteral("/mime"));
    RunTool("update-desktop-database", folders_.dataHome + QStringLiteral("/applications"));
}

void FreedesktopRegistry::Sleep(unsigned milliseconds)
{
    // Blocks the calling thread for the given time.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::unique_ptr<IShellRegistry> CreateShellRegistry(RegistrationScope scope, const std::wstring& applicationName)
{
    // The current user writes under the XDG folders; any other scope writes to the fixed system
    // folders.
    return std::make_unique<FreedesktopRegistry>(scope == RegistrationScope::CurrentUser ? UserFreedesktopFolders()
                                                                                         : SystemFreedesktopFolders(),
                                                 applicationName);
}

// The desktop behaves like a current system (version 6 and later); its users
// register themselves, so nothing here asks for elevation.
int SystemMajorVersion() { return 6; }

// No step of this registration asks for elevation.
bool RegistrationNeedsElevation() { return false; }

// Does nothing, since elevation is never needed here.
void RunElevated(const std::wstring&, const std::wstring&) {}

} // namespace platform
