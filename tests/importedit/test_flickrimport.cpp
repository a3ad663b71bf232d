/*
 * Drives the Import/Edit page inside the real main window against a fake Flickr peer, through the
 * page's click handlers, the thumbnail view and the status bar. The fixture replaces the page's
 * ShowProblem with a recorder, so tests can check problem ids and reasons without a modal dialog;
 * one test puts the saved callback back. A click that lists or imports returns while the work goes
 * on, so each one is followed by WaitForFlickr before anything is checked. Faults are scripted on
 * the fake by URL path before the click that should meet them. The fake's photos and sets are read
 * or changed only while its lock is held. One plain test checks the download-size choice and the
 * extension rule directly.
 */
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "accounts/frm_flickr.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/errdlg.h"
#include "controls/flickr_progressdlg.h"
#include "controls/frm_statbar.h"
#include "controls/messageids.h"
#include "controls/runguard.h"
#include "core/batch.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "imaging/formats.h"
#include "importedit/engine/flickrbrowse.h"
#include "importedit/frm_importedit.h"
#include "support/flickrwindow.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "window/iface.h"

// Browsing and importing the loopback peer's pro account from the Import/Edit page.
class FlickrImportTest : public TFlickrWindowSchemeTest {
protected:
    // The base SetUp runs first because Window, which is read on the next line, is reached through
    // it.
    void SetUp() override {
        TFlickrWindowSchemeTest::SetUp();
        Page = Window->frm_ImportEdit;
        // The page's own callback is saved before it is replaced; otherwise a test that wants the
        // real problem dialog could not get it back.
        RealShowProblem = Page->ShowProblem;
        // Every problem the page reports during a test is appended here in call order, so a
        // failure shows up as an id in Problems rather than as a dialog that would block the test.
        Page->ShowProblem = [this](int id, const QString& reason) {
            Problems << id;
            Reasons << reason;
        };
        View = Page->Controls().MView;
    }
    // Counts the thumbnails that carry InfoText, which in these tests are the set entries. Page 0
    // of the root listing, for example, gives 3 out of 23 thumbnails.
    int SetsShown() const {
        int sets = 0;
        for (int t = 0; t < View->Count(); ++t) {
            sets += !View->Thumb(t).InfoText.isEmpty();
        }
        return sets;
    }
    // A view position is not a batch index, so the thumbnail's image id is used to look up the
    // batch item.
    TBatchItem* Entry(int t) { return Window->Batch().Item(View->ImageId(t)); }

    TFrame_ImportEdit* Page = nullptr;
    TThumbsView* View = nullptr;
    QList<int> Problems;
    QStringList Reasons;
    std::function<void(int, const QString&)> RealShowProblem;  // the page's own dialog
};

// The empty page's hint follows the sign-in: signed in, it no longer asks for "Login to
// Flickr" but points to the import; signed out, it asks again; signed in again, it points
// to the import again.
TEST_P(FlickrImportTest, TheEmptyPagesHintFollowsTheSignIn) {
    // The hint is read again after each session change, so the checks show that it updates without
    // the page being reopened.
    TMyHintWnd* hint = Page->Controls().box_Hint;
    ASSERT_TRUE(Window->Session().SignedIn());
    EXPECT_FALSE(hint->Text().contains(QStringLiteral("Login to Flickr")))
        << hint->Text().toStdString();
    EXPECT_TRUE(hint->Text().contains(QStringLiteral("from Flickr")));
    Window->Session().SignOut();
    EXPECT_TRUE(hint->Text().contains(QStringLiteral("Login to Flickr")))
        << hint->Text().toStdString();
    ASSERT_TRUE(SignInPro(*Window, Fake));
    EXPECT_FALSE(hint->Text().contains(QStringLiteral("Login to Flickr")));
}

