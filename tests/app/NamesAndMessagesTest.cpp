// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright 2026 The Parcelon developers

// Names, paths and messages, one table for the window and one for
// parcelon-cli: names that are not UTF-8 (beside a decoy whose name is the
// UTF-8 of U+FFFD in the same place), relative paths when the current folder
// is gone, a list that is no list, and error texts that name the file and the
// reason. Each row checks the files left on disk: nothing written under
// another name, nothing that existed touched. Last, the file dialogs list a
// folder without reading its files.
#include "join/JoinPlan.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "split/SplitRun.h"
#include "support/WindowHarness.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int64_t OneMiB = 1 << 20;

// The files every row starts from. "r\xe9port.bin" is not UTF-8; its decoy
// "r\xef\xbf\xbdport.bin" is what a lossy reading of that name would open.
struct Files {
    Files()
    {
        raw = dir.MakeNativeFile("r\xe9port.bin", PatternBytes(0, OneMiB, 1));
        decoy = dir.MakeNativeFile("r\xef\xbf\xbdport.bin", PatternBytes(0, OneMiB, 2));
        for (const char* k : {"1", "2"}) {
            rawParts << dir.MakeNativeFile(QByteArray("r\xe9port.bin.00") + k, PatternBytes(0, 1000, 10 + *k));
            dir.MakeNativeFile(QByteArray("r\xef\xbf\xbdport.bin.00") + k, PatternBytes(0, 1000, 20 + *k));
        }
        utf8 = dir.MakeFile(QStringLiteral(u"résumé.bin"), OneMiB, 3);
        plain = dir.MakeFile(QStringLiteral("s.bin"), OneMiB, 4);
        const QByteArray folder = QFile::encodeName(dir.Path());
        ::mkdir(folder + "/out\xff", 0755);
        ::mkdir(folder + "/out\xef\xbf\xbd", 0755);
        pipe = dir(QStringLiteral("pipe"));
        ::mkfifo(folder + "/pipe", 0600);
        before = dir.NativeSnapshot();
    }
    TempFolder dir;
    QString raw, decoy, utf8, plain, pipe;
    QStringList rawParts;
    QByteArrayList before;
};

