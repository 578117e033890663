// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#pragma once
// The status text and progress bar of a run, shown at most about 30 times a
// second however many parts pass: a run of 100,000 tiny parts would otherwise
// spend its time repainting. What is shown never lags behind by more than one
// interval, as long as the run keeps pumping, and the final state is shown
// exactly.
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <chrono>
#include <functional>

class RunDisplay {
public:
    using Clock = std::chrono::steady_clock;
    // About 30 showings a second. Tests that follow every part of a run set
    // it to 0, which shows every change at once.
    static inline std::chrono::milliseconds Interval{33};

    RunDisplay(QLabel* status, QProgressBar* bar, std::function<Clock::time_point()> now = Clock::now)
        : status_(status), bar_(bar), now_(std::move(now))
    {
    }
    // However the run ends, what it reached last stays on screen.
    ~RunDisplay() { Flush(); }
    RunDisplay(const RunDisplay&) = delete;
    RunDisplay& operator=(const RunDisplay&) = delete;

    // What the run reached; shown now when the last showing is an interval old.
    void SetText(const QString& text)
    {
        text_ = text;
        textPending_ = true;
        Poll();
    }
    void SetValue(int value)
    {
        value_ = value;
        valuePending_ = true;
        Poll();
    }
    // Called from the run's pump: shows what waits once its interval has passed.
    void Poll()
    {
        if ((textPending_ || valuePending_) && now_() - shown_ >= Interval)
            Flush();
    }
    // Shows what waits at once: when the run has ended, before its closing texts.
    void Flush()
    {
        if (!textPending_ && !valuePending_)
            return;
        if (textPending_)
            status_->setText(text_);
        if (valuePending_)
            bar_->setValue(value_);
        textPending_ = valuePending_ = false;
        shown_ = now_();
    }

private:
    QLabel* status_;
    QProgressBar* bar_;
    std::function<Clock::time_point()> now_;
    Clock::time_point shown_{};
    QString text_;
    int value_ = 0;
    bool textPending_ = false;
    bool valuePending_ = false;
};
