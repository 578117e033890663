// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// Fault injection and error capture for the file tests.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <csignal>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#else
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The message of the error of type Error that the action throws, or "<no error>".
template <typename Error, typename Action> QString ErrorText(Action&& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

#ifdef _WIN32
// The system's text for one of its error codes, as FormatMessageW gives it,
// less the blanks and the full stop at its end: the reason the program's
// messages carry.
inline QString SystemReason(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length ? QString::fromWCharArray(text, length) : QString();
    ::LocalFree(text);
    while (!reason.isEmpty() && (reason.back().isSpace() || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

// Files open under a folder, as Windows tells: a file that some handle holds
// open without sharing (every file stream of this program) cannot be opened
// again, not even for reading its attributes' owner.
inline QStringList OpenFilesUnder(const QString& folder)
{
    QStringList open;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = QDir::toNativeSeparators(entries.next());
        const HANDLE probe = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            ::CloseHandle(probe);
        else if (::GetLastError() == ERROR_SHARING_VIOLATION)
            open << path;
    }
    return open;
}

#else
// Resource limits, capabilities, the umask and /proc are Linux's: Windows
// tests have counterparts of their own where Windows has one.

// Lowers the file-size limit for one scope, as a quota or a full medium would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// Makes the permission bits count for this thread even when the tests run as
// root: the capabilities that override them leave the thread's effective set
// for one scope (they stay permitted and come back at its end). The window
// and its runs live on this thread; Qt's own threads keep theirs.
class PermissionBitsApply {
public:
    PermissionBitsApply()
    {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        applied_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionBitsApply() { syscall(SYS_capset, &header_, saved_); }
    PermissionBitsApply(const PermissionBitsApply&) = delete;
    PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;
    // False when the system refused to lower them (then root passes every check).
    bool Applied() const { return applied_ || geteuid() != 0; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool applied_ = false;
};

// Sets the process's file-creation mask for one scope, so that the permission
// bits a test expects do not depend on the mask it was started with.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t saved_;
};

// Files of this process open under a folder, as /proc lists them.
inline QStringList OpenFilesUnder(const QString& folder)
{
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (const QString target = QFile::symLinkTarget(fds.filePath(fd)); target.startsWith(folder + u'/'))
            open << target;
    return open;
}

#endif // _WIN32

// Tests over multi-GiB files also run in a CTest entry of their own, labelled
// "large"; the suite's main entry (which sets PARCELON_SKIP_LARGE) skips them.
inline bool LargeTestsSkipped() { return std::getenv("PARCELON_SKIP_LARGE") != nullptr; }