// The root listing shows 3 set entries and then photos in pages of 20. The fake's 45 photos
// therefore give pages of 23, 20 and 5 thumbnails.
TEST_P(FlickrImportTest, BrowsingPagesSetsAndMarks) {
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    ASSERT_TRUE(Problems.isEmpty());
    EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
    EXPECT_FALSE(Window->frm_Flickr->Controls().label_LoginAction->isEnabled())
        << "no account switch now";
    EXPECT_EQ(Page->Controls().label_FilesAndSets->Caption(),
              QStringLiteral("Your sets and photos"));
    EXPECT_EQ(View->Count(), 23);
    EXPECT_EQ(SetsShown(), 3);
    EXPECT_EQ(View->Thumb(0).BottomText, QStringLiteral("Holidays"));
    EXPECT_FALSE(Page->Controls().bt_Prev->isEnabled());
    EXPECT_TRUE(Page->Controls().bt_Next->isEnabled());
    EXPECT_FALSE(Page->Controls().bt_BeginImport->isEnabled());

    // Marks on page 0 survive paging; the count covers every page.
    View->Select(3, true);
    View->Select(4, true);
    // Position 0 is a set entry. Selecting it does not add to MarkedCount, which stays at the 2
    // photos marked just before.
    View->Select(0, true);  // a set is opened, never marked
    EXPECT_EQ(Window->Batch().MarkedCount(), 2);
    EXPECT_EQ(Page->Controls().label_ImgSelAmount->Caption(), QStringLiteral("Images selected: 2"));
    EXPECT_TRUE(Page->Controls().bt_BeginImport->isEnabled());
    Page->bt_NextClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(View->Count(), 20);
    // One mark on page 1 brings the total to 3 across pages, as the caption on the last page
    // shows.
    View->Select(0, true);
    Page->bt_NextClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(View->Count(), 5);
    EXPECT_FALSE(Page->Controls().bt_Next->isEnabled());
    EXPECT_TRUE(Page->Controls().bt_Prev->isEnabled());
    EXPECT_EQ(Page->Controls().label_ImgSelAmount->Caption(), QStringLiteral("Images selected: 3"));
    // The getNotInSet request count is taken before paging back. If it is unchanged after
    // returning to pages 1 and 0, those listings were served from what was kept.
    const int requests = Fake.CountMethod(QStringLiteral("flickr.photos.getNotInSet"));
    Page->bt_PrevClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    Page->bt_PrevClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.photos.getNotInSet")), requests)
        << "a listing seen once is kept";
    EXPECT_TRUE(View->IsSelected(3) && View->IsSelected(4));
    EXPECT_FALSE(View->IsSelected(0));

    // A set: its title, the way up, its first page.
    const QRect cell = View->ThumbRect(0).translated(-View->ScrollOffset());
    ClickWidget(View->viewport(), cell.center());
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(Page->Controls().label_FilesAndSets->Caption(), QStringLiteral("Set: Holidays"));
    EXPECT_TRUE(Page->Controls().bt_Up->isEnabled());
    // Opening a set starts at its first page, whatever page the root listing was on.
    EXPECT_EQ(Page->BrowsePage, 0);
    EXPECT_EQ(View->Count(), 5);
    Page->bt_UpClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(View->Count(), 23);

    // "Select All" marks every photo shown and no set; "Deselect" unmarks them.
    Page->bt_SelectAllClick();
    EXPECT_EQ(Window->Batch().MarkedCount(), 21) << "20 here and one on page 1";
    EXPECT_FALSE(View->IsSelected(0));
    Page->bt_SelectAllClick();
    EXPECT_EQ(Window->Batch().MarkedCount(), 1);
}

// A listing lets events through while it fetches and draws thumbnails; it runs under the
// run guard, so the window stays as it was until the listing is done.
TEST_P(FlickrImportTest, ListingsRunUnderTheGuard) {
    int seen = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A tick does nothing until the session is busy. The post-increment lets only the first
        // busy tick run the checks and the click, so the tab is clicked once.
        if (!Window->Session().Busy() || seen++ > 0) {
            return;
        }
        EXPECT_TRUE(TRunGuard::Active());
        EXPECT_FALSE(Page->isEnabled());
        EXPECT_FALSE(Window->panel_TabsHolder->isEnabled());
        // The tab is clicked while the listing is in progress. Afterwards CurrentPage is still the
        // Import/Edit page, which shows the disabled window ignored the click.
        ClickWidget(Window->tab_WTM);
    });
    watch.start();
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    watch.stop();
    // A nonzero count proves the event loop ran timers during the listing. Without it, the checks
    // inside the lambda would never have run.
    ASSERT_GT(seen, 0) << "the listing let no event through";
    EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgImportEdit);
    EXPECT_FALSE(TRunGuard::Active());
    EXPECT_FALSE(Window->Session().Busy());
    EXPECT_TRUE(Page->isEnabled());
    EXPECT_TRUE(Window->panel_TabsHolder->isEnabled());
}

