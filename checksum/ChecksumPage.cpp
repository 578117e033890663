// The MD5 Checksum page: choosing a file, digesting it with a percentage bar,
// and copying the digest to the clipboard.
#include "app/Pictures.h"
#include "app/UnitMain.h"
#include "checksum/TinyHash.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

using namespace platform;

namespace {

const QString ChecksumHelpText = QStringLiteral(
    "MD5 algorith has been employed in a whide variety of security applications.\r\n\r\n"
    "Whenever a file is transferred, it should be sent with MD5 signature to verify\r\n"
    "data integrity by comparing the MD5 signature of transferred file to the authentic\r\nsignature.");

// The progress of the window's digest: the percentage bar moves and the
// window's messages are handled on every third block only.
void DigestProgress(int32_t block, int64_t size, int64_t position)
{
    if (block % TinyHash::ProgressEveryBlocks != 0)
        return;
    mainformf->PrBarPercent->setValue(TinyHash::DigestPercent(size, position));
    mainformf->PumpRun();
}

QString ChangedWhileReadText(const QString& path)
{
    return QStringLiteral("The file \"%1\" changed while its checksum was computed").arg(path);
}

} // namespace

void Tmainformf::CreateChecksumPage(QWidget* page)
{
    md5calcul = new LabeledEdit(page, QStringLiteral("Get MD5 signature from:"), {11, 21, 400, 23});
    SetTag(md5calcul, 3);
    QPalette pathPalette = md5calcul->palette();
    // Painted in the page's colour, and the selection stays marked without the focus.
    pathPalette.setColor(QPalette::Base, page->palette().color(QPalette::Window));
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pathPalette.setColor(QPalette::Inactive, role, pathPalette.color(QPalette::Active, role));
    md5calcul->setPalette(pathPalette);
    Btn_VerifMD5OpenFileToVerify =
        CreatePictureButton(page, {415, 16, 35, 35}, style()->standardIcon(QStyle::SP_DialogOpenButton));

    md5resultat = new LabeledEdit(page, QStringLiteral("MD5 signature :"), {11, 63, 400, 23});
    Btn_CopyMD5ToClipboard = CreatePictureButton(page, {415, 63, 35, 23}, pictures::Copy());
    Btn_CopyMD5ToClipboard->setToolTip(QStringLiteral("Copy MD5 signature"));
    QWidget::setTabOrder(md5calcul, md5resultat);

    PrBarPercent = new ProgressBar(page);
    PrBarPercent->setGeometry(73, 109, 293, 13);
    PrBarPercent->setRange(0, 100);
    PrBarPercent->setValue(0);
    PrBarPercent->hide();
    PrBarMarquee = new ProgressBar(page);
    PrBarMarquee->setGeometry(73, 151, 293, 13);
    PrBarMarquee->hide();

    Panel2 = CreatePanel(page, {13, 205, 300, 1}, Qt::black, QStringLiteral("Panel2"));
    Label9 = CreateText(page, ChecksumHelpText, {13, 224});
    Label9->setFixedSize(439, 97);
    Label9->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label9->setWordWrap(false);

    // pr3 is docked to the page's bottom edge over its full width.
    pr3 = new ProgressBar(page);
    pr3->setFixedHeight(17);
    auto* dock = new QVBoxLayout(page);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->addStretch();
    dock->addWidget(pr3);

    SetDesignNames({
        {md5calcul, "md5calcul"}, {Btn_VerifMD5OpenFileToVerify, "Btn_VerifMD5OpenFileToVerify"},
        {md5resultat, "md5resultat"}, {Btn_CopyMD5ToClipboard, "Btn_CopyMD5ToClipboard"},
        {PrBarPercent, "PrBarPercent"}, {PrBarMarquee, "PrBarMarquee"}, {Panel2, "Panel2"},
        {Label9, "Label9"}, {pr3, "pr3"}});
}

void Tmainformf::ConnectChecksumPage()
{
    ConnectHandler(Btn_VerifMD5OpenFileToVerify, &QToolButton::clicked, this,
                   &Tmainformf::Btn_VerifMD5OpenFileToVerifyClick);
    ConnectHandler(Btn_CopyMD5ToClipboard, &QToolButton::clicked, this, &Tmainformf::Btn_CopyMD5ToClipboardClick);
}

void Tmainformf::Btn_VerifMD5OpenFileToVerifyClick(QObject*)
{
    if (digestRunning_)
        return;
    if (OpenDialog1.Execute())
        DigestChecksumFile(OpenDialog1.FileName);
}

void Tmainformf::DigestChecksumFile(const QString& path)
{
    // A request from inside a running digest's pumping would overwrite the
    // path while the first digest still goes on: refused.
    if (digestRunning_)
        return;
    md5calcul->setText(path);
    // An open failure ends here, before anything on the page changes.
    std::optional<FileStream> stream;
    stream.emplace(path, FileMode::OpenRead);

    OperationScope operation(this, RunKind::Digest);
    BeginBusy();
    // The file is closed before the last pump, so that whatever runs in it can use the file.
    const auto finish = [&] {
        stream.reset();
        EndBusy();
    };
    try {
        // A read error leaves this empty: no digest is shown for a file not read to its end.
        md5resultat->clear();
        if (PrBarPercent->isHidden())
            PrBarPercent->setVisible(true);
        const FileVersion before = VersionOf(stream->Handle());
        const TinyHash::TDigest128 digest = TinyHash::DigestStream(*stream, &DigestProgress);
        if (before.stored && (VersionOf(stream->Handle()) != before || stream->Position() != before.size))
            throw EReadError(ChangedWhileReadText(path));
        md5resultat->setText(TinyHash::DigestToHex(digest).toUpper());
        PrBarPercent->setValue(PrBarPercent->maximum());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void Tmainformf::BeginBusy()
{
    digestRunning_ = true;
    Btn_VerifMD5OpenFileToVerify->setEnabled(false);
    show();
    raise();
    PrBarMarquee->SetMarquee(true);
    ProcessMessages();
}

void Tmainformf::EndBusy()
{
    ProcessMessages();
    PrBarMarquee->SetMarquee(false);
    Btn_VerifMD5OpenFileToVerify->setEnabled(true);
    digestRunning_ = false;
}

void Tmainformf::Btn_CopyMD5ToClipboardClick(QObject*)
{
    const QString text = md5resultat->text();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // QClipboard reports no failure; a clipboard that did not take the text shows it here.
    if (clipboard->text() != text)
        throw Exception(QStringLiteral("Cannot open clipboard: %1")
                            .arg(QStringLiteral("The clipboard did not accept the text")));
}
