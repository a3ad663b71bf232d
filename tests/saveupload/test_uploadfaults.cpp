#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "accounts/frm_flickr.h"
#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/end_dlg.h"
#include "controls/errdlg.h"
#include "controls/flickr_progressdlg.h"
#include "controls/runguard.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "window/iface.h"

// Uploads that go wrong, in the window with its real dialogs, against the loopback peer.
class UploadFaultTest : public TFlickrWindowTest {
protected:
    void SetUp() override {
        TFlickrWindowTest::SetUp();
        Page = Window->frm_SaveUpload;
        QStringList files;
        int width = 120;
        for (const char* name : {"harbour.jpg", "tram.jpg", "castle.jpg"}) {
            const QString path = Scratch(QLatin1String(name));
            WritePattern(path, width++, 90);  // three different files
            files << path;
        }
        Window->frm_ImportEdit->AddFiles(files);
        Window->GotoPage(TForm1::pgSaveUpload);
        ClickAndWait(Page->Controls().menu_UploadFlickr);
        ASSERT_TRUE(Page->UploadPanelOpen());
        PhotosBefore = PhotoCount();
    }
    // A click that starts Flickr work on the page, followed to the work's end.
    void ClickAndWait(QWidget* widget) {
        ClickWidget(widget);
        EXPECT_TRUE(WaitForFlickr(*Page));
    }
    int PhotoCount() {
        const std::lock_guard lock(Fake.Lock());
        return static_cast<int>(Fake.Photos().size());
    }
    int UploadsSent() const {
        int n = 0;
        for (const std::string& raw : Fake.RawRequests()) {
            n += raw.rfind("POST /services/upload/", 0) == 0;
        }
        return n;
    }
    static TFlickrProgressDlg* Progress() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<TFlickrProgressDlg*>(w); p && p->isVisible()) {
                return p;
            }
        }
        return nullptr;
    }

    TFrame_SaveUpload* Page = nullptr;
    TPerson Person;
    int PhotosBefore = 0;
};

// The question after a failed upload comes up usable although the run keeps the window
// disabled, and each of its answers works.
TEST_F(UploadFaultTest, TheRetryQuestionCanBeAnsweredWhileTheWindowIsHeld) {
    for (int i = 0; i < 3; ++i) {
        Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::UploadFailure, 3);
    }
    QStringList answered;
    auto answer = [&](TMyLabel* TErrorDlg::*button, const char* name) {
        Person.On<TErrorDlg>([&answered, button, name](TErrorDlg& dialog) {
            EXPECT_TRUE(dialog.isEnabled()) << name;
            EXPECT_TRUE((dialog.*button)->isEnabled()) << name;
            EXPECT_TRUE(dialog.BT_1->isEnabled() && dialog.BT_2->isEnabled() &&
                        dialog.bt_Cancel->isEnabled());
            EXPECT_FALSE(Progress() == nullptr) << "asked while the run goes on";
            answered << QLatin1String(name);
            ClickWidget(dialog.*button);
        });
    };
    answer(&TErrorDlg::BT_1, "Try again");
    answer(&TErrorDlg::BT_2, "Not now");
    answer(&TErrorDlg::bt_Cancel, "Cancel");
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    EXPECT_EQ(answered, (QStringList{"Try again", "Not now", "Cancel"}));
    EXPECT_EQ(UploadsSent(), 3) << "the first photo twice, the second once, then the run ended";
    EXPECT_EQ(PhotoCount(), PhotosBefore);
    EXPECT_TRUE(Window->isEnabled());
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_FALSE(Window->Session().Busy());
}

// A refused token is no network trouble: one message saying to sign in again, no retry.
TEST_F(UploadFaultTest, ARefusedPermissionEndsTheRunWithOneMessage) {
    ASSERT_TRUE(
        SignInSession(Window->Session(), Fake, TFakeFlickr::ProNsid(), QStringLiteral("read")));
    QString message;
    Person.On<QMessageBox>([&message](QMessageBox& box) {
        EXPECT_TRUE(box.isEnabled());
        message = box.text();
        box.button(QMessageBox::Ok)->click();
    });
    int questions = 0;
    Person.Steps.push_back([&questions](QWidget* modal) {
        questions += qobject_cast<TErrorDlg*>(modal) != nullptr;
        return false;
    });
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    EXPECT_TRUE(message.contains(QStringLiteral("error 99"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("sign in to Flickr again")));
    EXPECT_FALSE(message.contains(QStringLiteral("Internet"), Qt::CaseInsensitive));
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(UploadsSent(), 1);
    EXPECT_EQ(PhotoCount(), PhotosBefore);
}

// Cancel while a request hangs ends it at once, and no second run starts on top of the first.
TEST_F(UploadFaultTest, CancelEndsAHangingRequestAndNoSecondRunStartsMeanwhile) {
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::Stall);
    bool stalledAtCancel = false;
    bool secondRunRefused = false;
    QTimer::singleShot(300, [&] {
        stalledAtCancel = Fake.Stalled() == 1;
        ASSERT_NE(Progress(), nullptr);
        ClickWidget(Progress()->bt_Cancel);
        // The window is usable again at once; "Upload photos" must wait for the run's end.
        ClickWidget(Page->Controls().bt_UploadFlickr);
        secondRunRefused = UploadsSent() == 1;
    });
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    EXPECT_TRUE(stalledAtCancel);
    EXPECT_TRUE(secondRunRefused);
    EXPECT_EQ(Fake.Stalled(), 1) << "the run ended while the server still held the request";
    Fake.ReleaseStalls();
    EXPECT_EQ(UploadsSent(), 1);
    EXPECT_EQ(PhotoCount(), PhotosBefore);
    EXPECT_FALSE(Window->Session().Busy());
}

