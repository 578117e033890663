// The Split page: choosing the source and the output folder, sizing the parts,
// and the split run.
#include "app/Pictures.h"
#include "app/UnitMain.h"
#include "controls/RunDisplay.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "platform/IntParse.h"
#include "platform/Shell.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"

#include <QStyle>
#include <algorithm>

using namespace platform;

namespace {

constexpr int64_t SmallestSource = 1048576;
const QString SourceTooSmallText = QStringLiteral("The selected File Size is lower than 1MB ");
const QString SplitHelpText = QStringLiteral(
    "To split a file, please specify the source file and the output \r\ndirectory. \r\n\r\n"
    "The source file can be split into equal-size parts or size-limited\r\nparts depending on your preference.");
QString PartsBeingJoinedText(const QString& baseName)
{
    return QStringLiteral("The parts of \"%1\" are being joined.\r\nThe file was not split.").arg(baseName);
}
const QString RemoveStalePartsQuestion =
    QStringLiteral("\r\n\r\nRemove them and split? No leaves the folder as it is and splits nothing.");
constexpr int VolumeMaximum = 2500;
constexpr int VolumeMinimum = 1;

// Restores the Split button and the cursor however a run ends.
struct SplitRunScope {
    Tmainformf* form;
    ~SplitRunScope()
    {
        form->SplitPartsInProgress.reset();
        form->setCursor(Qt::ArrowCursor);
        form->Btn_SplitStart->setEnabled(true);
    }
};

} // namespace

void Tmainformf::CreateSplitPage(QWidget* page)
{
    const QFont smallFont = PixelFont(QStringLiteral("MS Sans Serif"), 11);
    const QFont statusFont = PixelFont(QStringLiteral("MS Sans Serif"), 11, true);

    LabeledEdit1 = new LabeledEdit(page, QStringLiteral("Input File :"), {11, 21, 400, 23});
    SetTag(LabeledEdit1, 1);
    Btn_SplitOpenFileSource = CreatePictureButton(page, {415, 14, 35, 35}, style()->standardIcon(QStyle::SP_DialogOpenButton));
    LabeledEdit2 = new LabeledEdit(page, QStringLiteral("Output Folder :"), {11, 63, 400, 23});
    Btn_SplitOutputFolder = CreatePictureButton(page, {415, 55, 35, 35}, style()->standardIcon(QStyle::SP_DirOpenIcon));
    Label2 = CreateText(page, QStringLiteral("File Size :"), {10, 96}, &smallFont);
    Label8 = CreateText(page, QStringLiteral("0"), {60, 96});
    Label8->setMinimumWidth(120);

    RadioButton2 = new QRadioButton(QStringLiteral("Split Volume"), page);
    RadioButton2->setGeometry(13, 128, 113, 17);
    ComboBox1 = new QComboBox(page);
    ComboBox1->setGeometry(132, 125, 91, 23);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    ComboBox1->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("10"),
                         QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("400"),
                         QStringLiteral("500"), QStringLiteral("650"), QStringLiteral("700"), QStringLiteral("1450"),
                         QStringLiteral("2000"), QStringLiteral("2500")});
    ComboBox1->setEditText(QStringLiteral("400 "));
    ComboBox3 = new QComboBox(page);
    ComboBox3->setGeometry(224, 125, 46, 23);
    ComboBox3->addItem(QStringLiteral("MB"));

    RadioButton1 = new QRadioButton(QStringLiteral("Split Equal Parts"), page);
    RadioButton1->setGeometry(13, 160, 113, 17);
    RadioButton1->setChecked(true);
    se = new SpinEdit(page);
    se->setGeometry(132, 157, 91, 24);
    se->MinValue = 1;
    se->MaxValue = split::PartCountMaximum;
    se->SetValue(2);

    Panel4 = CreatePanel(page, {13, 205, 300, 1}, Qt::black);
    Label6 = CreateText(page, SplitHelpText, {13, 224});
    Label6->setFixedSize(341, 75);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Btn_SplitStart = CreatePictureButton(page, {360, 224, 87, 77}, pictures::Split(),
                                         QStringLiteral("Split"));
    Label4 = CreateText(page, QStringLiteral("..."), {2, 310}, &statusFont);
    Label4->setMinimumWidth(450);
    pr1 = new ProgressBar(page);
    pr1->setGeometry(0, 337, 463, 17);

    SetDesignNames({
        {LabeledEdit1, "LabeledEdit1"}, {Btn_SplitOpenFileSource, "Btn_SplitOpenFileSource"},
        {LabeledEdit2, "LabeledEdit2"}, {Btn_SplitOutputFolder, "Btn_SplitOutputFolder"},
        {Label2, "Label2"}, {Label8, "Label8"}, {RadioButton2, "RadioButton2"}, {ComboBox1, "ComboBox1"},
        {ComboBox3, "ComboBox3"}, {RadioButton1, "RadioButton1"}, {se, "se"}, {Panel4, "Panel4"},
        {Label6, "Label6"}, {Btn_SplitStart, "Btn_SplitStart"}, {Label4, "Label4"}, {pr1, "pr1"}});
}

