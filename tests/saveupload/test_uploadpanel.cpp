/*
 * Tests the Flickr upload panel of the save/upload page against the fake Flickr server the base
 * fixture runs as `Fake`. SetUp swaps each of the page's user-facing hooks for a recorder, so no
 * modal window opens and every test can check what would have been asked or shown. It then imports
 * three generated JPEGs and moves to the page. Each test clicks controls and waits through
 * WaitForFlickr until the page's Flickr work ends. It then checks the controls, the batch items
 * behind the thumbnails and the requests and data the fake server kept. Every test runs once per
 * scheme supplied by INSTANTIATE_FOR_BOTH_SCHEMES.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "accounts/frm_flickr.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/end_dlg.h"
#include "controls/flickr_progressdlg.h"
#include "controls/frm_statbar.h"
#include "controls/runguard.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "importedit/frm_importedit.h"
#include "saveupload/flickr_advoptdlg.h"
#include "saveupload/frm_saveupload.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "window/iface.h"

// The "Upload to Flickr" panel in the window, signed in to the loopback peer's pro account.
class UploadPanelTest : public TFlickrWindowSchemeTest {
protected:
    // The base SetUp runs first, since every step below reads Window from it.
    void SetUp() override {
        TFlickrWindowSchemeTest::SetUp();
        Page = Window->frm_SaveUpload;
        // Every question is recorded by id and answered with 5, so no message box blocks the run;
        // tests check that Asked stays empty to prove nothing was asked.
        Page->AskUser = [this](int id, const QString&, const QString&) {
            Asked << id;
            return 5;
        };
        // Messages are collected rather than shown; an upload that ends well is expected to leave
        // this list empty.
        Page->ShowMessage = [this](const QString& m) { Messages << m; };
        // Always answers yes, so a confirmation such as the one before replacing photos goes
        // ahead; the question text is kept so its wording can be checked.
        Page->AskYesNo = [this](const QString& question) {
            Questions << question;
            return true;
        };
        // Records the address the end dialog would open and returns mrBack; the upload tests read
        // the uploaded photo ids from the query part of this address.
        Page->ShowUploadEndDialog = [this](const QString& address) {
            EndAddresses << address;
            return static_cast<int>(TEndForm::mrBack);
        };
        // Three 120x90 pattern files are written to the scratch folder and added through the
        // import page. Every test therefore starts with three thumbnails, the first titled
        // "harbour" after its file name.
        QStringList files;
        for (const char* name : {"harbour.jpg", "tram.jpg", "castle.jpg"}) {
            const QString path = Scratch(QLatin1String(name));
            WritePattern(path, 120, 90);
            files << path;
        }
        Window->frm_ImportEdit->AddFiles(files);
        Window->GotoPage(TForm1::pgSaveUpload);
        // Taken after GotoPage, once the save/upload page shows the thumbnails.
        View = Window->Thumbs().View;
    }
    // A click that starts Flickr work on the page, followed to the work's end.
    void ClickAndWait(QWidget* widget) {
        // EXPECT rather than ASSERT, so a wait that times out is recorded and the test still goes
        // on to its own checks.
        ClickWidget(widget);
        EXPECT_TRUE(WaitForFlickr(*Page));
    }
    // With keep true the photo is added to the selection; with false it replaces the selection, as
    // the tests' one-photo and three-photo steps rely on.
    void Select(int k, bool keep) { View->Select(k, keep); }
    // Maps a thumbnail position to its batch item through the view's image id, so k follows the
    // thumbnail order shown.
    TBatchItem* Item(int k) { return Window->Batch().Item(View->ImageId(k)); }

    TFrame_SaveUpload* Page = nullptr;
    TThumbsView* View = nullptr;
    // Filled only by the stubs set in SetUp; gtest builds a new fixture for each test, so they
    // start empty every time.
    QList<int> Asked;
    QStringList Messages;
    QStringList Questions;
    QStringList EndAddresses;
};

TEST_P(UploadPanelTest, OpeningReadsTheAccountAndTheEditorsFollowTheSelection) {
    // Opening the save panel first shows the upload panel collapsed to its header, and lets the
    // test check that opening the upload panel closes the save panel.
    ClickWidget(Page->Controls().menu_SaveToDisk);
    EXPECT_FALSE(Page->Controls().bt_UploadFlickr->isVisible())
        << "a collapsed panel shows its header only";
    EXPECT_TRUE(Page->Controls().menu_UploadFlickr->isVisible());
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_TRUE(Page->Controls().bt_UploadFlickr->isVisible());
    ASSERT_TRUE(Page->UploadPanelOpen());
    EXPECT_FALSE(Page->SavePanelOpen()) << "one panel at a time";
    EXPECT_TRUE(Asked.isEmpty());
    // Quota, set allowance and the three photosets are what the fake's pro account serves on
    // opening.
    EXPECT_EQ(Page->Controls().LE_LeftMonth->text(), QStringLiteral("2048.0 Mb"));
    EXPECT_EQ(Page->Meta().NewSetAllowance(), -1);
    ASSERT_EQ(Page->Meta().Photosets().size(), 3u);
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 2);
    EXPECT_FALSE(Page->Controls().EB_Title->isEnabled());
    // The batch is not marked FromFlickr, so there is nothing on the account to replace.
    EXPECT_FALSE(Page->Controls().CB_Replace->isEnabled()) << "the batch did not come from Flickr";

    // One photo: its title from the file name, kept; typing changes its own texts.
    Select(0, false);
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 3);
    EXPECT_TRUE(Page->Controls().EB_Title->isEnabled());
    EXPECT_EQ(Page->Controls().EB_Title->text(), QStringLiteral("harbour"));
    EXPECT_EQ(Item(0)->Title, QStringLiteral("harbour"));
    // Typing goes straight into the selected item with no commit step, as the next check shows for
    // a single photo.
    Page->Controls().EB_Description->setFocus();
    QTest::keyClicks(Page->Controls().EB_Description, QStringLiteral("At dawn"));
    EXPECT_EQ(Item(0)->Description, QStringLiteral("At dawn"));
    // A set from the combo goes to the list and into the item; its remove mark takes it back.
    ASSERT_EQ(Page->Controls().CB_Sets->count(), 4);
    EXPECT_EQ(Page->Controls().CB_Sets->itemText(0), QStringLiteral("Select set"));
    // Emitting activated picks the first real set without opening the popup; the chosen set then
    // leaves the combo, which drops from four entries to three.
    Q_EMIT Page->Controls().CB_Sets->activated(1);
    ASSERT_EQ(Page->Controls().LB_SetList->count(), 1);
    EXPECT_EQ(Item(0)->Sets, QStringLiteral("Holidays"));
    EXPECT_EQ(Page->Controls().CB_Sets->count(), 3);
    // The row's rectangle is used to click by position: the remove mark is at the row's left end,
    // so a click 5 px from the right edge must miss it and a click at x = 6 must hit it.
    const QRect row =
        Page->Controls().LB_SetList->visualItemRect(Page->Controls().LB_SetList->item(0));
    ClickWidget(Page->Controls().LB_SetList->viewport(),
                QPointF(row.right() - 5, row.center().y()));
    EXPECT_EQ(Page->Controls().LB_SetList->count(), 1) << "the right part of a row removes nothing";
    ClickWidget(Page->Controls().LB_SetList->viewport(), QPointF(6, row.center().y()));
    EXPECT_EQ(Page->Controls().LB_SetList->count(), 0);
    EXPECT_TRUE(Item(0)->Sets.isEmpty());

    // A new set typed in.
    ClickWidget(Page->Controls().bt_NewSet);
    ASSERT_TRUE(Page->Controls().CB_Sets->isEditable());
    // Typed as the keyboard does it: the combo holds the focus and hands keys to its editor.
    QTest::keyClicks(Page->Controls().CB_Sets, QStringLiteral("Lisbon 2026"));
    QTest::keyClick(Page->Controls().CB_Sets, Qt::Key_Return);
    EXPECT_FALSE(Page->Controls().CB_Sets->isEditable());
    EXPECT_EQ(Item(0)->Sets, QStringLiteral("Lisbon 2026"));
    // The new set is appended last to the photosets with an empty Id until an upload creates it on
    // Flickr.
    EXPECT_TRUE(Page->Meta().Photosets().back().Id.isEmpty()) << "made on the first upload";

    // Three photos: the labels say so; a description typed is added to each on the next change.
    Select(1, true);
    Select(2, true);
    EXPECT_EQ(Page->Controls().label_Descr->Caption(),
              QStringLiteral("Add to existing descriptions:"));
    EXPECT_TRUE(Page->Controls().EB_Description->toPlainText().isEmpty());
    Page->Controls().EB_Description->setFocus();
    QTest::keyClicks(Page->Controls().EB_Description, QStringLiteral("Portugal"));
    EXPECT_EQ(Item(1)->Description, QString()) << "not yet";
    // Deselecting applies the held text to all three photos that were selected. It is appended
    // after a CRLF to an existing description ("At dawn" becomes "At dawn\r\nPortugal") and stands
    // alone where there was none.
    View->Deselect(2);
    EXPECT_EQ(Item(0)->Description, QStringLiteral("At dawn\r\nPortugal"));
    EXPECT_EQ(Item(1)->Description, QStringLiteral("Portugal"));
    EXPECT_EQ(Item(2)->Description, QStringLiteral("Portugal"));

    // More options for the two selected: stored in both items.
    Page->ExecDialog = [](QDialog& dialog) {
        auto& options = dynamic_cast<TFlickrAdvOptDialog&>(dialog);
        options.show();
        EXPECT_EQ(options.label_WhoSeePhoto->Caption(), QStringLiteral("Who can see the photos?"));
        options.RB_OnlyYou->click();
        options.CB_Family->setChecked(true);
        options.bt_ApplyClick();
        return options.result();
    };
    ClickAndWait(Page->Controls().menu_MoreFlickrOptions);
    EXPECT_TRUE(Page->Meta().AccountDefaults().PrefsLoaded);
    EXPECT_TRUE(Item(0)->HasOwnOptions && Item(1)->HasOwnOptions);
    EXPECT_FALSE(Item(2)->HasOwnOptions);
    EXPECT_EQ(Item(1)->Privacy, 3);
    // The account's defaults are read once for the account signed in.
    const int prefsReads = Fake.CountMethod(QStringLiteral("flickr.prefs.getPrivacy"));
    EXPECT_EQ(prefsReads, 1);
    ClickAndWait(Page->Controls().menu_MoreFlickrOptions);
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.prefs.getPrivacy")), prefsReads);

    // "Select All" is a selection like any other: the editors and the hint follow it.
    View->DeselectAll();
    View->OnImageDeselect(-1);
    EXPECT_FALSE(Page->Controls().EB_Title->isEnabled());
    ClickWidget(Page->Controls().bt_SelectAll);
    EXPECT_TRUE(Page->Controls().EB_Title->isEnabled());
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 3);
    EXPECT_EQ(Page->Controls().bt_SelectAll->CaptionIndex(), 1);

    // Closing the panel clears and disables the editors.
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_FALSE(Page->UploadPanelOpen());
    EXPECT_FALSE(Page->Controls().bt_UploadFlickr->isVisible());
    EXPECT_FALSE(Page->Controls().EB_Title->isEnabled());
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 0);
}

// Titles and sets are written into the items directly, without the editors; photo 1 also gets two
// space-separated tags.
TEST_P(UploadPanelTest, UploadingSendsEveryPhotoWithItsMetadataAndEndsAtTheUploaderPage) {
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    ASSERT_TRUE(Page->UploadPanelOpen());
    for (int k = 0; k < 3; ++k) {
        Item(k)->Title = QStringLiteral("Photo %1").arg(k);
        Item(k)->Sets = QStringLiteral("Trip");
    }
    Item(1)->Tags = QStringLiteral("tram lisboa");
    // While it runs, the progress dialog sits over the middle of the pictures.
    QPoint dialogCentre;
    // A zero-interval timer keeps firing while WaitForFlickr runs the event loop. It records the
    // centre of the visible progress dialog, so the last position seen is kept.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TFlickrProgressDlg*>(w) && w->isVisible()) {
                dialogCentre = w->geometry().center();
            }
        }
    });
    watcher.start(0);
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    watcher.stop();
    const QPoint pictures = Page->Controls().panel_MViewHolder->mapToGlobal(
        Page->Controls().panel_MViewHolder->rect().center());
    // Centres may differ by rounding, so up to 4 px in summed x and y distance is allowed.
    EXPECT_LE((dialogCentre - pictures).manhattanLength(), 4);
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(Messages.isEmpty());
    ASSERT_EQ(EndAddresses.size(), 1);
    EXPECT_TRUE(EndAddresses[0].startsWith(Fake.BaseUrl() +
                                           QStringLiteral("/tools/uploader_edit.gne?ids=")));
    // The ids follow the first '=' as a comma-separated list: one per uploaded photo, three here.
    const QStringList ids = EndAddresses[0].section(QLatin1Char('='), 1).split(QLatin1Char(','));
    ASSERT_EQ(ids.size(), 3);
    EXPECT_FALSE(Window->Session().Busy());
    EXPECT_TRUE(Window->isEnabled()) << "the progress dialog has let the window go";
    EXPECT_TRUE(View->isEnabled());
    // Nothing was selected, so all three photos were uploaded, and the test expects all three to
    // be selected afterwards.
    EXPECT_EQ(View->SelectedCount(), 3) << "none was selected: all went and stay selected";
    EXPECT_TRUE(Page->Controls().EB_Title->isEnabled()) << "the editors follow the selection";
    EXPECT_TRUE(Page->Controls().EB_Description->isEnabled());
    // The fake's data is read under its own lock, held from here to the end of the test.
    const std::lock_guard lock(Fake.Lock());
    EXPECT_EQ(Fake.Photo(ids[0])->Title, QStringLiteral("Photo 0"));
    EXPECT_EQ(Fake.Photo(ids[1])->Tags.size(), 2u);
    // The loop keeps the last set titled "Trip"; its photo list must equal the ids in upload
    // order.
    const TFakeFlickr::TSet* trip = nullptr;
    for (const TFakeFlickr::TSet& s : Fake.Sets()) {
        if (s.Title == QLatin1String("Trip")) {
            trip = &s;
        }
    }
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->Photos, ids);
    // The final request of the run must be the quota read.
    EXPECT_EQ(Fake.Requests().back().Method, QStringLiteral("flickr.people.getUploadStatus"))
        << "the quota is read again at the end";
}

// A photo that carries its own title, description and keywords shows them in grey, marked
// "from the photo", in the editors the user has left empty; what is typed goes instead.
TEST_P(UploadPanelTest, APhotosOwnCaptionsShowInGreyUntilTypedOver) {
    // exiftool writes an XMP title, a description and two subjects, one of them with a space, into
    // a fourth file, added through the import page.
    const QString tagged = Scratch(QStringLiteral("dawn.jpg"));
    WritePattern(tagged, 120, 90);
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-XMP-dc:Title=Harbour at dawn"),
             QStringLiteral("-XMP-dc:Description=Boats in the fog"),
             QStringLiteral("-XMP-dc:Subject=New York"), QStringLiteral("-XMP-dc:Subject=harbour"),
             tagged});
    Window->GotoPage(TForm1::pgImportEdit);
    Window->frm_ImportEdit->AddFiles({tagged});
    Window->GotoPage(TForm1::pgSaveUpload);
    ASSERT_EQ(View->Count(), 4);
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    ASSERT_TRUE(Page->UploadPanelOpen());
    const auto& c = Page->Controls();
    // These marks are looked up by object name under the panel, because the page's Controls() does
    // not list them.
    auto* ownTitle = c.panel_UploadFlickr->findChild<TMyLabel*>(QStringLiteral("label_OwnTitle"));
    auto* ownDescr = c.panel_UploadFlickr->findChild<TMyLabel*>(QStringLiteral("label_OwnDescr"));
    auto* ownTags = c.panel_UploadFlickr->findChild<TMyLabel*>(QStringLiteral("label_OwnTags"));
    ASSERT_TRUE(ownTitle && ownDescr && ownTags);

    Select(3, false);
    EXPECT_TRUE(c.EB_Title->text().isEmpty());
    EXPECT_EQ(c.EB_Title->placeholderText(), QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(c.EB_Description->placeholderText(), QStringLiteral("Boats in the fog"));
    // The keyword holding a space is shown in quotes, and keywords are separated by a single
    // space.
    EXPECT_EQ(c.EB_Tags->placeholderText(), QStringLiteral("\"New York\" harbour"));
    // A photo with its own title gets no file-name title, so the item's Title stays empty and only
    // the placeholder shows.
    EXPECT_TRUE(Item(3)->Title.isEmpty()) << "no file name in place of the photo's own title";
    EXPECT_TRUE(ownTitle->isVisible() && ownDescr->isVisible() && ownTags->isVisible());
    EXPECT_EQ(ownTitle->Caption(), QStringLiteral("from the photo"));
    // Screenshots are saved only when BRONTAIL_SHOTS names a folder; otherwise these steps are
    // skipped.
    const QString shots = qEnvironmentVariable("BRONTAIL_SHOTS");
    if (!shots.isEmpty()) {
        Window->grab().save(shots + QStringLiteral("/upload-own-captions.png"));
    }

    // Typing replaces the title; the mark goes with it, the others stay.
    c.EB_Title->setFocus();
    QTest::keyClicks(c.EB_Title, QStringLiteral("Mine"));
    EXPECT_EQ(Item(3)->Title, QStringLiteral("Mine"));
    EXPECT_FALSE(ownTitle->isVisible());
    EXPECT_TRUE(ownDescr->isVisible());
    if (!shots.isEmpty()) {
        Window->grab().save(shots + QStringLiteral("/upload-own-typed.png"));
    }

    // A photo with nothing of its own shows no grey text and no mark.
    Select(0, false);
    EXPECT_EQ(c.EB_Title->text(), QStringLiteral("harbour"));
    EXPECT_TRUE(c.EB_Description->placeholderText().isEmpty());
    EXPECT_FALSE(ownDescr->isVisible() || ownTags->isVisible());

    // Uploaded: the typed title, and the photo's own description and tags.
    Select(3, false);
    EXPECT_EQ(c.EB_Title->text(), QStringLiteral("Mine"));
    ClickAndWait(c.bt_UploadFlickr);
    ASSERT_EQ(EndAddresses.size(), 1);
    const QString id = EndAddresses[0].section(QLatin1Char('='), 1);
    const std::lock_guard lock(Fake.Lock());
    const TFakeFlickr::TPhoto* sent = Fake.Photo(id);
    ASSERT_TRUE(sent) << id.toStdString();
    EXPECT_EQ(sent->Title, QStringLiteral("Mine"));
    // The description and tags left untyped go up as the photo's own, and "New York" arrives as
    // one tag with its space.
    EXPECT_EQ(sent->Description, QStringLiteral("Boats in the fog"));
    ASSERT_EQ(sent->Tags.size(), 2u);
    EXPECT_EQ(sent->Tags[0].Raw, QStringLiteral("New York"));
}

TEST_P(UploadPanelTest, AFailingOrBusyAccountKeepsThePanelShut) {
    QStringList explained;
    // Same stub as in SetUp, but also keeping the explanation text shown with the question.
    Page->AskUser = [&](int id, const QString&, const QString& explanation) {
        Asked << id;
        explained << explanation;
        return 5;
    };
    // Every REST call fails with HTTP 500, so opening fails; one question is expected, and the
    // header caption must return to its idle text.
    Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Http500);
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_FALSE(Page->UploadPanelOpen());
    EXPECT_EQ(Asked, QList<int>{7});
    ASSERT_EQ(explained.size(), 1);
    EXPECT_TRUE(
        explained[0].startsWith(QStringLiteral("Flickr answered with an error (HTTP status 500).")))
        << explained[0].toStdString();
    EXPECT_FALSE(Window->Session().Busy());
    EXPECT_TRUE(Page->isEnabled());
    EXPECT_EQ(Page->Controls().menu_UploadFlickr->Caption(), QStringLiteral("Upload to Flickr"));

    // While another Flickr run holds the session, nothing is asked of Flickr.
    const int asked = Fake.CountMethod(QStringLiteral("flickr.people.getUploadStatus"));
    // While the session is marked busy, the click must not read the quota; the request count
    // staying unchanged shows that.
    Window->Session().SetBusy(true);
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    Window->Session().SetBusy(false);
    EXPECT_FALSE(Page->UploadPanelOpen());
    EXPECT_EQ(Fake.CountMethod(QStringLiteral("flickr.people.getUploadStatus")), asked);

    // The test expects the earlier fault not to touch this click: the panel opens with no new
    // question.
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_TRUE(Page->UploadPanelOpen()) << "the next click tries again";
    EXPECT_EQ(Asked.size(), 1);
}

TEST_P(UploadPanelTest, ReplaceIsOfferedForTheAccountsOwnImportAndShowsTheSourceSet) {
    TBatch& batch = Window->Batch();
    // Marks the batch as imported from the pro account's own photos. The item's SetTitle
    // ("Holidays") is its source set, and Sets ("Family") is what the user chose.
    batch.FromFlickr = true;
    batch.FlickrOwnerId = TFakeFlickr::ProNsid();
    Item(0)->SetTitle = QStringLiteral("Holidays");
    Item(0)->Sets = QStringLiteral("Family");
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    ASSERT_TRUE(Page->UploadPanelOpen());
    ASSERT_TRUE(Page->Controls().CB_Replace->isEnabled());
    Select(0, false);
    ASSERT_EQ(Page->Controls().LB_SetList->count(), 1);
    EXPECT_EQ(Page->Controls().LB_SetList->item(0)->text(), QStringLiteral("Family"));

    // With Replace checked, the list shows the source set and every set and option control is
    // locked; unchecking restores the chosen set and the controls.
    Page->Controls().CB_Replace->click();
    EXPECT_EQ(Page->Controls().LB_SetList->item(0)->text(), QStringLiteral("Holidays"));
    EXPECT_FALSE(Page->Controls().LB_SetList->isEnabled());
    EXPECT_FALSE(Page->Controls().CB_Sets->isEnabled());
    EXPECT_FALSE(Page->Controls().menu_MoreFlickrOptions->isEnabled());
    EXPECT_TRUE(Page->Controls().bt_NewSet->isHidden());
    Page->Controls().CB_Replace->click();
    EXPECT_EQ(Page->Controls().LB_SetList->item(0)->text(), QStringLiteral("Family"));
    EXPECT_TRUE(Page->Controls().LB_SetList->isEnabled());
    EXPECT_FALSE(Page->Controls().bt_NewSet->isHidden());

    // Another account's photos cannot be replaced.
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    batch.FlickrOwnerId = TFakeFlickr::FreeNsid();
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_FALSE(Page->Controls().CB_Replace->isEnabled());
}

// The same through a real import from the account's own photostream.
TEST_P(UploadPanelTest, ReplaceIsOfferedAfterImportingTheAccountsOwnPhotos) {
    TFrame_ImportEdit* importPage = Window->frm_ImportEdit;
    Window->GotoPage(TForm1::pgImportEdit);
    // Opens the import page's Flickr browse mode and imports the fourth listed photo; afterwards
    // the batch is in the imported mode.
    importPage->menu_fromFlickrClick();
    ASSERT_TRUE(WaitForFlickr(*importPage));
    ASSERT_EQ(importPage->ImportMode(), imFlickrBrowse);
    View->Select(3, true);
    importPage->bt_BeginImportClick();
    ASSERT_TRUE(WaitForFlickr(*importPage));
    ASSERT_EQ(importPage->ImportMode(), imFlickrImported);
    Window->GotoPage(TForm1::pgSaveUpload);
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    ASSERT_TRUE(Page->UploadPanelOpen());
    ASSERT_TRUE(Page->Controls().CB_Replace->isEnabled());

    // Uploading with Replace checked replaces the photo it came from; nothing new appears.
    TBatchItem* item = Item(0);
    // The imported item keeps the id of the photo it came from, which the replace must target.
    const QString id = item->FlickrId;
    size_t before = 0;
    {
        const std::lock_guard lock(Fake.Lock());
        before = Fake.Photos().size();
    }
    Select(0, false);
    Page->Controls().CB_Replace->click();
    ClickAndWait(Page->Controls().bt_UploadFlickr);
    // Replacing asks once through AskYesNo, which answers yes. The photo count must stay the same
    // and the original photo's Replaced counter must reach 1.
    ASSERT_EQ(Questions.size(), 1) << "replace asks first";
    EXPECT_TRUE(Questions[0].startsWith(QStringLiteral("Replace 1 photo(s) on Flickr")));
    const std::lock_guard lock(Fake.Lock());
    EXPECT_EQ(Fake.Photos().size(), before);
    ASSERT_NE(Fake.Photo(id), nullptr);
    EXPECT_EQ(Fake.Photo(id)->Replaced, 1);
}

// While the account is read from a server that does not answer, the window's thread goes on
// and the status bar's Cancel ends the wait at once, the request still held by the server; the
// page is usable afterwards. Both reads the page makes before it shows something: the panel
// opening, and "More options" the first time.
TEST_P(UploadPanelTest, AStalledAccountReadLeavesTheWindowAliveAndCancelEndsTheWait) {
    int dialogs = 0;
    // Counts dialogs and rejects each one; a cancelled read must open none.
    Page->ExecDialog = [&dialogs](QDialog&) {
        ++dialogs;
        return static_cast<int>(QDialog::Rejected);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        TMyLabel* Click;
    };
    // Two cases, each with a setup step and the label to click. The second opens the panel and
    // selects a photo, so "More options" has something to work on.
    const TCase cases[] = {
        {"opening the panel", [] {}, Page->Controls().menu_UploadFlickr},
        {"more options",
         [this] {
             ClickAndWait(Page->Controls().menu_UploadFlickr);
             ASSERT_TRUE(Page->UploadPanelOpen());
             Select(0, false);
         },
         Page->Controls().menu_MoreFlickrOptions},
    };
    // Stalled requests stay held until ReleaseStalls after the loop, so the expected count of held
    // requests grows by one per case: 1, then 2.
    int held = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        // Every following REST call is held by the server without an answer.
        Fake.ScriptFault("/services/rest/", TFakeFlickr::TFault::Stall);
        int beats = 0;
        // A 10 ms heartbeat on the window's thread; its count rising by 30 while a request is held
        // shows the event loop is not blocked.
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&beats] { ++beats; });
        beat.start();
        // A plain click, not ClickAndWait: it must return while the read is still running.
        ClickWidget(c.Click);
        EXPECT_TRUE(Page->FlickrRunning()) << "the click returns while the account is read";
        EXPECT_EQ(Page->Controls().menu_UploadFlickr->Caption(),
                  QStringLiteral("Reading your Flickr account..."));
        // One 10 s deadline covers both waits in this case: the server taking the request, and the
        // 30 heartbeats.
        QDeadlineTimer deadline(10000);
        while (Fake.Stalled() == held && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        ASSERT_EQ(Fake.Stalled(), held + 1);
        ++held;
        // The window's timers keep firing while the server holds the request.
        const int before = beats;
        while (beats < before + 30 && Fake.Stalled() == held && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        EXPECT_GE(beats - before, 30);
        EXPECT_TRUE(Page->FlickrRunning());
        EXPECT_EQ(Fake.Stalled(), held);
        QPushButton* cancel = Window->frm_StatBar->Controls().bt_Cancel;
        ASSERT_TRUE(cancel->isVisible() && cancel->isEnabled());
        // Cancel on the status bar must end the wait within 5 s, while the server still holds the
        // request.
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(WaitForFlickr(*Page, 5000)) << "Cancel ended the wait";
        EXPECT_EQ(Fake.Stalled(), held) << "the wait ended while the server still held it";
        EXPECT_TRUE(Asked.isEmpty()) << "a cancel is no failure";
        // After the cancel, the run guard, the busy session and the disabled page must all be
        // cleared.
        EXPECT_FALSE(TRunGuard::Active());
        EXPECT_FALSE(Window->Session().Busy());
        EXPECT_TRUE(Page->isEnabled());
        EXPECT_EQ(Page->Controls().menu_UploadFlickr->Caption(),
                  QStringLiteral("Upload to Flickr"));
    }
    EXPECT_EQ(dialogs, 0) << "a cancelled read shows no options dialog";
    EXPECT_FALSE(Page->Meta().AccountDefaults().PrefsLoaded);
    // Lets the held requests go, so the next reads are answered normally.
    Fake.ReleaseStalls();

    // The page serves the next click as before.
    ClickAndWait(Page->Controls().menu_MoreFlickrOptions);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(Page->Meta().AccountDefaults().PrefsLoaded);
    // Closing and reopening checks that the panel opens normally after the cancelled reads.
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_FALSE(Page->UploadPanelOpen());
    ClickAndWait(Page->Controls().menu_UploadFlickr);
    EXPECT_TRUE(Page->UploadPanelOpen());
    EXPECT_TRUE(Asked.isEmpty());
}

// Runs every test above once for each scheme the macro supplies.
INSTANTIATE_FOR_BOTH_SCHEMES(UploadPanelTest);
