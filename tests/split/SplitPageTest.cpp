#include "support/WindowHarness.h"

class SplitPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholder() {}
};

QTEST_MAIN(SplitPageTest)
#include "SplitPageTest.moc"
