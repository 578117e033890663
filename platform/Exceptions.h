// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The error classes the handlers throw and the error report shows. Each carries
// the user-visible text exactly as the report prints it (before its full stop).
#include <QString>
#include <cerrno>
#include <exception>
#include <utility>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A silent end of a handler: the error report shows nothing for it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A run stopped at one of its pumps because the user asked it to stop (the
// window is closing). Silent like EAbort; the engines remove the file they
// were writing, so that nothing unfinished passes for finished.
class ERunStopped : public EAbort {};

// One line per error class, as a table of the hierarchy.
// clang-format off
class EInOutError : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EIntOverflow : public Exception { using Exception::Exception; };

class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
// clang-format on
class EWriteError : public EStreamError {
public:
    explicit EWriteError(QString message, int reason = 0) : EStreamError(std::move(message)), reason_(reason) {}
    // The system's code for why the write failed, where the thrower knew it; 0 otherwise.
    int Reason() const noexcept { return reason_; }

private:
    int reason_;
};

// The platform's fixed texts.
QString CannotOpenFileText(const QString& path, int errorCode);
QString CannotCreateFileText(const QString& path, int errorCode);
inline const QString StreamReadErrorText = QStringLiteral("Stream read error");
inline const QString StreamWriteErrorText = QStringLiteral("Stream write error");
// The stream errors with the file they happened on and the system's reason:
// Stream write error on "NAME". REASON (without a name when the stream has none).
QString ReadErrorText(const QString& name, int errorCode);
QString WriteErrorText(const QString& name, int errorCode);

// The system's description of an error code, without trailing blanks or full stop.
QString SysErrorMessage(int errorCode);
// The system's own text for one of its codes, as it gives it.
QString SystemErrorText(int errorCode);

// Error codes of our own, for reasons the system has no code for here. On
// Windows the first two are the system's own (ERROR_SHARING_VIOLATION,
// ERROR_HANDLE_EOF).
#ifdef _WIN32
constexpr int ErrorSharingViolation = 32; // another program holds the file open
constexpr int ErrorEndOfFile = 38;        // the file ended before the bytes asked for
#else
constexpr int ErrorSharingViolation = -32; // another program holds the file open
constexpr int ErrorEndOfFile = -33;        // the file ended before the bytes asked for
#endif
constexpr int ErrorIsPipe = -34;        // a pipe where only a file will do
constexpr int ErrorIsLink = -35;        // a link where only a file of its own will do
constexpr int ErrorHasOtherNames = -36; // a file with other names (hard links) where only one of its own will do
constexpr int ErrorNotAFile = -37;      // a device or a socket where only a file will do

// The system's codes for the reasons the program gives itself.
#ifdef _WIN32
constexpr int ErrorNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr int ErrorAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr int ErrorIsFolder = 5;       // what opening a folder as a file gives there
constexpr int ErrorInputOutput = 1117; // ERROR_IO_DEVICE
constexpr int ErrorDiskFull = 112;     // ERROR_DISK_FULL
constexpr int ErrorNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr int ErrorPipeClosed = 232;   // ERROR_NO_DATA: the pipe's reader has closed it
constexpr int ErrorPipeBroken = 109;   // ERROR_BROKEN_PIPE: the same, said of an anonymous pipe
#else
constexpr int ErrorNotFound = ENOENT;
constexpr int ErrorAccessDenied = EACCES;
constexpr int ErrorIsFolder = EISDIR;
constexpr int ErrorInputOutput = EIO;
constexpr int ErrorDiskFull = ENOSPC;
constexpr int ErrorNameTooLong = ENAMETOOLONG;
constexpr int ErrorPipeClosed = EPIPE;
constexpr int ErrorPipeBroken = EPIPE;
#endif
// Whether a write failed because the reader of a pipe had closed it.
inline bool ReaderClosedPipe(int reason) { return reason == ErrorPipeClosed || reason == ErrorPipeBroken; }

// The text of the exception being handled, as reports show it.
QString CurrentExceptionText();

[[noreturn]] void Abort();

} // namespace platform
