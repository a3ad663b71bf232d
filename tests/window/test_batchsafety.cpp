#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/end_dlg.h"
#include "core/appflags.h"
#include "core/batchfolder.h"
#include "core/datafolder.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

// Several programs on one data folder, and programs that end without closing: each batch is
// its own program's, and a batch left by a crash comes back whole.

namespace {

// Adds the photos through the page's own command, and applies a text layer to all of them.
void AddAndWatermark(TForm1& window, const QStringList& photos, const QString& text) {
    TFrame_ImportEdit* importPage = window.frm_ImportEdit;
    importPage->ChooseFiles = [photos](const QString&) { return photos; };
    ClickWidget(importPage->Controls().menu_fromComputer);
    ClickWidget(window.tab_WTM);
    TFrame_WTM* wtm = window.frm_WTM;
    ClickWidget(wtm->Controls().tab_WTMText);
    QTest::keyClicks(wtm->Controls().EB_WTMText, text);
    QTest::keyClick(window.Thumbs().View, Qt::Key_A, Qt::ControlModifier);
    ClickWidget(wtm->Controls().bt_WTMApply);
}

// Saves every photo of the batch into `folder` through the Save panel and stays on the page.
void SaveAll(TForm1& window, const QString& folder) {
    QDir().mkpath(folder);
    if (window.CurrentPage() != TForm1::pgSaveUpload) {
        ClickWidget(window.tab_SaveUpload);
    }
    TFrame_SaveUpload* save = window.frm_SaveUpload;
    save->ChooseFolder = [folder](const QString&) { return folder; };
    save->ShowEndDialog = [](const QString&, const QString&) {
        return static_cast<int>(TEndForm::mrBack);
    };
    save->AskUser = [](int, const QString&, const QString&) { return 0; };
    if (!save->Controls().bt_Save->isVisible()) {
        ClickWidget(save->Controls().menu_SaveToDisk);
    }
    ClickWidget(save->Controls().menu_SelectFolder);
    ClickWidget(save->Controls().bt_Save);
}

// Every file of a folder by name, with its bytes.
QMap<QString, QByteArray> FolderBytes(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        files[name] = ReadBytes(folder + QLatin1Char('/') + name);
    }
    return files;
}

QByteArray ChildEnv(const char* name) {
    return qgetenv((QByteArrayLiteral("BRONTAIL_CHILD_") + name).constData());
}

// Waits for a file the child program writes; false when the child ended or time ran out.
bool WaitForFile(const QString& path, QProcess& child, int seconds = 90) {
    const QDeadlineTimer deadline(seconds * 1000);
    while (!QFileInfo::exists(path)) {
        if (child.state() == QProcess::NotRunning || deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(30);
    }
    return true;
}

}  // namespace

// The program as a process of its own, run by the tests below: the real window on the data
// folder it is given, one photo added and watermarked, saved into CONTROL/out-1. Then it
// waits for orders in its control folder: "save-N" saves again into out-N, "close" closes
// it normally. Skipped when run without those orders.
TEST(ProgramProcess, Child) {
    const QString control = QString::fromLocal8Bit(ChildEnv("CONTROL"));
    if (control.isEmpty()) {
        GTEST_SKIP() << "runs only as a child of the batch safety tests";
    }
    SetDataFolder(QString::fromLocal8Bit(ChildEnv("DATA")));
    QDir().mkpath(DataFolder() + QStringLiteral("batches"));
    AppFlags() = TAppFlags();
    TForm1 window;
    window.AskUser = [](int) { return 0; };
    window.AskRestore = [](const TLeftBatch&) { return TForm1::raLater; };
    window.show();
    AddAndWatermark(window, {QString::fromLocal8Bit(ChildEnv("PHOTO"))},
                    QString::fromLocal8Bit(ChildEnv("TEXT")));
    SaveAll(window, control + QStringLiteral("/out-1"));
    WriteBytes(control + QStringLiteral("/ready"), window.Batch().BatchFolder.toUtf8());
    const QDeadlineTimer deadline(120'000);
    for (int n = 2; !deadline.hasExpired();) {
        QTest::qWait(30);
        if (QFileInfo::exists(control + QStringLiteral("/close"))) {
            break;
        }
        if (QFileInfo::exists(control + QStringLiteral("/save-%1").arg(n))) {
            SaveAll(window, control + QStringLiteral("/out-%1").arg(n));
            WriteBytes(control + QStringLiteral("/saved-%1").arg(n), "");
            ++n;
        }
    }
}

class BatchSafetyTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        AppFlags() = TAppFlags();
        QDir().mkpath(Batches());
    }
    void TearDown() override {
        for (auto& child : Children) {
            child->kill();
            child->waitForFinished();
        }
        TTempDataTest::TearDown();
    }
    QString Batches() const { return Data() + QStringLiteral("batches/"); }
    QString Control(const QString& name) const {
        return QFileInfo(Scratch(QStringLiteral("control-") + name + QStringLiteral("/x")))
            .absolutePath();
    }
    // Starts a program with one watermarked photo of its own; waits until it has saved it once.
    QProcess& StartProgram(const QString& name) {
        const QString photo = Scratch(QStringLiteral("Photos/%1.jpg").arg(name));
        WritePattern(photo, 320, 240);
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRONTAIL_CHILD_CONTROL"), Control(name));
        env.insert(QStringLiteral("BRONTAIL_CHILD_DATA"), Data());
        env.insert(QStringLiteral("BRONTAIL_CHILD_PHOTO"), photo);
        env.insert(QStringLiteral("BRONTAIL_CHILD_TEXT"), QStringLiteral("mark of ") + name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->setStandardOutputFile(QProcess::nullDevice());
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=ProgramProcess.Child")});
        Children.push_back(std::move(child));
        QProcess& started = *Children.back();
        EXPECT_TRUE(WaitForFile(Control(name) + QStringLiteral("/ready"), started))
            << "the program " << name.toStdString() << " did not get ready";
        return started;
    }
    // Tells a program to save again into out-N and waits until it has.
    bool SaveAgain(const QString& name, QProcess& child, int n) {
        WriteBytes(Control(name) + QStringLiteral("/save-%1").arg(n), "");
        return WaitForFile(Control(name) + QStringLiteral("/saved-%1").arg(n), child);
    }
    QString BatchOf(const QString& name) const {
        return QString::fromUtf8(ReadBytes(Control(name) + QStringLiteral("/ready")));
    }
    std::vector<std::unique_ptr<QProcess>> Children;
};

