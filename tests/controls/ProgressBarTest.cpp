// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "controls/ProgressBar.h"

#include <QImage>
#include <QTest>
#include <QWidget>

using namespace controls;

namespace {

// Turns each native event into one line of text so that a sequence can be compared as a
// QStringList: the message number in hex, then wParam and lParam in decimal, so lParam 0xFF0000
// prints as 16711680.
QString Describe(const NativeEvent& e)
{
    switch (e.kind) {
    case NativeEvent::Created:
        return QStringLiteral("created %1")
            .arg(e.style & PBS_MARQUEE ? QStringLiteral("marquee") : QStringLiteral("plain"));
    case NativeEvent::Destroyed:
        return QStringLiteral("destroyed");
    case NativeEvent::Message:
        return QStringLiteral("msg %1 %2 %3").arg(e.msg, 0, 16).arg(e.wParam).arg(e.lParam);
    }
    // Reached only when kind is none of the three handled values; it yields an empty string.
    return {};
}

// A bar in a window that is not shown, with everything its native window goes through.
struct ObservedBar {
    // The observer is attached before anything makes the native window, so the first test still
    // sees no handle and later creations are all recorded.
    ObservedBar()
    {
        bar->setGeometry(0, 0, 200, 14);
        bar->SetNativeObserver([this](const NativeEvent& e) { events << Describe(e); });
    }
    // Hands back what was seen since the previous call and empties the list, so each check sees
    // only the events its own step caused.
    QStringList Take() { return std::exchange(events, {}); }
    void Show()
    {
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }

    // Declared before bar, so the parent exists when the bar is constructed with it as owner; the
    // bar goes with the parent.
    QWidget parent;
    ProgressBar* bar = new ProgressBar(&parent);
    QStringList events;
};

// wParam 1 with the delay as lParam starts the animation (the default delay is 100, and after
// SetMarqueeDelay(40) the same message carries 40); wParam 0 with lParam 0 stops it.
const QString Start100 = QStringLiteral("msg 40a 1 100");
const QString Stop = QStringLiteral("msg 40a 0 0");

} // namespace

class ProgressBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newBarIsPlainAndHasNoWindowYet()
    {
        ObservedBar o;
        QCOMPARE(o.bar->MarqueeDelay(), 100);
        QVERIFY(!o.bar->Marquee());
        QVERIFY(!o.bar->CanMarquee());
        QVERIFY(!o.bar->HandleAllocated());
        // Stopping a marquee that never ran does nothing at all.
        o.bar->SetMarquee(false);
        QVERIFY(!o.bar->HandleAllocated());
        QVERIFY(o.events.isEmpty());

        // Forces the window into existence; its style must be exactly PBS_SMOOTH, with no marquee
        // bit.
        o.bar->HandleNeeded();
        QCOMPARE(o.Take(), QStringList{QStringLiteral("created plain")});
        QCOMPARE(o.bar->NativeState().style, PBS_SMOOTH);
    }

    void marqueeDelayIgnoresNonPositiveAndUnchangedValues()
    {
        ObservedBar o;
        o.bar->SetMarqueeDelay(40); // off: stored, nothing sent
        QCOMPARE(o.bar->MarqueeDelay(), 40);
        QVERIFY(o.events.isEmpty());
        o.bar->SetMarquee(true);
        // With no window yet, turning the marquee on creates one in marquee style, then starts it
        // at the stored delay.
        QCOMPARE(o.Take(), (QStringList{QStringLiteral("created marquee"), QStringLiteral("msg 40a 1 40")}));

        // Zero and negative delays are rejected, and 40 equals the current value, so none of the
        // three changes anything or sends a message.
        for (const int ignored : {0, -5, 40}) {
            o.bar->SetMarqueeDelay(ignored);
            QCOMPARE(o.bar->MarqueeDelay(), 40);
        }
        QVERIFY(o.events.isEmpty());

        o.bar->SetMarqueeDelay(250); // running: the animation goes on at the new pace
        QCOMPARE(o.Take(), QStringList{QStringLiteral("msg 40a 1 250")});
        QCOMPARE(o.bar->NativeState().interval, 250);
    }

    void marqueeRecreatesOnlyTheFirstTime()
    {
        ObservedBar o;
        o.bar->HandleNeeded();
        o.Take();
        o.bar->SetMarquee(true);
        QVERIFY(o.bar->CanMarquee());
        // A plain window cannot gain the marquee style in place, so it is destroyed and re-created
        // once; later toggles only send start or stop.
        QCOMPARE(o.Take(), (QStringList{QStringLiteral("destroyed"), QStringLiteral("created marquee"), Start100}));
        QVERIFY(o.bar->NativeState().marqueeStarted);

        o.bar->SetMarquee(false);
        QCOMPARE(o.Take(), QStringList{Stop});
        QVERIFY(o.bar->CanMarquee());
        QVERIFY(!o.bar->NativeState().marqueeStarted);

        o.bar->SetMarquee(true);
        QCOMPARE(o.Take(), QStringList{Start100});
    }

    // plain -> running -> orphaned -> (Marquee true ignored) -> running-looking
    // but still; and orphaned -> plain; idle -> plain.
    void theFourStates()
    {
        ObservedBar o;
        o.bar->SetMarquee(true);
        o.Take();

        o.bar->SetCanMarquee(false); // orphaned
        QCOMPARE(o.Take(), (QStringList{QStringLiteral("destroyed")}));
        QVERIFY(o.bar->Marquee());
        o.bar->SetMarquee(true);
        QVERIFY(o.events.isEmpty());
        // While orphaned, Marquee still reads true, yet a new window comes out plain and
        // unstarted.
        o.bar->HandleNeeded();
        QCOMPARE(o.Take(), QStringList{QStringLiteral("created plain")});
        QVERIFY(!o.bar->NativeState().marqueeStarted);

        o.bar->SetCanMarquee(true); // reads as running, but nothing was started
        QCOMPARE(o.Take(), (QStringList{QStringLiteral("destroyed")}));
        QVERIFY(o.bar->Marquee() && o.bar->CanMarquee());
        o.bar->HandleNeeded();
        QCOMPARE(o.Take(), QStringList{QStringLiteral("created marquee")});
        QVERIFY(!o.bar->NativeState().marqueeStarted);

        o.bar->SetCanMarquee(false); // orphaned again, then stopped: plain
        o.bar->SetMarquee(false);
        // Stopping from the orphaned state first rebuilds a plain window and only then sends the
        // stop message.
        QCOMPARE(o.Take(), (QStringList{QStringLiteral("destroyed"), QStringLiteral("created plain"), Stop}));
        QVERIFY(!o.bar->Marquee() && !o.bar->CanMarquee());

        o.bar->SetCanMarquee(true);  // idle: the hidden bar's window waits for the next demand
        o.bar->SetCanMarquee(false); // plain: no window to re-create
        QCOMPARE(o.Take(), QStringList{QStringLiteral("destroyed")});
        o.bar->SetCanMarquee(false);
        QVERIFY(o.events.isEmpty());
    }

    void shownMarqueeAnimatesAtItsIntervalAndHiddenOneCostsNoTimer()
    {
        ObservedBar o;
        o.bar->SetMarqueeDelay(40);
        o.bar->hide();
        o.Show();
        // The marquee counts as started, but a hidden bar is not animating, so no timer runs for
        // it.
        o.bar->SetMarquee(true); // hidden bar: window made on demand, started unseen
        QVERIFY(o.bar->NativeState().marqueeStarted);
        QVERIFY(!o.bar->NativeState().animating);

        o.bar->show();
        QVERIFY(o.bar->NativeState().animating);
        QCOMPARE(o.bar->NativeState().interval, 40);
        const QImage first = o.bar->grab().toImage();
        // 130 ms spans about three 40 ms ticks, so the shown image is expected to have moved.
        QTest::qWait(130);
        QVERIFY(o.bar->grab().toImage() != first);

        // A window re-created while running stands still until restarted.
        o.bar->RecreateWnd();
        // The first two events are the creation and start caused by SetMarquee(true); only the
        // re-creation's pair is compared.
        QCOMPARE(o.Take().mid(2), (QStringList{QStringLiteral("destroyed"), QStringLiteral("created marquee")}));
        QVERIFY(o.bar->Marquee());
        QVERIFY(!o.bar->NativeState().animating);
        // Stopping then starting again is what gets the re-created window animating.
        o.bar->SetMarquee(false);
        o.bar->SetMarquee(true);
        QVERIFY(o.bar->NativeState().animating);

        o.bar->hide();
        QVERIFY(!o.bar->NativeState().animating);
        QVERIFY(o.bar->NativeState().marqueeStarted);
    }

    void coloursReachTheWindowAndDoNotOutliveIt()
    {
        ObservedBar o;
        o.Show();
        QCOMPARE(o.Take(), QStringList{QStringLiteral("created plain")}); // showing makes the window
        o.bar->setValue(100);
        o.bar->SetColor(0x0000FF);           // red, in the native layout
        o.bar->SetBackgroundColor(0xFF0000); // blue
        // Both colours arrive as messages with the colour in lParam: 0x0000FF prints as 255,
        // 0xFF0000 as 16711680.
        QCOMPARE(o.Take(), (QStringList{QStringLiteral("msg 409 0 255"), QStringLiteral("msg 2001 0 16711680")}));
        QCOMPARE(o.bar->NativeState().barColor, std::optional<ColorRef>(0x0000FF));

        const QImage filled = o.bar->grab().toImage();
        const QColor middle = filled.pixelColor(filled.width() / 2, filled.height() / 2);
        // With the value at 100 the middle pixel is expected to lie on the filled part, mostly red
        // and little blue.
        QVERIFY2(middle.red() > 150 && middle.blue() < 100, qPrintable(middle.name()));

        o.bar->RecreateWnd();
        // A re-created window no longer carries the colours, and NativeState reports none.
        QCOMPARE(o.bar->NativeState().barColor, std::nullopt);
        QCOMPARE(o.bar->NativeState().backgroundColor, std::nullopt);
    }
};

QTEST_MAIN(ProgressBarTest)
#include "ProgressBarTest.moc"
