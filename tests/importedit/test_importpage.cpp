#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/frm_statbar.h"
#include "controls/runguard.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "imaging/formats.h"
#include "imaging/thumbnail.h"
#include "importedit/frm_importedit.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/engine/engine.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

// The page inside the real main window, as the user meets it.
class ImportPageTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Window = std::make_unique<TForm1>();
        Window->show();
        Page = Window->frm_ImportEdit;
        View = Page->Controls().MView;
        Page->ReportNotAdded = [this](const QStringList& lines) { NotAdded << lines; };
        Page->ReportSkipped = [this](const QStringList& s) { Skipped += s; };
    }
    QString Photo(const QString& name, int w = 64, int h = 48) {
        const QString path = Scratch(name);
        WritePattern(path, w, h);
        return path;
    }
    void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
    std::unique_ptr<TForm1> Window;
    TFrame_ImportEdit* Page = nullptr;
    TThumbsView* View = nullptr;
    QList<QStringList> NotAdded;  // one entry per message
    QStringList Skipped;
};

TEST_F(ImportPageTest, AddingByDialogSkipsWhatIsNoPictureAndRemembersTheFolder) {
    EXPECT_EQ(Page->ImportMode(), imEmpty);
    EXPECT_TRUE(Page->Controls().panel_AddFileInfo->isVisible());
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 0);
    const QString good = Photo(QStringLiteral("in/good.jpg"));
    const QString empty = Scratch(QStringLiteral("in/empty.jpg"));
    WriteBytes(empty, QByteArray());
    const QString text = Scratch(QStringLiteral("in/text.png"));
    WriteBytes(text, "no picture");
    QString offered;
    Page->ChooseFiles = [&](const QString& folder) {
        offered = folder;
        return QStringList{good, Scratch(QStringLiteral("in/missing.jpg")), empty, text};
    };
    Page->menu_fromComputerClick();
    EXPECT_EQ(offered, DefaultPictureFolder());
    EXPECT_EQ(View->Count(), 1);
    EXPECT_EQ(Page->ImportMode(), imFiles);
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 1);
    EXPECT_FALSE(Page->Controls().panel_AddFileInfo->isVisible());
    EXPECT_EQ(Window->Batch().Item(View->ImageId(0))->SourcePath, good);
    EXPECT_EQ(View->Thumb(0).Original, QSize(64, 48));
    EXPECT_EQ(Window->Config().ReadString(kCommonSection, kLastLoadPath, {}),
              QFileInfo(good).absolutePath() + QStringLiteral("/"));
    Page->menu_fromComputerClick();
    EXPECT_EQ(offered, QFileInfo(good).absolutePath() + QStringLiteral("/"));
}