// The end dialog says what the run did; the same batch again offers to skip what is there.
TEST_F(UploadFaultTest, TheEndDialogCountsAndAResumedRunSkipsWhatIsThere) {
    Fake.ScriptFault("/services/upload/", TFakeFlickr::TFault::UploadFailure, 3);
    QStringList summaries;
    auto readEnd = [this, &summaries] {
        Person.On<TEndForm>([&summaries](TEndForm& form) {
            EXPECT_EQ(form.label_MsgTitle->Caption(), QStringLiteral("Upload process complete!"));
            summaries << (form.label_Summary->isVisible() ? form.label_Summary->Caption()
                                                          : QString());
            ClickWidget(form.label_LinkBack);
        });
    };
    Person.On<TErrorDlg>([](TErrorDlg& dialog) { ClickWidget(dialog.BT_2); });  // "Not now"
    readEnd();
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0], QStringLiteral("Uploaded: 2, put off with \"Not now\": 1."));

    QString question;
    Person.On<QMessageBox>([&question](QMessageBox& box) {
        question = box.text();
        box.button(QMessageBox::Yes)->click();
    });
    readEnd();
    Window->Thumbs().View->SelectAll();
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    EXPECT_TRUE(
        question.startsWith(QStringLiteral("2 of these photos were uploaded to this "
                                           "Flickr account before. Skip them?")))
        << question.toStdString();
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[1], QStringLiteral("Uploaded: 1, already on Flickr, skipped: 2."));
    EXPECT_EQ(PhotoCount(), PhotosBefore + 3);
}

// While a run waits on a server that does not answer (the photo's upload, or the set it joins
// after), the window's thread goes on: the click returns at once, the window's timers keep
// firing, and the progress dialog's Cancel ends the wait with the request still held by the
// server. Nothing is asked after Cancel, and the page is usable afterwards.
TEST_F(UploadFaultTest, AStalledRunLeavesTheWindowAliveAndCancelEndsTheWait) {
    int questions = 0;
    Person.Steps.push_back([&questions](QWidget* modal) {
        questions += qobject_cast<TErrorDlg*>(modal) || qobject_cast<QMessageBox*>(modal) ||
                     qobject_cast<TEndForm*>(modal);
        return false;
    });
    TBatch& batch = Window->Batch();
    const struct {
        const char* Name;
        const char* Path;
        int Sent;  // photos on Flickr when the stall begins
    } cases[] = {{"upload", "/services/upload/", 0}, {"set", "/services/rest/", 1}};
    int held = 0;
    int photos = PhotosBefore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int k = 0; k < batch.Count(); ++k) {
            batch.Item(k)->Sets = QStringLiteral("Stalled %1").arg(QLatin1String(c.Name));
        }
        Fake.ScriptFault(c.Path, TFakeFlickr::TFault::Stall);
        int beats = 0;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&beats] { ++beats; });
        beat.start();
        ClickWidget(Page->Controls().bt_UploadFlickr);
        EXPECT_TRUE(Page->FlickrRunning()) << "the click returns while the run goes";
        QDeadlineTimer deadline(10000);
        while (Fake.Stalled() == held && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        ASSERT_EQ(Fake.Stalled(), held + 1);
        ++held;
        const int before = beats;
        while (beats < before + 30 && Fake.Stalled() == held && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        EXPECT_GE(beats - before, 30) << "the window's timers kept firing while Flickr held it";
        EXPECT_EQ(PhotoCount(), photos + c.Sent);
        TFlickrProgressDlg* progress = Progress();
        ASSERT_NE(progress, nullptr);
        ClickWidget(progress->bt_Cancel);
        ASSERT_TRUE(WaitForFlickr(*Page, 5000)) << "Cancel ended the wait";
        EXPECT_EQ(Fake.Stalled(), held) << "the run ended while the server still held it";
        EXPECT_EQ(Progress(), nullptr);
        EXPECT_TRUE(Window->isEnabled());
        EXPECT_TRUE(Page->isEnabled());
        EXPECT_FALSE(TRunGuard::Active());
        EXPECT_FALSE(Window->Session().Busy());
        photos = PhotoCount();
    }
    EXPECT_EQ(questions, 0) << "a cancelled run asks nothing and shows no end dialog";
    Fake.ReleaseStalls();

    // The next run skips the photo sent before, sends the others and ends at the end dialog.
    Person.Steps.clear();
    Person.On<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    bool ended = false;
    Person.On<TEndForm>([&ended](TEndForm& form) {
        ended = true;
        ClickWidget(form.label_LinkBack);
    });
    Window->Thumbs().View->SelectAll();
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    EXPECT_TRUE(ended);
    EXPECT_EQ(PhotoCount(), photos + 2);
    EXPECT_EQ(Page->LastRunSummary, QStringLiteral("Uploaded: 2, already on Flickr, skipped: 1."));
}