// Browsing can be left without importing: Escape or "Back" empty the page as a Cancel would,
// and adding from the computer or from Flickr is open again.
TEST_P(FlickrImportTest, BackAndEscapeLeaveBrowsing) {
    // The same round is run twice, first with the Escape key and then with the Back button. After
    // each round the page must be empty, so the second round starts from a fresh listing.
    for (bool escape : {true, false}) {
        Page->menu_fromFlickrClick();
        ASSERT_TRUE(WaitForFlickr(*Page));
        ASSERT_EQ(Page->ImportMode(), imFlickrBrowse);
        EXPECT_FALSE(Page->Controls().menu_fromComputer->isEnabled());
        // A mark is made before leaving, so an empty batch afterwards shows that the marks are
        // dropped along with the listing.
        View->Select(3, true);
        if (escape) {
            View->setFocus();
            QTest::keyClick(View, Qt::Key_Escape);
        } else {
            ASSERT_TRUE(Page->Controls().bt_BackFromFlickr->isVisible());
            ClickWidget(Page->Controls().bt_BackFromFlickr);
        }
        EXPECT_EQ(Page->ImportMode(), imEmpty) << escape;
        EXPECT_TRUE(Window->Batch().IsEmpty());
        EXPECT_FALSE(Window->Batch().FlickrBrowsing);
        EXPECT_EQ(View->Count(), 0);
        EXPECT_TRUE(Page->Controls().menu_fromComputer->isEnabled());
        EXPECT_TRUE(Page->Controls().menu_fromFlickr->isEnabled());
        EXPECT_TRUE(Window->frm_Flickr->Controls().label_LoginAction->isEnabled());
    }
}