// The real "Add files" dialog opens in the Pictures folder (the home folder where there is
// none), never in the folder the program was started from; Cancel adds nothing.
TEST_F(ImportPageTest, TheRealFileDialogOpensInThePicturesFolder) {
    const QString expected = DefaultPictureFolder().isEmpty()
                                 ? QDir::homePath()
                                 : QFileInfo(DefaultPictureFolder()).absoluteFilePath();
    TPerson person;
    QString opened;
    person.On<QFileDialog>([&](QFileDialog& dialog) {
        opened = dialog.directory().absolutePath();
        dialog.reject();
    });
    Page->menu_fromComputerClick();
    ASSERT_TRUE(person.Steps.empty()) << "the dialog was shown";
    EXPECT_EQ(QDir(opened).canonicalPath(), QDir(expected).canonicalPath());
    EXPECT_NE(QDir(opened).canonicalPath(), QDir::current().canonicalPath());
    EXPECT_NE(QDir(opened).canonicalPath(),
              QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    EXPECT_EQ(View->Count(), 0);
}

TEST_F(ImportPageTest, DroppedFilesAreTestedByExtensionThenByContent) {
    const QString a = Photo(QStringLiteral("d/a.JPG"));
    const QString b = Scratch(QStringLiteral("d/b.txt"));
    WriteBytes(b, "x");
    const QString c = Scratch(QStringLiteral("d/c"));
    WriteBytes(c, "x");
    const QString jp = Photo(QStringLiteral("d/x.png"));
    QFile::rename(jp, Scratch(QStringLiteral("d/x.jp")));
    const QString fakeJp = Scratch(QStringLiteral("d/y.jp"));
    WriteBytes(fakeJp, "not a picture");
    Page->FilesDropped({a, b, c, Scratch(QStringLiteral("d/x.jp")), fakeJp});
    // One message for all that was left out, each file with its reason.
    ASSERT_EQ(NotAdded.size(), 1);
    ASSERT_EQ(NotAdded[0].size(), 3);
    EXPECT_TRUE(NotAdded[0][0].startsWith(b + QStringLiteral(" - not a picture file")));
    EXPECT_TRUE(NotAdded[0][1].startsWith(c + QStringLiteral(" - not a picture file")));
    EXPECT_TRUE(NotAdded[0][2].contains(fakeJp) && NotAdded[0][2].contains(QStringLiteral("not a")))
        << NotAdded[0][2].toStdString();
    EXPECT_EQ(View->Count(), 2) << "a.JPG and the picture named x.jp";
    EXPECT_EQ(Window->Config().ReadString(kCommonSection, kLastLoadPath, QStringLiteral("none")),
              QStringLiteral("none"))
        << "a drop does not change the remembered folder";
}

TEST_F(ImportPageTest, SelectionRemovalAndTheEmptyPage) {
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << Photo(QStringLiteral("r/%1.jpg").arg(i));
    }
    const QDateTime moment(QDate(2024, 5, 6), QTime(10, 0, 0));
    Window->Batch().Now = [moment] { return moment; };
    Page->AddFiles(files);
    const QString folder = Window->Batch().BatchFolder;
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/20240506_100000_/")));
    ASSERT_EQ(View->Count(), 5);
    EXPECT_FALSE(Page->Controls().menu_RotateCW->isEnabled());

    Key(View, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(View->SelectedCount(), 5);
    EXPECT_EQ(Page->Controls().bt_SelectAll->Caption(), QStringLiteral("Deselect"));
    EXPECT_TRUE(Page->Controls().menu_RotateCW->isEnabled());
    Key(View, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(View->SelectedCount(), 0);
    EXPECT_EQ(Page->Controls().bt_SelectAll->Caption(), QStringLiteral("Select All"));
    EXPECT_FALSE(Page->Controls().menu_RotateCW->isEnabled());

    for (int k : {0, 2, 4}) {
        View->Select(k, true);
    }
    Key(View, Qt::Key_Delete);
    ASSERT_EQ(View->Count(), 2);
    EXPECT_EQ(View->ImageId(0), 1);
    EXPECT_EQ(View->ImageId(1), 3);
    EXPECT_EQ(Window->Batch().Count(), 5) << "slots stay until the batch is packed";
    EXPECT_EQ(Window->Batch().Item(3)->Index, 3);

    View->SelectAll();
    Key(View, Qt::Key_Delete);
    EXPECT_EQ(View->Count(), 0);
    EXPECT_EQ(Page->ImportMode(), imEmpty);
    EXPECT_TRUE(Window->Batch().IsEmpty());
    EXPECT_FALSE(Page->Controls().menu_RotateCW->isEnabled());
    EXPECT_FALSE(Page->Controls().panel_Resize->isEnabled());
    EXPECT_TRUE(Page->Controls().panel_AddFileInfo->isVisible());

    // The next add starts a batch folder of its own (a later second, so another name).
    Window->Batch().Now = [moment] { return moment.addSecs(1); };
    Page->AddFiles({files[0]});
    EXPECT_NE(Window->Batch().BatchFolder, folder);
    EXPECT_TRUE(Window->Batch().BatchFolder.endsWith(QStringLiteral("/20240506_100001_/")));
}

TEST_F(ImportPageTest, BandSelectionTakesWhatItCrosses) {
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files << Photo(QStringLiteral("b/%1.jpg").arg(i));
    }
    Page->AddFiles(files);
    QWidget* surface = View->viewport();
    const QRect first = View->ThumbRect(0);
    const QRect second = View->ThumbRect(1);
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
    };
    drag(first.topLeft() - QPoint(10, 20), second.center());
    EXPECT_TRUE(View->IsSelected(0));
    EXPECT_TRUE(View->IsSelected(1));
    EXPECT_EQ(View->SelectedCount(), 2);
    EXPECT_TRUE(Page->Controls().menu_RotateCW->isEnabled());

    // A click on the caption under a thumbnail selects that thumbnail.
    const QRect third = View->ThumbRect(3).translated(-View->ScrollOffset());
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier,
                      QPoint(third.center().x(), third.bottom() + 8));
    EXPECT_EQ(View->SelectedCount(), 1);
    EXPECT_TRUE(View->IsSelected(3));

    // 30 pixels or less is a click: the thumbnail under the pointer alone.
    drag(View->ThumbRect(2).center(), View->ThumbRect(2).center() + QPoint(20, 20));
    EXPECT_EQ(View->SelectedCount(), 1);
    EXPECT_TRUE(View->IsSelected(2));

    // The band is this page's: on Save/Upload the same drag selects nothing, and back here
    // it works again.
    Window->GotoPage(TForm1::pgSaveUpload);
    ASSERT_EQ(Window->CurrentPage(), TForm1::pgSaveUpload);
    View->DeselectAll();
    const QRect a = View->ThumbRect(0).translated(-View->ScrollOffset());
    const QRect b = View->ThumbRect(1).translated(-View->ScrollOffset());
    drag(a.topLeft() - QPoint(10, 20), b.center());
    EXPECT_FALSE(View->Band.has_value());
    EXPECT_LE(View->SelectedCount(), 1) << "no band selection on another page";
    Window->GotoPage(TForm1::pgImportEdit);
    drag(first.topLeft() - QPoint(10, 20), second.center());
    EXPECT_EQ(View->SelectedCount(), 2);
}

