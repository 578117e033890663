// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Exceptions.h"

#include <new>

namespace platform {

// utf8_ is built from the stored message_, not from the parameter, which has already been moved
// from.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}

QString SysErrorMessage(int errorCode)
{
    QString text;
    // The program's own codes get fixed texts. On non-Windows systems, sharing violation and end
    // of file do too. Any other code takes the system's text.
    switch (errorCode) {
#ifndef _WIN32
    case ErrorSharingViolation:
        text = QStringLiteral("The file is being used by another process");
        break;
    case ErrorEndOfFile:
        text = QStringLiteral("The file ended before the bytes expected");
        break;
#endif
    case ErrorIsPipe:
        text = QStringLiteral("It is a pipe, not a file");
        break;
    case ErrorIsLink:
        text = QStringLiteral("It is a link to another file, which is left alone");
        break;
    case ErrorHasOtherNames:
        text = QStringLiteral("It is a file with other names as well (a hard link), which is left alone");
        break;
    case ErrorNotAFile:
        text = QStringLiteral("It is a device or a socket, not a file");
        break;
    default:
        text = SystemErrorText(errorCode);
        break;
    }
    // Trailing spaces and full stops are stripped so that callers can add their own punctuation.
    // For example, a text ending in ".\r\n" loses all three characters.
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

QString CannotOpenFileText(const QString& path, int errorCode)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, SysErrorMessage(errorCode));
}

QString CannotCreateFileText(const QString& path, int errorCode)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, SysErrorMessage(errorCode));
}

namespace {
QString StreamErrorText(const QString& leadingWords, const QString& name, int errorCode)
{
    // An empty name drops the clause about where. For example, name "a.bin" gives `<words> on
    // "a.bin". <reason>`, while an empty name gives `<words>. <reason>`.
    const QString where = name.isEmpty() ? QString() : QStringLiteral(" on \"%1\"").arg(name);
    return QStringLiteral("%1%2. %3").arg(leadingWords, where, SysErrorMessage(errorCode));
}
} // namespace

QString ReadErrorText(const QString& name, int errorCode)
{
    return StreamErrorText(StreamReadErrorText, name, errorCode);
}

QString WriteErrorText(const QString& name, int errorCode)
{
    return StreamErrorText(StreamWriteErrorText, name, errorCode);
}

QString CurrentExceptionText()
{
    // This rethrows the exception being handled, so it must be called from inside a catch block.
    // The handlers are ordered from narrow to wide: bad_alloc comes before std::exception because
    // it derives from it.
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        // The text from what() is decoded as local 8-bit.
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// ReportCurrentException shows nothing for EAbort, so this unwinds silently.
void Abort() { throw EAbort(); }

} // namespace platform