// A drop whose address spells the name's bytes, as a file manager sends it.
void DropOn(const WindowView& form, QWidget* field, const QString& path)
{
    for (QWidget* w = field; w; w = w->parentWidget())
        if (const int index = form.tabs->indexOf(w); index >= 0)
            form.tabs->setCurrentIndex(index);
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + platform::NativePath(path).toPercentEncoding("/"))});
    const QPoint centre = field->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(field, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(field, &drop);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// The current folder removed while a process stands in it.
struct RemovedCurrentFolder {
    explicit RemovedCurrentFolder(const TempFolder& dir) : saved(QDir::currentPath())
    {
        QDir().mkpath(dir(QStringLiteral("gone")));
        QDir::setCurrent(dir(QStringLiteral("gone")));
        ::rmdir(QFile::encodeName(dir(QStringLiteral("gone"))).constData());
    }
    ~RemovedCurrentFolder() { QDir::setCurrent(saved); }
    QString saved;
};

// The current folder's absolute path without its leading "/": relative to
// the root, where a lost current folder used to send relative names.
QString FromRoot(const QString& path) { return path.mid(1); }

struct WindowScene {
    Files files;
    std::unique_ptr<WindowHarness> h;
    void Open(const QStringList& arguments = {QStringLiteral("parcelon")})
    {
        h = std::make_unique<WindowHarness>(arguments);
        h->Show();
    }
    WindowView f() const { return h->View(); }
};

struct WindowRow {
    const char* name;
    std::function<void(WindowScene&)> act;
    std::function<QStringList(WindowScene&)> boxes;
    std::function<void(WindowScene&)> check = {};
};

const std::vector<WindowRow>& WindowRows()
{
    using S = WindowScene;
    static const std::vector<WindowRow> rows{
        {"9 start-up with a name that is not UTF-8",
         [](S& s) {
             s.Open({QStringLiteral("parcelon"), s.files.raw});
         },
         [](S& s) { return QStringList{platform::UnshowableNameText(s.files.raw)}; },
         [](S& s) {
             QCOMPARE(s.f().split.sourceEdit->text(), QString());
             QCOMPARE(s.f().split.page->sourceFileSize(), int64_t(0));
         }},
        {"9 start-up with a first part whose name is not UTF-8",
         [](S& s) {
             s.Open({QStringLiteral("parcelon"), s.files.rawParts[0]});
         },
         [](S& s) { return QStringList{platform::UnshowableNameText(s.files.rawParts[0])}; },
         [](S& s) {
             QCOMPARE(s.f().join.firstPartEdit->text(), QString());
             QCOMPARE(s.f().join.outputEdit->text(), QString());
         }},
        {"9 a name that is not UTF-8 dropped on the checksum field",
         [](S& s) {
             s.Open();
             DropOn(s.f(), s.f().checksum.fileEdit, s.files.raw);
         },
         [](S& s) { return QStringList{platform::UnshowableNameText(s.files.raw)}; },
         [](S& s) {
             QCOMPARE(s.f().checksum.fileEdit->text(), QString());
             QCOMPARE(s.f().checksum.digestEdit->text(), QString());
         }},
        {"9 a UTF-8 name dropped on the source field is taken as it is",
         [](S& s) {
             s.Open();
             DropOn(s.f(), s.f().split.sourceEdit, s.files.utf8);
         },
         [](S&) { return QStringList{}; },
         [](S& s) {
             QCOMPARE(s.f().split.sourceEdit->text(), s.files.utf8);
             QCOMPARE(s.f().split.page->sourceFileSize(), OneMiB);
         }},
        {"9 the dialog's text of a name that is not UTF-8, beside the decoy",
         [](S& s) {
             s.Open();
             s.h->dialogs.FileAnswers.push_back(s.files.decoy);
             QTest::mouseClick(s.f().checksum.fileButton, Qt::LeftButton);
         },
         [](S& s) { return QStringList{platform::AmbiguousNameText(s.files.decoy)}; },
         [](S& s) {
             QCOMPARE(s.f().checksum.fileEdit->text(), QString());
             QCOMPARE(s.f().checksum.digestEdit->text(), QString());
         }},
        {"9 the dialog's text of a name that is not UTF-8, alone",
         [](S& s) {
             s.Open();
             QFile::rename(s.files.decoy, s.files.dir(QStringLiteral("decoy.bin")));
             s.files.before = s.files.dir.NativeSnapshot();
             s.h->dialogs.FileAnswers.push_back(s.files.decoy);
             QTest::mouseClick(s.f().split.sourceButton, Qt::LeftButton);
         },
         [](S& s) { return QStringList{platform::AmbiguousNameText(s.files.decoy)}; },
         [](S& s) { QCOMPARE(s.f().split.sourceEdit->text(), QString()); }},
        {"9 the dialog's text of a name that is UTF-8 with U+FFFD in it",
         [](S& s) {
             s.Open();
             ::unlink(platform::NativePath(s.files.raw).constData());
             s.files.before = s.files.dir.NativeSnapshot();
             s.h->dialogs.FileAnswers.push_back(s.files.decoy);
             QTest::mouseClick(s.f().checksum.fileButton, Qt::LeftButton);
         },
         [](S&) { return QStringList{}; },
         [](S& s) {
             QCOMPARE(s.f().checksum.fileEdit->text(), s.files.decoy);
             QCOMPARE(s.f().checksum.digestEdit->text(), Md5sumUpper(s.files.decoy));
         }},
        {"9 the folder picker's text of a folder name that is not UTF-8",
         [](S& s) {
             s.Open();
             s.f().split.outputFolderEdit->setText(QStringLiteral("kept"));
             s.h->dialogs.FileAnswers.push_back(s.files.dir(QStringLiteral(u"out\uFFFD")));
             QTest::mouseClick(s.f().split.outputFolderButton, Qt::LeftButton);
         },
         [](S& s) { return QStringList{platform::AmbiguousNameText(s.files.dir(QStringLiteral(u"out\uFFFD")))}; },
         [](S& s) { QCOMPARE(s.f().split.outputFolderEdit->text(), QStringLiteral("kept")); }},
        {"10 a relative source and output folder when the current folder is gone",
         [](S& s) {
             s.Open();
             const RemovedCurrentFolder gone(s.files.dir);
             s.f().split.sourceEdit->setText(FromRoot(s.files.plain));
             s.f().split.outputFolderEdit->setText(QStringLiteral("out"));
             QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton);
         },
         [](S& s) {
             return QStringList{QStringLiteral("Cannot read the current folder for \"%1\". No such file or directory.")
                                    .arg(FromRoot(s.files.plain))};
         },
         [](S&) { QVERIFY(!QFileInfo::exists(QStringLiteral("/out"))); }},
        {"17 a pipe typed as the split source",
         [](S& s) {
             s.Open();
             s.f().split.sourceEdit->setText(s.files.pipe);
             QTest::mouseClick(s.f().split.splitButton, Qt::LeftButton);
         },
         // The split says why a pipe cannot be cut; an open of a pipe says what it is.
         [](S& s) { return QStringList{*split::SplitSourceRefusal(s.files.pipe)}; }},
    };
    return rows;
}

