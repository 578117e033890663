/*
 * A platform progress bar that never shows its percentage text.
 */
#include "controls/ExProgressBar.h"

namespace ExProgressBar {

TProgressBar::TProgressBar(QWidget* owner) : QProgressBar(owner)
{
    setTextVisible(false);
}

} // namespace ExProgressBar
