// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "split/SplitPage.h"

#include "app/Pictures.h"
#include "controls/RunDisplay.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "platform/IntParse.h"
#include "platform/Shell.h"
#include "split/SplitPlan.h"
#include "split/SplitRun.h"

#include <QAbstractItemView>
#include <QLineEdit>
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

// The volume field: a number typed, or one of the usual sizes picked. Its
// editor is made here, with the field, so that it takes its place in the tab
// order right after it.
QComboBox* CreateVolumeCombo(QWidget* page, const QRect& geometry)
{
    auto* combo = new QComboBox(page);
    combo->setGeometry(geometry);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("10"),
                     QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("400"),
                     QStringLiteral("500"), QStringLiteral("650"), QStringLiteral("700"), QStringLiteral("1450"),
                     QStringLiteral("2000"), QStringLiteral("2500")});
    combo->setEditText(QStringLiteral("400 "));
    return combo;
}

} // namespace

SplitPage::SplitPage(RunState& runs, OpenDialog& sourceDialog, QWidget* parent)
    : QWidget(parent), runs_(runs), sourceDialog_(sourceDialog)
{
    setObjectName(QStringLiteral("splitPage"));
    createControls();
    nameControls();
    connectControls();
}

void SplitPage::createControls()
{
    const QFont smallFont = PixelFont(QStringLiteral("MS Sans Serif"), 11);
    const QFont statusFont = PixelFont(QStringLiteral("MS Sans Serif"), 11, true);
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);

    // One control per line, aligned as a table of the page's layout.
    // clang-format off
    sourceEdit         = Placed("sourceEdit", new LabeledEdit(this, QStringLiteral("Input File :"), {11, 21, 400, 23}));
    sourceButton       = Placed("sourceButton", CreatePictureButton(this, {415, 14, 35, 35}, openIcon));
    outputFolderEdit   = Placed("outputFolderEdit", new LabeledEdit(this, QStringLiteral("Output Folder :"), {11, 63, 400, 23}));
    outputFolderButton = Placed("outputFolderButton", CreatePictureButton(this, {415, 55, 35, 35}, folderIcon));
    fileSizeCaption    = Placed("fileSizeCaption", CreateText(this, QStringLiteral("File Size :"), {10, 96}, &smallFont));
    fileSizeLabel      = Placed("fileSizeLabel", CreateText(this, QStringLiteral("0"), {60, 96}));
    volumeRadio        = Placed("volumeRadio", new QRadioButton(QStringLiteral("Split Volume"), this), {13, 128, 113, 17});
    volumeCombo        = Placed("volumeCombo", CreateVolumeCombo(this, {132, 125, 91, 23}));
    volumeUnitCombo    = Placed("volumeUnitCombo", new QComboBox(this), {224, 125, 46, 23});
    equalPartsRadio    = Placed("equalPartsRadio", new QRadioButton(QStringLiteral("Split Equal Parts"), this), {13, 160, 113, 17});
    partCountSpin      = Placed("partCountSpin", new SpinEdit(this), {132, 157, 91, 24});
    separator          = Placed("separator", CreateSeparator(this, {13, 205, 300, 1}));
    helpLabel          = Placed("helpLabel", CreateText(this, SplitHelpText, {13, 224}));
    splitButton        = Placed("splitButton", CreatePictureButton(this, {360, 224, 87, 77}, pictures::Split(), QStringLiteral("Split")));
    statusLabel        = Placed("statusLabel", CreateText(this, QStringLiteral("..."), {2, 310}, &statusFont));
    progressBar        = Placed("progressBar", new ProgressBar(this), {0, 337, 463, 17});
    // clang-format on

    SetTag(sourceEdit, SplitSourceField);
    fileSizeLabel->setMinimumWidth(120);
    volumeUnitCombo->addItem(QStringLiteral("MB"));
    equalPartsRadio->setChecked(true);
    // Tab enters the two modes at the checked one; the arrow keys move between
    // them, and Qt keeps the stop on the one last focused from then on.
    volumeRadio->setFocusPolicy(Qt::FocusPolicy(volumeRadio->focusPolicy() & ~Qt::TabFocus));
    partCountSpin->MinValue = 1;
    partCountSpin->MaxValue = split::PartCountMaximum;
    partCountSpin->SetValue(2);
    helpLabel->setFixedSize(341, 75);
    helpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusLabel->setMinimumWidth(450);
}

