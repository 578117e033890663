// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "app/MainWindow.h"

#include "checksum/ChecksumPage.h"
#include "join/JoinPage.h"
#include "platform/CommandLine.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "platform/Shell.h"
#include "split/SplitPage.h"

#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

const QString ProductWebPage = QStringLiteral("https://parcelon.org/");
// The status notice is assembled in prepare as this lead, the current year's number, then this
// tail.
const QString StatusLeadText = QStringLiteral("Parcelon \u00A9 2025-");
const QString StatusTailText = QStringLiteral(" The Parcelon developers          parcelon.org");
// Pairs of a caption and a pattern, each part separated by '|': every file, and files ending in
// ".001".
const QString OpenDialogFilter = QStringLiteral("All Files|*.*|Kestrin Split|*.001");

// The client size is fixed; the tabs get what the header and status bar leave, 444 − 41 − 19 = 384
// pixels.
constexpr int ClientWidth = 471;
constexpr int ClientHeight = 444;
constexpr int HeaderHeight = 41;
constexpr int StatusBarHeight = 19;

// One sentence per running kind, joined by CRLF, followed by a blank line and the question. For
// running {Split, Digest} the box shows the split's sentence, then the checksum's, then the
// question.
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
    // Nested runs of one kind would repeat a sentence; this keeps each sentence's first
    // occurrence, in running order.
    lines.removeDuplicates();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\nStop and close the window?");
}

} // namespace