void Tmainformf::ConnectSplitPage()
{
    ConnectHandler(Btn_SplitOpenFileSource, &QToolButton::clicked, this, &Tmainformf::Btn_SplitOpenFileSourceClick);
    ConnectHandler(LabeledEdit1, &QLineEdit::textChanged, this, &Tmainformf::LabeledEdit1Change);
    ConnectHandler(Btn_SplitOutputFolder, &QToolButton::clicked, this, &Tmainformf::Btn_SplitOutputFolderClick);
    ConnectHandler(RadioButton1, &QRadioButton::clicked, this, &Tmainformf::RadioButton1Click);
    ConnectHandler(RadioButton2, &QRadioButton::clicked, this, &Tmainformf::RadioButton2Click);
    ConnectHandler(se, &SpinEdit::Change, this, &Tmainformf::seChange);
    ConnectHandler(ComboBox1, &QComboBox::editTextChanged, this, &Tmainformf::ComboBox1Change);
    ConnectHandler(Btn_SplitStart, &QToolButton::clicked, this, &Tmainformf::Btn_SplitStartClick);
}

bool Tmainformf::LoadSplitSource(const QString& path)
{
    // A name that leads nowhere (a start-up argument, a drop of a file gone
    // since) or to something without a size to cut by is said to be so, not
    // to be small.
    if (const auto refusal = split::SplitSourceRefusal(path)) {
        MessageDlg(ErrorReportText(*refusal), MsgDlgType::Warning, mbOK);
        return false;
    }
    const int64_t size = split::ProbeFileSize(path);
    if (size < SmallestSource) {
        MessageDlg(SourceTooSmallText, MsgDlgType::Warning, mbOK | mbCancel);
        return false;
    }
    SourceFileSize = size;
    LabeledEdit1->setText(path);
    LabeledEdit2->setText(ExtractFilePath(path));
    Label8->setText(split::FileSizeText(SourceFileSize));

    const split::PartCountRange limits = split::PartCountLimits(SourceFileSize);
    se->MinValue = limits.Minimum;
    se->MaxValue = limits.Maximum;
    se->SetValue(limits.Minimum);
    return true;
}

void Tmainformf::Btn_SplitOpenFileSourceClick(QObject*)
{
    if (OpenDialog1.Execute())
        LoadSplitSource(OpenDialog1.FileName);
}

void Tmainformf::LabeledEdit1Change(QObject*)
{
    SourceFileSize = 0;
    const QString path = LabeledEdit1->text();
    if (!FileExists(path))
        return;
    LabeledEdit2->setText(ExtractFilePath(path));
    SourceFileSize = split::ProbeFileSize(path);
    Label8->setText(split::FileSizeText(SourceFileSize));
}

void Tmainformf::Btn_SplitOutputFolderClick(QObject*)
{
    const auto folder = SelectDirectory(QStringLiteral("Select Directory"), QStringLiteral("Select"));
    if (folder && DirectoryExists(*folder))
        LabeledEdit2->setText(*folder);
}

void Tmainformf::RadioButton1Click(QObject*)
{
    RadioButton1->setChecked(true);
    RadioButton2->setChecked(false);
    se->setEnabled(true);
    ComboBox1->setEnabled(false);
}

void Tmainformf::RadioButton2Click(QObject*)
{
    RadioButton2->setChecked(true);
    RadioButton1->setChecked(false);
    se->setEnabled(false);
    ComboBox1->setEnabled(true);
}