// parcelon-cli through sh: $0 is the program, the names that are not UTF-8
// come from printf (no QString argument carries them), %dir is the folder.
// What a join of parts without a set record adds on stderr.
const QByteArray NoRecordNote = "parcelon-cli: " + join::NoRecordNote().toUtf8() + "\n";
const QString RawNames = QStringLiteral(R"sh(r=$(printf 'r\351port.bin'); d=$(printf 'out\377'); )sh");

struct CliRow {
    const char* name;
    QString script;
    int status;
    QByteArray err;            // %dir for the folder
    QByteArrayList added = {}; // "name size" of each entry that must appear
    std::function<void(Files&)> check = {};
};

const std::vector<CliRow>& CliRows()
{
    static const std::vector<CliRow> rows{
        {"9 split of a source named by bytes that are not UTF-8, into such a folder",
         RawNames + R"sh("$0" split "$r" --parts 2 --out "$d")sh",
         0,
         "",
         {"out\xff/r\xe9port.bin.001 524288", "out\xff/r\xe9port.bin.002 524288"},
         [](Files& f) {
             QVERIFY(ConcatenationEquals({f.dir.Path() + platform::PathFromNative("/out\xff/r\xe9port.bin.001"),
                                          f.dir.Path() + platform::PathFromNative("/out\xff/r\xe9port.bin.002")},
                                         f.raw));
         }},
        {"9 join of such parts into an output named by such bytes",
         RawNames + R"sh("$0" join "$r.001" --out "$(printf 'j\351.bin')")sh",
         0,
         NoRecordNote,
         {"j\xe9.bin 2000"},
         [](Files& f) {
             QVERIFY(ConcatenationEquals(f.rawParts, f.dir.Path() + platform::PathFromNative("/j\xe9.bin")));
         }},
        {"9 join of such parts to the proposed name, the unsplit file kept",
         RawNames + R"sh("$0" join "$r.001")sh",
         0,
         "parcelon-cli: Join File Exists Rename File\n%dir/r\xe9port_joined.bin\n" + NoRecordNote,
         {"r\xe9port_joined.bin 2000"},
         [](Files& f) {
             QVERIFY(ConcatenationEquals(f.rawParts, f.dir.Path() + platform::PathFromNative("/r\xe9port_joined.bin")));
         }},
        {"10 join to a relative output when the current folder is gone",
         RawNames
             + R"sh(mkdir gone && cd gone && rmdir ../gone && "$0" join "%dir/$r.001" --out parcelon-names-out.bin)sh",
         1,
         "parcelon-cli: Cannot read the current folder for \"parcelon-names-out.bin\". No such file or directory\n",
         {},
         [](Files&) { QVERIFY(!QFileInfo::exists(QStringLiteral("/parcelon-names-out.bin"))); }},
        {"10 split of a relative source when the current folder is gone",
         R"sh(mkdir gone && cd gone && rmdir ../gone && "$0" split '%fromroot/s.bin' --parts 2)sh", 1,
         "parcelon-cli: Cannot read the current folder for \"%fromroot/s.bin\". No such file or directory\n"},
        {"12 a check list without line ends ends", R"sh("$0" md5 -c /dev/zero)sh", 1,
         "parcelon-cli: /dev/zero: line 1 is longer than 65536 bytes; the rest of the list was not read\n"
         "parcelon-cli: /dev/zero: no properly formatted checksum lines found\n"},
        {"17 split against a file-size limit names the part and the reason",
         R"sh(ulimit -f 1 && "$0" split s.bin --parts 1 --out limited)sh",
         1,
         "parcelon-cli: Stream write error on \"%dir/limited/s.bin.001\". File too large\n",
         {"limited -1"},
         [](Files& f) {
             const QString part = f.dir(QStringLiteral("limited/s.bin.001"));
             if (QFileInfo::exists(part))
                 QCOMPARE(ReadWholeFile(part), ReadWholeFile(f.plain).left(FileSize(part)));
         }},
        {"17 split of a pipe", R"sh("$0" split pipe --parts 2)sh", 1,
         "parcelon-cli: \"%dir/pipe\" has no size to split by: it is a device, a pipe or a file that the system "
         "makes up as it is read.\n"},
    };
    return rows;
}

