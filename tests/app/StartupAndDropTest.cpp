// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "support/WindowHarness.h"

#include <QCryptographicHash>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <cstring>
#include <shlobj.h>
#endif

namespace {

// The box text for a file too small to split, compared whole, trailing space included; the startup
// row with the ten-byte file expects it, and so do the drops of a folder and of a 1000-byte file
// on the split source.
const QString TooSmall = QStringLiteral("The selected File Size is lower than 1MB ");
// The system's words for a missing file or folder.
const QString FileNotFound = platform::SysErrorMessage(platform::ErrorNotFound);
// Only %1 is filled here, with the system's not-found words; %path stays in the text until each
// startup row swaps it for the actual path through replaceInStrings, so the text can be built
// before the temporary folder exists.
const QString Missing = QStringLiteral("Cannot open file \"%path\". %1.").arg(FileNotFound);

// Delivers a drop as Qt does: to the innermost widget at the point that
// accepts drops, or its nearest ancestor that does. Returns whether it was taken.
bool DropFiles(const WindowView& view, const QPoint& clientPoint, const QStringList& files, bool thenRunLoop = true)
{
    // The events carry only a pointer to this data, so it must outlive both sendEvent calls; it
    // does, because sendEvent delivers at once.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    // childAt gives the deepest child under the point, or null when nothing but the window itself
    // is there.
    QWidget* receiver = view.window.childAt(clientPoint);
    while (receiver && !receiver->acceptDrops())
        receiver = receiver->parentWidget();
    // With no widget that accepts drops on the way up, no event is sent at all and the drop counts
    // as refused.
    if (!receiver)
        return false;
    // The point arrives in window coordinates and is turned into the receiver's own; for a
    // receiver whose top left sits at (20,10) in the window, the window point (100,50) becomes
    // (80,40).
    const QPoint local = receiver->mapFrom(&view.window, clientPoint);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(receiver, &enter);
    // As in a real drag, a widget that ignores the enter event never sees the drop.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(receiver, &drop);
    // What the drop starts runs once the event loop has it back.
    if (thenRunLoop)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // With thenRunLoop false, the work the drop queued has not run yet when this returns;
    // aDropIsTakenBeforeItsActionRuns relies on that.
    return drop.isAccepted();
}

// Upper-case hex, so the text can be compared directly with what the checksum page shows.
QString ReadWholeFileMd5(const QString& path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ReadWholeFile(path), QCryptographicHash::Md5).toHex().toUpper());
}

// Nothing here changes the page, so the widget's page must already be the current tab, or childAt
// finds whatever covers the point instead.
QPoint CentreOf(const WindowView& view, const QWidget* widget)
{
    return widget->mapTo(&view.window, widget->rect().center());
}

// Opens the page that holds the widget, so that it is under the point.
QPoint Show(const WindowView& view, QWidget* widget)
{
    // Each ancestor that is itself a page of the tabs gets selected; indexOf gives -1 for any
    // other widget, so only page widgets switch the tab.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (const int index = view.tabs->indexOf(w); index >= 0)
            view.tabs->setCurrentIndex(index);
    return CentreOf(view, widget);
}

#ifdef Q_OS_WIN
// The memory the shell hands over with WM_DROPFILES: a DROPFILES header, then
// the wide names one after another, the list ended by an empty name.
HGLOBAL ShellDropFiles(const QPoint& clientPoint, const QStringList& files)
{
    // Each name ends with its own L'\0', and one more closes the list; two names of 10 and 12
    // characters give 11 + 13 + 1 = 25 wide characters.
    std::wstring names;
    for (const QString& file : files)
        names += QDir::toNativeSeparators(file).toStdWString() + L'\0';
    names += L'\0';
    // With the two-byte wchar_t of Windows, those 25 characters come to 50 bytes, placed right
    // after the header.
    const size_t bytes = names.size() * sizeof(wchar_t);
    // GHND asks for movable, zero-filled memory, so any field not set below starts at zero.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the header's start to the first name, here just past the header
    // itself.
    header->pFiles = sizeof(DROPFILES);
    header->pt = {clientPoint.x(), clientPoint.y()};
    // fNC FALSE places pt in the client area, and fWide TRUE marks the names as UTF-16.
    header->fNC = FALSE;
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), bytes);
    // The memory is unlocked before the handle goes out; under the WM_DROPFILES convention the
    // handle passes to whoever takes the message.
    GlobalUnlock(memory);
    return memory;
}