// What a screen reader announces; the captions on screen stay as they are.
void SplitPage::nameControls()
{
    setAccessibleName(QStringLiteral("Split"));
    SetAccessibleText(sourceEdit, QStringLiteral("Input file"),
                      QStringLiteral("The file to split into numbered parts"));
    SetAccessibleText(sourceButton, QStringLiteral("Choose the file to split\u2026"));
    SetAccessibleText(outputFolderEdit, QStringLiteral("Output folder"),
                      QStringLiteral("The folder the parts are written to"));
    SetAccessibleText(outputFolderButton, QStringLiteral("Choose the output folder\u2026"));
    // The size is the label's own text; its caption is tied to it.
    fileSizeCaption->setBuddy(fileSizeLabel);
    fileSizeLabel->setAccessibleDescription(QStringLiteral("The size of the input file"));
    SetAccessibleText(volumeRadio, QStringLiteral("Split Volume"),
                      QStringLiteral("Parts of the volume size each, the last one smaller"));
    SetAccessibleText(volumeCombo, QStringLiteral("Volume size"),
                      QStringLiteral("The size of each part, in the unit beside it"));
    SetAccessibleText(volumeUnitCombo, QStringLiteral("Volume unit"));
    // The combo boxes' editor and lists are objects of their own to a screen reader.
    for (QComboBox* combo : {volumeCombo, volumeUnitCombo}) {
        CreateUnseenCaption(combo, combo->accessibleName());
        if (combo->lineEdit())
            combo->lineEdit()->setAccessibleName(combo->accessibleName());
    }
    volumeCombo->view()->setAccessibleName(QStringLiteral("Volume sizes"));
    volumeUnitCombo->view()->setAccessibleName(QStringLiteral("Volume units"));
    SetAccessibleText(equalPartsRadio, QStringLiteral("Split Equal Parts"),
                      QStringLiteral("The number of parts given, of equal size"));
    SetAccessibleText(partCountSpin, QStringLiteral("Number of parts"));
    SetAccessibleText(splitButton, QStringLiteral("Split"), QStringLiteral("Writes the parts into the output folder"));
    statusLabel->setAccessibleDescription(QStringLiteral("The split's status"));
    SetAccessibleText(progressBar, QStringLiteral("Split progress"), QStringLiteral("Parts written"));
}

void SplitPage::connectControls()
{
    ConnectGuarded(sourceButton, &QToolButton::clicked, this, &SplitPage::chooseSource);
    ConnectGuarded(sourceEdit, &QLineEdit::textChanged, this, &SplitPage::sourceEdited);
    ConnectGuarded(outputFolderButton, &QToolButton::clicked, this, &SplitPage::chooseOutputFolder);
    ConnectGuarded(equalPartsRadio, &QRadioButton::clicked, this, &SplitPage::useEqualParts);
    ConnectGuarded(volumeRadio, &QRadioButton::clicked, this, &SplitPage::useVolume);
    ConnectGuarded(partCountSpin, &SpinEdit::Change, this, &SplitPage::clampPartCount);
    ConnectGuarded(volumeCombo, &QComboBox::editTextChanged, this, &SplitPage::clampVolume);
    ConnectGuarded(splitButton, &QToolButton::clicked, this, &SplitPage::startSplit);
}

bool SplitPage::loadSource(const QString& path)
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
    sourceFileSize_ = size;
    sourceEdit->setText(path);
    outputFolderEdit->setText(ExtractFilePath(path));
    fileSizeLabel->setText(split::FileSizeText(sourceFileSize_));

    const split::PartCountRange limits = split::PartCountLimits(sourceFileSize_);
    partCountSpin->MinValue = limits.Minimum;
    partCountSpin->MaxValue = limits.Maximum;
    partCountSpin->SetValue(limits.Minimum);
    return true;
}

void SplitPage::chooseSource()
{
    if (sourceDialog_.Execute())
        loadSource(sourceDialog_.FileName);
}

void SplitPage::sourceEdited()
{
    sourceFileSize_ = 0;
    const QString path = sourceEdit->text();
    if (!FileExists(path))
        return;
    outputFolderEdit->setText(ExtractFilePath(path));
    sourceFileSize_ = split::ProbeFileSize(path);
    fileSizeLabel->setText(split::FileSizeText(sourceFileSize_));
}

void SplitPage::chooseOutputFolder()
{
    const auto folder = SelectDirectory(QStringLiteral("Select Directory"), QStringLiteral("Select"));
    if (folder && DirectoryExists(*folder))
        outputFolderEdit->setText(*folder);
}

void SplitPage::useEqualParts()
{
    equalPartsRadio->setChecked(true);
    volumeRadio->setChecked(false);
    partCountSpin->setEnabled(true);
    volumeCombo->setEnabled(false);
}

void SplitPage::useVolume()
{
    volumeRadio->setChecked(true);
    equalPartsRadio->setChecked(false);
    partCountSpin->setEnabled(false);
    volumeCombo->setEnabled(true);
}

