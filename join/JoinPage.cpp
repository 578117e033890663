// The Join page: choosing the first part and the output, and the join run.
#include "app/Pictures.h"
#include "app/UnitMain.h"
#include "controls/RunDisplay.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"

#include <QStyle>

using namespace platform;

namespace {

const QString JoinHelpText = QStringLiteral(
    "To join files, please specify the first part (.001) and the output \r\nfilename.\r\n\r\n"
    "The other split parts (.002, .003, etc.) will be found automatically \r\nin the same directory with the first.");
const QString IdleStatusText = QStringLiteral("...");

QString PartsBeingWrittenText(const QString& baseName)
{
    return QStringLiteral("The parts of \"%1\" are still being written by the split.\r\nThe parts were not joined.")
        .arg(baseName);
}

// Gives the Join button back however a run ends.
struct JoinRunScope {
    Tmainformf* form;
    ~JoinRunScope()
    {
        form->JoinPartsInProgress.reset();
        form->Btn_JoinStart->setEnabled(true);
    }
};

QLabel* CreateRedText(QWidget* page, const QString& text, const QPoint& topLeft)
{
    QLabel* label = CreateText(page, text, topLeft);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    return label;
}

} // namespace

void Tmainformf::CreateJoinPage(QWidget* page)
{
    const QFont statusFont = PixelFont(QStringLiteral("MS Sans Serif"), 11, true);

    LabeledEdit3 = new LabeledEdit(page, QStringLiteral("Select first part of the file :"), {11, 21, 400, 23});
    SetTag(LabeledEdit3, 2);
    Btn_JoinOpenFirstFile = CreatePictureButton(page, {415, 14, 35, 35}, style()->standardIcon(QStyle::SP_DialogOpenButton));
    LabeledEdit4 = new LabeledEdit(page, QStringLiteral("Output file name :"), {11, 63, 400, 23});
    Btn_JoinOutputFilename = CreatePictureButton(page, {415, 55, 35, 35}, style()->standardIcon(QStyle::SP_DialogSaveButton));
    Label3 = CreateRedText(page, QStringLiteral("1. Select the first part of the file."), {13, 104});
    Label5 = CreateRedText(page, QStringLiteral("2. Enter output file name, press the join button."), {13, 128});

    Panel3 = CreatePanel(page, {13, 205, 349, 1}, Qt::black);
    Label7 = CreateText(page, JoinHelpText, {13, 224});
    Label7->setFixedSize(349, 75);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Btn_JoinStart = CreatePictureButton(page, {360, 224, 87, 77}, pictures::Join(),
                                        QStringLiteral("Join"));
    Memo1 = new QPlainTextEdit(page);
    Memo1->setGeometry(246, 280, 106, 41);
    Memo1->hide();
    Label1 = CreateText(page, IdleStatusText, {2, 310}, &statusFont);
    Label1->setMinimumWidth(450);
    pr2 = new ProgressBar(page);
    pr2->setGeometry(0, 337, 463, 17);
    pr2->setMinimum(0);

    SetDesignNames({
        {LabeledEdit3, "LabeledEdit3"}, {Btn_JoinOpenFirstFile, "Btn_JoinOpenFirstFile"},
        {LabeledEdit4, "LabeledEdit4"}, {Btn_JoinOutputFilename, "Btn_JoinOutputFilename"},
        {Label3, "Label3"}, {Label5, "Label5"}, {Panel3, "Panel3"}, {Label7, "Label7"},
        {Btn_JoinStart, "Btn_JoinStart"}, {Memo1, "Memo1"}, {Label1, "Label1"}, {pr2, "pr2"}});
}

void Tmainformf::ConnectJoinPage()
{
    ConnectHandler(Btn_JoinOpenFirstFile, &QToolButton::clicked, this, &Tmainformf::Btn_JoinOpenFirstFileClick);
    ConnectHandler(Btn_JoinOutputFilename, &QToolButton::clicked, this, &Tmainformf::Btn_JoinOutputFilenameClick);
    ConnectHandler(Btn_JoinStart, &QToolButton::clicked, this, &Tmainformf::Btn_JoinStartClick);
}

