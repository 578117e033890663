#pragma once
// The window's progress bar: the platform bar plus an explicit marquee mode.
#include <QProgressBar>

namespace ExProgressBar {

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* owner);
};

} // namespace ExProgressBar

using ExProgressBar::TProgressBar;
