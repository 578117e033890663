// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "join/JoinPage.h"

#include "app/Pictures.h"
#include "controls/RunDisplay.h"
#include "join/JoinPlan.h"
#include "join/JoinRun.h"
#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"

#include <QStyle>
#include <utility>

using namespace platform;

namespace {

const QString JoinHelpText = QStringLiteral(
    "To join files, please specify the first part (.001) and the output \r\nfilename.\r\n\r\n"
    "The other split parts (.002, .003, etc.) will be found automatically \r\nin the same directory with the first.");
const QString FirstPartDialogFilter = QStringLiteral("Kestrin Split|*.001|All Files|*.*");
const QString IdleStatusText = QStringLiteral("...");

QString PartsBeingWrittenText(const QString& baseName)
{
    return QStringLiteral("The parts of \"%1\" are still being written by the split.\r\nThe parts were not joined.")
        .arg(baseName);
}

QLabel* CreateRedText(QWidget* page, const QString& text, const QPoint& topLeft)
{
    QLabel* label = CreateText(page, text, topLeft);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    return label;
}

} // namespace

JoinPage::JoinPage(RunState& runs, QWidget* parent) : QWidget(parent), runs_(runs)
{
    setObjectName(QStringLiteral("joinPage"));
    firstPartDialog_.Filter = FirstPartDialogFilter;
    firstPartDialog_.InitialDir = DefaultDialogFolder();
    createControls();
    nameControls();
    connectControls();
}

void JoinPage::createControls()
{
    const QFont statusFont = PixelFont(QStringLiteral("MS Sans Serif"), 11, true);
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);
    const QIcon saveIcon = style()->standardIcon(QStyle::SP_DialogSaveButton);

    // One control per line, aligned as a table of the page's layout.
    // clang-format off
    firstPartEdit   = Placed("firstPartEdit", new LabeledEdit(this, QStringLiteral("Select first part of the file :"), {11, 21, 400, 23}));
    firstPartButton = Placed("firstPartButton", CreatePictureButton(this, {415, 14, 35, 35}, openIcon));
    outputEdit      = Placed("outputEdit", new LabeledEdit(this, QStringLiteral("Output file name :"), {11, 63, 400, 23}));
    outputButton    = Placed("outputButton", CreatePictureButton(this, {415, 55, 35, 35}, saveIcon));
    stepOneLabel    = Placed("stepOneLabel", CreateRedText(this, QStringLiteral("1. Select the first part of the file."), {13, 104}));
    stepTwoLabel    = Placed("stepTwoLabel", CreateRedText(this, QStringLiteral("2. Enter output file name, press the join button."), {13, 128}));
    separator       = Placed("separator", CreateSeparator(this, {13, 205, 349, 1}));
    helpLabel       = Placed("helpLabel", CreateText(this, JoinHelpText, {13, 224}));
    joinButton      = Placed("joinButton", CreatePictureButton(this, {360, 224, 87, 77}, pictures::Join(), QStringLiteral("Join")));
    workListView    = Placed("workListView", new QPlainTextEdit(this), {246, 280, 106, 41});
    statusLabel     = Placed("statusLabel", CreateText(this, IdleStatusText, {2, 310}, &statusFont));
    progressBar     = Placed("progressBar", new ProgressBar(this), {0, 337, 463, 17});
    // clang-format on

    SetTag(firstPartEdit, JoinFirstPartField);
    helpLabel->setFixedSize(349, 75);
    helpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    workListView->hide();
    statusLabel->setMinimumWidth(450);
    progressBar->setMinimum(0);
}

// What a screen reader announces; the captions on screen stay as they are.
void JoinPage::nameControls()
{
    setAccessibleName(QStringLiteral("Join"));
    SetAccessibleText(firstPartEdit, QStringLiteral("First part of the file"),
                      QStringLiteral("The part ending in .001; the other parts are found beside it"));
    SetAccessibleText(firstPartButton, QStringLiteral("Choose the first part\u2026"));
    SetAccessibleText(outputEdit, QStringLiteral("Output file name"),
                      QStringLiteral("The joined file is written here"));
    SetAccessibleText(outputButton, QStringLiteral("Choose where to write the joined file\u2026"));
    SetAccessibleText(joinButton, QStringLiteral("Join"), QStringLiteral("Joins the parts into the output file"));
    SetAccessibleText(workListView, QStringLiteral("Parts joined"));
    statusLabel->setAccessibleDescription(QStringLiteral("The join's status"));
    SetAccessibleText(progressBar, QStringLiteral("Join progress"), QStringLiteral("Parts joined"));
}

void JoinPage::connectControls()
{
    ConnectGuarded(firstPartButton, &QToolButton::clicked, this, &JoinPage::browseFirstPart);
    ConnectGuarded(outputButton, &QToolButton::clicked, this, &JoinPage::chooseOutput);
    ConnectGuarded(joinButton, &QToolButton::clicked, this, &JoinPage::startJoin);
}

void JoinPage::prepareListing()
{
    partListing_.SetMask(QStringLiteral("*.0*"));
    partListing_.Update();
}

void JoinPage::chooseFirstPart(const QString& path)
{
    firstPartDialog_.FileName = path;
    listParts();
}

void JoinPage::takeDroppedFirstPart(const QString& path)
{
    firstPartEdit->setText(path);
    chooseFirstPart(firstPartEdit->text());
}