// Sends the shell's message as the system would: posted to the window's own
// handle on the Windows platform, where DragAcceptFiles has made the window
// a drop target; through the application's native event filters elsewhere
// (offscreen windows have no handle of the system's).
// arrived tells when the posted message has been taken.
void SendShellDrop(const WindowView& view, const QPoint& clientPoint, const QStringList& files,
                   const std::function<bool()>& arrived)
{
    // winId gives the window a native handle if it has none yet, so a handle exists on every
    // platform plugin.
    const auto window = reinterpret_cast<HWND>(view.window.winId());
    QVERIFY(window);
    HGLOBAL drop = ShellDropFiles(clientPoint, files);
    // Only the windows platform has a real system window to post to; offscreen, the message is fed
    // straight to the native event filters.
    if (QGuiApplication::platformName() == QStringLiteral("windows")) {
        QVERIFY(IsWindow(window));
        // Posting returns before the message is handled, so QTRY_VERIFY spins the event loop until
        // arrived() turns true or it times out.
        QVERIFY(PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0));
        QTRY_VERIFY(arrived());
    } else {
        MSG message{};
        message.hwnd = window;
        message.message = WM_DROPFILES;
        message.wParam = reinterpret_cast<WPARAM>(drop);
        qintptr result = -1;
        // "windows_generic_MSG" is the event type Qt gives Windows messages; a true return means a
        // filter took the message, and the result 0 checked next is what a window reports after
        // handling WM_DROPFILES.
        QVERIFY(QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &message, &result));
        QCOMPARE(result, qintptr(0));
    }
    // The handler queues the drop's route, so posted meta-calls are run here, before the caller
    // reads the fields.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
#endif

} // namespace

