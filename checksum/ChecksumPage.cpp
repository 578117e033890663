// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "checksum/ChecksumPage.h"

#include "app/Pictures.h"
#include "checksum/TinyHash.h"
#include "platform/ErrorReport.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

using namespace platform;

namespace {

const QString ChecksumHelpText =
    QStringLiteral("MD5 algorith has been employed in a whide variety of security applications.\r\n\r\n"
                   "Whenever a file is transferred, it should be sent with MD5 signature to verify\r\n"
                   "data integrity by comparing the MD5 signature of transferred file to the authentic\r\nsignature.");

QString ChangedWhileReadText(const QString& path)
{
    return QStringLiteral("The file \"%1\" changed while its checksum was computed").arg(path);
}

} // namespace

ChecksumPage::ChecksumPage(RunState& runs, OpenDialog& fileDialog, QWidget* parent)
    : QWidget(parent), runs_(runs), fileDialog_(fileDialog)
{
    setObjectName(QStringLiteral("checksumPage"));
    createControls();
    nameControls();
    connectControls();
}

void ChecksumPage::createControls()
{
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DialogOpenButton);

    // One control per line, aligned as a table of the page's layout.
    // clang-format off
    fileEdit   = Placed("fileEdit", new LabeledEdit(this, QStringLiteral("Get MD5 signature from:"), {11, 21, 400, 23}));
    fileButton = Placed("fileButton", CreatePictureButton(this, {415, 16, 35, 35}, openIcon));
    digestEdit = Placed("digestEdit", new LabeledEdit(this, QStringLiteral("MD5 signature :"), {11, 63, 400, 23}));
    copyButton = Placed("copyButton", CreatePictureButton(this, {415, 63, 35, 23}, pictures::Copy()));
    percentBar = Placed("percentBar", new ProgressBar(this), {73, 109, 293, 13});
    marqueeBar = Placed("marqueeBar", new ProgressBar(this), {73, 151, 293, 13});
    separator  = Placed("separator", CreateSeparator(this, {13, 205, 300, 1}));
    helpLabel  = Placed("helpLabel", CreateText(this, ChecksumHelpText, {13, 224}));
    // Docked to the page's bottom edge over its full width.
    bottomBar  = Placed("bottomBar", new ProgressBar(this));
    // clang-format on

    SetTag(fileEdit, ChecksumFileField);
    QPalette pathPalette = fileEdit->palette();
    // Painted in the page's colour, and the selection stays marked without the focus.
    pathPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pathPalette.setColor(QPalette::Inactive, role, pathPalette.color(QPalette::Active, role));
    fileEdit->setPalette(pathPalette);
    percentBar->setRange(0, 100);
    percentBar->setValue(0);
    percentBar->hide();
    marqueeBar->hide();
    helpLabel->setFixedSize(439, 97);
    helpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    helpLabel->setWordWrap(false);
    bottomBar->setFixedHeight(17);
    auto* dock = new QVBoxLayout(this);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->addStretch();
    dock->addWidget(bottomBar);
}

// What a screen reader announces; the captions on screen stay as they are.
void ChecksumPage::nameControls()
{
    setAccessibleName(QStringLiteral("MD5 Checksum"));
    SetAccessibleText(fileEdit, QStringLiteral("Get MD5 signature from"),
                      QStringLiteral("The file whose MD5 checksum is computed"));
    SetAccessibleText(fileButton, QStringLiteral("Choose the file to digest\u2026"));
    SetAccessibleText(digestEdit, QStringLiteral("MD5 signature"),
                      QStringLiteral("The file's MD5 checksum in hexadecimal"));
    SetAccessibleText(copyButton, QStringLiteral("Copy the MD5 to the clipboard"));
    SetAccessibleText(percentBar, QStringLiteral("Checksum progress"), QStringLiteral("Share of the file read"));
    SetAccessibleText(marqueeBar, QStringLiteral("Checksum activity"));
    SetAccessibleText(bottomBar, QStringLiteral("Progress"),
                      QStringLiteral("Stays empty: the checksum's progress is the bar under its signature"));
}

void ChecksumPage::connectControls()
{
    ConnectGuarded(fileButton, &QToolButton::clicked, this, &ChecksumPage::chooseFile);
    ConnectGuarded(copyButton, &QToolButton::clicked, this, &ChecksumPage::copyDigest);
}

void ChecksumPage::prepareBusyBar()
{
    // Qt paints every widget double-buffered already.
    marqueeBar->SetMarqueeDelay(40);
    marqueeBar->SetMarquee(false);
}

void ChecksumPage::chooseFile()
{
    if (digestRunning_)
        return;
    if (fileDialog_.Execute())
        digestFile(fileDialog_.FileName);
}

// The progress of the digest: the percentage bar moves and the window's
// messages are handled on every third block only.
void ChecksumPage::showProgress(int32_t block, int64_t size, int64_t position)
{
    if (block % TinyHash::ProgressEveryBlocks != 0)
        return;
    percentBar->setValue(TinyHash::DigestPercent(size, position));
    runs_.pump();
}

void ChecksumPage::digestFile(const QString& path)
{
    // A request from inside a running digest's pumping would overwrite the
    // path while the first digest still goes on: refused.
    if (digestRunning_)
        return;
    fileEdit->setText(path);
    // An open failure ends here, before anything on the page changes.
    std::optional<FileStream> stream;
    stream.emplace(path, FileMode::OpenRead);

    OperationScope operation(runs_, RunKind::Digest);
    beginBusy();
    // The file is closed before the last pump, so that whatever runs in it can use the file.
    const auto finish = [&] {
        stream.reset();
        endBusy();
    };
    try {
        // A read error leaves this empty: no digest is shown for a file not read to its end.
        digestEdit->clear();
        if (percentBar->isHidden())
            percentBar->setVisible(true);
        const FileVersion before = VersionOf(stream->Handle());
        const TinyHash::TDigest128 digest = TinyHash::DigestStream(
            *stream, [this](int32_t block, int64_t size, int64_t position) { showProgress(block, size, position); });
        if (before.stored && (VersionOf(stream->Handle()) != before || stream->Position() != before.size))
            throw EReadError(ChangedWhileReadText(path));
        digestEdit->setText(TinyHash::DigestToHex(digest).toUpper());
        percentBar->setValue(percentBar->maximum());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void ChecksumPage::beginBusy()
{
    digestRunning_ = true;
    fileButton->setEnabled(false);
    window()->show();
    window()->raise();
    marqueeBar->SetMarquee(true);
    ProcessMessages();
}

void ChecksumPage::endBusy()
{
    ProcessMessages();
    marqueeBar->SetMarquee(false);
    fileButton->setEnabled(true);
    digestRunning_ = false;
}

void ChecksumPage::copyDigest()
{
    const QString text = digestEdit->text();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // QClipboard reports no failure; a clipboard that did not take the text shows it here.
    if (clipboard->text() != text)
        throw Exception(
            QStringLiteral("Cannot open clipboard: %1").arg(QStringLiteral("The clipboard did not accept the text")));
}