TEST_P(FlickrImportTest, ImportDownloadsTheLargestSizesWithTextsAndKeepsSharedFiles) {
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    ASSERT_EQ(Page->ImportMode(), imFlickrBrowse);
    // Page 0 holds photos 45..26 (newest first); the seed makes every fifth a PNG.
    int png = -1;
    // The loop starts at position 3 to skip the three set entries, which have no FlickrId photo
    // behind them. The fake is read only under its lock.
    for (int t = 3; t < View->Count(); ++t) {
        const std::lock_guard lock(Fake.Lock());
        if (Fake.Photo(Entry(t)->FlickrId)->Format == QLatin1String("png")) {
            png = t;
            break;
        }
    }
    ASSERT_GE(png, 0);
    {
        const std::lock_guard lock(Fake.Lock());
        // The description and tags are changed on the fake after the listing. They can reach the
        // batch item only if the import fetches them again.
        TFakeFlickr::TPhoto* p = Fake.Photo(Entry(png)->FlickrId);
        p->Description = QStringLiteral("By the sea");
        p->Tags = {{QStringLiteral("t1"), QStringLiteral("sea")},
                   {QStringLiteral("t2"), QStringLiteral("sun")}};
    }
    const QString pngId = Entry(png)->FlickrId;
    // The thumbnail's path is kept so that the test can check the file was removed once the full
    // photo replaced it.
    const QString thumbPath = Entry(png)->CurrentPath;
    View->Select(png, true);
    // In "Best of" the first Holidays photo is listed again: marked there, unmarked in Holidays.
    Page->SetEntryClick(2);
    ASSERT_TRUE(WaitForFlickr(*Page));
    ASSERT_EQ(Page->Controls().label_FilesAndSets->Caption(), QStringLiteral("Set: Best of"));
    // Position 1 in "Best of" is the photo also listed in Holidays; its id is recorded to identify
    // the second imported item.
    View->Select(1, true);
    const QString shared = Entry(1)->FlickrId;
    Page->bt_UpClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    Page->SetEntryClick(0);  // Holidays: seen, nothing marked
    ASSERT_TRUE(WaitForFlickr(*Page));
    // Two marks are expected: the PNG on the root page and the shared photo marked in "Best of".
    // Visiting Holidays did not add its copy.
    ASSERT_EQ(Window->Batch().MarkedCount(), 2);

    Page->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_TRUE(Problems.isEmpty());
    EXPECT_EQ(Page->ImportMode(), imFlickrImported);
    EXPECT_TRUE(Window->frm_Flickr->Controls().label_LoginAction->isEnabled());
    TBatch& batch = Window->Batch();
    ASSERT_EQ(batch.Count(), 2);
    EXPECT_EQ(View->Count(), 2);
    EXPECT_TRUE(batch.FromFlickr);
    EXPECT_EQ(batch.FlickrOwnerId, TFakeFlickr::ProNsid());
    // The batch order of the two items is not fixed, so the PNG item is picked by its Flickr id.
    const TBatchItem* imported = batch.Item(0)->FlickrId == pngId ? batch.Item(0) : batch.Item(1);
    EXPECT_TRUE(imported->CurrentPath.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(imaging::FormatFromContent(imported->CurrentPath), imaging::TPicFormat::Png);
    EXPECT_FALSE(QFileInfo::exists(thumbPath)) << "the thumbnail made way for the photo";
    EXPECT_EQ(imported->Description, QStringLiteral("By the sea"));
    // The two tag texts come back joined with a trailing space after each: "sea sun ".
    EXPECT_EQ(imported->Tags, QStringLiteral("sea sun "));
    const TBatchItem* other = imported == batch.Item(0) ? batch.Item(1) : batch.Item(0);
    EXPECT_EQ(other->FlickrId, shared);
    EXPECT_TRUE(QFileInfo::exists(other->CurrentPath)) << "the copy in another set kept it";
    EXPECT_EQ(other->SetTitle, QStringLiteral("Best of"));
    {
        const std::lock_guard lock(Fake.Lock());
        // Comparing the file sizes shows the whole original was downloaded, not a smaller size.
        EXPECT_EQ(QFileInfo(other->CurrentPath).size(), Fake.Photo(shared)->File.size());
    }
}

// An imported photo's source is its download in the batch folder: a turn goes to a working
// copy beside it, and "Revert to original" brings back the download, never deleting it.
TEST_P(FlickrImportTest, RevertBringsBackTheDownloadedOriginal) {
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    ASSERT_EQ(Page->ImportMode(), imFlickrBrowse);
    int jpg = -1;
    // The loop condition stops at the first JPEG after the set entries.
    for (int t = 3; t < View->Count() && jpg < 0; ++t) {
        const std::lock_guard lock(Fake.Lock());
        if (Fake.Photo(Entry(t)->FlickrId)->Format == QLatin1String("jpg")) {
            jpg = t;
        }
    }
    ASSERT_GE(jpg, 0);
    View->Select(jpg, true);
    Page->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    ASSERT_EQ(Page->ImportMode(), imFlickrImported);
    ASSERT_EQ(View->Count(), 1);
    TBatchItem* item = Entry(0);
    QByteArray original;
    {
        const std::lock_guard lock(Fake.Lock());
        original = Fake.Photo(item->FlickrId)->File;  // made when it was first asked for
    }
    ASSERT_FALSE(original.isEmpty());
    const QString download = item->SourcePath;
    // Right after import, CurrentPath and SourcePath are the same downloaded file, and its bytes
    // match the fake's.
    ASSERT_EQ(item->CurrentPath, download);
    ASSERT_EQ(ReadBytes(download), original);
    const QSize size = View->Thumb(0).Original;
    View->Select(0, false);
    // The photo is unchanged, so Revert is not offered yet.
    EXPECT_FALSE(Page->Controls().menu_Revert->isEnabled());

    // A turn writes to a separate WorkPath that keeps the download's file name. The source bytes
    // stay the same, and the size caption swaps its width and height.
    Page->menu_RotateCCWClick();
    EXPECT_NE(item->WorkPath, download);
    EXPECT_EQ(item->CurrentPath, item->WorkPath);
    EXPECT_EQ(QFileInfo(item->WorkPath).fileName(), QFileInfo(download).fileName())
        << "the name output files are made from stays";
    EXPECT_EQ(ReadBytes(download), original) << "the download is not written over";
    EXPECT_EQ(View->Thumb(0).Original, size.transposed());
    const QString copy = item->WorkPath;
    ASSERT_TRUE(Page->Controls().menu_Revert->isEnabled());

    // Revert points CurrentPath back to the download, clears WorkPath, deletes the working copy
    // and restores the original size.
    ClickWidget(Page->Controls().menu_Revert);
    EXPECT_EQ(item->CurrentPath, download);
    EXPECT_TRUE(item->WorkPath.isEmpty());
    EXPECT_EQ(ReadBytes(download), original);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(View->Thumb(0).Original, size);
}

TEST_P(FlickrImportTest, CancelReturnsToBrowsingWithTheMarksAndAFailureSaysSo) {
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    // View positions 3 to 7 are five photos after the set entries.
    for (int t = 3; t < 8; ++t) {
        View->Select(t, true);
    }
    ASSERT_EQ(Window->Batch().MarkedCount(), 5);
    // Cancel pressed on the progress dialog while the first photo comes in.
    QTimer watcher;
    // This polls the top-level widgets on every event-loop turn and presses Cancel on the first
    // visible progress dialog. It then stops itself, so the import is cancelled only once.
    QObject::connect(&watcher, &QTimer::timeout, [&watcher] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<TFlickrProgressDlg*>(w);
                progress && progress->isVisible()) {
                progress->bt_CancelClick();
                watcher.stop();
            }
        }
    });
    watcher.start(0);
    Page->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    watcher.stop();
    EXPECT_TRUE(Problems.isEmpty());
    EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
    EXPECT_EQ(Window->Batch().MarkedCount(), 5) << "every mark kept";
    EXPECT_TRUE(Window->isEnabled());

    // The peer answers the second photo's size request with a server error.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Slow, 1);
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Slow, 1);
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Http500);
    Page->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(Problems, QList<int>{7});
    EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
    EXPECT_EQ(Window->Batch().MarkedCount(), 5) << "every mark kept";
    // A failed import leaves the browsing listing in place, with all five marks still held in the
    // batch.
    EXPECT_TRUE(Window->Batch().FlickrBrowsing);
    EXPECT_GT(View->Count(), 0);

    // An empty photostream says so and leaves the page empty.
    Problems.clear();
    {
        const std::lock_guard lock(Fake.Lock());
        // All photos owned by the pro account and every set are removed under the lock, so the
        // next root listing finds nothing.
        std::erase_if(Fake.Photos(), [](const TFakeFlickr::TPhoto& p) {
            return p.Owner == TFakeFlickr::ProNsid();
        });
        std::erase_if(Fake.Sets(), [](const TFakeFlickr::TSet&) { return true; });
    }
    // The page is still browsing from the failed import, so it is set back to empty before a new
    // listing is started.
    Page->SetImportMode(imEmpty);
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(Problems, QList<int>{6});
    EXPECT_EQ(Page->ImportMode(), imEmpty);
}