TEST_F(ImportPageTest, ResizeEditsPresetsAndRun) {
    const QString big = Photo(QStringLiteral("s/big.jpg"), 4000, 3000);
    const QString tall = Photo(QStringLiteral("s/tall.jpg"), 3000, 4000);
    Page->AddFiles({big, tall});
    View->Select(0, false);
    Page->menu_ResizeClick();
    EXPECT_TRUE(Page->Controls().LE_Width->isVisible());

    Page->Controls().CB_ResizePreset->setCurrentIndex(1);
    Page->CB_ResizePresetChange(1);
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("500"));
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("375"));

    // Typing: digits only, and the preset goes back to "Select preset" while the texts stay.
    Page->Controls().LE_Width->setFocus();
    Key(Page->Controls().LE_Width, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("500"));
    EXPECT_EQ(Page->Controls().CB_ResizePreset->currentIndex(), 1);
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_End);
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_Backspace);
    EXPECT_EQ(Page->Controls().CB_ResizePreset->currentIndex(), 0);
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("50"));
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("37"));
    QTest::keyClicks(Page->Controls().LE_Width, QStringLiteral("0"));
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("375"));

    // Editing keys and shortcuts pass; a paste keeps its digits; the height follows.
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_Home);
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_Delete);
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("00"));
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("8 x 00"));
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("800"));
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("600"));
    QTest::keyClick(Page->Controls().LE_Width, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Page->Controls().LE_Width, QStringLiteral("500"));
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("500"));
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("375"));

    Page->bt_ResizeConfirmClick();
    EXPECT_EQ(imaging::ReadPictureSize(Window->Batch().Item(0)->CurrentPath), QSize(500, 375));
    EXPECT_TRUE(Page->Controls().LE_Width->text().isEmpty()) << "the tools are reset after a run";

    // Two selected: the height edit is empty for a preset and "?" while typing.
    View->SelectAll();
    Page->CB_ResizePresetChange(2);
    EXPECT_EQ(Page->Controls().LE_Width->text(), QStringLiteral("800"));
    EXPECT_TRUE(Page->Controls().LE_Height->text().isEmpty());
    Page->LE_WidthChange();
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("?"));
    Page->Controls().LE_Width->setText(QStringLiteral("800"));
    Page->bt_ResizeConfirmClick();
    EXPECT_EQ(imaging::ReadPictureSize(Window->Batch().Item(0)->CurrentPath), QSize(800, 600));
    EXPECT_EQ(imaging::ReadPictureSize(Window->Batch().Item(1)->CurrentPath), QSize(800, 1066));
    EXPECT_TRUE(Skipped.isEmpty());

    // Width 0 with one photo: the height edit shows 0.
    View->Select(1, false);
    Page->Controls().LE_Width->setText(QStringLiteral("0"));
    Page->LE_WidthChange();
    EXPECT_EQ(Page->Controls().LE_Height->text(), QStringLiteral("0"));
}