// runs_ gets two callbacks: a held-back drop is routed as if just dropped, and the close after a
// stop re-enters closeEvent, by then with no run counted.
MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      runs_([this](DropField field, const QString& path) { routeDroppedFile(field, path); }, [this] { close(); })
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral(" Parcelon"));
    // A frame to a screen reader, named without the title's leading space.
    platform::SetAccessibleRole(staticMetaObject, QAccessible::Window);
    setAccessibleName(QStringLiteral("Parcelon"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(platform::PixelFont(QStringLiteral("MS Sans Serif"), 11));
    // The window body shows a pointing hand; the header and tabs set the arrow back, and the
    // clickable status bar keeps the hand.
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    // With auto-fill on, the palette's white Window colour paints the background behind the
    // header, tabs and status bar.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header =
        platform::Placed("header", platform::CreatePanel(this, {}, QColor(0, 128, 255), QStringLiteral("Parcelon")));
    header->setFixedHeight(HeaderHeight);
    header->setFont(platform::PixelFont(QStringLiteral("Arial Narrow"), 27, true));
    header->setStyleSheet(QStringLiteral("color: white;"));
    header->setCursor(Qt::ArrowCursor);
    layout->addWidget(header);

    tabs = platform::Placed("tabs", new QTabWidget(this));
    tabs->setFont(platform::PixelFont(QStringLiteral("Arial"), 12));
    tabs->setCursor(Qt::ArrowCursor);
    tabs->setFixedHeight(ClientHeight - HeaderHeight - StatusBarHeight);
    layout->addWidget(tabs);

    // The dialog is set up before the Split and MD5 Checksum pages are built, as both are handed a
    // reference to it.
    fileDialog_.Filter = OpenDialogFilter;
    fileDialog_.InitialDir = platform::DefaultDialogFolder();
    splitPage = new SplitPage(runs_, fileDialog_, tabs);
    tabs->addTab(splitPage, QStringLiteral("Split"));
    joinPage = new JoinPage(runs_, tabs);
    tabs->addTab(joinPage, QStringLiteral("Join"));
    checksumPage = new ChecksumPage(runs_, fileDialog_, tabs);
    tabs->addTab(checksumPage, QStringLiteral("MD5 Checksum"));
    tabs->setCurrentIndex(0);
    tabs->setAccessibleName(QStringLiteral("Pages"));
    addPageKeys();

    statusBar = platform::Placed("statusBar", new platform::StatusBar(this, 400));
    statusBar->setFixedHeight(StatusBarHeight);
    statusBar->setCursor(Qt::PointingHandCursor);
    layout->addWidget(statusBar);
    // A click on the status bar opens the product web page through the shell.
    platform::ConnectGuarded(statusBar, &platform::StatusBar::Click, this, &MainWindow::openProductPage);
    platform::SetAccessibleText(statusBar, QStringLiteral("Parcelon web page"),
                                QStringLiteral("Space or Enter opens parcelon.org"));

    // Runs after every page and the status bar exist, since prepare reaches all of them.
    platform::Guarded([this] { prepare(); });
}

MainWindow::~MainWindow() = default;

// Sets up the window after construction; the startup file is only recorded here and handed to a
// page on the first show.
void MainWindow::prepare()
{
    installDropHook();
    // A file given on the command line goes to the Join page when its path
    // holds ".001", to the Split page otherwise, as if chosen there, once shown.
    const QString argument = platform::ParamStr(1);
    if (!argument.isEmpty()) {
        startupFile_ = argument;
        // The test looks anywhere in the path: "backup.zip.001" and "a.001.txt" go to Join,
        // "backup.zip" to Split.
        startupPage_ = argument.contains(QLatin1String(".001")) ? StartupPage::Join : StartupPage::Split;
    }
    splitPage->useEqualParts();
    checksumPage->prepareBusyBar();
    // The notice runs up to this year.
    statusBar->SetPanelText(StatusLeadText + QString::number(QDate::currentDate().year()) + StatusTailText);
}

// Called once, from the first show, after the Join page has prepared its listing. The Join
// hand-off always clears the waiting page; the Split hand-off clears it only when loadSource
// succeeds, otherwise startupPage() still reports Split.
void MainWindow::handOffStartupFile()
{
    // A name the window cannot show is given to no page.
    if (startupPage_ != StartupPage::None && platform::RefuseUnshowableName(startupFile_))
        startupPage_ = StartupPage::None;
    if (startupPage_ == StartupPage::Join) {
        // Whatever the first part's listing reports, it reports itself and the
        // Join page shows.
        platform::Guarded([this] { joinPage->chooseFirstPart(startupFile_); });
        // Index 1 is the Join page, by the order the tabs are added in the constructor.
        tabs->setCurrentIndex(1);
        startupPage_ = StartupPage::None;
    }
    if (startupPage_ == StartupPage::Split) {
        // The shared dialog is pointed at the file first, so a later browse on either page starts
        // from it.
        fileDialog_.FileName = startupFile_;
        if (splitPage->loadSource(startupFile_)) {
            tabs->setCurrentIndex(0);
            startupPage_ = StartupPage::None;
        }
    }
}

void MainWindow::addPageKeys()
{
    const std::pair<QKeyCombination, int> keys[] = {{Qt::CTRL | Qt::Key_Tab, 1},
                                                    {Qt::CTRL | Qt::Key_PageDown, 1},
                                                    {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
                                                    {Qt::CTRL | Qt::Key_PageUp, -1}};
    // Each shortcut belongs to the window, so it fires from any child; the init-capture copies the
    // binding, as a structured binding cannot be captured by name before C++20.
    for (const auto& [key, step] : keys)
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this,
                [this, step = step] { turnPage(step); });
}

void MainWindow::turnPage(int step)
{
    const int count = tabs->count();
    // Adding count keeps the sum non-negative before the modulo: on page 0 with step −1 and three
    // pages, (0 − 1 + 3) % 3 = 2, the last page; on page 2 with step 1, (2 + 1 + 3) % 3 = 0.
    tabs->setCurrentIndex((tabs->currentIndex() + step + count) % count);
}

void MainWindow::openProductPage() { platform::Shell().OpenDocument(ProductWebPage); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (runs_.runningCount() == 0) {
        // A close with no run clears any held drops and stop flag before the window goes.
        runs_.reset();
        QWidget::closeEvent(event);
        return;
    }
    // The close arrives inside a run's pumping: the window cannot go away
    // under the run. A stop ends every run at its next pump, each removing
    // the file it left unfinished; the window closes when the last has ended.
    event->ignore();
    // A second close while the stop is under way asks nothing again; the window still closes once
    // the last run ends.
    if (runs_.stopRequested())
        return;
    platform::Guarded([this] {
        if (platform::MessageDlg(StopQuestion(runs_.runningKinds()), platform::MsgDlgType::Confirmation,
                                 platform::mbYes | platform::mbNo)
            == platform::mrYes)
            runs_.requestStop();
    });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, such as a restore from minimized, only reach the base handler.
    if (shown_)
        return;
    shown_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    platform::Guarded([this] {
        // The Join page's listing is prepared before the startup file may be handed to that page.
        joinPage->prepareListing();
        handOffStartupFile();
    });
}