// While a listing waits on a server that does not answer, the window's thread keeps its pace
// and the status bar's Cancel ends the wait at once, with the request still held by the server.
TEST_P(FlickrImportTest, AStalledListingLeavesTheWindowAliveAndCancelEndsTheWait) {
    // The first REST request is held by the fake without an answer.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Stall);
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
    int beats = 0;
    QTimer beat;
    beat.setInterval(10);
    // Every 10 ms tick records the longest gap since the previous tick. A gap of 100 ms or less
    // while the listing waits shows the GUI thread was not blocked, and at least 20 beats cover
    // the 400 ms wait and more.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0) {
            longestGap = std::max(longestGap, now - last);
        }
        last = now;
        ++beats;
    });
    clock.start();
    beat.start();
    Page->menu_fromFlickrClick();
    EXPECT_TRUE(Page->FlickrRunning()) << "the click returns while the listing waits";
    QDeadlineTimer held(10000);
    // The loop polls for up to 10 seconds until the fake reports that it is holding the request,
    // so Cancel is pressed only during a real wait.
    while (Fake.Stalled() == 0 && !held.hasExpired()) {
        QTest::qWait(5);
    }
    ASSERT_EQ(Fake.Stalled(), 1);
    QTest::qWait(400);  // the window waits on the silent server a while
    EXPECT_TRUE(Page->FlickrRunning());
    QPushButton* cancel = Window->frm_StatBar->Controls().bt_Cancel;
    ASSERT_TRUE(cancel->isVisible() && cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitForFlickr(*Page, 5000)) << "Cancel ended the wait";
    beat.stop();
    // Stalled is still 1 after the wait ended, so Cancel did not depend on the server answering.
    EXPECT_EQ(Fake.Stalled(), 1) << "the wait ended while the server still held the request";
    EXPECT_LE(longestGap, 100) << "the window's thread was held";
    EXPECT_GE(beats, 20);
    EXPECT_TRUE(Problems.isEmpty()) << "a cancel is no failure";
    EXPECT_EQ(Page->ImportMode(), imEmpty);
    EXPECT_FALSE(TRunGuard::Active());
    EXPECT_FALSE(Window->Session().Busy());
    EXPECT_TRUE(Window->frm_Flickr->Controls().label_LoginAction->isEnabled());
    // The held request is released so that it cannot affect the second listing below.
    Fake.ReleaseStalls();

    // The client serves the next listing as before.
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_TRUE(Problems.isEmpty());
    // The new listing shows the same 23 thumbnails as a first listing, so the cancel left no state
    // behind.
    EXPECT_EQ(View->Count(), 23);
}

