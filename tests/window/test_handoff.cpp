/*
 * Tests how a second start of the program passes its files to the window already running. The
 * steps covered are the encoded message and its decoder, the local socket server that receives it,
 * the inbox that asks before adding to the batch, and finally whole program processes. The server
 * tests run the sending side on another thread while this thread's event loop serves. The inbox
 * tests answer its question through a replaceable AskAdd or through the real message box. The
 * process tests give each child its own runtime, data and config folders under the fixture's root.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>
#include <thread>

#include "controls/ThumbsView.h"
#include "controls/runguard.h"
#include "core/appflags.h"
#include "core/batchfolder.h"
#include "core/fsutil.h"
#include "importedit/frm_importedit.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "window/fileinbox.h"
#include "window/iface.h"
#include "window/singleinstance.h"
#include "window/startup.h"

// ---------------------------------------------------------------- the message

TEST(HandOffMessageTest, ReadsOnlyBoundedListsOfCleanAbsolutePaths) {
    // Paths with spaces and non-ASCII letters must survive the round trip unchanged.
    const QStringList good = {QStringLiteral("/home/ann/Pictures/a b.jpg"),
                              QStringLiteral("/home/ann/Bilder/\u00e4rger \u6771.JPG")};
    QStringList paths;
    ASSERT_EQ(DecodeHandOff(EncodeHandOff(good), &paths), THandOffParse::Complete);
    EXPECT_EQ(paths, good);

    const QByteArray whole = EncodeHandOff(good);
    // Every seventh prefix of a valid message, from one byte up to one short of the whole, must
    // read as Incomplete rather than Refused, so a message that arrives in pieces is waited for.
    // For a 60-byte message that tries n = 1, 8, 15 … 57.
    for (qsizetype n = 1; n < whole.size(); n += 7) {
        EXPECT_EQ(DecodeHandOff(whole.left(n), &paths), THandOffParse::Incomplete) << n;
    }

    // The only accepted header. Each case below breaks one rule after it.
    const QByteArray header = QByteArrayLiteral("brontail-files 1\n");
    QStringList many;
    // Builds kHandOffMaxPaths + 1 paths, one over the limit. The last one is removed further down
    // to test the limit itself.
    for (int i = 0; i <= kHandOffMaxPaths; ++i) {
        many << QStringLiteral("/p/%1.jpg").arg(i);
    }
    // Each case must be refused outright, not read as Incomplete. The unfinished over-long path
    // and the over-long message show that the size limits are enforced before the end of the
    // message arrives.
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"garbage", QByteArrayLiteral("\x00\xff\x13 hello\n\n")},
        {"another command", QByteArrayLiteral("brontail-quit 1\n\n")},
        {"a newer version", QByteArrayLiteral("brontail-files 2\n/a.jpg\n\n")},
        {"no path", header + "\n"},
        {"a relative path", header + "Pictures/a.jpg\n\n"},
        {"a path that climbs", header + "/home/ann/../bob/a.jpg\n\n"},
        {"a doubled separator", header + "/home//a.jpg\n\n"},
        {"a dot part", header + "/home/./a.jpg\n\n"},
        {"a control character", header + "/home/a\x1b[2J.jpg\n\n"},
        {"not UTF-8", header + "/home/\xff\xfe.jpg\n\n"},
        {"bytes after the end", header + "/a.jpg\n\n/b.jpg\n\n"},
        {"a path too long", header + "/" + QByteArray(kHandOffMaxPathBytes, 'a') + "\n\n"},
        {"a path too long, unfinished", header + "/" + QByteArray(kHandOffMaxPathBytes, 'a')},
        {"too many paths", EncodeHandOff(many)},
        {"too many bytes", header + QByteArray(kHandOffMaxBytes, '/')},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(DecodeHandOff(c.bytes, &paths), THandOffParse::Refused) << c.what;
    }
    // Exactly kHandOffMaxPaths paths must still be accepted, so the limit is inclusive.
    many.removeLast();
    EXPECT_EQ(DecodeHandOff(EncodeHandOff(many), &paths), THandOffParse::Complete)
        << "the largest list allowed";
}

TEST(HandOffMessageTest, CommandLineNamesBecomeAbsolutePaths) {
    const QString here = QDir::currentPath();
    // Relative names are resolved against the current folder and absolute ones are kept as they
    // are. --sparkle, - and -- are left out, while -dash.jpg is kept as a file name. The order is
    // kept.
    EXPECT_EQ(OpenedFiles({QStringLiteral("a.jpg"), QStringLiteral("/x/b.png"),
                           QStringLiteral("--sparkle"), QStringLiteral("-"), QStringLiteral("--"),
                           QStringLiteral("-dash.jpg")}),
              (QStringList{here + QStringLiteral("/a.jpg"), QStringLiteral("/x/b.png"),
                           here + QStringLiteral("/-dash.jpg")}));
    EXPECT_TRUE(OpenedFiles({}).isEmpty());
}

// ---------------------------------------------------------------- the socket

class InstanceServerTest : public TTempDataTest {
protected:
    // Keeps each test's socket inside its own FRoot folder.
    QString SocketName() { return FRoot.path() + QStringLiteral("/run/files.sock"); }
    void SetUp() override {
        TTempDataTest::SetUp();
        QDir().mkpath(FRoot.path() + QStringLiteral("/run"));
    }
    // Hands `files` over from another thread, as a second process would, while this one
    // serves.
    bool HandOver(const QStringList& files) {
        // HandFilesToRunningWindow blocks until the exchange ends, and the server needs this
        // thread's event loop to answer. Sending from another thread while qWaitFor spins events
        // here lets both proceed. get() then returns the sender's result, or blocks if the 20 s
        // wait ran out.
        auto done = std::async(std::launch::async,
                               [&] { return HandFilesToRunningWindow(SocketName(), files); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            20000));
        return done.get();
    }
    // Sends raw bytes and reports whether the server answered anything before it closed the
    // connection.
    QByteArray SendRaw(const QByteArray& bytes, int waitMs = 10000) {
        QLocalSocket peer;
        peer.connectToServer(SocketName());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return peer.state() == QLocalSocket::ConnectedState; }, 5000));
        peer.write(bytes);
        QByteArray answer;
        (void)QTest::qWaitFor(
            [&] {
                answer += peer.readAll();
                return peer.state() == QLocalSocket::UnconnectedState;
            },
            waitMs);
        EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState) << "the server hung up";
        return answer + peer.readAll();
    }
};

TEST_F(InstanceServerTest, TakesFilesFromASecondStartAndIgnoresHostilePeers) {
    TInstanceServer server(SocketName());
    ASSERT_TRUE(server.Listen());
    // The socket file must grant no read or write right to group or others, so the masked
    // permissions must be empty.
    EXPECT_EQ(QFileInfo(SocketName()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions())
        << "only the user's own programs may connect";
    // FilesReceived carries the accepted list as its first argument, read below with
    // at(0).toStringList().
    QSignalSpy received(&server, &TInstanceServer::FilesReceived);

    const QString a = Scratch(QStringLiteral("a.jpg"));
    const QString b = Scratch(QStringLiteral("sub/b c.png"));
    WriteBytes(a, "x");
    WriteBytes(b, "y");
    // Chopping "/x" from the scratch path names the folder itself.
    const QString folder = Scratch(QStringLiteral("folder/x")).chopped(2);

    ASSERT_TRUE(HandOver({a, b}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), (QStringList{a, b}));

    // Only files get through; a list with none of them is refused as a whole.
    ASSERT_TRUE(
        HandOver({folder, a, Scratch(QStringLiteral("gone.jpg")), QStringLiteral("/dev/null")}));
    // Of the folder, a, a missing file and /dev/null, only a is passed on. The handover still
    // succeeds because one file remained.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), QStringList{a});
    // With no regular file at all, the sender gets false.
    EXPECT_FALSE(HandOver({folder, QStringLiteral("/dev/zero")}));

    const QByteArray header = QByteArrayLiteral("brontail-files 1\n");
    const struct {
        const char* what;
        QByteArray bytes;
    } hostile[] = {
        {"garbage", QByteArrayLiteral("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {"a relative path", header + "in/a.jpg\n\n"},
        {"a climbing path", (header + a.toUtf8() + "/../a.jpg\n\n")},
        {"too long", header + QByteArray(kHandOffMaxBytes + 4096, 'a')},
        {"unfinished, then silent", header + a.toUtf8()},
    };
    // Each peer must be disconnected without any reply. The unfinished case ends only through the
    // server's limit on silent peers, inside SendRaw's 10 s wait.
    for (const auto& h : hostile) {
        EXPECT_EQ(SendRaw(h.bytes), QByteArray()) << h.what;
    }
    // A short pause lets any late signal arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(received.count(), 0) << "nothing hostile reaches the window";

    // After the refused peers, the same server must still accept a normal handover.
    ASSERT_TRUE(HandOver({b})) << "the server still serves";
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), QStringList{b});
}

TEST_F(InstanceServerTest, OneWindowListensAndALeftSocketIsReplaced) {
    const QString a = Scratch(QStringLiteral("a.jpg"));
    WriteBytes(a, "x");
    // With no server listening, the sender reports failure.
    EXPECT_FALSE(HandFilesToRunningWindow(SocketName(), {a})) << "nobody listens";

    // What a killed program leaves: the socket file without a server behind it.
    WriteBytes(SocketName(), "");
    // A plain file sits at the socket path. Listen must take the path over rather than fail.
    auto first = std::make_unique<TInstanceServer>(SocketName());
    ASSERT_TRUE(first->Listen());
    TInstanceServer second(SocketName());
    // A second server must not take a live socket, so the first keeps receiving.
    EXPECT_FALSE(second.Listen()) << "a second window leaves the socket to the first";
    QSignalSpy received(first.get(), &TInstanceServer::FilesReceived);
    ASSERT_TRUE(HandOver({a}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    // Destroying the server stops it listening, so the next handover finds nobody.
    first.reset();
    EXPECT_FALSE(HandOver({a})) << "the window closed";
}

TEST_F(InstanceServerTest, MorePhotosThanOneMessageHoldsGoInSeveral) {
    TInstanceServer server(SocketName());
    ASSERT_TRUE(server.Listen());
    QSignalSpy received(&server, &TInstanceServer::FilesReceived);
    const QString a = Scratch(QStringLiteral("a.jpg"));
    WriteBytes(a, "x");
    // 2 × kHandOffMaxPaths + 5 copies of one file cannot fit in two messages. The test expects
    // exactly three messages, each within the limit, with no path lost.
    const QStringList many(2 * kHandOffMaxPaths + 5, a);
    ASSERT_TRUE(HandOver(many));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 3; }, 5000));
    qsizetype total = 0;
    for (const QList<QVariant>& message : received) {
        EXPECT_LE(message.at(0).toStringList().size(), kHandOffMaxPaths);
        total += message.at(0).toStringList().size();
    }
    EXPECT_EQ(total, many.size());
}

// Silent peers are held a few seconds each, and only so many at once.
TEST_F(InstanceServerTest, AFloodOfSilentPeersIsBounded) {
    TInstanceServer server(SocketName());
    ASSERT_TRUE(server.Listen());
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    // Twenty-four peers connect and send nothing. The server holds at most 16 of them at once, and
    // it drops each held peer after its time, all within 10 s.
    for (int i = 0; i < 24; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(SocketName());
    }
    const auto open = [&] {
        return std::count_if(peers.begin(), peers.end(), [](const auto& peer) {
            return peer->state() == QLocalSocket::ConnectedState;
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return open() == 16; }, 5000)) << open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return open() == 0; }, 10000))
        << "each is let go after its time";
    const QString a = Scratch(QStringLiteral("a.jpg"));
    WriteBytes(a, "x");
    // After the flood, a normal handover still gets through.
    EXPECT_TRUE(HandOver({a}));
}

// A file name is bytes: one in Latin-1, from an old camera card, is handed over as it is.
TEST_F(InstanceServerTest, AFileNameThatIsNotUtf8IsHandedOverByItsBytes) {
    TInstanceServer server(SocketName());
    ASSERT_TRUE(server.Listen());
    QSignalSpy received(&server, &TInstanceServer::FilesReceived);
    // encodeName gives the folder in the file system's byte form. The name is appended as raw
    // bytes that are not valid UTF-8.
    const QByteArray folder = QFile::encodeName(Scratch(QStringLiteral("x")).chopped(1));
    const QByteArray bytes = folder + "caf\xe9 d\xe9j\xe0.jpg";
    {
        // The file is created with POSIX calls on the byte path, so no string conversion touches
        // the name.
        const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
    // PathFromNative turns the bytes into the QString the sender takes. NativePath on the received
    // path must give back the same bytes, so the name survives both conversions and the socket.
    const QString path = PathFromNative(bytes);
    ASSERT_TRUE(HandOver({path}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    const QStringList got = received.takeFirst().at(0).toStringList();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(NativePath(got[0]), bytes);
    ::unlink(bytes.constData());  // Qt's removal of the scratch folder cannot name it
}

// ---------------------------------------------------------------- into the batch

class FileInboxTest : public TTempDataTest {
protected:
    // Left batches are put off, and not-added reports are collected in NotAdded instead of being
    // shown, so the tests read them without a dialog.
    void SetUp() override {
        TTempDataTest::SetUp();
        AppFlags() = TAppFlags();
        Window = std::make_unique<TForm1>();
        Window->AskRestore = [](const TLeftBatch&) { return TForm1::raLater; };
        Window->frm_ImportEdit->ReportNotAdded = [this](const QStringList& lines) {
            NotAdded << lines;
        };
        Inbox = new TFileInbox(*Window);
        // Two small generated pictures, 64×48 and 40×60, written under the scratch folder.
        Photos = WritePhotos(Scratch(QStringLiteral("x")).chopped(1), {{64, 48}, {40, 60}});
    }
    void TearDown() override {
        // The window is destroyed before the base teardown runs.
        Window.reset();
        TTempDataTest::TearDown();
    }
    // Settled means no offered file is still waiting and no run holds the run guard, within 20 s.
    // Adding happens later through the event loop, so each Offer is followed by this wait.
    bool Settled() {
        return QTest::qWaitFor([&] { return Inbox->Waiting() == 0 && !TRunGuard::Active(); },
                               20000);
    }
    std::unique_ptr<TForm1> Window;
    TFileInbox* Inbox = nullptr;
    QStringList Photos;
    QStringList NotAdded;
};

TEST_F(FileInboxTest, AsksBeforeAddingAndAddsWithoutAskingOnceTold) {
    std::vector<int> asked;
    TFileInbox::TAnswer answer;
    // Records each count asked about and returns whatever answer is set at that moment, so the
    // test can change the reply between offers.
    Inbox->AskAdd = [&](int count) {
        asked.push_back(count);
        return answer;
    };
    Window->GotoPage(TForm1::pgHelp);
    // The second argument true lets the inbox ask. With false, as for photos named at start, it
    // adds without asking. The default TAnswer adds nothing, yet the import page is brought
    // forward.
    Inbox->Offer(Photos, true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(Window->Batch().Count(), 0) << "Cancel adds nothing";
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgImportEdit) << "the page that adds shows";

    // Add, but do not remember. One photo is offered, so the count asked about is 1.
    answer = {true, false};
    Inbox->Offer(Photos.mid(0, 1), true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    EXPECT_EQ(Window->Batch().Count(), 1);

    // Adds and stores AddOpenedWithoutAsking as "1" in the common section of the window's config.
    answer = {true, true};
    Inbox->Offer(Photos.mid(1, 1), true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Window->Batch().Count(), 2);
    EXPECT_EQ(Window->Config().ReadString(kCommonSection, kAddOpenedWithoutAsking, QString()),
              QStringLiteral("1"));

    // Told not to ask: what comes next is added (refusing what the add run refuses, with
    // its usual message).
    const QString text = Scratch(QStringLiteral("notes.jpg"));
    WriteBytes(text, "not a picture");
    const QString third = WritePhotos(Scratch(QStringLiteral("y/x")).chopped(1), {{30, 30}})[0];
    // Asking is allowed, yet no question comes because of the stored setting. The add run refuses
    // the text file and reports it once through ReportNotAdded.
    Inbox->Offer({third, text}, true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(asked.size(), 3u) << "asked no more";
    EXPECT_EQ(Window->Batch().Count(), 3);
    ASSERT_EQ(NotAdded.size(), 1);
    EXPECT_TRUE(NotAdded[0].contains(QStringLiteral("notes.jpg"))) << NotAdded[0].toStdString();
}

TEST_F(FileInboxTest, PhotosOpenedAtStartJoinWithoutAQuestionOnceTheWindowIsFree) {
    int asked = 0;
    Inbox->AskAdd = [&](int) { return ++asked, TFileInbox::TAnswer{}; };
    {
        // A run under way: the photos wait for it.
        const TRunGuard run(Window->frm_ImportEdit);
        // While a run guard is alive, the offered photos wait: after half a second two are waiting
        // and the batch is still empty.
        Inbox->Offer(Photos, false);
        QTest::qWait(500);
        EXPECT_EQ(Inbox->Waiting(), 2);
        EXPECT_EQ(Window->Batch().Count(), 0);
    }
    // Once the guard's scope ends, the waiting photos are added without a question, because they
    // were offered with false.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(Window->Batch().Count(), 2);

    // Photos that come in several messages while the window is busy are asked about once.
    const QStringList more =
        WritePhotos(Scratch(QStringLiteral("z/x")).chopped(1), {{20, 20}, {24, 24}, {28, 28}});
    std::vector<int> counts;
    Inbox->AskAdd = [&](int count) {
        counts.push_back(count);
        return TFileInbox::TAnswer{true, false};
    };
    {
        const TRunGuard run(Window->frm_ImportEdit);
        // Two offers made while busy are merged, so AskAdd is called once with 3, not with 2 and
        // then 1.
        Inbox->Offer(more.mid(0, 2), true);
        Inbox->Offer(more.mid(2), true);
    }
    ASSERT_TRUE(Settled());
    EXPECT_EQ(counts, std::vector<int>{3});
    EXPECT_EQ(Window->Batch().Count(), 5);
    // The photos added first stay first, and the thumbnail view shows all five.
    EXPECT_EQ(Window->Batch().Item(0)->SourcePath, Photos[0]);
    EXPECT_EQ(Window->frm_ImportEdit->Thumbnails()->Count(), 5);
}

TEST_F(FileInboxTest, TheRealQuestionIsClickedAndRemembered) {
    Window->show();
    QString shownText;
    bool hadCheckBox = false;
    // Answers the box the user would see: ticks "without asking" and clicks Add.
    QTimer clicker;
    // Polls every 50 ms for a modal message box. Once one is found it stops, records the text,
    // ticks the check box by clicking near its left edge at half height, and clicks Add.
    clicker.setInterval(50);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        clicker.stop();
        shownText = box->text();
        // When BRONTAIL_SHOTS names a folder, a picture of the box is saved there.
        if (const char* dir = std::getenv("BRONTAIL_SHOTS")) {
            box->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/add-opened.png"));
        }
        hadCheckBox = box->checkBox() != nullptr;
        if (box->checkBox()) {
            QTest::mouseClick(box->checkBox(), Qt::LeftButton, {},
                              QPoint(8, box->checkBox()->height() / 2));
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Add")) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    clicker.start();
    Inbox->Offer(Photos, true);
    ASSERT_TRUE(Settled());
    // The question counts the offered photos.
    EXPECT_EQ(shownText, QStringLiteral("Add 2 photos to the batch?"));
    EXPECT_TRUE(hadCheckBox);
    EXPECT_EQ(Window->Batch().Count(), 2);
    EXPECT_EQ(Window->Config().ReadString(kCommonSection, kAddOpenedWithoutAsking, QString()),
              QStringLiteral("1"));
}

// ---------------------------------------------------------------- the program, twice

class SecondStartTest : public TTempDataTest {
protected:
    // Each child runs offscreen with its runtime, data and config folders under FRoot, so its
    // socket, batches and settings stay inside the test's folder.
    QProcessEnvironment Environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), FRoot.path() + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FRoot.path() + QStringLiteral("/cfg"));
        // No keyring of the machine's user: the window finds no account to sign in anyway.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent"));
        return env;
    }
    void Start(QProcess& process, const QStringList& files) {
        process.setProcessEnvironment(Environment());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program binary is the one built as BRONTAIL_APP_PROGRAM, and the files are passed as
        // its arguments.
        process.start(QStringLiteral(BRONTAIL_APP_PROGRAM), files);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Kills only a process that is still running, waiting up to 10 s for it to end.
    static void Stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // The sources of the batch the first window holds, from the record it keeps on disk.
    QByteArray BatchRecord() {
        // Joins the record files of every batch folder. The test only searches the result for file
        // names, so the order across folders does not matter.
        const QString batches = AppData + QStringLiteral("batches/");
        QByteArray all;
        for (const QString& folder : QDir(batches).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            all += ReadBytes(batches + folder + QLatin1Char('/') + QLatin1String(kBatchRecordName));
        }
        return all;
    }
    void SetUp() override {
        TTempDataTest::SetUp();
        Runtime = FRoot.path() + QStringLiteral("/run");
        QDir().mkpath(Runtime);
        ::chmod(Runtime.toLocal8Bit().constData(), 0700);
        // The data folder under XDG_DATA_HOME where the test writes the settings and reads the
        // batch records.
        AppData = FRoot.path() + QStringLiteral("/xdg/Brontail/BrontailPro/");
    }
    QString Runtime;
    QString AppData;
};

TEST_F(SecondStartTest, HandsItsPhotosToTheRunningWindowAndEnds) {
    // The stored setting makes the running window add handed-over photos without a question box.
    WriteBytes(AppData + QStringLiteral("brontail.ini"), "[common]\nAddOpenedWithoutAsking=1\n");
    const QStringList photos =
        WritePhotos(Scratch(QStringLiteral("x")).chopped(1), {{64, 48}, {40, 60}, {50, 50}});
    const QString socket = Runtime + QStringLiteral("/org.brontail.brontailpro.files");

    QProcess first;
    Start(first, {photos[0]});
    // The socket file appearing shows that the first window listens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return BatchRecord().contains("photo0.jpg"); }, 30000))
        << "the photo named at start is in the batch";

    QProcess second;
    // photo1 and photo2 must both reach the first window's batch, so the -- between them is
    // skipped and the name after it still counts.
    Start(second, {photos[1], QStringLiteral("--"), photos[2]});
    ASSERT_TRUE(second.waitForFinished(20000)) << "a second start with photos ends";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray record = BatchRecord();
            return record.contains("photo1.jpg") && record.contains("photo2.jpg");
        },
        30000))
        << BatchRecord().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A name that is not UTF-8 (Latin-1 "café.jpg") goes through argv by its bytes.
    const QString folder = QFileInfo(photos[0]).absolutePath();
    const QByteArray latin = QFile::encodeName(folder) + "/caf\xe9.jpg";
    ASSERT_TRUE(QFile::copy(photos[0], folder + QStringLiteral("/cafe.jpg")));
    ASSERT_EQ(::rename(QFile::encodeName(folder + QStringLiteral("/cafe.jpg")).constData(),
                       latin.constData()),
              0);
    QProcess fourth;
    fourth.setProcessEnvironment(Environment());
    // The shell builds the argument with printf, so the program receives the raw byte \351 in
    // argv. $0 is the program and $1 the folder.
    fourth.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%s/caf\\351.jpg' \"$1\")\""),
         QStringLiteral(BRONTAIL_APP_PROGRAM), folder});
    ASSERT_TRUE(fourth.waitForFinished(20000));
    EXPECT_EQ(fourth.exitCode(), 0);
    // The batch record holds the path as PathFromNative gives it, in UTF-8.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return BatchRecord().contains(PathFromNative(latin).toUtf8()); }, 30000))
        << BatchRecord().toStdString();
    ::unlink(latin.constData());  // Qt's removal of the scratch folder cannot name it

    // Without photos a second start is a second window, as before.
    QProcess third;
    // Without files the start does not hand off. It is still running after 3 s, and then it and
    // the first window are killed.
    Start(third, {});
    EXPECT_FALSE(third.waitForFinished(3000)) << "it stays open";
    Stop(third);
    Stop(first);
}

TEST_F(FileInboxTest, APhotoFromTheComputerNeverJoinsABatchFromFlickr) {
    Window->show();
    // Marks the batch as imported from Flickr before the offer.
    Window->frm_ImportEdit->SetImportMode(imFlickrImported);
    QString said;
    QTimer clicker;
    clicker.setInterval(50);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        clicker.stop();
        said = box->text();
        if (const char* dir = std::getenv("BRONTAIL_SHOTS")) {
            box->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/add-refused.png"));
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    clicker.start();
    int asked = 0;
    Inbox->AskAdd = [&](int) { return ++asked, TFileInbox::TAnswer{true, false}; };
    // The offer is refused before any question: AskAdd is never called, the timer clicks Ok on the
    // box, the batch stays empty, and the import mode is unchanged.
    Inbox->Offer(Photos, true);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(said, QStringLiteral("Photos from your computer cannot join a batch from Flickr."));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Window->Batch().Count(), 0);
    EXPECT_EQ(Window->frm_ImportEdit->ImportMode(), imFlickrImported);
}