// A typed size keeps the proportions of the photo's source as turned, not those rounded into
// a shrunk copy: 1600x900 shrunk to 500x281, then 1280 wide, is 1280x720 (not 719); turned a
// quarter, 720 wide is 720x1280.
TEST_F(ImportPageTest, ATypedSizeKeepsTheSourcesProportionsAfterAShrink) {
    Page->AddFiles({Photo(QStringLiteral("w/wide.jpg"), 1600, 900)});
    const QString& current = Window->Batch().Item(0)->CurrentPath;
    View->Select(0, false);
    Page->menu_ResizeClick();
    QLineEdit* width = Page->Controls().LE_Width;
    QLineEdit* height = Page->Controls().LE_Height;
    auto resizeTo = [&](const QString& typed) {
        View->Select(0, false);
        width->setFocus();
        QTest::keyClicks(width, typed);
        const QString shown = height->text();
        Page->bt_ResizeConfirmClick();
        return shown;
    };
    EXPECT_EQ(resizeTo(QStringLiteral("500")), QStringLiteral("281"));
    ASSERT_EQ(imaging::ReadPictureSize(current), QSize(500, 281));
    EXPECT_EQ(resizeTo(QStringLiteral("1280")), QStringLiteral("720"));
    EXPECT_EQ(imaging::ReadPictureSize(current), QSize(1280, 720));

    View->Select(0, false);
    Page->menu_RotateCCWClick();
    EXPECT_EQ(resizeTo(QStringLiteral("720")), QStringLiteral("1280"));
    EXPECT_EQ(imaging::ReadPictureSize(current), QSize(720, 1280));
    EXPECT_TRUE(Skipped.isEmpty());
}

// A file already in the batch is not added again, whether it comes again in the same pick, in
// a later one or through a link to it, and the user is told so.
TEST_F(ImportPageTest, AFileAlreadyInTheBatchIsSkippedAndNamed) {
    const QString one = Photo(QStringLiteral("d/one.jpg"));
    const QString two = Photo(QStringLiteral("d/two.jpg"));
    const QString link = Scratch(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(QFileInfo(one).absolutePath(), link));
    Page->AddFiles({one, two, one});
    EXPECT_EQ(View->Count(), 2);
    ASSERT_EQ(NotAdded.size(), 1);
    EXPECT_EQ(NotAdded[0], QStringList{one + QStringLiteral(" - already in the batch")});

    Page->AddFiles({link + QStringLiteral("/two.jpg")});
    EXPECT_EQ(View->Count(), 2);
    ASSERT_EQ(NotAdded.size(), 2);
    EXPECT_TRUE(NotAdded[1].value(0).endsWith(QStringLiteral("already in the batch")));
    EXPECT_EQ(Window->Batch().Count(), 2);
}

TEST_F(ImportPageTest, RotateFromThePageReportsWhatItSkipped) {
    const QString good = Photo(QStringLiteral("t/good.png"), 60, 40);
    Page->AddFiles({good});
    View->SelectAll();
    // The source vanishes after it was added: the run goes on and says so once.
    const QString gone = Photo(QStringLiteral("t/gone.jpg"), 30, 20);
    Page->AddFiles({gone});
    QFile::remove(gone);
    View->SelectAll();
    Page->menu_RotateCWClick();
    ASSERT_EQ(Skipped.size(), 1);
    EXPECT_TRUE(Skipped[0].contains(gone) && Skipped[0].size() > gone.size())
        << "the photo and why: " << Skipped[0].toStdString();
    EXPECT_EQ(imaging::ReadPictureSize(Window->Batch().Item(View->ImageId(0))->CurrentPath),
              QSize(40, 60));
    EXPECT_EQ(View->SelectedCount(), 2) << "the selection stays";
}

// The size caption is never narrower than its text: a portrait's "1080x1920" shows whole.
TEST(ThumbCaptionTest, TheCaptionFitsItsText) {
    const QRect cell(32, 32, 120, 120);
    const struct {
        QRect border;
        int text;
        QRect caption;
    } cases[] = {
        {{30, 62, 124, 70}, 60, {30, 132, 124, 15}},  // landscape: the border's width
        {{56, 30, 72, 124}, 70, {52, 154, 80, 15}},   // portrait: the text's, centred
        {{88, 30, 8, 124}, 200, {30, 154, 124, 15}},  // too wide: the cell's, inside it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaptionRectUnder(c.border, c.text, cell), c.caption) << c.text;
    }
}