// A listing that fails says why in plain words, and the page is left empty.
TEST_P(FlickrImportTest, AFailedListingNamesItsCause) {
    // Each case changes either the REST host or the token. Both are saved here and restored at the
    // end of every iteration, so one case does not leak into the next.
    TFlickr& client = Window->Session().Client();
    const QString host = client.Config.RestHost;
    const QString token = client.Token;
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        const char* Words;
    };
    const TCase cases[] = {
        {"answer too large",
         [&] { Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Huge, 20); },
         "Flickr's answer was too large (over 8 MB)"},
        {"connection refused",
         [&] { client.Config.RestHost = QStringLiteral("http://127.0.0.1:1"); },
         "The connection to Flickr was refused"},
        {"Flickr's own refusal", [&] { client.Token = QStringLiteral("72157-not-a-token"); },
         "Flickr refused the request: Invalid auth token"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Problems.clear();
        Reasons.clear();
        // The failure is arranged before the click. The problem list and reasons are cleared
        // first, so each case must produce exactly one reason.
        c.Arrange();
        Page->menu_fromFlickrClick();
        ASSERT_TRUE(WaitForFlickr(*Page));
        EXPECT_EQ(Problems, QList<int>{kMsgInteractionError});
        ASSERT_EQ(Reasons.size(), 1);
        EXPECT_TRUE(Reasons[0].contains(QLatin1String(c.Words))) << Reasons[0].toStdString();
        EXPECT_EQ(Page->ImportMode(), imEmpty);
        EXPECT_FALSE(Window->Session().Busy());
        client.Config.RestHost = host;
        client.Token = token;
    }
}