void Tmainformf::jfile()
{
    // Every name is read before the listing enters the parts' folder, which
    // would change what a relative path names.
    const join::FirstPartNames names = join::NamesOf(OpenDialog2.FileName);
    LabeledEdit3->setText(names.FirstPart);
    const join::OutputProposal output = join::ProposeOutput(names);
    LabeledEdit4->setText(output.Path);
    if (output.MovedAside)
        MessageDlg(join::JoinFileExistsText(output.Path), MsgDlgType::Information, mbOK);
    // The first choice brings the listing to life with its start-up folder and mask.
    FileListBox1.EnsureFilled();
    FileListBox1.ApplyFilePath(names.Folder);
    FileListBox1.SetMask(names.Mask());
    JoinBaseName = names.BaseName;
    JoinFirstPart = names.FirstPart;
    FileListBox1.Update();
}

void Tmainformf::Btn_JoinOpenFirstFileClick(QObject*)
{
    if (OpenDialog2.Execute())
        jfile();
}

void Tmainformf::Btn_JoinOutputFilenameClick(QObject*)
{
    if (SaveDialog1.Execute())
        LabeledEdit4->setText(SaveDialog1.FileName);
}

void Tmainformf::Btn_JoinStartClick(QObject*)
{
    if (FileListBox1.Count() == 0) {
        MessageDlg(join::FileNotFoundText, MsgDlgType::Warning, mbOK);
        return;
    }
    Btn_JoinStart->setEnabled(false);
    JoinRunScope scope{this};
    OperationScope operation(this, RunKind::Join);

    // Relative paths are fixed now: a first part chosen meanwhile enters its
    // folder, and must not make the later parts other files.
    join::JoinJob job;
    job.OutputPath = AbsolutePath(LabeledEdit4->text());
    job.Parts = join::BuildWorkList(FileListBox1.Items(), JoinBaseName, ExtractFilePath(LabeledEdit3->text()));
    for (QString& part : job.Parts)
        part = AbsolutePath(part);
    Memo1->setPlainText(job.Parts.join(u'\n'));
    // A split still writing these parts has not written them all yet.
    if (SplitPartsInProgress && !job.Parts.isEmpty()
        && SplitPartsInProgress->Holds(ExtractFilePath(job.Parts.front()), JoinBaseName)) {
        MessageDlg(PartsBeingWrittenText(JoinBaseName), MsgDlgType::Warning, mbOK);
        return;
    }
    // A join that would destroy a part or write a corrupted file is refused
    // before anything is created.
    const join::JoinVerdict verdict = join::VerifyJoin(job.Parts, JoinBaseName, job.OutputPath, JoinFirstPart);
    if (verdict.Refusal) {
        MessageDlg(*verdict.Refusal, MsgDlgType::Warning, mbOK);
        return;
    }
    // From here a split of these parts is refused, also while the question is open.
    JoinPartsInProgress = PartSet{ExtractFilePath(job.Parts.front()), JoinBaseName};
    if (verdict.Uneven
        && MessageDlg(join::UnevenPartQuestion(*verdict.Uneven), MsgDlgType::Warning, mbYes | mbNo, mbNo) != mrYes)
        return;
    job.Expected = verdict.Expected;

    pr2->setMaximum(static_cast<int>(job.Parts.size()));
    pr2->setValue(0);
    RunDisplay display(Label1, pr2);
    join::JoinEvents events;
    events.Pump = [this, &display] {
        display.Poll();
        PumpRun();
    };
    events.OutputCreated = [&display] { display.SetText(QStringLiteral(" Working...")); };
    events.PartJoined = [&display](int partNumber, const QString& path) {
        display.SetValue(partNumber);
        display.SetText(path + QStringLiteral(" Joined..."));
    };
    join::RunJoin(job, events);
    display.Flush();

    Label1->setText(QStringLiteral("Join Completed"));
    ProcessMessages();
    MessageDlg(QStringLiteral("Join Completed"), MsgDlgType::Information, mbOK);
    Label1->setText(IdleStatusText);
    pr2->setValue(0);
}
