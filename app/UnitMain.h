#pragma once
// The main window: frame, pages and every control, with one method per user
// action. Each page's handlers live in that page's folder (split/, join/,
// checksum/); this file and UnitMain.cpp hold the frame.
#include "controls/ProgressBar.h"
#include "join/PartListing.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class Tmainformf;

// A drop of files from the shell, as the window's message hook sees it.
struct DropMessage {
    QPoint Point;      // in the main window's client coordinates
    QStringList Files; // in the order the file manager lists them
    std::function<void()> Finish; // releases the drop; called exactly once
};

// Sees every drag and drop aimed at the window and hands drops to AppMessage.
class DropHook : public QObject {
public:
    explicit DropHook(Tmainformf* form);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Tmainformf* form_;
};

enum class RunKind { Split, Join, Digest };

// Marks a split, join or digest as running for as long as it lives. Once the
// user has chosen to stop and close, no new run starts (ERunStopped).
class OperationScope {
public:
    OperationScope(Tmainformf* form, RunKind kind);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    Tmainformf* form_;
};

// The start-up hand-off.
enum StartupModes : int32_t { StartupNone = 0, StartupJoin = 1, StartupSplit = 2 };
extern QString StartupFileName;
extern int32_t StartupMode;

class Tmainformf : public QWidget {
public:
    Tmainformf();
    ~Tmainformf() override;

    // Frame
    QLabel* Panel1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    platform::StatusBar* StatusBar1 = nullptr;
    platform::OpenDialog OpenDialog1;
    platform::OpenDialog OpenDialog2;
    platform::SaveDialog SaveDialog1;

    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void StatusBar1Click(QObject* sender);

    // Split page
    platform::LabeledEdit* LabeledEdit1 = nullptr;
    QToolButton* Btn_SplitOpenFileSource = nullptr;
    platform::LabeledEdit* LabeledEdit2 = nullptr;
    QToolButton* Btn_SplitOutputFolder = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label8 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    platform::SpinEdit* se = nullptr;
    QLabel* Panel4 = nullptr;
    QLabel* Label6 = nullptr;
    QToolButton* Btn_SplitStart = nullptr;
    QLabel* Label4 = nullptr;
    ProgressBar* pr1 = nullptr;
    int64_t SourceFileSize = 0;

    bool LoadSplitSource(const QString& path);
    void Btn_SplitOpenFileSourceClick(QObject* sender);
    void LabeledEdit1Change(QObject* sender);
    void Btn_SplitOutputFolderClick(QObject* sender);
    void RadioButton1Click(QObject* sender);
    void RadioButton2Click(QObject* sender);
    void seChange(QObject* sender);
    void ComboBox1Change(QObject* sender);
    void Btn_SplitStartClick(QObject* sender);

    // Join page
    platform::LabeledEdit* LabeledEdit3 = nullptr;
    QToolButton* Btn_JoinOpenFirstFile = nullptr;
    platform::LabeledEdit* LabeledEdit4 = nullptr;
    QToolButton* Btn_JoinOutputFilename = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Panel3 = nullptr;
    QLabel* Label7 = nullptr;
    QToolButton* Btn_JoinStart = nullptr;
    QLabel* Label1 = nullptr;
    ProgressBar* pr2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // hidden: the last run's work list, one path per line
    join::PartListing FileListBox1; // the part listing
    QString JoinBaseName;            // the unsplit file's name, recorded with the listing's mask
    QString JoinFirstPart;           // the first part that listing was made for, as an absolute path

    void jfile();
    void Btn_JoinOpenFirstFileClick(QObject* sender);
    void Btn_JoinOutputFilenameClick(QObject* sender);
    void Btn_JoinStartClick(QObject* sender);

    // Checksum page
    platform::LabeledEdit* md5calcul = nullptr;
    QToolButton* Btn_VerifMD5OpenFileToVerify = nullptr;
    platform::LabeledEdit* md5resultat = nullptr;
    QToolButton* Btn_CopyMD5ToClipboard = nullptr;
    ProgressBar* PrBarPercent = nullptr;
    ProgressBar* PrBarMarquee = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Label9 = nullptr;
    ProgressBar* pr3 = nullptr;

    // Digests the file on this page. While one digest runs (its progress
    // pumps messages), a second request is refused and the browse button is
    // disabled, so the path and the result always describe the same file.
    void DigestChecksumFile(const QString& path);
    bool DigestRunning() const { return digestRunning_; }
    void Btn_VerifMD5OpenFileToVerifyClick(QObject* sender);
    void Btn_CopyMD5ToClipboardClick(QObject* sender);

    // Dropped files and the start-up hand-off
    void AppMessage(DropMessage& Msg, bool& Handled);
    int DropTargetTag(const QPoint& clientPoint) const;
    void CaptureStartupFile();
    void HandOffStartupFile();
    // Splits, joins and digests running now (nested runs count each), the
    // innermost last.
    int RunningOperations = 0;
    std::vector<RunKind> RunningKinds;
    // The pump of every run: handles the window's messages, then ends the run
    // with ERunStopped when the user chose to stop and close meanwhile.
    void PumpRun();
    bool StopRequested() const { return stopRequested_; }
    // The parts a running split writes, so that a join started meanwhile does
    // not take the parts written so far for the whole set.
    struct PartSet {
        QString Folder;
        QString BaseName;
        // The parts of baseName (letter case ignored) in folder, however spelled.
        bool Holds(const QString& folder, const QString& baseName) const;
    };
    std::optional<PartSet> SplitPartsInProgress;
    // The parts a running join reads, so that a split started meanwhile does
    // not write over the parts not read yet.
    std::optional<PartSet> JoinPartsInProgress;
    struct PendingDrop {
        int Tag;
        QString Path;
    };
    std::deque<PendingDrop> PendingDrops;
    void ReplayHeldBackDrops();
    // Runs the held-back drops from the event loop, once the running operations
    // and the drop being handled have returned.
    void ScheduleHeldBackDrops();

private:
    void BeginBusy();
    void EndBusy();
    bool digestRunning_ = false;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing while a run goes on asks whether to stop it; the window closes
    // when the last run has ended (see PumpRun).
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateSplitPage(QWidget* page);
    void CreateJoinPage(QWidget* page);
    void CreateChecksumPage(QWidget* page);
    void ConnectSplitPage();
    void ConnectJoinPage();
    void ConnectChecksumPage();

    void RouteDroppedFile(int tag, const QString& path);

    bool shown_ = false;
    bool stopRequested_ = false;
    friend class OperationScope;
};

// The one main window, for routines that have no object to reach it through.
extern Tmainformf* mainformf;

// Runs a handler of the window inside the shared error report.
template <typename Sender, typename Signal, typename Handler>
void ConnectHandler(Sender* sender, Signal signal, Tmainformf* form, Handler handler)
{
    QObject::connect(sender, signal, form, [form, sender, handler] {
        platform::Guarded([&] { (form->*handler)(sender); });
    });
}