// A listing that times out says so in the page's own problem dialog, which its OK closes.
TEST_P(FlickrImportTest, ATimedOutListingSaysSoInTheProblemDialog) {
    // The real problem dialog is used here. A 1-second REST timeout against a stalled server
    // forces the timeout path within the test's wait.
    Page->ShowProblem = RealShowProblem;
    Window->Session().Client().RestTimeoutSeconds = 1;
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Stall);
    QString message;
    QString explanation;
    QTimer person;
    // Every 10 ms this looks for a visible modal error dialog, copies its two captions once (an
    // empty message means not yet copied), and clicks bt_Cancel to close it.
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TErrorDlg*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && message.isEmpty()) {
            message = dialog->label_Msg->Caption();
            explanation = dialog->label_Expl->Caption();
            ClickWidget(dialog->bt_Cancel);
        }
    });
    person.start(10);
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    person.stop();
    // The stalled request is released after the wait so the fake is free for teardown.
    Fake.ReleaseStalls();
    EXPECT_EQ(message, QStringLiteral("Flickr interaction error occured"));
    EXPECT_TRUE(explanation.startsWith(
        QStringLiteral("Flickr did not answer in time: the request timed out after 1 second.")))
        << explanation.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "OK closed it";
    EXPECT_EQ(Page->ImportMode(), imEmpty);
}

// An import waiting on a stalled download ends at the progress dialog's Cancel, with every mark
// kept; a download that fails says why.
TEST_P(FlickrImportTest, AStalledImportEndsAtCancelAndAFailedDownloadSaysWhy) {
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    View->Select(3, true);
    View->Select(4, true);
    std::string files;  // where the first marked photo's files are served
    {
        const std::lock_guard lock(Fake.Lock());
        const TFakeFlickr::TPhoto* first = Fake.Photo(Entry(3)->FlickrId);
        // The path prefix "/server/id_" is built from the first marked photo. The stall therefore
        // hits only that photo's file downloads, not the REST calls.
        files = QStringLiteral("/%1/%2_").arg(first->Server, first->Id).toStdString();
    }
    Fake.ScriptFault(files, TFakeFlickr::TFault::Stall);
    Page->bt_BeginImportClick();
    // FlickrRunning right after the click shows that the import continues after the handler
    // returns.
    ASSERT_TRUE(Page->FlickrRunning());
    QDeadlineTimer held(10000);
    while (Fake.Stalled() == 0 && !held.hasExpired()) {
        QTest::qWait(5);
    }
    ASSERT_EQ(Fake.Stalled(), 1) << "the download is held by the server";
    TFlickrProgressDlg* progress = nullptr;
    // This finds the visible progress dialog among the top-level widgets; if there were several,
    // the last one found would be used.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<TFlickrProgressDlg*>(w); p && p->isVisible()) {
            progress = p;
        }
    }
    ASSERT_NE(progress, nullptr);
    ClickWidget(progress->bt_Cancel);
    ASSERT_TRUE(WaitForFlickr(*Page, 5000)) << "Cancel ended the wait";
    EXPECT_EQ(Fake.Stalled(), 1);
    EXPECT_TRUE(Problems.isEmpty());
    EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
    EXPECT_EQ(Window->Batch().MarkedCount(), 2);
    Fake.ReleaseStalls();

    // This time the same file path answers with HTTP 500. The reported reason must name the
    // status, and the two marks must survive.
    Fake.ScriptFault(files, TFakeFlickr::TFault::Http500);
    Page->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    EXPECT_EQ(Problems, QList<int>{kMsgInteractionError});
    ASSERT_EQ(Reasons.size(), 1);
    EXPECT_TRUE(Reasons[0].contains(QLatin1String("HTTP status 500"))) << Reasons[0].toStdString();
    EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
    EXPECT_EQ(Window->Batch().MarkedCount(), 2);
}