TEST_F(BatchSafetyTest, EachProgramKeepsItsBatchWhileOthersStartCrashAndClose) {
    QProcess& first = StartProgram(QStringLiteral("first"));
    QProcess& second = StartProgram(QStringLiteral("second"));
    QProcess& third = StartProgram(QStringLiteral("third"));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(QDir(Batches()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);

    // The second program crashes, the third closes normally: the first still saves every
    // photo, the same bytes as before they started.
    second.kill();
    second.waitForFinished();
    WriteBytes(Control(QStringLiteral("third")) + QStringLiteral("/close"), "");
    ASSERT_TRUE(third.waitForFinished(60'000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(BatchOf(QStringLiteral("third"))))
        << "a batch closed normally is deleted";
    EXPECT_TRUE(QFileInfo(BatchOf(QStringLiteral("second"))).isDir())
        << "a crashed batch is kept for its restore";

    // A window started now leaves the first program's batch alone and offers the crashed one.
    {
        TForm1 window;
        ASSERT_EQ(window.LeftBatches().size(), 1u);
        EXPECT_EQ(window.LeftBatches()[0].Folder, BatchOf(QStringLiteral("second")));
        EXPECT_EQ(window.LeftBatches()[0].Photos, 1);
        EXPECT_EQ(window.LeftBatches()[0].Watermarked, 1);
    }
    ASSERT_TRUE(SaveAgain(QStringLiteral("first"), first, 2));
    const QMap<QString, QByteArray> before =
        FolderBytes(Control(QStringLiteral("first")) + QStringLiteral("/out-1"));
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(FolderBytes(Control(QStringLiteral("first")) + QStringLiteral("/out-2")), before);
}

TEST_F(BatchSafetyTest, ACrashedBatchIsRestoredWholeOrDiscarded) {
    QProcess& crashed = StartProgram(QStringLiteral("crashed"));
    QProcess& dropped = StartProgram(QStringLiteral("dropped"));
    ASSERT_FALSE(HasFailure());
    crashed.kill();
    dropped.kill();
    crashed.waitForFinished();
    dropped.waitForFinished();
    const QString kept = BatchOf(QStringLiteral("crashed"));
    const QMap<QString, QByteArray> before =
        FolderBytes(Control(QStringLiteral("crashed")) + QStringLiteral("/out-1"));
    ASSERT_EQ(before.size(), 1);

    // Newest first: one is discarded, the other left for later.
    {
        TForm1 window;
        QStringList asked;
        window.AskRestore = [&](const TLeftBatch& left) {
            asked << left.Folder;
            return left.Folder == kept ? TForm1::raLater : TForm1::raDiscard;
        };
        window.OfferLeftBatches();
        EXPECT_EQ(asked, (QStringList{BatchOf(QStringLiteral("dropped")), kept}));
        EXPECT_TRUE(window.Batch().IsEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(BatchOf(QStringLiteral("dropped"))));
    ASSERT_TRUE(QFileInfo(kept).isDir());

    // Restore, through the real question: the photo comes back watermarked and saves the
    // same bytes as before the crash.
    TForm1 window;
    TPerson person;
    QString question;
    person.On<QMessageBox>([&](QMessageBox& box) {
        question = box.text();
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == QStringLiteral("Restore")) {
                button->click();
            }
        }
    });
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Batch().Count() == 1; }, 10'000));
    EXPECT_TRUE(question.startsWith(QStringLiteral("Restore the batch from ")));
    EXPECT_TRUE(question.endsWith(QStringLiteral(": 1 photo, 1 watermarked?")))
        << question.toStdString();
    ASSERT_EQ(window.Batch().Count(), 1);
    EXPECT_EQ(window.Batch().BatchFolder, kept);
    EXPECT_TRUE(window.Batch().Item(0)->Watermarked);
    EXPECT_EQ(window.frm_ImportEdit->Controls().MView->Count(), 1);
    const QString out = Control(QStringLiteral("restored"));
    SaveAll(window, out);
    EXPECT_EQ(FolderBytes(out), before);
}