void JoinPage::listParts()
{
    // Every name is read before the listing enters the parts' folder, which
    // would change what a relative path names.
    const join::FirstPartNames names = join::NamesOf(firstPartDialog_.FileName);
    firstPartEdit->setText(names.FirstPart);
    const join::OutputProposal output = join::ProposeOutput(names);
    outputEdit->setText(output.Path);
    if (output.MovedAside)
        MessageDlg(join::JoinFileExistsText(output.Path), MsgDlgType::Information, mbOK);
    // One reading of the parts' folder: a first part among 100,000 parts would
    // otherwise be listed three times, and the start-up folder once besides.
    // The mask is the parts' path: a ";" in it is part of a name.
    partListing_.Show(names.Folder, names.Mask(), join::MaskKind::OnePattern);
    baseName_ = names.BaseName;
    firstPart_ = names.FirstPart;
}

void JoinPage::browseFirstPart()
{
    if (firstPartDialog_.Execute())
        listParts();
}

void JoinPage::chooseOutput()
{
    if (!outputDialog_.Execute())
        return;
    outputEdit->setText(outputDialog_.FileName);
    // The dialog gives back an existing file only once the user said to
    // replace it; a link that leads nowhere it takes for no file, and asks nothing.
    replaceConfirmed_.reset();
    const QString chosen = AbsolutePath(outputDialog_.FileName);
    if (EntryOf(chosen).Exists() && join::OutputWouldReplace(chosen))
        replaceConfirmed_ = ConfirmedReplacement{chosen, LinkEntryOf(chosen).identity};
}

void JoinPage::startJoin()
{
    if (partListing_.Count() == 0) {
        MessageDlg(join::FileNotFoundText, MsgDlgType::Warning, mbOK);
        return;
    }
    joinButton->setEnabled(false);
    // Gives the Join button back however the run ends.
    struct JoinRunScope {
        JoinPage* page;
        ~JoinRunScope()
        {
            page->runs_.joinPartsInProgress.reset();
            page->joinButton->setEnabled(true);
        }
    } scope{this};
    OperationScope operation(runs_, RunKind::Join);

    // Relative paths are fixed now: a first part chosen meanwhile enters its
    // folder, and must not make the later parts other files.
    join::JoinJob job;
    job.OutputPath = AbsolutePath(outputEdit->text());
    job.Parts = join::BuildWorkList(partListing_.Items(), baseName_, ExtractFilePath(firstPartEdit->text()));
    for (QString& part : job.Parts)
        part = AbsolutePath(part);
    workListView->setPlainText(job.Parts.join(u'\n'));
    // A split still writing these parts has not written them all yet.
    if (runs_.splitPartsInProgress && !job.Parts.isEmpty()
        && runs_.splitPartsInProgress->holds(ExtractFilePath(job.Parts.front()), baseName_)) {
        MessageDlg(PartsBeingWrittenText(baseName_), MsgDlgType::Warning, mbOK);
        return;
    }
    // A join that would destroy a part or write a corrupted file is refused
    // before anything is created.
    const join::JoinVerdict verdict = join::VerifyJoin(job.Parts, baseName_, job.OutputPath, firstPart_);
    if (verdict.Refusal) {
        MessageDlg(*verdict.Refusal, MsgDlgType::Warning, mbOK);
        return;
    }
    // With recovery files, the record's parts: a lost one is rebuilt in its place.
    job.Parts = verdict.Parts;
    // From here a split of these parts is refused, also while the question is open.
    runs_.joinPartsInProgress = PartSet{ExtractFilePath(job.Parts.front()), baseName_};
    // A file there is the user's: replaced only after a Yes, here or in the
    // save dialog for that very file, and one Yes replaces it once.
    const std::optional<ConfirmedReplacement> confirmed = std::exchange(replaceConfirmed_, std::nullopt);
    if (join::OutputWouldReplace(job.OutputPath)) {
        const bool confirmedInDialog = confirmed && confirmed->path == job.OutputPath
                                       && confirmed->identity == LinkEntryOf(job.OutputPath).identity;
        if (!confirmedInDialog
            && MessageDlg(join::ReplaceOutputQuestion(job.OutputPath), MsgDlgType::Confirmation, mbYes | mbNo, mbNo)
                   != mrYes)
            return;
    }
    if (verdict.Uneven
        && MessageDlg(join::UnevenPartQuestion(*verdict.Uneven), MsgDlgType::Warning, mbYes | mbNo, mbNo) != mrYes)
        return;
    job.Expected = verdict.Expected;

    progressBar->setMaximum(static_cast<int>(job.Parts.size()));
    progressBar->setValue(0);
    RunDisplay display(statusLabel, progressBar);
    join::JoinEvents events;
    events.Pump = [this, &display] {
        display.Poll();
        runs_.pump();
    };
    events.OutputCreated = [&display] { display.SetText(QStringLiteral(" Working...")); };
    events.PartJoined = [&display](int partNumber, const QString& path) {
        display.SetValue(partNumber);
        display.SetText(path + QStringLiteral(" Joined..."));
    };
    events.Rebuilding = [&display](const QStringList&) { display.SetText(QStringLiteral(" Rebuilding...")); };
    const join::JoinOutcome outcome = join::RunJoin(job, events);
    display.Flush();

    statusLabel->setText(QStringLiteral("Join Completed"));
    ProcessMessages();
    // A join that could not prove its bytes says so in the same box.
    MessageDlg(join::JoinCompletedText(verdict.Unproven, outcome.RebuiltParts), MsgDlgType::Information, mbOK);
    statusLabel->setText(IdleStatusText);
    progressBar->setValue(0);
}
