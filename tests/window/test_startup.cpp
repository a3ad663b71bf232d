/*
 * Tests the main window TForm1 with GoogleTest: startup and exit cleanup, page-switch rules,
 * keyboard and drag-and-drop handling, the help guide, shortcuts, tab looks, saved size and
 * thumbnail navigation. Each test builds its own window and replaces hooks such as AskUser,
 * ChooseFiles, ShowEndDialog and the account callbacks with lambdas that record calls and return
 * fixed answers, so nothing waits on a person. Real dialogs that still appear are answered by a
 * TPerson handler. A fake Flickr server on loopback stands in for the network where an upload
 * panel is needed. Global state (AppFlags and the pixel limit) is reset by the fixture or by the
 * test that changes it.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>

#include "accounts/frm_flickr.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/frm_statbar.h"
#include "controls/photoviewdlg.h"
#include "controls/runguard.h"
#include "core/appflags.h"
#include "fakeflickr.h"
#include "flickr/dFlickr.h"
#include "help/frm_help.h"
#include "imaging/formats.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/engine/engine.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

// Fixture for every test here; TTempDataTest's own SetUp runs before the flags are reset.
class MainWindowTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        // AppFlags() is shared process-wide, so a flag such as LayersNotApplied set by one test
        // would otherwise carry into the next.
        AppFlags() = TAppFlags();
    }
};

TEST_F(MainWindowTest, CaptionSizeAndBatchFoldersCleanedAtStartAndExit) {
    const QString batches = Data() + QStringLiteral("batches/");
    // Leftovers as an earlier run might leave them: a file inside a batch subfolder and a stray
    // file directly in batches/; constructing the window must remove both.
    WriteBytes(batches + QStringLiteral("20200101_000000_/left.jpg"), "from a crash");
    WriteBytes(batches + QStringLiteral("stray.txt"), "x");
    {
        TForm1 window;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Brontail Pro (ver. 1.0)"));
        // As narrow as designed; short enough for a full-HD screen at 200 %, the pages'
        // tool columns scrolling.
        EXPECT_EQ(window.minimumSize(), QSize(870, 460));
        // The size used when no settings file exists yet.
        EXPECT_EQ(window.size(), QSize(952, 653));
        EXPECT_TRUE(QDir(batches).isEmpty()) << "what earlier runs left is gone at start";
        EXPECT_EQ(window.Batch().BatchesFolder, batches);

        // NewBatch makes BatchFolder under BatchesFolder; writing a file there proves the exit
        // cleanup empties a non-empty folder.
        window.Batch().NewBatch();
        WriteBytes(window.Batch().BatchFolder + QStringLiteral("w.jpg"), "w");
        EXPECT_FALSE(QDir(batches).isEmpty());
    }
    // The window has been destroyed at the closing brace, so its destructor did this cleanup.
    EXPECT_TRUE(QDir(batches).isEmpty()) << "this run's folders are gone at exit";

    // Only the contents go; the batches folder itself stays, and destroying the window without
    // close() left no brontail.ini.
    EXPECT_TRUE(QFileInfo(batches).isDir());
    EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral("brontail.ini")));
    EXPECT_EQ(imaging::PixelLimit(), imaging::kDefaultPixelLimit);

    // MaxMegapixels is in millions of pixels: 12.5 × 1,000,000 gives the 12,500,000 checked below.
    WriteBytes(Data() + QStringLiteral("brontail.ini"), "[common]\nMaxMegapixels=12.5\n");
    {
        TForm1 window;
        EXPECT_EQ(imaging::PixelLimit(), 12'500'000) << "the window takes the setting";
    }
    // The pixel limit is global and is not part of AppFlags, so the fixture's SetUp does not reset
    // it; this test must.
    imaging::SetPixelLimit(0);
}

TEST_F(MainWindowTest, PageSwitchRules) {
    // A Flickr account to open the upload panel with, on the loopback peer.
    TFakeFlickr fake;
    ASSERT_TRUE(fake.Start());
    // Written before the window is built, pointing the Flickr client at the fake server's address
    // and credentials.
    WriteBytes(Data() + QStringLiteral("flickr.ini"),
               QStringLiteral("[Flickr]\nRestHost=%1\nApiKey=%2\nSharedSecret=%3\n")
                   .arg(fake.BaseUrl(), fake.ApiKey, fake.SharedSecret)
                   .toUtf8());
    TForm1 w;
    w.show();
    QList<int> asked;
    // This answer leaves the page unchanged in the checks below; it is later set to 1, which lets
    // the switch through.
    int answer = 5;
    // Stands in for the question dialog: records each question id and returns the current answer.
    w.AskUser = [&](int id) {
        asked << id;
        return answer;
    };
    EXPECT_EQ(w.CurrentPage(), TForm1::pgImportEdit);
    EXPECT_TRUE(w.frm_ImportEdit->isVisible());
    // The current tab shows its own colour and no hot-tracking, while Help, which can be entered,
    // hot-tracks.
    EXPECT_EQ(w.tab_ImportEdit->Color(), QColor(255, 1, 152));
    EXPECT_FALSE(w.tab_ImportEdit->HotTrackInUse());
    EXPECT_EQ(w.tab_Help->Color(), QColor(0, 99, 220));
    EXPECT_TRUE(w.tab_Help->HotTrackInUse());
    EXPECT_NE(w.tab_WTM->Color(), QColor(0, 99, 220)) << "no photos yet: it cannot be entered";
    // Every label in the window shares one hot-track colour.
    for (TMyLabel* label : w.findChildren<TMyLabel*>()) {
        EXPECT_EQ(label->HotTrackColor(), QColor(60, 148, 255));
    }

    // An empty batch keeps the photo pages shut; Help always opens and hides the status bar.
    w.GotoPage(TForm1::pgWTM);
    // With no batch, both photo pages refuse and the page stays Import/Edit.
    w.GotoPage(TForm1::pgSaveUpload);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgImportEdit);
    w.GotoPage(TForm1::pgHelp);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgHelp);
    // Help hides the status bar and also disables the hidden Import/Edit page; returning shows the
    // bar again.
    EXPECT_FALSE(w.frm_StatBar->isVisible());
    EXPECT_FALSE(w.frm_ImportEdit->isVisible());
    EXPECT_FALSE(w.frm_ImportEdit->isEnabled());
    w.GotoPage(TForm1::pgImportEdit);
    EXPECT_TRUE(w.frm_StatBar->isVisible());

    // Browsing Flickr keeps them shut too.
    w.Batch().NewBatch();
    // The batch has a photo, but the FlickrBrowsing flag alone is enough to keep the photo pages
    // shut.
    w.Batch().AddDownload(QStringLiteral("1.jpg"));
    w.Batch().FlickrBrowsing = true;
    w.GotoPage(TForm1::pgWTM);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgImportEdit);
    w.Batch().FlickrBrowsing = false;

    // With photos: Add Watermark opens and takes the shared thumbnails view.
    w.GotoPage(TForm1::pgWTM);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgWTM);
    // One thumbnails view is shared: entering a page moves it into that page's holder panel.
    EXPECT_EQ(w.Thumbs().View->parentWidget(), w.frm_WTM->Controls().panel_MViewHolder);

    // Layers not applied: the warning; Cancel stays, Yes goes and clears the flag.
    AppFlags().LayersNotApplied = true;
    w.GotoPage(TForm1::pgSaveUpload);
    // Question 4 is asked, and the refused answer keeps the page and leaves the flag set.
    EXPECT_EQ(asked, QList<int>{4});
    EXPECT_EQ(w.CurrentPage(), TForm1::pgWTM);
    EXPECT_TRUE(AppFlags().LayersNotApplied);
    answer = 1;
    w.GotoPage(TForm1::pgSaveUpload);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgSaveUpload);
    EXPECT_FALSE(AppFlags().LayersNotApplied);
    // After the accepted switch, the shared view moves on to the Save/Upload holder.
    EXPECT_EQ(w.Thumbs().View->parentWidget(), w.frm_SaveUpload->Controls().panel_MViewHolder);

    // Leaving Save/Upload for Import/Edit closes its upload panel; WTM -> Import/Edit never asks.
    ASSERT_TRUE(SignInPro(w, fake));
    w.frm_SaveUpload->menu_UploadFlickrClick();
    // Opening the upload panel talks to the fake server, so the test waits for that before
    // checking the panel.
    ASSERT_TRUE(WaitForFlickr(*w.frm_SaveUpload));
    EXPECT_TRUE(w.frm_SaveUpload->UploadPanelOpen());
    w.GotoPage(TForm1::pgImportEdit);
    EXPECT_FALSE(w.frm_SaveUpload->UploadPanelOpen());
    w.GotoPage(TForm1::pgWTM);
    AppFlags().LayersNotApplied = true;
    w.GotoPage(TForm1::pgImportEdit);
    // Still the two questions from the Save/Upload attempts: going from WTM to Import/Edit with
    // layers not applied asks nothing.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgImportEdit);

    // Tabs reach the same rules through their clicks.
    Q_EMIT w.tab_Help->Click();
    EXPECT_EQ(w.CurrentPage(), TForm1::pgHelp);
    Q_EMIT w.frm_WTM->OnGotoPage(TForm1::pgImportEdit);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgImportEdit);
}

TEST_F(MainWindowTest, CtrlAForwardingAndDroppedFiles) {
    TForm1 w;
    w.show();
    int forwarded = 0;
    // The view's key hook counts what the window forwards; each forwarded event must carry exactly
    // Ctrl.
    w.Thumbs().View->OnKeyDown = [&](QKeyEvent* e) {
        EXPECT_EQ(e->modifiers(), Qt::ControlModifier);
        ++forwarded;
    };
    // Ctrl, Ctrl+Shift and no modifier are tried, and only the first should reach the view.
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier,
          Qt::KeyboardModifiers(Qt::NoModifier)}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, mods);
        // Sent to the window, not the view, so the forwarding path is what is tested.
        QApplication::sendEvent(&w, &key);
    }
    EXPECT_EQ(forwarded, 1) << "only A with exactly Ctrl";

    // Upper-case extension: the photo must still be recognised as a picture.
    const QString photo = Scratch(QStringLiteral("drop/a.JPG"));
    WritePattern(photo, 64, 48);
    const QString text = Scratch(QStringLiteral("drop/b.txt"));
    WriteBytes(text, "words");
    // The real message box, read and closed by the person at the screen.
    TPerson person;
    QString told;
    // Records the message box's main and informative text, then closes it with Ok.
    person.On<QMessageBox>([&](QMessageBox& box) {
        told = box.text() + QLatin1Char('\n') + box.informativeText();
        box.button(QMessageBox::Ok)->click();
    });
    // Drops one photo and one text file on the window and returns whether the drag-enter was
    // accepted, read before the drop is sent.
    auto drop = [&] {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(text)});
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent dropEvent(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton,
                             Qt::NoModifier);
        QApplication::sendEvent(&w, &dropEvent);
        return accepted;
    };
    EXPECT_TRUE(drop());
    // Only the photo is added; the text file is refused and reported in the message box.
    EXPECT_EQ(w.frm_ImportEdit->Controls().MView->Count(), 1);

    // Dropped onto a number field of the page, the photo joins the batch; the field stays.
    {
        // Selecting a photo and opening Resize makes the width field visible and enabled to drop
        // on.
        w.frm_ImportEdit->Controls().MView->Select(0, false);
        w.frm_ImportEdit->menu_ResizeClick();
        QWidget* field = w.frm_ImportEdit->Controls().LE_Width;
        ASSERT_TRUE(field->isEnabled() && field->isVisible());
        const QString second = Scratch(QStringLiteral("drop/c.png"));
        WritePattern(second, 32, 24);
        // As file managers send it: the address list and the same as plain text.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(second)});
        mime.setText(QUrl::fromLocalFile(second).toString());
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent dropped(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &dropped);
        EXPECT_EQ(w.frm_ImportEdit->Controls().MView->Count(), 2);
        // The photo joins the batch, making two, and the width field stays empty.
        EXPECT_TRUE(w.frm_ImportEdit->Controls().LE_Width->text().isEmpty());
    }
    EXPECT_TRUE(person.Steps.empty());
    // The report lists each refused file with its reason, here the text file as not a picture.
    EXPECT_TRUE(told.startsWith(QStringLiteral("These files were not added:\n") + text +
                                QStringLiteral(" - not a picture file")))
        << told.toStdString();
    w.GotoPage(TForm1::pgHelp);
    // On the Help page the drag-enter is refused and the batch count stays at 2.
    EXPECT_FALSE(drop()) << "only the Import/Edit page takes files";
    EXPECT_EQ(w.frm_ImportEdit->Controls().MView->Count(), 2);
}

TEST_F(MainWindowTest, AccountChangeBridge) {
    TForm1 w;
    QList<int> asked;
    int answer = 5;
    int actions = 0;
    w.AskUser = [&](int id) {
        asked << id;
        return answer;
    };
    // The login action is counted instead of run; the Pro and import states come from the two
    // flags below.
    w.AccountLoginAction = [&] { ++actions; };
    bool pro = false;
    bool imported = false;
    w.AccountSignedInPro = [&] { return pro; };
    w.ImportFromFlickrDone = [&] { return imported; };

    // Not signed in as Pro: the action runs at once, with no question.
    w.frm_Flickrlabel_LoginActionClick();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(asked.isEmpty());
    pro = imported = true;
    w.frm_Flickrlabel_LoginActionClick();
    // Signed in as Pro with an import done, question 5 is asked first; the answer 5 refuses, so no
    // action runs.
    EXPECT_EQ(asked, QList<int>{5});
    EXPECT_EQ(actions, 1) << "Cancel does nothing";
    answer = 1;
    // With answer 1 the question is passed and the action runs a second time.
    w.frm_Flickrlabel_LoginActionClick();
    EXPECT_EQ(actions, 2);
}

TEST_F(MainWindowTest, HelpPageShowsTheGuideWithoutMenuOrReload) {
    TForm1 w;
    w.show();
    w.GotoPage(TForm1::pgHelp);
    QTextBrowser* wb = w.frm_Help->Controls().WB;
    const QString text = wb->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Add Watermark")));
    // The guide text includes the literal "%N" as written, alongside the Add Watermark page name.
    EXPECT_TRUE(text.contains(QStringLiteral("%N")));
    // Both the browser and its viewport must refuse a context menu, since either could show one.
    EXPECT_EQ(wb->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(wb->viewport()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(wb->openExternalLinks());

    // F5 must not reload or change the guide.
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(wb, &f5);
    EXPECT_EQ(wb->toPlainText(), text);
    // Loading an unknown resource reports failure and keeps the page that was shown.
    EXPECT_FALSE(w.frm_Help->LoadHtmlResource(QStringLiteral("no_such_page")));
    EXPECT_EQ(wb->toPlainText(), text);
}

// The guide lists every format the program reads and every key the window answers to: each
// shortcut and each action with keys, on every page, is named in it.
TEST_F(MainWindowTest, TheGuideNamesEveryFormatAndEveryKey) {
    TForm1 w;
    w.show();
    const QString text = w.frm_Help->Controls().WB->toPlainText();
    // The list of known format names must appear in the guide, and the placeholder below must have
    // been replaced by it.
    EXPECT_TRUE(text.contains(imaging::KnownFormatNames()))
        << imaging::KnownFormatNames().toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("%KNOWN_FORMATS%")));
    QList<QKeySequence> keys;
    // Gathers every key the window answers to: each QShortcut's key and each action's shortcuts.
    for (const QShortcut* shortcut : w.findChildren<QShortcut*>()) {
        keys << shortcut->key();
    }
    for (const QAction* action : w.findChildren<QAction*>()) {
        keys << action->shortcuts();
    }
    int named = 0;
    for (const QKeySequence& key : keys) {
        // PortableText gives the same names on every platform, such as "Ctrl+D".
        const QString words = key.toString(QKeySequence::PortableText);
        // Actions with no keys give empty sequences and are skipped.
        if (words.isEmpty()) {
            continue;
        }
        // The key as a word of its own: "Ctrl+D" is not found inside "Ctrl+Down".
        const QRegularExpression word(QStringLiteral("(^|[^A-Za-z0-9+])%1($|[^A-Za-z0-9])")
                                          .arg(QRegularExpression::escape(words)),
                                      QRegularExpression::CaseInsensitiveOption);
        // The key must stand alone: "Ctrl+D" does not match inside "Ctrl+Down", since a letter
        // follows, nor inside "Shift+Ctrl+D", since a '+' comes before it.
        EXPECT_TRUE(word.match(text).hasMatch()) << words.toStdString() << " is not in the guide";
        ++named;
    }
    // Guards against the loop silently finding too few keys.
    EXPECT_GE(named, 15) << "the page keys, Ctrl+R and the layer keys at least";
}

// Every shortcut goes through its click's handler: the page rules hold, and during a run none
// of them acts.
TEST_F(MainWindowTest, ShortcutsDoWhatTheirClicksDo) {
    TForm1 w;
    w.show();
    QApplication::setActiveWindow(&w);  // shortcuts act in the active window
    ASSERT_EQ(QApplication::activeWindow(), &w);
    int chosen = 0;
    // Replaces the file chooser; counts calls and returns no files, so nothing is added.
    w.frm_ImportEdit->ChooseFiles = [&](const QString&) {
        ++chosen;
        return QStringList{};
    };
    // Clicks a key on the window, Ctrl by default, and returns the page that results.
    const auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QTest::keyClick(&w, static_cast<Qt::Key>(key), mods);
        return w.CurrentPage();
    };
    EXPECT_EQ(press(Qt::Key_2), TForm1::pgImportEdit) << "no batch, no watermark page";
    EXPECT_EQ(press(Qt::Key_4), TForm1::pgHelp);
    EXPECT_EQ(press(Qt::Key_O), TForm1::pgImportEdit) << "Ctrl+O adds files, from any page";
    EXPECT_EQ(chosen, 1);

    const QString photo = Scratch(QStringLiteral("keys/a.jpg"));
    WritePattern(photo, 40, 30);
    // Adding a photo directly opens the photo pages to the keys.
    w.frm_ImportEdit->AddFiles({photo});
    EXPECT_EQ(press(Qt::Key_2), TForm1::pgWTM);
    EXPECT_EQ(press(Qt::Key_F1, Qt::NoModifier), TForm1::pgHelp);
    EXPECT_EQ(press(Qt::Key_1), TForm1::pgImportEdit);

    // Ctrl+S: to the save panel, then the save itself.
    const QString out = QFileInfo(Scratch(QStringLiteral("keys/out/x"))).absolutePath();
    // Save target set beforehand, so the save from Ctrl+S writes into the scratch folder.
    w.frm_SaveUpload->SetCurrentFolder(out);
    QStringList ended;
    // Stands in for the end-of-save dialog and records the folder each save reports.
    w.frm_SaveUpload->ShowEndDialog = [&](const QString& folder, const QString&) {
        ended << folder;
        return 2;
    };
    EXPECT_EQ(press(Qt::Key_S), TForm1::pgSaveUpload);
    EXPECT_TRUE(w.frm_SaveUpload->SavePanelOpen());
    EXPECT_TRUE(ended.isEmpty()) << "the first Ctrl+S only opens the panel";
    // The panel is open now, so this Ctrl+S runs the save.
    press(Qt::Key_S);
    EXPECT_EQ(ended.size(), 1);
    // The save wrote the photo under its own name into the chosen folder.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("a.jpg")})
        << ended.join(QLatin1Char(' ')).toStdString();

    // While a run works, the keys do nothing.
    {
        // While this guard exists a run counts as working; all four keys must be ignored.
        TRunGuard run(w.frm_SaveUpload);
        EXPECT_EQ(press(Qt::Key_1), TForm1::pgSaveUpload);
        EXPECT_EQ(press(Qt::Key_F1, Qt::NoModifier), TForm1::pgSaveUpload);
        press(Qt::Key_O);
        press(Qt::Key_S);
    }
    // No file chooser and no second save came from the guarded presses, and keys work again once
    // the guard is gone.
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(press(Qt::Key_1), TForm1::pgImportEdit);
}

// A tab whose page cannot be entered yet looks disabled and says why; it opens once the batch
// has a photo.
TEST_F(MainWindowTest, TabsThatCannotBeEnteredLookDisabled) {
    TForm1 w;
    w.show();
    // Help can always be entered, so its colour is the reference for an open tab.
    const QColor open = w.tab_Help->Color();
    // Each closed tab differs from it, does not hot-track and has a tool tip giving the reason.
    for (TMyLabel* closed : {w.tab_WTM, w.tab_SaveUpload}) {
        EXPECT_NE(closed->Color(), open) << closed->Caption().toStdString();
        EXPECT_FALSE(closed->HotTrackInUse());
        EXPECT_FALSE(closed->toolTip().isEmpty());
    }
    EXPECT_TRUE(w.tab_Help->toolTip().isEmpty());
    // Snapshot of the closed look, compared once the tab opens.
    const QImage before = w.tab_WTM->grab().toImage();
    ClickWidget(w.tab_WTM);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgImportEdit) << "and cannot be entered";

    // Clicked right after a photo was added, the tab opens; its look follows.
    const QString photo = Scratch(QStringLiteral("tabs/a.jpg"));
    WritePattern(photo, 40, 30);
    w.frm_ImportEdit->AddFiles({photo});
    // Clicking a tab straight after AddFiles must already see the photo; the WTM tab's colour,
    // hot-tracking and tool tip follow.
    ClickWidget(w.tab_SaveUpload);
    EXPECT_EQ(w.CurrentPage(), TForm1::pgSaveUpload);
    EXPECT_EQ(w.tab_WTM->Color(), open);
    EXPECT_TRUE(w.tab_WTM->HotTrackInUse());
    EXPECT_TRUE(w.tab_WTM->toolTip().isEmpty());
    EXPECT_NE(w.tab_WTM->grab().toImage(), before) << "and looks it";
}

// The window comes back at the size it had when it closed.
TEST_F(MainWindowTest, TheWindowKeepsItsSize) {
    {
        TForm1 w;
        w.show();
        // close() rather than just destruction is what lets the size be kept for the next window.
        w.resize(1010, 707);
        EXPECT_TRUE(w.close());
    }
    TForm1 again;
    EXPECT_EQ(again.size(), QSize(1010, 707));
}

TEST_F(MainWindowTest, ArrowKeysToolTipsAndDoubleClickOnTheThumbnails) {
    TForm1 w;
    w.show();
    QStringList files;
    // Seven photos, photo i being (40 + i) × 30 pixels, so each size is known below.
    for (int i = 0; i < 7; ++i) {
        files << Scratch(QStringLiteral("arrows/p%1.jpg").arg(i));
        WritePattern(files.back(), 40 + i, 30);
    }
    w.frm_ImportEdit->AddFiles(files);
    TThumbsView* view = w.frm_ImportEdit->Controls().MView;
    ASSERT_EQ(view->Count(), 7);
    // Two to six columns give at least two rows for seven photos, so Up and Down have somewhere to
    // go.
    const int columns = view->Columns();
    ASSERT_GE(columns, 2);
    ASSERT_LT(columns, 7) << "the grid needs two rows for this test";
    // Returns the indices currently selected, in order.
    const auto selected = [&] {
        std::vector<int> on;
        for (int k = 0; k < view->Count(); ++k) {
            if (view->IsSelected(k)) {
                on.push_back(k);
            }
        }
        return on;
    };
    // With nothing selected, the first Right starts at index 0 rather than moving.
    view->DeselectAll();
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view, k, mods);
        return selected();
    };
    EXPECT_EQ(key(Qt::Key_Right), std::vector<int>{0}) << "the first press starts at the first";
    EXPECT_EQ(key(Qt::Key_Right), std::vector<int>{1});
    EXPECT_EQ(key(Qt::Key_Right, Qt::ShiftModifier), (std::vector<int>{1, 2}));
    // Down moves one row from the last selected index 2; with 4 columns that is 6.
    EXPECT_EQ(key(Qt::Key_Down), std::vector<int>{2 + columns});
    // With 3 columns, Down from 5 would reach 8, past the end, so it stops at 6.
    EXPECT_EQ(key(Qt::Key_Down), std::vector<int>{6}) << "the last row stops at the last photo";
    EXPECT_EQ(key(Qt::Key_Right), std::vector<int>{6});
    // Right at the last photo stays put; Up moves back a full row.
    EXPECT_EQ(key(Qt::Key_Up), std::vector<int>{6 - columns});

    // On the watermark page the preview follows the arrow keys.
    w.GotoPage(TForm1::pgWTM);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    // On the WTM page, after two Right presses the watermark engine previews the photo at index 1.
    EXPECT_EQ(w.frm_WTM->Engine().PreviewItemId(), view->ImageId(1));

    // The tool tip names the photo, its size and its folder.
    const QString tip = view->ToolTipFor(3);
    // Photo 3 was written 40 + 3 = 43 pixels wide and 30 high.
    EXPECT_TRUE(tip.startsWith(QStringLiteral("p3.jpg\n43 × 30 pixels, "))) << tip.toStdString();
    // The tip ends with the photo's folder, in native separators.
    EXPECT_TRUE(tip.endsWith(QDir::toNativeSeparators(QFileInfo(files[3]).absolutePath())))
        << tip.toStdString();

    // A double-click shows the photo large, in a window Escape closes.
    TPerson person;
    QString title;
    QSize shown;
    // Records the viewer's title and shown size, then closes it with Escape.
    person.On<TPhotoViewDlg>([&](TPhotoViewDlg& dialog) {
        title = dialog.windowTitle();
        shown = dialog.ShownSize();
        // As a window manager does with a new window: it takes the keyboard.
        QApplication::setActiveWindow(&dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    w.GotoPage(TForm1::pgImportEdit);
    // ThumbRect is in content coordinates; subtracting the scroll offset gives the point in the
    // viewport.
    const QPoint centre = view->ThumbRect(4).center() - view->ScrollOffset();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(person.Steps.empty());
    // Photo 4 is 44 × 30, and the title gives its name with that size.
    EXPECT_EQ(title, QStringLiteral("p4.jpg (44 × 30)"));
    EXPECT_EQ(shown, QSize(44, 30)) << "never blown up past the photo's own size";
    // After Escape no modal dialog is left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