void SplitPage::clampPartCount()
{
    int value = partCountSpin->Value();
    if (partCountSpin->MinValue != partCountSpin->MaxValue)
        value = std::clamp(value, partCountSpin->MinValue, partCountSpin->MaxValue);
    partCountSpin->SetValue(value);
}

void SplitPage::clampVolume()
{
    if (StrToInt(volumeCombo->currentText(), IntSyntax::DecimalOnly) > VolumeMaximum)
        volumeCombo->setEditText(QString::number(VolumeMaximum));
    if (StrToInt(volumeCombo->currentText(), IntSyntax::DecimalOnly) < VolumeMinimum)
        volumeCombo->setEditText(QString::number(VolumeMinimum));
}

void SplitPage::startSplit()
{
    if (sourceEdit->text().isEmpty()) {
        MessageDlg(QStringLiteral("Please Select a File..!"), MsgDlgType::Warning, mbOK);
        return;
    }
    splitButton->setEnabled(false);
    // Restores the Split button and the cursor however the run ends.
    struct SplitRunScope {
        SplitPage* page;
        ~SplitRunScope()
        {
            page->runs_.splitPartsInProgress.reset();
            page->window()->setCursor(Qt::ArrowCursor);
            page->splitButton->setEnabled(true);
        }
    } scope{this};
    OperationScope operation(runs_, RunKind::Split);

    // Relative paths are fixed now: a first part chosen meanwhile enters its
    // folder, and must not send the later parts elsewhere.
    split::SplitJob job;
    job.SourcePath = AbsolutePath(sourceEdit->text());
    job.OutputFolder = AbsolutePath(outputFolderEdit->text());
    job.SourceFileSize = sourceFileSize_;
    const bool equalParts = equalPartsRadio->isChecked();
    const QString countText = partCountSpin->Text();
    const QString volumeText = volumeCombo->currentText();
    const QString unitText = volumeUnitCombo->currentText();

    // A source that vanished or changed since it was chosen, and sizes that
    // cannot be cut, are reported before anything is created. The source
    // stays open for the whole run, so that nothing started meanwhile (a join
    // into it) can write over it between two parts.
    split::SplitSource heldSource(job.SourcePath, job.SourceFileSize);
    job.HeldSource = &heldSource;
    job.Plan = equalParts ? split::PlanEqualParts(job.SourceFileSize, StrToInt(countText))
                          : split::PlanVolume(job.SourceFileSize, volumeText, unitText);

    // A join still reading parts of this name in that folder would join the
    // new parts into the old file.
    if (runs_.joinPartsInProgress
        && runs_.joinPartsInProgress->holds(job.OutputFolder, ExtractFileName(job.SourcePath))) {
        MessageDlg(PartsBeingJoinedText(runs_.joinPartsInProgress->baseName), MsgDlgType::Warning, mbOK);
        return;
    }
    // Parts above the new last part would be joined in with the new ones. The
    // old set is broken once its first parts are replaced, so No keeps it whole.
    const QStringList stale =
        split::FindStaleParts(job.OutputFolder, ExtractFileName(job.SourcePath), job.Plan.PartCount);
    if (!stale.isEmpty()) {
        if (MessageDlg(split::StalePartsText(job.OutputFolder, stale) + RemoveStalePartsQuestion,
                       MsgDlgType::Confirmation, mbYes | mbNo, mbNo)
            != mrYes)
            return;
        job.RemoveStaleParts = true;
    }
    // The run would create it too; here the status text follows the folder.
    if (!DirectoryExists(job.OutputFolder))
        CreateDir(job.OutputFolder);
    statusLabel->setText(QStringLiteral("File Split..."));
    // A range of 0..0 would turn the bar into a busy indicator.
    progressBar->setMaximum(std::max(job.Plan.PartCount, 1));
    window()->setCursor(Qt::WaitCursor);
    runs_.splitPartsInProgress = PartSet{job.OutputFolder, ExtractFileName(job.SourcePath)};

    RunDisplay display(statusLabel, progressBar);
    split::SplitEvents events;
    events.Pump = [this, &display] {
        display.Poll();
        runs_.pump();
    };
    events.PartStarting = [&display](int32_t, const QString& name) { display.SetText(name); };
    events.PartWritten = [&display](int32_t k) { display.SetValue(k); };
    split::RunSplit(job, events);
    display.Flush();

    statusLabel->setText(QStringLiteral("Split Completed..."));
    Shell().RevealFile(split::PartPath(job.OutputFolder, split::FirstPartName(job.SourcePath)));
    ProcessMessages();
    window()->setCursor(Qt::ArrowCursor);
    MessageDlg(QStringLiteral("Split Completed"), MsgDlgType::Information, mbOK);
    statusLabel->setText(QStringLiteral("..."));
    progressBar->setValue(0);
}
