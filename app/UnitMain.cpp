#include "app/UnitMain.h"

#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

Tmainformf* mainformf = nullptr;

namespace {

const QString ProductWebPage = QStringLiteral("https://parcelon.org/");
const QString StatusLeadText = QStringLiteral("Parcelon \u00A9 2025-");
const QString StatusTailText = QStringLiteral(" The Parcelon developers          parcelon.org");
const QString OpenDialogFilter = QStringLiteral("All Files|*.*|Kestrin Split|*.001");
const QString FirstPartDialogFilter = QStringLiteral("Kestrin Split|*.001|All Files|*.*");

constexpr int ClientWidth = 471;
constexpr int ClientHeight = 444;
constexpr int HeaderHeight = 41;
constexpr int StatusBarHeight = 19;

} // namespace

Tmainformf::Tmainformf()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    mainformf = this;
    setObjectName(QStringLiteral("mainformf"));
    setWindowTitle(QStringLiteral(" Parcelon"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(platform::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = platform::CreatePanel(this, {}, QColor(0, 128, 255), QStringLiteral("Parcelon"));
    Panel1->setFixedHeight(HeaderHeight);
    Panel1->setFont(platform::PixelFont(QStringLiteral("Arial Narrow"), 27, true));
    Panel1->setStyleSheet(QStringLiteral("color: white;"));
    Panel1->setCursor(Qt::ArrowCursor);
    layout->addWidget(Panel1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setFont(platform::PixelFont(QStringLiteral("Arial"), 12));
    PageControl1->setCursor(Qt::ArrowCursor);
    PageControl1->setFixedHeight(ClientHeight - HeaderHeight - StatusBarHeight);
    const std::pair<QWidget**, QString> sheets[] = {{&TabSheet1, QStringLiteral("Split")},
                                                    {&TabSheet2, QStringLiteral("Join")},
                                                    {&TabSheet3, QStringLiteral("MD5 Checksum")}};
    int sheetNumber = 1;
    for (const auto& [sheet, caption] : sheets) {
        *sheet = new QWidget;
        (*sheet)->setObjectName(QStringLiteral("TabSheet%1").arg(sheetNumber++));
        PageControl1->addTab(*sheet, caption);
    }
    layout->addWidget(PageControl1);

    StatusBar1 = new platform::StatusBar(this, 400);
    StatusBar1->setFixedHeight(StatusBarHeight);
    StatusBar1->setCursor(Qt::PointingHandCursor);
    layout->addWidget(StatusBar1);

    OpenDialog1.Filter = OpenDialogFilter;
    OpenDialog1.InitialDir = platform::DefaultDialogFolder();
    OpenDialog2.Filter = FirstPartDialogFilter;
    OpenDialog2.InitialDir = platform::DefaultDialogFolder();

    CreateSplitPage(TabSheet1);
    CreateJoinPage(TabSheet2);
    CreateChecksumPage(TabSheet3);
    PageControl1->setCurrentIndex(0);

    // Controls keep their design names, so that anything can find them by name.
    platform::SetDesignNames({
        {Panel1, "Panel1"}, {PageControl1, "PageControl1"}, {StatusBar1, "StatusBar1"}});

    ConnectHandler(StatusBar1, &platform::StatusBar::Click, this, &Tmainformf::StatusBar1Click);
    ConnectSplitPage();
    ConnectJoinPage();
    ConnectChecksumPage();

    platform::Guarded([this] { FormCreate(this); });
}

Tmainformf::~Tmainformf()
{
    if (mainformf == this)
        mainformf = nullptr;
}

void Tmainformf::FormCreate(QObject*)
{
    // 1. The header paints its own blue under any style (autoFillBackground).
    // 2. Files dropped from a file manager are taken by the window itself
    //    (its edits alone would take only text).
    setAcceptDrops(true);
    // 3. The message hook sees every drop before the control under it does.
    qApp->installEventFilter(new DropHook(this));
    // 4. A file given on the command line is handed to a page when shown.
    CaptureStartupFile();
    // 5. The Split page starts in equal-parts mode.
    RadioButton1Click(RadioButton1);
    // 6. The checksum page's hidden busy bar steps every 40 ms once started.
    //    Qt paints every widget double-buffered already.
    PrBarMarquee->SetMarqueeDelay(40);
    PrBarMarquee->SetMarquee(false);
    // 7. The notice runs up to this year.
    StatusBar1->SetPanelText(StatusLeadText + QString::number(QDate::currentDate().year()) + StatusTailText);
}

void Tmainformf::FormShow(QObject*)
{
    // 1. The part listing's start-up mask; it is read when first needed.
    FileListBox1.SetMask(QStringLiteral("*.0*"));
    FileListBox1.Update();
    // 2. The command line's file goes to the Join or the Split page.
    HandOffStartupFile();
}

void Tmainformf::StatusBar1Click(QObject*) { platform::Shell().OpenDocument(ProductWebPage); }

bool Tmainformf::PartSet::Holds(const QString& folder, const QString& baseName) const
{
    return platform::SameFile(folder, Folder) && baseName.compare(BaseName, Qt::CaseInsensitive) == 0;
}

void Tmainformf::PumpRun()
{
    platform::ProcessMessages();
    if (stopRequested_)
        throw platform::ERunStopped();
}

namespace {

QString StopQuestion(const std::vector<RunKind>& running)
{
    QStringList lines;
    for (const RunKind kind : running) {
        switch (kind) {
        case RunKind::Split:
            lines << QStringLiteral("The split is not finished: the part being written will be removed, "
                                    "the parts already written stay.");
            break;
        case RunKind::Join:
            lines << QStringLiteral("The join is not finished: its unfinished output file will be removed.");
            break;
        case RunKind::Digest:
            lines << QStringLiteral("The MD5 checksum is not finished.");
            break;
        }
    }
    lines.removeDuplicates();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nStop and close the window?");
}

} // namespace

void Tmainformf::closeEvent(QCloseEvent* event)
{
    if (RunningOperations == 0) {
        stopRequested_ = false;
        PendingDrops.clear();
        QWidget::closeEvent(event);
        return;
    }
    // The close arrives inside a run's pumping: the window cannot go away
    // under the run. A stop ends every run at its next pump, each removing
    // the file it left unfinished; the window closes when the last has ended.
    event->ignore();
    if (stopRequested_)
        return;
    platform::Guarded([this] {
        if (platform::MessageDlg(StopQuestion(RunningKinds), platform::MsgDlgType::Confirmation,
                                 platform::mbYes | platform::mbNo)
            == platform::mrYes) {
            stopRequested_ = true;
            PendingDrops.clear();
        }
    });
}

void Tmainformf::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    platform::Guarded([this] { FormShow(this); });
}
