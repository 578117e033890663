// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/ChecksumList.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>

namespace cli {

namespace {

// md5sum's escaping: a backslash, a line feed and a carriage return in a name
// are written as \\, \n and \r, and such a line begins with a backslash.
QString Escaped(const QString& name)
{
    QString escaped;
    // Each character is copied or widened once, so "a\b" becomes "a\\b" and Unescaped can read it
    // back without confusing it with "\n".
    for (const QChar c : name) {
        if (c == u'\\')
            escaped += QLatin1String("\\\\");
        else if (c == u'\n')
            escaped += QLatin1String("\\n");
        else if (c == u'\r')
            escaped += QLatin1String("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// The reverse of Escaped, on raw bytes: "a\\nb" gives a, line feed, b. It refuses a NUL, a
// backslash at the very end, and any other escape such as "\t".
std::optional<QByteArray> Unescaped(const QByteArray& text)
{
    QByteArray name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\0')
            return std::nullopt;
        if (text[i] != '\\') {
            name += text[i];
            continue;
        }
        // A lone backslash as the last byte has nothing to escape, so the name is refused.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            name += '\\';
            break;
        case 'n':
            name += '\n';
            break;
        case 'r':
            name += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return name;
}

} // namespace

QString DigestLine(const QString& hex, const QString& name, DigestStyle style, bool escape)
{
    // Escaping only happens when it is both allowed and needed, so a plain name such as "a b" is
    // written as is and its line gets no mark.
    escape = escape && (name.contains(u'\\') || name.contains(u'\n') || name.contains(u'\r'));
    const QString shown = escape ? Escaped(name) : name;
    const QString line = style == DigestStyle::Tag
                             ? QStringLiteral("MD5 (%1) = %2").arg(shown, hex)
                             : hex + QLatin1String(style == DigestStyle::Binary ? " *" : "  ") + shown;
    // The mark comes before the whole line, ahead of the hex or of "MD5", which is where
    // ParseCheckLine looks for it.
    return escape ? u'\\' + line : line;
}
// Only a line feed triggers this, so a name holding just a backslash is shown as it stands.
QString CheckedName(const QString& name) { return name.contains(u'\n') ? u'\\' + Escaped(name) : name; }

std::optional<CheckLine> ParseCheckLine(const QByteArray& line, NameMark& mark)
{
    // No name holds a NUL: cut there, the name would be another file's.
    if (line.contains('\0'))
        return std::nullopt;
    qsizetype at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    const bool escaped = at < line.size() && line[at] == '\\';
    // The mark's backslash is dropped here, and both forms are read from rest alone.
    const QByteArray rest = line.mid(at + (escaped ? 1 : 0));
    QByteArray hex, name;
    constexpr qsizetype HexLength = 32;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const auto afterBlanks = [&](qsizetype from) {
        while (from < rest.size() && isBlank(rest[from]))
            ++from;
        return from;
    };
    const auto isHex = [](const QByteArray& text) {
        return text.size() == HexLength && std::all_of(text.begin(), text.end(), [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c));
               });
    };
    if (rest.startsWith("MD5")) {
        // "MD5 (NAME) = HEX", the blanks around "(" and "=" optional.
        const qsizetype open = rest.startsWith("MD5 (") ? 5 : rest.startsWith("MD5(") ? 4 : -1;
        // The last ")" is taken so that a name holding one keeps it: "MD5 (a)b) = HEX" names
        // "a)b".
        const qsizetype close = rest.lastIndexOf(')');
        if (open < 0 || close < open)
            return std::nullopt;
        name = rest.mid(open, close - open);
        const qsizetype equals = afterBlanks(close + 1);
        if (equals == rest.size() || rest[equals] != '=')
            return std::nullopt;
        // Any text after the 32 digits makes the later isHex check fail.
        hex = rest.mid(afterBlanks(equals + 1));
    } else {
        // The line needs 32 hex digits, a blank, and at least one more byte.
        if (rest.size() < HexLength + 2 || !isBlank(rest[HexLength]))
            return std::nullopt;
        hex = rest.left(HexLength);
        if (!isHex(hex))
            return std::nullopt;
        qsizetype nameAt = HexLength + 1;
        // One byte after the blank, or no mark: an unmarked name.
        const bool unmarked = rest.size() == nameAt + 1 || (rest[nameAt] != ' ' && rest[nameAt] != '*');
        if (unmarked && mark == NameMark::Marked)
            return std::nullopt;
        // Once a list is unmarked, a leading ' ' or '*' stays part of the name.
        if (unmarked || mark == NameMark::Unmarked) {
            mark = NameMark::Unmarked;
        } else {
            mark = NameMark::Marked;
            ++nameAt;
        }
        name = rest.mid(nameAt);
    }
    if (!isHex(hex))
        return std::nullopt;
    if (escaped) {
        const auto unescaped = Unescaped(name);
        if (!unescaped)
            return std::nullopt;
        name = *unescaped;
    }
    // An empty name, as in "MD5 () = HEX", is refused.
    if (name.isEmpty())
        return std::nullopt;
    return CheckLine{hex.toLower(), platform::NameFromBytes(name)};
}

} // namespace cli