// The snapshot's lines that were not there before.
QByteArrayList Added(const QByteArrayList& before, const QByteArrayList& after)
{
    QByteArrayList added;
    for (const QByteArray& entry : after)
        if (!before.contains(entry))
            added << entry;
    return added;
}

// Watches a folder for any file in it being opened or read.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(fd_); }
    // The names of the files opened or read since the watch began (the folder's own listing aside).
    QStringList FilesTouched()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (!(event->mask & IN_ISDIR) && event->len > 0)
                    names << QString::fromUtf8(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

// Ends the process when the real dialog never closes: a listing stuck on a
// file that never answers would hold the closing dialog for good.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              for (int i = 0; i < seconds * 10 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) {
                  std::fputs("FAIL: the file dialog hung\n", stderr);
                  ::_exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Runs the real open dialog on startPath; once its listing of folder shows
// every name of awaited with its type (the listing arrives in batches) the
// dialog is cancelled. Returns the listing's names with their types, or what
// it held after 20 seconds.
QStringList ListInRealDialog(const QString& startPath, const QString& folder, const QStringList& awaited,
                             const QString& typed = {})
{
    QStringList listed;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (!model)
            return;
        if (!typed.isEmpty()) {
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name && name->text() != typed)
                name->setText(typed);
        }
        const QModelIndex parent = model->index(folder);
        QStringList rows;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QString type = model->index(r, 2, parent).data().toString();
            if (type.isEmpty())
                break; // not fetched yet
            rows << model->index(r, 0, parent).data().toString() + u' ' + type;
        }
        const bool complete = !rows.isEmpty() && rows.size() == model->rowCount(parent)
                              && std::all_of(awaited.begin(), awaited.end(), [&](const QString& name) {
                                     return std::any_of(rows.begin(), rows.end(), [&](const QString& row) {
                                         return row.startsWith(name + u' ');
                                     });
                                 });
        if (complete || elapsed.elapsed() > 20000) {
            listed = rows;
            dialog->reject();
        }
    });
    poll.start(50);
    platform::OpenDialog dialog;
    dialog.FileName = startPath;
    const bool chosen = dialog.Execute();
    poll.stop();
    return chosen ? QStringList{QStringLiteral("<chosen>")} : listed;
}

// One data row per table row, by its index.
template <typename Row> void AddRows(const std::vector<Row>& rows)
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

} // namespace

class NamesAndMessagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PrepareWindowTests(); }

    void windowRows_data() { AddRows(WindowRows()); }

    void windowRows()
    {
        QFETCH(int, row);
        const WindowRow& r = WindowRows()[size_t(row)];
        WindowScene s;
        r.act(s);
        QCOMPARE(s.h->dialogs.Texts(), r.boxes(s));
        if (r.check)
            r.check(s);
        QCOMPARE(s.files.dir.NativeSnapshot(), s.files.before);
    }

    void cliRows_data() { AddRows(CliRows()); }

    void cliRows()
    {
        QFETCH(int, row);
        const CliRow& r = CliRows()[size_t(row)];
        Files files;
        const QString script = QString(r.script)
                                   .replace(QStringLiteral("%fromroot"), FromRoot(files.dir.Path()))
                                   .replace(QStringLiteral("%dir"), files.dir.Path());
        QProcess cli;
        cli.setWorkingDirectory(files.dir.Path());
        cli.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral(PARCELON_CLI_EXECUTABLE)});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), r.status);
        QByteArray err = r.err;
        err.replace("%fromroot", FromRoot(files.dir.Path()).toUtf8())
            .replace("%dir", QFile::encodeName(files.dir.Path()));
        QCOMPARE(cli.readAllStandardError(), err);
        QCOMPARE(cli.readAllStandardOutput(), QByteArray());

        const QByteArrayList after = files.dir.NativeSnapshot();
        for (const QByteArray& entry : files.before)
            QVERIFY2(after.contains(entry), entry.constData()); // nothing touched
        const QByteArrayList added = Added(files.before, after);
        for (const QByteArray& expected : r.added)
            QVERIFY2(std::any_of(added.begin(), added.end(),
                                 [&](const QByteArray& entry) { return entry.startsWith(expected); }),
                     expected.constData());
        // Nothing written under the decoy's name, nor beside the relative
        // names' lost current folder.
        for (const QByteArray& entry : added) {
            QVERIFY2(!entry.contains("\xef\xbf\xbd"), entry.constData());
            QVERIFY2(!entry.startsWith("s.bin.0"), entry.constData());
        }
        if (r.check)
            r.check(files);
    }

    // The dialogs name each entry's type from its name: a file that would have
    // to be read to tell (no extension) is not opened, nor is a pipe without a
    // writer, and the listing completes.
    void fileDialogsListWithoutReadingFiles()
    {
        TempFolder dir;
        dir.MakeFile(QStringLiteral("notes.txt"), QByteArray("plain text\n"));
        dir.MakeFile(QStringLiteral("unknown"), QByteArray("#!/bin/sh\necho what am I\n"));
        QVERIFY(::mkfifo(QFile::encodeName(dir(QStringLiteral("pipe"))).constData(), 0600) == 0);
        OpenWatch watch(dir.Path());
        const Watchdog watchdog(60);
        const QStringList listed = ListInRealDialog(dir(QStringLiteral("notes.txt")), dir.Path(),
                                                    {QStringLiteral("notes.txt"), QStringLiteral("unknown")});
        // The pipe is a system entry, which the dialog does not show.
        QVERIFY2(listed.contains(QStringLiteral("notes.txt plain text document")), qPrintable(listed.join(u'|')));
        QVERIFY2(std::any_of(listed.begin(), listed.end(),
                             [](const QString& row) { return row.startsWith(QStringLiteral("unknown ")); }),
                 qPrintable(listed.join(u'|')));
        QCOMPARE(watch.FilesTouched(), QStringList());
    }

    // Run as root, /proc/kmsg can be read and never answers: typing "/proc/"
    // into the file name lists it.
    void fileDialogsListProcWithoutHanging()
    {
        if (::geteuid() != 0 || ::access("/proc/kmsg", R_OK) != 0)
            QSKIP("/proc/kmsg can be read by root only");
        const Watchdog watchdog(60);
        const QStringList listed = ListInRealDialog(QStringLiteral("/proc/version"), QStringLiteral("/proc"),
                                                    {QStringLiteral("kmsg")}, QStringLiteral("/proc/"));
        QVERIFY2(std::any_of(listed.begin(), listed.end(),
                             [](const QString& row) { return row.startsWith(QStringLiteral("kmsg ")); }),
                 qPrintable(listed.join(u'|')));
    }
};

QTEST_MAIN(NamesAndMessagesTest)
#include "NamesAndMessagesTest.moc"