// Files that cannot be read are not dropped without a word: an empty file, text named .jpg
// and a cut JPEG are listed in one message with their reasons.
TEST_F(ImportPageTest, UnreadableFilesAreListedOnce) {
    const QString good = Photo(QStringLiteral("u/good.jpg"));
    const QString empty = Scratch(QStringLiteral("u/empty.jpg"));
    WriteBytes(empty, QByteArray());
    const QString text = Scratch(QStringLiteral("u/text.jpg"));
    WriteBytes(text, "just words");
    const QString cut = Scratch(QStringLiteral("u/cut.jpg"));
    WriteBytes(cut, ReadBytes(Photo(QStringLiteral("u/whole.jpg"), 400, 300)).left(600));
    Page->AddFiles({good, empty, text, cut});
    EXPECT_EQ(View->Count(), 1);
    ASSERT_EQ(NotAdded.size(), 1);
    ASSERT_EQ(NotAdded[0].size(), 3);
    EXPECT_TRUE(NotAdded[0][0].contains(empty));
    EXPECT_TRUE(NotAdded[0][1].contains(text));
    EXPECT_TRUE(NotAdded[0][2].contains(cut));
}

// "Revert to original" is there only for a selected photo that was changed; Ctrl+R reaches
// it from the keyboard, it runs under the run guard, and the thumbnail, its size caption
// and the Add Watermark preview show the source again.
TEST_F(ImportPageTest, RevertBringsBackTheSourceFromTheKeyboard) {
    const QString a = Photo(QStringLiteral("v/a.jpg"), 320, 240);
    const QString b = Photo(QStringLiteral("v/b.jpg"), 200, 100);
    Page->AddFiles({a, b});
    TMyLabel* revert = Page->Controls().menu_Revert;
    View->Select(0, false);
    EXPECT_FALSE(revert->isEnabled()) << "nothing to go back from yet";
    Page->menu_RotateCWClick();
    Page->Controls().LE_Width->setText(QStringLiteral("100"));
    Page->bt_ResizeConfirmClick();
    EXPECT_EQ(View->Thumb(0).Original, QSize(100, 133));
    EXPECT_TRUE(revert->isEnabled());
    View->Select(1, false);
    EXPECT_FALSE(revert->isEnabled()) << "the selected photo is unchanged";
    View->Select(0, true);
    EXPECT_TRUE(revert->isEnabled());

    bool guarded = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { guarded = guarded || (TRunGuard::Active() && !Page->isEnabled()); });
    watch.start(0);
    View->setFocus();
    QTest::keyClick(View, Qt::Key_R, Qt::ControlModifier);
    watch.stop();
    EXPECT_TRUE(guarded);
    const TBatchItem* item = Window->Batch().Item(View->ImageId(0));
    EXPECT_EQ(item->CurrentPath, a);
    EXPECT_EQ(View->Thumb(0).Original, QSize(320, 240));
    const auto fresh =
        imaging::MakeThumbnail(a, TThumbsView::kPictureSize, TThumbsView::kPictureSize);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(View->Thumb(0).Picture, fresh->Image);
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_TRUE(Skipped.isEmpty());

    Window->GotoPage(TForm1::pgWTM);
    ASSERT_EQ(Window->CurrentPage(), TForm1::pgWTM);
    EXPECT_EQ(Window->frm_WTM->Engine().Canvas().Photo().size(), QSize(320, 240));
}

// Ctrl+R reaches Revert from the width field too: a size typed, confirmed with Enter, and
// taken back, without the hand leaving the keys.
TEST_F(ImportPageTest, RevertFromTheKeyboardWhileTheWidthFieldHasTheFocus) {
    const QString a = Photo(QStringLiteral("w/a.jpg"), 320, 240);
    Page->AddFiles({a});
    View->Select(0, false);
    Page->menu_ResizeClick();
    QLineEdit* width = Page->Controls().LE_Width;
    ASSERT_TRUE(width->isVisible());
    width->setFocus();
    ASSERT_TRUE(width->hasFocus());
    QTest::keyClicks(width, QStringLiteral("200"));
    Page->bt_ResizeConfirmClick();
    ASSERT_EQ(View->Thumb(0).Original, QSize(200, 150));
    QTest::mouseClick(width, Qt::LeftButton);
    ASSERT_TRUE(width->hasFocus());
    QTest::keyClick(width, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Window->Batch().Item(View->ImageId(0))->CurrentPath, a) << "reverted";
    EXPECT_EQ(View->Thumb(0).Original, QSize(320, 240));
    EXPECT_FALSE(Page->Controls().menu_Revert->isEnabled());
}

