// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// What every fuzz target shares: a check that stops the run with the failing
// condition and the input's texts, and the input read as lines of UTF-8.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            fuzz::PrintTexts({__VA_ARGS__});                                                                           \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz {

inline void PrintTexts(std::initializer_list<QString> texts)
{
    for (const QString& text : texts) {
        QString escaped;
        for (const QChar c : text)
            escaped += c.unicode() >= 0x20 && c.unicode() < 0x7F
                           ? QString(c)
                           : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        std::fprintf(stderr, "  \"%s\"\n", escaped.toUtf8().constData());
    }
}

inline QString Text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input as lines, at most maxLines of them.
inline QStringList Lines(const uint8_t* data, size_t size, int maxLines)
{
    QStringList lines = Text(data, size).split(u'\n');
    if (lines.size() > maxLines)
        lines.resize(maxLines);
    return lines;
}

// ASCII letters in the other case; everything else as it is.
inline QString SwapAsciiCase(const QString& text)
{
    QString swapped = text;
    for (QChar& c : swapped) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return swapped;
}

} // namespace fuzz
