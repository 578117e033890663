// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "cli/Progress.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace cli {

namespace {

// Below half a second a speed says more about the start than about the run.
constexpr std::chrono::milliseconds ShortestMeasure{500};

QString DurationText(int64_t seconds)
{
    const int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    const QString mmss =
        QStringLiteral("%1:%2")
            .arg(hours ? QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) : QString::number(minutes))
            .arg(rest, 2, 10, QLatin1Char('0'));
    return hours ? QStringLiteral("%1:%2").arg(hours).arg(mmss) : mmss;
}

// The columns a terminal gives a character: two for the wide letters of East
// Asian scripts, none for marks that combine with the letter before.
int ColumnsOf(char32_t c)
{
    if (QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_Enclosing)
        return 0;
    static constexpr std::pair<char32_t, char32_t> wide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},  {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},  {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
    for (const auto& [first, last] : wide)
        if (c >= first && c <= last)
            return 2;
    return 1;
}

int ColumnsOf(const QString& text)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += ColumnsOf(c);
    return columns;
}

// The end of text that fits in columns, whole characters only.
QString TailIn(const QString& text, int columns)
{
    const QList<uint> characters = text.toUcs4();
    qsizetype first = characters.size();
    for (int used = 0; first > 0 && used + ColumnsOf(characters[first - 1]) <= columns;)
        used += ColumnsOf(characters[--first]);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData() + first),
                             characters.size() - first);
}

} // namespace

QString ByteSizeText(int64_t bytes)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(std::max<int64_t>(bytes, 0));
    double value = double(bytes);
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    if (value < 9.95)
        return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
    // 1023.6 KiB is 1.0 MiB, not 1024 KiB.
    if (std::round(value) >= 1024 && unit + 1 < std::size(units))
        return QStringLiteral("1.0 %1").arg(QLatin1String(units[unit + 1]));
    return QStringLiteral("%1 %2").arg(std::round(value), 0, 'f', 0).arg(QLatin1String(units[unit]));
}

QString ProgressLineText(int64_t done, int64_t total, std::chrono::milliseconds elapsed, const QString& item,
                         int columns)
{
    done = std::max<int64_t>(done, 0);
    const bool known = total >= 0;
    const bool finished = known && done >= total;
    if (known)
        done = std::min(done, total);
    QString text = ByteSizeText(done);
    if (known) {
        // Whole per cents, rounded down: 100% only once every byte is done.
        const int percent = total == 0 || finished ? 100 : std::min(99, int(double(done) * 100 / double(total)));
        text += QStringLiteral(" of %1 (%2%)").arg(ByteSizeText(total)).arg(percent);
    }
    const bool measured = elapsed >= ShortestMeasure && done > 0;
    const double perSecond = measured ? double(done) * 1000 / double(elapsed.count()) : 0;
    if (measured)
        text += QStringLiteral(", %1/s").arg(ByteSizeText(int64_t(perSecond)));
    if (finished)
        text += QStringLiteral(", in %1").arg(DurationText(elapsed.count() / 1000));
    else if (known && measured)
        text += QStringLiteral(", %1 left").arg(DurationText(int64_t(std::ceil(double(total - done) / perSecond))));
    if (item.isEmpty())
        return columns > 0 ? TailIn(text, columns - 1) : text;
    text += QStringLiteral(": ");
    // The last column stays free: a terminal that wraps there would leave the
    // line on two rows, and a carriage return goes back to the second only.
    const int room = columns - 1 - ColumnsOf(text);
    if (columns <= 0 || ColumnsOf(item) <= room)
        return text + item;
    // The item's end tells the parts apart: its beginning goes first.
    if (room >= 2)
        return text + QChar(0x2026) + TailIn(item, room - 1);
    return text.left(columns - 1);
}

Progress::Progress(Console& console, bool shown) : console_(console), outer_(console.progress), shown_(shown)
{
    if (shown_)
        console_.progress = this;
}

Progress::~Progress()
{
    Clear();
    if (console_.progress == this)
        console_.progress = outer_;
}

ProgressClock::time_point Progress::Now() const { return console_.clock ? console_.clock() : ProgressClock::now(); }

void Progress::Start(int64_t total)
{
    total_ = total;
    done_ = 0;
    updated_ = false;
    started_ = Now();
}

void Progress::Update()
{
    if (!shown_)
        return;
    updated_ = true;
    const auto now = Now();
    if (!throttle_.Due(now, total_ >= 0 && done_ >= total_))
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
    const QString text =
        ProgressLineText(done_, total_, elapsed, item_, console_.errIsTerminal ? console_.errColumns : 0);
    // The last step is told more than once (the copy's end, the part's end).
    if (!drawn_ || text != drawnText_)
        Show(text);
}

void Progress::Finish()
{
    if (!shown_)
        return;
    if (!console_.errIsTerminal && updated_) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - started_);
        const QString last = ProgressLineText(done_, total_, elapsed, item_);
        // The last step of a run is drawn already, as a rule.
        if (!drawn_ || last != drawnText_)
            Show(last);
    }
    Clear();
}

bool Progress::Due(bool last) { return shown_ && throttle_.Due(Now(), last); }

void Progress::Show(const QString& text)
{
    if (!shown_)
        return;
    console_.err << '\r' << text;
    // A terminal erases the rest of the row; a file has its longer line before
    // covered with blanks.
    if (console_.errIsTerminal)
        console_.err << QStringLiteral("\x1b[K");
    else if (drawnLength_ > text.size())
        console_.err << QString(drawnLength_ - text.size(), u' ');
    console_.err.flush();
    drawn_ = true;
    drawnLength_ = text.size();
    drawnText_ = text;
}

void Progress::Clear()
{
    if (!drawn_)
        return;
    console_.err << (console_.errIsTerminal ? QStringLiteral("\r\x1b[K") : QStringLiteral("\n"));
    console_.err.flush();
    drawn_ = false;
    drawnLength_ = 0;
}

} // namespace cli