// Adding photos can be stopped with the status bar's Cancel: the photos added so far stay in
// the batch, the files the run never came to are not reported as faulty, and the bar says
// how far it got.
TEST_F(ImportPageTest, TheAddRunStopsAtCancelAndKeepsWhatItAdded) {
    const TWorkersScope oneAtATime(1);
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        files << Photo(QStringLiteral("c/p%1.jpg").arg(i), 400, 300);
    }
    TFrame_StatBar* bar = Window->frm_StatBar;
    bool offered = false;
    QTimer stopper;
    stopper.setInterval(0);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (bar->CountText() == QStringLiteral("2(8)")) {
            stopper.stop();
            QPushButton* cancel = bar->Controls().bt_Cancel;
            offered = cancel->isVisible();
            ClickWidget(cancel);
        }
    });
    stopper.start();
    Page->AddFiles(files);
    EXPECT_TRUE(offered) << "the run offers Cancel";
    const int added = View->Count();
    EXPECT_GE(added, 2);
    EXPECT_LT(added, 8) << "stopped at once, not after every file";
    EXPECT_EQ(Window->Batch().Count(), added);
    for (int k = 0; k < added; ++k) {
        EXPECT_EQ(Window->Batch().Item(View->ImageId(k))->SourcePath, files[k]);
    }
    EXPECT_TRUE(NotAdded.isEmpty()) << "the files never reached are no fault of theirs";
    EXPECT_EQ(bar->CountText(), QStringLiteral("Stopped after %1 of 8 files").arg(added));
    EXPECT_TRUE(bar->BarShown());
    EXPECT_FALSE(bar->Controls().bt_Cancel->isVisible());
    EXPECT_FALSE(TRunGuard::Active());

    // The rest can follow: the files already in the batch are not added twice.
    Page->AddFiles(files);
    EXPECT_EQ(View->Count(), 8);
}

// A watermarked photo is enlarged past its original only after a Yes: the real question box
// answered No leaves its file as it was; a size within the original's asks nothing.
TEST_F(ImportPageTest, EnlargingAWatermarkedPhotoAsksFirst) {
    const QString a = Photo(QStringLiteral("e/a.jpg"), 400, 300);
    Page->AddFiles({a});
    View->Select(0, false);
    Page->Controls().LE_Width->setText(QStringLiteral("200"));
    Page->bt_ResizeConfirmClick();
    TWTMEngine engine(Window->Batch(), 96.0);
    engine.AddLayer(wkText, BuiltInPresets()[5]);
    TListStrip strip(Window->Batch());
    strip.SelectAll();
    TRecordingReport report;
    ASSERT_EQ(engine.ApplyWatermark(strip, report).Processed(), 1);
    const TBatchItem* item = Window->Batch().Item(0);
    int asked = 0;
    const auto resize = [&](const char* width) {
        View->Select(0, false);
        Page->Controls().LE_Width->setText(QString::fromLatin1(width));
        Page->bt_ResizeConfirmClick();
    };
    resize("400");
    EXPECT_EQ(imaging::ReadPictureSize(item->CurrentPath), QSize(400, 300)) << "no question";

    const QByteArray before = ReadBytes(item->CurrentPath);
    TPerson person;
    QString question;
    person.On<QMessageBox>([&](QMessageBox& box) {
        question = box.text() + box.informativeText();
        box.button(QMessageBox::No)->click();
    });
    resize("600");
    EXPECT_TRUE(person.Steps.empty()) << "the question was asked";
    EXPECT_TRUE(question.contains(QStringLiteral("watermark"))) << question.toStdString();
    EXPECT_EQ(ReadBytes(item->CurrentPath), before);

    Page->AskEnlarge = [&](int photos) {
        asked = photos;
        return true;
    };
    resize("600");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(imaging::ReadPictureSize(item->CurrentPath), QSize(600, 450));
}
