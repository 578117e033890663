// The start-up hand-off: a file given on the command line goes to the Join page
// when its path holds ".001", to the Split page otherwise, as if chosen there.
#include "app/UnitMain.h"
#include "platform/CommandLine.h"
#include "platform/ErrorReport.h"

QString StartupFileName;
int32_t StartupMode = StartupNone;

void Tmainformf::CaptureStartupFile()
{
    const QString argument = platform::ParamStr(1);
    if (argument.isEmpty())
        return;
    StartupFileName = argument;
    StartupMode = argument.contains(QLatin1String(".001")) ? StartupJoin : StartupSplit;
}

void Tmainformf::HandOffStartupFile()
{
    if (StartupMode != StartupNone && platform::RefuseUnshowableName(StartupFileName))
        StartupMode = StartupNone;
    if (StartupMode == StartupJoin) {
        OpenDialog2.FileName = StartupFileName;
        // Whatever the first part's listing reports, it reports itself and the
        // Join page shows.
        platform::Guarded([this] { jfile(); });
        PageControl1->setCurrentIndex(1);
        StartupMode = StartupNone;
    }
    if (StartupMode == StartupSplit) {
        OpenDialog1.FileName = StartupFileName;
        if (LoadSplitSource(StartupFileName)) {
            PageControl1->setCurrentIndex(0);
            StartupMode = StartupNone;
        }
    }
}