// QTest runs initTestCase before every other slot, and each _data slot feeds its rows to the test
// of the same name.
class StartupAndDropTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }

    // The columns: argument is the startup argument, page is the tab expected afterwards, and
    // splitSource and firstPart mark, when non-empty, that the field should hold the full path;
    // boxes lists the box texts with %path not yet filled.
    void startupFileGoesToThePageItNames_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("splitSource");
        QTest::addColumn<QString>("firstPart");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("first part") << "movie.avi.001" << 1 << ""
                                    << "movie.avi.001" << QStringList{};
        QTest::newRow("folder holding .001") << "a.001/clip.mp4" << 1 << ""
                                             << "a.001/clip.mp4" << QStringList{};
        // The argument starts with '/', so it is passed as it stands; the box names the folder,
        // with its trailing slash, not the file.
        QTest::newRow("first part in a missing folder")
            << "/nonexistent-parcelon/movie.avi.001" << 1 << ""
            << "/nonexistent-parcelon/movie.avi.001"
            << QStringList{QStringLiteral("Cannot open folder \"/nonexistent-parcelon/\". %1.").arg(FileNotFound)};
        // Only a name ending in .001 goes to the join page; .002 is opened for splitting like any
        // other large file.
        QTest::newRow("second part") << "movie.avi.002" << 0 << "movie.avi.002"
                                     << "" << QStringList{};
        QTest::newRow("large file") << "big.iso" << 0 << "big.iso"
                                    << "" << QStringList{};
        // A missing file is said to be missing, in the words an open would give.
        QTest::newRow("missing file") << "missing.iso" << 0 << ""
                                      << "" << QStringList{Missing};
        // The ten-byte file is under the limit, so it is refused with a box and the split field
        // stays empty.
        QTest::newRow("ten bytes") << "ten.bin" << 0 << ""
                                   << "" << QStringList{TooSmall};
        // A leading '/' makes it pass unchanged; it is taken as a file name, not a switch, and
        // reported missing under its own name.
        QTest::newRow("switch in capitals") << "/REGISTER" << 0 << ""
                                            << "" << QStringList{Missing};
        // Passed as a relative name, it resolves in the temporary folder, where a 2 MiB file of
        // that name exists; it ends up as the split source and is not swallowed as a toolkit
        // option.
        QTest::newRow("named like a Qt option") << "-style" << 0 << "-style"
                                                << "" << QStringList{};
    }

    void startupFileGoesToThePageItNames()
    {
        QFETCH(QString, argument);
        QFETCH(int, page);
        QFETCH(QString, splitSource);
        QFETCH(QString, firstPart);
        QFETCH(QStringList, boxes);
        // 2 << 20 is 2 MiB and 3 << 20 is 3 MiB, both above the limit; the 10- and 100-byte files
        // are below it.
        TempFolder files;
        QDir().mkpath(files(QStringLiteral("a.001")));
        files.MakeFile(QStringLiteral("a.001/clip.mp4"), 100);
        files.MakeFile(QStringLiteral("movie.avi.001"), 2 << 20);
        files.MakeFile(QStringLiteral("movie.avi.002"), 2 << 20);
        files.MakeFile(QStringLiteral("big.iso"), 3 << 20);
        files.MakeFile(QStringLiteral("ten.bin"), 10);
        files.MakeFile(QStringLiteral("-style"), 2 << 20);
        // Arguments starting with '/' or '-' go through verbatim; every other one becomes an
        // absolute path in the temporary folder.
        const QString path = argument.startsWith(u'/') || argument.startsWith(u'-') ? argument : files(argument);
        const QString previous = QDir::currentPath();
        // The working folder is switched so that relative arguments resolve among the fixtures,
        // and it is put back right after Show, so later tests do not run inside a folder that is
        // about to be deleted.
        QDir::setCurrent(files.Path());

        WindowHarness h({QStringLiteral("parcelon"), path});
        h.Show();
        QDir::setCurrent(previous);
        const WindowView f = h.View();
        boxes.replaceInStrings(QStringLiteral("%path"), path);
        QCOMPARE(h.dialogs.Texts(), boxes);
        QCOMPARE(f.tabs->currentIndex(), page);
        // When splitSource is non-empty the field must hold the full path, which for most rows is
        // not the same as the column text.
        QCOMPARE(f.split.sourceEdit->text(), splitSource.isEmpty() ? QString() : path);
        QCOMPARE(f.join.firstPartEdit->text(), firstPart.isEmpty() ? QString() : path);
        QCOMPARE(f.window.startupFile(), path);
        // Even a refused startup file is remembered by the open dialog; the startup page stays
        // Split only when a box was shown on the split path.
        if (page == 1) {
            QCOMPARE(f.join.page->firstPartDialog().FileName, path);
            QCOMPARE(f.window.startupPage(), MainWindow::StartupPage::None);
        } else {
            QCOMPARE(f.window.fileDialog().FileName, path);
            QCOMPARE(f.window.startupPage(),
                     boxes.isEmpty() ? MainWindow::StartupPage::None : MainWindow::StartupPage::Split);
        }
        // The folder's ".001" never makes a base name: this file name has none.
        if (argument == QLatin1String("a.001/clip.mp4")) {
            // The output is the folder with a trailing separator, and the part mask is the folder
            // followed by ".*".
            QCOMPARE(f.join.outputEdit->text(), files(QStringLiteral("a.001/")));
            QCOMPARE(f.join.page->partListing().Mask(), files(QStringLiteral("a.001/.*")));
        }
    }

    // Without an argument the first tab stays up, no startup page is pending and no box appears.
    void noArgumentLeavesTheSplitPageAsDesigned()
    {
        WindowHarness h;
        h.Show();
        QCOMPARE(h.window->startupPage(), MainWindow::StartupPage::None);
        QCOMPARE(h.View().tabs->currentIndex(), 0);
        QVERIFY(h.dialogs.Messages.empty());
    }

    void dropsOnTheThreeFieldsActAsTheirBrowseButtons()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // The fixture sizes are 2 MiB and 3 MiB, which are accepted, and 1000 bytes, which is
        // refused.
        const QString big = h.dir.MakeFile(QStringLiteral("big.bin"), 2 << 20);
        const QString other = h.dir.MakeFile(QStringLiteral("other.bin"), 3 << 20);
        const QString small = h.dir.MakeFile(QStringLiteral("small.bin"), 1000);

        // Split source: only the first of several files.
        QVERIFY(DropFiles(f, Show(f, f.split.sourceEdit), {big, other, small}));
        QCOMPARE(f.split.sourceEdit->text(), big);
        QCOMPARE(f.window.fileDialog().FileName, big);
        // The size read back is 2 << 20, that is 2097152 bytes.
        QCOMPARE(f.split.page->sourceFileSize(), int64_t(2 << 20));
        // Boxes are cleared on each pass so that Texts holds exactly the one refusal; a folder is
        // refused with the same too-small text as the small file, and the earlier source stays.
        for (const QString& refused : {h.dir.Path(), small}) {
            h.dialogs.Clear();
            QVERIFY(DropFiles(f, CentreOf(f, f.split.sourceEdit), {refused}));
            QCOMPARE(h.dialogs.Texts(), QStringList{TooSmall});
            QCOMPARE(f.split.sourceEdit->text(), big);
        }
        // A refused drop does not move away from the split page.
        QCOMPARE(f.tabs->currentIndex(), 0);

        // First part: filled as by the browse button, whatever the name.
        const QString part = h.dir.MakeFile(QStringLiteral("clip.mp4.001"), 100);
        QVERIFY(DropFiles(f, Show(f, f.join.firstPartEdit), {part, big}));
        QCOMPARE(f.join.firstPartEdit->text(), part);
        QCOMPARE(f.join.page->firstPartDialog().FileName, part);
        // The .001 is stripped to give the output name; the second file in the drop is ignored.
        QCOMPARE(f.join.outputEdit->text(), h.dir(QStringLiteral("clip.mp4")));
        QVERIFY(DropFiles(f, CentreOf(f, f.join.firstPartEdit), {big}));
        QCOMPARE(f.join.firstPartEdit->text(), big);
        // A first part with no part suffix is still taken, and the output falls back to the folder
        // with a trailing delimiter.
        QCOMPARE(f.join.outputEdit->text(), platform::IncludeTrailingPathDelimiter(h.dir.Path()));

        // Checksum source: digested; the open dialog keeps the last split drop's name.
        QCOMPARE(f.window.fileDialog().FileName, small);
        h.dialogs.Clear();
        const QString digested = h.dir.MakeFile(QStringLiteral("abc.txt"), QByteArray("abc"));
        QVERIFY(DropFiles(f, Show(f, f.checksum.fileEdit), {digested}));
        QCOMPARE(f.checksum.fileEdit->text(), digested);
        // The digest is already there because DropFiles ran the queued route before returning.
        QCOMPARE(f.checksum.digestEdit->text(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(f.window.fileDialog().FileName, small);
        QVERIFY(h.dialogs.Messages.empty());
    }

#ifdef Q_OS_WIN
    // Windows' own dropped-file message takes the road of every drop: the
    // field under the point, the first file only.
    void shellDropMessagesTakeTheDropRoad()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // The names go into the shell's list with native separators, and the field must show them
        // in that same form.
        const QString big = QDir::toNativeSeparators(h.dir.MakeFile(QStringLiteral("big.bin"), 2 << 20));
        const QString other = QDir::toNativeSeparators(h.dir.MakeFile(QStringLiteral("other.bin"), 3 << 20));
        // The second file is ignored, as in a Qt drop; the lambda reports arrival once the field
        // is no longer empty.
        SendShellDrop(f, Show(f, f.split.sourceEdit), {big, other},
                      [&] { return !f.split.sourceEdit->text().isEmpty(); });
        QCOMPARE(f.split.sourceEdit->text(), big);
        QCOMPARE(f.split.page->sourceFileSize(), int64_t(2 << 20));

        const QString digested = QDir::toNativeSeparators(h.dir.MakeFile(QStringLiteral("abc.txt"), QByteArray("abc")));
        SendShellDrop(f, Show(f, f.checksum.fileEdit), {digested},
                      [&] { return !f.checksum.digestEdit->text().isEmpty(); });
        QCOMPARE(f.checksum.fileEdit->text(), digested);
        QCOMPARE(f.checksum.digestEdit->text(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QVERIFY(h.dialogs.Messages.empty());
    }
#endif

    void dropsElsewhereDoNothing()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString big = h.dir.MakeFile(QStringLiteral("big.bin"), 2 << 20);
        // Show is called only for the first entry, so every later point is measured with the split
        // page up; the empty-area point is given in page coordinates.
        const QList<std::pair<const char*, QPoint>> points{
            {"caption", Show(f, f.split.sourceEdit->EditLabel())},
            {"browse button", CentreOf(f, f.split.sourceButton)},
            {"empty page area", f.split.page->mapTo(&f.window, QPoint(400, 180))},
            {"header", CentreOf(f, f.header)},
            {"status bar", CentreOf(f, f.statusBar)},
            {"split button", CentreOf(f, f.split.splitButton)},
        };
        for (const auto& [where, point] : points) {
            // The return value is not checked: what matters is that no field changes and no box
            // appears.
            DropFiles(f, point, {big});
            QVERIFY2(f.split.sourceEdit->text().isEmpty(), where);
            QVERIFY2(h.dialogs.Messages.empty(), where);
        }
    }

    void theDropIsReleasedExactlyOnceOnEveryRoute()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString small = h.dir.MakeFile(QStringLiteral("small.bin"), 10);
        const QList<QPoint> points{Show(f, f.split.sourceEdit), CentreOf(f, f.header)};
        for (const QPoint& point : points) {
            int released = 0;
            // Two copies of a ten-byte file; the callback counts how often the drop is released.
            DropMessage message{point, {small, small}, [&] { ++released; }};
            // A drop is reported handled both on the field and on the header, where it does
            // nothing.
            const bool handled = f.window.takeDrop(message);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            QCOMPARE(released, 1);
            QVERIFY(handled);
        }
        // The drop is released before its route runs, so the file manager
        // never waits on a digest or a box; an error then goes to the report.
        int released = 0;
        h.dialogs.Clear();
        // The callback checks that no box exists yet when it runs; a missing file on the checksum
        // field makes a box only once the route runs.
        DropMessage message{Show(f, f.checksum.fileEdit), {h.dir(QStringLiteral("gone"))}, [&] {
                                ++released;
                                QVERIFY(h.dialogs.Messages.empty());
                            }};
        f.window.takeDrop(message);
        // Released already during takeDrop, before any posted event has run.
        QCOMPARE(released, 1);
        QVERIFY(h.dialogs.Messages.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Running the route does not release the drop a second time.
        QCOMPARE(released, 1);
        QCOMPARE(h.dialogs.Texts(),
                 QStringList{
                     QStringLiteral("Cannot open file \"%1\". %2.").arg(h.dir(QStringLiteral("gone")), FileNotFound)});
    }

    // The file manager's drop ends when its event returns, before the route
    // runs: a digest or a box started by the drop never holds the drag.
    void aDropIsTakenBeforeItsActionRuns()
    {
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        const QString digested = h.dir.MakeFile(QStringLiteral("abc.txt"), QByteArray("abc"));
        // thenRunLoop is false, so the route is still queued and the field is empty.
        QVERIFY(DropFiles(f, Show(f, f.checksum.fileEdit), {digested}, false));
        QVERIFY(f.checksum.fileEdit->text().isEmpty());
        // The target was found when the drop came: another page shown meanwhile changes nothing.
        f.tabs->setCurrentIndex(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(f.checksum.digestEdit->text(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    }

    void dropsDuringARunWaitUntilItEnds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("split") << "split";
        QTest::newRow("join") << "join";
        QTest::newRow("digest") << "digest";
    }

    void dropsDuringARunWaitUntilItEnds()
    {
        QFETCH(QString, operation);
        WindowHarness h;
        h.Show();
        const WindowView f = h.View();
        // An 8 MiB source, split into four parts by the split row; the three-byte file is what the
        // held-back checksum drop digests.
        const QString source = h.dir.MakeFile(QStringLiteral("src.bin"), 8 << 20);
        const QString dropped = h.dir.MakeFile(QStringLiteral("dropped.bin"), QByteArray("abc"));
        const QString newSource = h.dir.MakeFile(QStringLiteral("new.bin"), 2 << 20);
        const QString newPart = h.dir.MakeFile(QStringLiteral("other.bin.001"), 10);

        // Drops on each field while the operation pumps: nothing it reads may change.
        QStringList seenDuringRun;
        // The flag makes the drops happen once, and only while an operation is counted as running;
        // a zero-interval timer fires on each pass of the loop the operation pumps.
        bool dropped3 = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (dropped3 || f.runs.runningCount() == 0)
                return;
            dropped3 = true;
            const int page = f.tabs->currentIndex();
            DropFiles(f, Show(f, f.split.sourceEdit), {newSource});
            DropFiles(f, Show(f, f.join.firstPartEdit), {newPart});
            DropFiles(f, Show(f, f.checksum.fileEdit), {dropped});
            // The operation's own page is put back, and the three fields are recorded right after
            // the drops: index 0 split, 1 join, 2 checksum.
            f.tabs->setCurrentIndex(page);
            seenDuringRun << f.split.sourceEdit->text() << f.join.firstPartEdit->text() << f.checksum.fileEdit->text();
        });
        timer.start(0);

        // Every result the page shows, in order.
        QStringList results;
        // Empty texts are skipped, so results holds only the finished digests, in the order shown.
        QObject::connect(f.checksum.digestEdit, &QLineEdit::textChanged, [&](const QString& text) {
            if (!text.isEmpty())
                results << text;
        });
        QStringList parts;
        if (operation == QLatin1String("split")) {
            QVERIFY(f.split.page->loadSource(source));
            f.split.partCountSpin->SetText(QStringLiteral("4"));
            // The click returns only after the split has finished, so the parts can be checked
            // right away.
            QTest::mouseClick(f.split.splitButton, Qt::LeftButton);
            for (int k = 1; k <= 4; ++k)
                parts << source + QStringLiteral(".00%1").arg(k);
            // The parts are named .001 to .004 after the source, and joined back together they
            // must equal it.
            QVERIFY(ConcatenationEquals(parts, source));
            QCOMPARE(seenDuringRun.value(0), source);
            QCOMPARE(f.split.statusLabel->text(), QStringLiteral("..."));
            QCOMPARE(f.split.progressBar->maximum(), 4);
        } else if (operation == QLatin1String("join")) {
            const QString partsDir = h.dir(QStringLiteral("parts"));
            QDir().mkpath(partsDir);
            for (int k = 1; k <= 4; ++k)
                parts << h.dir.MakeFile(QStringLiteral("parts/src.bin.00%1").arg(k),
                                        QByteArray(3 << 20, char('a' + k)));
            f.join.page->chooseFirstPart(parts[0]);
            QTest::mouseClick(f.join.joinButton, Qt::LeftButton);
            QVERIFY(ConcatenationEquals(parts, partsDir + QStringLiteral("/src.bin")));
            QCOMPARE(seenDuringRun.value(1), parts[0]);
            QCOMPARE(f.join.statusLabel->text(), QStringLiteral("..."));
            QCOMPARE(f.join.progressBar->maximum(), 4);
        } else {
            // The harness answers the next open dialog with this path, so the browse click starts
            // a digest of the source.
            h.dialogs.FileAnswers.push_back(source);
            QTest::mouseClick(f.checksum.fileButton, Qt::LeftButton);
            QCOMPARE(seenDuringRun.value(2), source);
        }
        // Without this check, a run that ended before the timer fired would pass without any drop
        // having been held back.
        QVERIFY(dropped3);
        // Afterwards the held-back drops run in order, as if dropped then.
        QTRY_COMPARE(f.checksum.fileEdit->text(), dropped);
        QTRY_COMPARE(f.checksum.digestEdit->text(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(f.split.sourceEdit->text(), newSource);
        QCOMPARE(f.join.firstPartEdit->text(), newPart);
        // The running digest showed its own file's result before the held-back one.
        if (operation == QLatin1String("digest"))
            QCOMPARE(results.value(0), ReadWholeFileMd5(source));
    }
};

// QTEST_MAIN builds the application and runs the slots; the .moc include is needed because a
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(StartupAndDropTest)
#include "StartupAndDropTest.moc"
