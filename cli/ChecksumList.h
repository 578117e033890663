// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// md5sum's list format: the escaping of names, the lines it writes and reads,
// and reading a list one bounded line at a time.
#include "platform/FileStream.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace cli {

// How md5sum writes a digest: "HEX  NAME", "HEX *NAME" (read as binary, the
// same bytes here) or --tag's "MD5 (NAME) = HEX".
enum class DigestStyle { Text, Binary, Tag };

// A digest line as md5sum writes it, without its end, escaped when the name
// needs it; lines ended by NUL (-z) are never escaped.
QString DigestLine(const QString& hex, const QString& name, DigestStyle style = DigestStyle::Text, bool escape = true);

// The name in a check result; md5sum -c escapes only names with a line feed.
QString CheckedName(const QString& name);

struct CheckLine {
    QByteArray hex; // lower case
    QString name;
};

// Whether a list's "HEX NAME" lines have md5sum's mark (" " or "*") before
// the name, or are BSD md5 -r's, without: the first line that tells decides
// for the rest of the list, so that a name beginning with a blank or "*" is
// never read as another file's.
enum class NameMark { Unknown, Marked, Unmarked };

// One line of a checksum list: "HEX  NAME", "HEX *NAME", "HEX NAME" or
// "MD5 (NAME) = HEX", escaped when it begins with a backslash.
std::optional<CheckLine> ParseCheckLine(const QByteArray& line, NameMark& mark);

// The lines of a list, one at a time and in bounded memory, read to the end
// and not by the size, as a list may come through a pipe.
class ListLines {
public:
    // No line longer than this can name a file the system would open.
    static constexpr qsizetype LongestLine = 65536;
    enum class Result { Line, TooLong, End };

    explicit ListLines(platform::Stream& stream) : stream_(stream) {}

    Result Next(QByteArray& line)
    {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', at_);
            const qsizetype length = (end < 0 ? buffer_.size() : end) - at_;
            // Too long to be a line of a list: the rest is not read, so that a
            // stream without line ends (/dev/zero) ends here too.
            if (length > LongestLine)
                return Result::TooLong;
            if (end >= 0 || (ended_ && length > 0)) {
                line = buffer_.mid(at_, length);
                at_ += length + (end >= 0 ? 1 : 0);
                return Result::Line;
            }
            if (ended_)
                return Result::End;
            buffer_.remove(0, at_);
            at_ = 0;
            const qsizetype filled = buffer_.size();
            buffer_.resize(filled + ReadSize);
            const int64_t n = stream_.Read(buffer_.data() + filled, ReadSize);
            buffer_.resize(filled + static_cast<qsizetype>(n));
            ended_ = n == 0;
        }
    }

private:
    static constexpr qsizetype ReadSize = 65536;
    platform::Stream& stream_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool ended_ = false;
};

} // namespace cli