// With widths 75, 1024, 0, 1024 and 240, the pick is "Large", the first of the two 1024-wide
// entries. In this list, a tie keeps the earlier entry.
TEST(FlickrBrowseTest, TheLargestSizeAndSafeExtensions) {
    TFlickrSizeList sizes(nullptr);
    for (const auto& [label, width] : std::vector<std::pair<const char*, int>>{
             {"Square", 75}, {"Large", 1024}, {"Zero", 0}, {"Also large", 1024}, {"Small", 240}}) {
        auto size = std::make_unique<TFlickrSize>();
        size->Label = QLatin1String(label);
        size->Width = width;
        sizes.Sizes.push_back(std::move(size));
    }
    ASSERT_NE(flickrbrowse::ChooseDownloadSize(sizes), nullptr);
    EXPECT_EQ(flickrbrowse::ChooseDownloadSize(sizes)->Label, QStringLiteral("Large"));
    // The extension is lowercased and the query is dropped. An address with no extension, one with
    // a path climb or one with an overlong extension falls back to ".jpg".
    const std::pair<const char*, const char*> extensions[] = {
        {"http://h/1/2_3_o.PNG", ".png"},
        {"http://h/1/2_3_o.jpg?x=1", ".jpg"},
        {"http://h/1/2_3_o", ".jpg"},
        {"http://h/1/2_3_o.j/../../x", ".jpg"},
        {"http://h/1/2_3_o.toolongext", ".jpg"}};
    for (const auto& [address, ext] : extensions) {
        EXPECT_EQ(flickrbrowse::DownloadExtension(QLatin1String(address)), QLatin1String(ext))
            << address;
    }
}

// A size answer may name any address: only a picture over http or https becomes a photo.
TEST_P(FlickrImportTest, ADownloadThatIsNoPictureFailsAndChangesNothing) {
    const QString secret = Scratch(QStringLiteral("secret.jpg"));
    // The file starts like a JPEG, so only its bytes, not its format, tell it apart from a real
    // download.
    WriteBytes(secret, "\xFF\xD8\xFF local file, not Flickr's");
    for (const QString& source : {QStringLiteral("file://") + secret,
                                  Fake.BaseUrl() + QStringLiteral("/people/12345678@N00/"),
                                  Fake.BaseUrl() + QStringLiteral("/no/such/photo.jpg")}) {
        SCOPED_TRACE(source.toStdString());
        Problems.clear();
        // Every size answer from the fake now names this source, so the import's download goes
        // there.
        Fake.SizeSourceOverride = source;
        // The page is reset to empty each round, so every source is tested from a fresh listing
        // and import.
        Page->SetImportMode(imEmpty);
        Page->menu_fromFlickrClick();
        ASSERT_TRUE(WaitForFlickr(*Page));
        View->Select(3, true);
        const QString thumb = Entry(3)->CurrentPath;
        const QByteArray before = ReadBytes(thumb);
        Page->bt_BeginImportClick();
        ASSERT_TRUE(WaitForFlickr(*Page));
        EXPECT_EQ(Problems, QList<int>{7}) << "the import says it failed";
        EXPECT_EQ(Page->ImportMode(), imFlickrBrowse);
        // A failed download must not write over the thumbnail of the photo it was meant to
        // replace.
        EXPECT_EQ(ReadBytes(thumb), before) << "the thumbnail is untouched";
        for (int i = 0; i < Window->Batch().Count(); ++i) {
            const TBatchItem* item = Window->Batch().Item(i);
            // No file in the batch may hold the local file's bytes, whichever address was offered.
            EXPECT_NE(ReadBytes(item->CurrentPath), ReadBytes(secret));
        }
    }
}

// A photo's answer without a description gives an empty one, not the not-loaded mark.
TEST_P(FlickrImportTest, AMissingDescriptionIsEmpty) {
    // Only getInfo answers are rewritten. Both a self-closed description element and one with text
    // are removed, and every other method's payload passes unchanged.
    Fake.RewriteAnswer = [](const QString& method, const QString& payload) {
        QString out = payload;
        return method == QLatin1String("flickr.photos.getInfo")
                   ? out.remove(QRegularExpression(
                         QStringLiteral("<description */>|<description>[^<]*</description>")))
                   : out;
    };
    Page->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    View->Select(3, true);
    Page->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*Page));
    ASSERT_EQ(Page->ImportMode(), imFlickrImported);
    ASSERT_EQ(Window->Batch().Count(), 1);
    // A null QString is expected, so a missing element gives empty text rather than any
    // placeholder.
    EXPECT_EQ(Window->Batch().Item(0)->Description, QString());
}

// Registers the parameterized FlickrImportTest cases with the macro's parameters. FlickrBrowseTest
// is a plain TEST and runs once.
INSTANTIATE_FOR_BOTH_SCHEMES(FlickrImportTest);
