// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "controls/RunDisplay.h"

#include <QApplication>
#include <QTest>

class RunDisplayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsAtMostOncePerIntervalAndNeverLags()
    {
        QLabel status;
        QProgressBar bar;
        bar.setRange(0, 100000);
        RunDisplay::Clock::time_point now{std::chrono::seconds(100)};
        int textChanges = 0;
        {
            RunDisplay display(&status, &bar, [&] { return now; });
            // The first part shows at once; its end waits for the next interval.
            display.SetText(QStringLiteral("f.bin.001"));
            display.SetValue(1);
            QCOMPARE(status.text(), QStringLiteral("f.bin.001"));
            QCOMPARE(bar.value(), bar.minimum() - 1);
            now += RunDisplay::Interval;
            display.Poll();
            QCOMPARE(bar.value(), 1);
            // A thousand parts within a few milliseconds show nothing new…
            for (int k = 2; k <= 1000; ++k) {
                display.SetText(QStringLiteral("f.bin.%1").arg(k, 3, 10, QLatin1Char('0')));
                display.SetValue(k);
                if (status.text() != QStringLiteral("f.bin.001"))
                    ++textChanges;
            }
            QCOMPARE(textChanges, 0);
            QCOMPARE(bar.value(), 1);
            // …until the interval has passed: then a pump shows the latest, with no new part.
            now += RunDisplay::Interval;
            display.Poll();
            QCOMPARE(status.text(), QStringLiteral("f.bin.1000"));
            QCOMPARE(bar.value(), 1000);
            // The run ends (or fails) right after a part that was held back: it still shows.
            display.SetText(QStringLiteral("f.bin.1001"));
            display.SetValue(1001);
            QCOMPARE(bar.value(), 1000);
        }
        QCOMPARE(status.text(), QStringLiteral("f.bin.1001"));
        QCOMPARE(bar.value(), 1001);
    }

    void flushLeavesNothingToOverwriteTheClosingTexts()
    {
        QLabel status;
        QProgressBar bar;
        RunDisplay::Clock::time_point now{};
        {
            RunDisplay display(&status, &bar, [&] { return now; });
            display.SetText(QStringLiteral("a"));
            display.SetText(QStringLiteral("b"));
            display.Flush();
            QCOMPARE(status.text(), QStringLiteral("b"));
            status.setText(QStringLiteral("Split Completed..."));
        }
        QCOMPARE(status.text(), QStringLiteral("Split Completed..."));
    }
};

QTEST_MAIN(RunDisplayTest)
#include "RunDisplayTest.moc"
