#pragma once
// The error classes the handlers throw and the error report shows. Each carries
// the user-visible text exactly as the report prints it (before its full stop).
#include <QString>
#include <exception>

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

class EInOutError : public Exception { using Exception::Exception; };
class EConvertError : public Exception { using Exception::Exception; };
class EIntOverflow : public Exception { using Exception::Exception; };

class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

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

// Error codes of our own, for reasons the system has no code for.
constexpr int ErrorSharingViolation = -32; // another program holds the file open
constexpr int ErrorEndOfFile = -33;        // the file ended before the bytes asked for
constexpr int ErrorIsPipe = -34;           // a pipe where only a file will do

// The text of the exception being handled, as reports show it.
QString CurrentExceptionText();

[[noreturn]] void Abort();

} // namespace platform