void Tmainformf::seChange(QObject*)
{
    int value = se->Value();
    if (se->MinValue != se->MaxValue)
        value = std::clamp(value, se->MinValue, se->MaxValue);
    se->SetValue(value);
}

void Tmainformf::ComboBox1Change(QObject*)
{
    if (StrToInt(ComboBox1->currentText(), IntSyntax::DecimalOnly) > VolumeMaximum)
        ComboBox1->setEditText(QString::number(VolumeMaximum));
    if (StrToInt(ComboBox1->currentText(), IntSyntax::DecimalOnly) < VolumeMinimum)
        ComboBox1->setEditText(QString::number(VolumeMinimum));
}

void Tmainformf::Btn_SplitStartClick(QObject*)
{
    if (LabeledEdit1->text().isEmpty()) {
        MessageDlg(QStringLiteral("Please Select a File..!"), MsgDlgType::Warning, mbOK);
        return;
    }
    Btn_SplitStart->setEnabled(false);
    SplitRunScope scope{this};
    OperationScope operation(this, RunKind::Split);

    // Relative paths are fixed now: a first part chosen meanwhile enters its
    // folder, and must not send the later parts elsewhere.
    split::SplitJob job;
    job.SourcePath = AbsolutePath(LabeledEdit1->text());
    job.OutputFolder = AbsolutePath(LabeledEdit2->text());
    job.SourceFileSize = SourceFileSize;
    const bool equalParts = RadioButton1->isChecked();
    const QString countText = se->Text();
    const QString volumeText = ComboBox1->currentText();
    const QString unitText = ComboBox3->currentText();

    // A source that vanished or changed since it was chosen, and sizes that
    // cannot be cut, are reported before anything is created. The source
    // stays open for the whole run, so that nothing started meanwhile (a join
    // into it) can write over it between two parts.
    const split::SplitSource heldSource(job.SourcePath, job.SourceFileSize);
    job.Plan = equalParts ? split::PlanEqualParts(job.SourceFileSize, StrToInt(countText))
                          : split::PlanVolume(job.SourceFileSize, volumeText, unitText);

    // A join still reading parts of this name in that folder would join the
    // new parts into the old file.
    if (JoinPartsInProgress && JoinPartsInProgress->Holds(job.OutputFolder, ExtractFileName(job.SourcePath))) {
        MessageDlg(PartsBeingJoinedText(JoinPartsInProgress->BaseName), MsgDlgType::Warning, mbOK);
        return;
    }
    // Parts above the new last part would be joined in with the new ones. The
    // old set is broken once its first parts are replaced, so No keeps it whole.
    const QStringList stale =
        split::FindStaleParts(job.OutputFolder, ExtractFileName(job.SourcePath), job.Plan.PartCount);
    if (!stale.isEmpty()) {
        if (MessageDlg(split::StalePartsText(job.OutputFolder, stale) + RemoveStalePartsQuestion,
                       MsgDlgType::Confirmation, mbYes | mbNo, mbNo) != mrYes)
            return;
        job.RemoveStaleParts = true;
    }
    // The run would create it too; here the status text follows the folder.
    if (!DirectoryExists(job.OutputFolder))
        CreateDir(job.OutputFolder);
    Label4->setText(QStringLiteral("File Split..."));
    // A range of 0..0 would turn the bar into a busy indicator.
    pr1->setMaximum(std::max(job.Plan.PartCount, 1));
    setCursor(Qt::WaitCursor);
    SplitPartsInProgress = PartSet{job.OutputFolder, ExtractFileName(job.SourcePath)};

    RunDisplay display(Label4, pr1);
    split::SplitEvents events;
    events.Pump = [this, &display] {
        display.Poll();
        PumpRun();
    };
    events.PartStarting = [&display](int32_t, const QString& name) { display.SetText(name); };
    events.PartWritten = [&display](int32_t k) { display.SetValue(k); };
    split::RunSplit(job, events);
    display.Flush();

    Label4->setText(QStringLiteral("Split Completed..."));
    Shell().RevealFile(split::PartPath(job.OutputFolder, split::FirstPartName(job.SourcePath)));
    ProcessMessages();
    setCursor(Qt::ArrowCursor);
    MessageDlg(QStringLiteral("Split Completed"), MsgDlgType::Information, mbOK);
    Label4->setText(QStringLiteral("..."));
    pr1->setValue(0);
}
