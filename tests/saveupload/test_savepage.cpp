#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/errdlg.h"
#include "controls/frm_statbar.h"
#include "core/appflags.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "imaging/formats.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "window/iface.h"

class SavePageTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        AppFlags() = TAppFlags();
        Window = std::make_unique<TForm1>();
        Window->show();
        Page = Window->frm_SaveUpload;
        Page->ShowEndDialog = [this](const QString& folder, const QString& summary) {
            EndFolders << folder;
            Summaries << summary;
            return EndAnswer;
        };
        Page->AskUser = [this](int id, const QString& detail, const QString&) {
            Asked << QStringLiteral("%1 %2").arg(id).arg(detail);
            return 5;
        };
        Page->ChooseFolder = [this](const QString&) { return Picked; };
    }
    void AddPhotos(int n) {
        QStringList files;
        for (int i = 0; i < n; ++i) {
            const QString path = Scratch(QStringLiteral("src/p%1.jpg").arg(i));
            WritePattern(path, 40, 30);
            files << path;
        }
        Window->frm_ImportEdit->AddFiles(files);
    }
    // `n` photos on the Save/Upload page, an empty folder picked and the save panel open;
    // returns the folder.
    QString ReadyToSave(int n) {
        AddPhotos(n);
        Window->GotoPage(TForm1::pgSaveUpload);
        const QString out = QFileInfo(Scratch(QStringLiteral("out/x"))).absolutePath();
        Picked = out;
        Page->menu_SelectFolderClick();
        Page->menu_SaveToDiskClick();
        return out;
    }
    std::unique_ptr<TForm1> Window;
    TFrame_SaveUpload* Page = nullptr;
    QStringList EndFolders;
    QStringList Summaries;
    QStringList Asked;
    int EndAnswer = 2;
    QString Picked;
};

TEST_F(SavePageTest, PanelsFolderAndBatchSize) {
    AddPhotos(2);
    Window->GotoPage(TForm1::pgSaveUpload);
    EXPECT_FALSE(Page->SavePanelOpen());
    EXPECT_FALSE(Page->UploadPanelOpen());
    EXPECT_FALSE(Page->Controls().menu_UploadFlickr->isEnabled()) << "nobody is signed in";
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 0);

    Page->menu_SaveToDiskClick();
    EXPECT_TRUE(Page->SavePanelOpen());
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 1);
    EXPECT_EQ(Page->Controls().label_ExpHeader->Caption(), QStringLiteral("Save photos to disk"));
    const int closedRename = Page->Controls().panel_SaveToDisk->height();
    Page->menu_AdvOptsClick();
    EXPECT_TRUE(Page->RenamePanelShown());
    EXPECT_GT(Page->Controls().panel_SaveToDisk->height(), closedRename);
    EXPECT_EQ(Page->Controls().LE_Basename->text(), QStringLiteral("%N"));
    EXPECT_EQ(Page->Controls().LE_Suffix->text(), QStringLiteral("_BT"));
    EXPECT_EQ(Page->Controls().LE_Prefix->maxLength(), 6);
    EXPECT_EQ(Page->Controls().LE_Basename->maxLength(), 32);
    Page->menu_SaveToDiskClick();
    EXPECT_FALSE(Page->SavePanelOpen());
    EXPECT_EQ(Page->Controls().box_Hint->ResIdIndex(), 0);

    // The folder: picked, shown shortened in the middle, remembered across runs.
    const QString deep = Scratch(QStringLiteral("a/very/long/path/with/many/folders/inside/it/x"));
    Picked = QFileInfo(deep).absolutePath();
    Page->menu_SelectFolderClick();
    EXPECT_EQ(Page->CurrentFolder(), Picked + QStringLiteral("/"));
    EXPECT_EQ(Window->Config().ReadString(kCommonSection, kLastSavePath, {}),
              Picked + QStringLiteral("/"));
    EXPECT_EQ(Page->Controls().LE_CurrFolder->toolTip(), Page->CurrentFolder());
    Picked.clear();
    Page->menu_SelectFolderClick();
    EXPECT_EQ(Page->CurrentFolder(), QFileInfo(deep).absolutePath() + QStringLiteral("/"))
        << "cancel changes nothing";

    // "This batch" of a few small photos counts kilobytes rather than read "0.0 Mb".
    const qint64 bytes = Window->Batch().TotalSizeBytes();
    ASSERT_GT(bytes, 0);
    ASSERT_LT(bytes, 100000);
    EXPECT_EQ(Page->Controls().LE_ThisBatch->text(),
              QStringLiteral("%1 Kb").arg((bytes + 1023) / 1024));
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {
        {0, "0.0 Mb"},      {1, "1 Kb"},        {1024, "1 Kb"},          {1025, "2 Kb"},
        {104856, "103 Kb"}, {104857, "0.1 Mb"}, {5 * 1048576, "5.0 Mb"}, {3435973837, "3276.8 Mb"}};
    for (const auto& s : sizes) {
        EXPECT_EQ(BatchSizeText(s.bytes), QLatin1String(s.text)) << s.bytes;
    }
}

TEST_F(SavePageTest, SavingAndStartingANewBatch) {
    const QString out = ReadyToSave(3);
    Page->menu_AdvOptsClick();
    // A "/" cannot be typed into the name: it would make a folder of it.
    Page->Controls().LE_Prefix->clear();
    QTest::keyClicks(Page->Controls().LE_Prefix, QStringLiteral("im/g_"));
    EXPECT_EQ(Page->Controls().LE_Prefix->text(), QStringLiteral("img_"));
    Page->bt_SaveClick();
    EXPECT_EQ(EndFolders, QStringList{out + QStringLiteral("/")});
    EXPECT_EQ(Summaries, QStringList{"Saved 3"});
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"img_p0_BT.jpg", "img_p1_BT.jpg", "img_p2_BT.jpg"}));
    EXPECT_EQ(Window->frm_ImportEdit->Controls().MView->SelectedCount(), 3)
        << "all saved and still selected";
    EXPECT_EQ(Page->Controls().bt_SelectAll->CaptionIndex(), 1)
        << "the button says what a click does now";

    // Again: the existing file is asked about; Cancel ends without the end dialog.
    Page->bt_SaveClick();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("2 img_p0_BT.jpg")});
    EXPECT_EQ(EndFolders.size(), 1);

    // An empty template with the rename panel open does nothing at all.
    Page->Controls().LE_Prefix->clear();
    Page->Controls().LE_Basename->clear();
    Page->Controls().LE_Suffix->clear();
    Page->bt_SaveClick();
    EXPECT_EQ(Asked.size(), 1);

    // "Start with new batch": the batch empties and the Import/Edit page shows its start.
    Page->Controls().LE_Basename->setText(QStringLiteral("%N_%C"));
    EndAnswer = 3;
    Page->bt_SaveClick();
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgImportEdit);
    EXPECT_EQ(Window->frm_ImportEdit->ImportMode(), imEmpty);
    EXPECT_TRUE(Window->Batch().IsEmpty());
    EXPECT_EQ(Window->frm_ImportEdit->Controls().MView->Count(), 0);
}

// Cancel in the status bar stops handing out photos: with two workers what is under way is
// written and the third is not. The end dialog does not claim a finished save.
TEST_F(SavePageTest, CancelStopsTheSaveAfterThePhotosUnderWay) {
    const QString out = ReadyToSave(3);
    const TWorkersScope twoAtOnce(2);
    QPushButton* cancel = Window->frm_StatBar->Controls().bt_Cancel;
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        clicked = cancel->isVisible();
        ClickWidget(cancel);
        ClickWidget(Window->tab_ImportEdit);
    });
    Page->bt_SaveClick();
    EXPECT_TRUE(clicked) << "Cancel was offered while saving";
    // The second photo is under way when the click comes only if it was handed out before
    // the status bar had its first chance to take the click.
    const QStringList written = QDir(out).entryList(QDir::Files);
    EXPECT_TRUE(written == QStringList{"p0.jpg"} || written == (QStringList{"p0.jpg", "p1.jpg"}))
        << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(EndFolders.isEmpty());
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgSaveUpload);
    EXPECT_FALSE(cancel->isVisible());
    // The status bar says how far the run got, and keeps saying it.
    TFrame_StatBar* bar = Window->frm_StatBar;
    bar->FinishPendingHide();
    EXPECT_TRUE(bar->BarShown());
    EXPECT_EQ(bar->CountText(), QStringLiteral("Stopped after %1 of 3 photos").arg(written.size()));
}

// A click on the size caption under a thumbnail selects it, on this page as on Import/Edit.
TEST_F(SavePageTest, AClickOnTheCaptionSelectsThePhoto) {
    AddPhotos(2);
    Window->GotoPage(TForm1::pgSaveUpload);
    TThumbsView* view = Window->Thumbs().View;
    QWidget* surface = view->viewport();
    const QRect second = view->ThumbRect(1).translated(-view->ScrollOffset());
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier,
                      QPoint(second.center().x(), second.bottom() + 8));
    EXPECT_TRUE(view->IsSelected(1));
    EXPECT_EQ(view->SelectedCount(), 1);
}

// The folder field shows the whole width it has, from the moment it comes into view.
TEST_F(SavePageTest, TheFolderIsShortenedToTheFieldAsItIsShown) {
    const QString deep =
        QFileInfo(Scratch(QStringLiteral("a/rather/long/path/with/several/folders/down/to/x")))
            .absolutePath() +
        QStringLiteral("/");
    Window->Config().WriteString(kCommonSection, kLastSavePath, deep);
    Window.reset();
    Window = std::make_unique<TForm1>();
    Window->resize(952, 653);
    Window->show();
    Page = Window->frm_SaveUpload;
    AddPhotos(1);
    Window->GotoPage(TForm1::pgSaveUpload);
    Page->menu_SaveToDiskClick();
    QApplication::processEvents();
    QLineEdit* field = Page->Controls().LE_CurrFolder;
    EXPECT_EQ(field->text(),
              field->fontMetrics().elidedText(deep, Qt::ElideLeft, field->width() - 10));
    EXPECT_GT(field->text().size(), 12) << "more than a stub of the path";
}

// With no folder to save into, the page asks for one first; cancelling saves nothing.
TEST_F(SavePageTest, WithoutAFolderTheUserIsAskedForOne) {
    AddPhotos(2);
    Window->GotoPage(TForm1::pgSaveUpload);
    Page->SetCurrentFolder(Scratch(QStringLiteral("gone/")));
    QDir(Scratch(QStringLiteral("gone/"))).removeRecursively();
    Page->menu_SaveToDiskClick();
    Picked.clear();
    Page->bt_SaveClick();
    EXPECT_TRUE(EndFolders.isEmpty()) << "cancelled: nothing saved, no end dialog";
    const QString out = QFileInfo(Scratch(QStringLiteral("chosen/x"))).absolutePath();
    Picked = out;
    Page->bt_SaveClick();
    EXPECT_EQ(EndFolders, QStringList{out + QStringLiteral("/")});
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
}

// The batch goes when the program closes, so closing asks while edited or watermarked photos
// are not saved yet, and only then.
TEST_F(SavePageTest, ClosingAsksOnlyWhileChangedPhotosAreUnsaved) {
    const QString out = ReadyToSave(2);
    const auto closeWindow = [&] {
        QCloseEvent close;
        QApplication::sendEvent(Window.get(), &close);
        return close.isAccepted();
    };
    TPerson person;
    QStringList asked;
    const auto answer = [&](const QString& button) {
        person.On<QMessageBox>([&, button](QMessageBox& box) {
            asked << box.text();
            for (QAbstractButton* b : box.buttons()) {
                if (b->text() == button) {
                    b->click();
                }
            }
        });
    };
    EXPECT_TRUE(closeWindow()) << "nothing changed yet";
    EXPECT_TRUE(asked.isEmpty());

    Window->GotoPage(TForm1::pgImportEdit);
    TThumbsView* view = Window->frm_ImportEdit->Controls().MView;
    view->Select(1, false);
    Window->frm_ImportEdit->menu_RotateCWClick();
    ASSERT_EQ(Window->Batch().ChangedCount(), 1);
    answer(QStringLiteral("Cancel"));
    EXPECT_FALSE(closeWindow());
    answer(QStringLiteral("Close without saving"));
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("1 edited or watermarked photo is not saved or "
                                                   "uploaded yet. The batch is deleted when the "
                                                   "program closes.")));

    // Saved, the work is safe: no question.
    Window->GotoPage(TForm1::pgSaveUpload);
    view->SelectAll();
    Page->bt_SaveClick();
    ASSERT_EQ(QDir(out).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(Window->Batch().ChangedCount(), 0);
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(person.Steps.empty());
}

// The name template, the format and its quality, typed and chosen on the page, come back in
// the next run of the program, and the save uses them.
TEST_F(SavePageTest, TemplateFormatAndQualityAreRememberedForTheNextRun) {
    const QString out = ReadyToSave(2);
    Page->menu_AdvOptsClick();
    TSaveUploadControls& c = Page->Controls();
    EXPECT_EQ(c.CB_OutputFormat->currentText(), QStringLiteral("JPEG")) << "as before";
    EXPECT_TRUE(c.EB_Quality->isEnabled());
    for (const auto& [edit, text] :
         {std::pair{c.LE_Prefix, "pre_"}, std::pair{c.LE_Basename, "%N-%C"},
          std::pair{c.LE_Suffix, " x"}}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    c.CB_OutputFormat->setFocus();
    QTest::keyClick(c.CB_OutputFormat, Qt::Key_Down);  // PNG: no quality
    EXPECT_EQ(c.CB_OutputFormat->currentText(), QStringLiteral("PNG"));
    EXPECT_FALSE(c.EB_Quality->isEnabled());
    QTest::keyClick(c.CB_OutputFormat, Qt::Key_Down);
    EXPECT_EQ(c.CB_OutputFormat->currentText(), QStringLiteral("WebP"));
    ASSERT_TRUE(c.EB_Quality->isEnabled());
    c.EB_Quality->setFocus();
    c.EB_Quality->selectAll();
    QTest::keyClicks(c.EB_Quality, QStringLiteral("35"));
    EXPECT_EQ(c.EB_Quality->value(), 35);

    // The next run: a new window over the same settings file shows all of it again.
    Window.reset();
    Window = std::make_unique<TForm1>();
    Window->show();
    Page = Window->frm_SaveUpload;
    Page->ShowEndDialog = [this](const QString& folder, const QString&) {
        EndFolders << folder;
        return EndAnswer;
    };
    AddPhotos(2);
    Window->GotoPage(TForm1::pgSaveUpload);
    Page->menu_SaveToDiskClick();
    TSaveUploadControls& next = Page->Controls();
    EXPECT_EQ(next.LE_Prefix->text(), QStringLiteral("pre_"));
    EXPECT_EQ(next.LE_Basename->text(), QStringLiteral("%N-%C"));
    EXPECT_EQ(next.LE_Suffix->text(), QStringLiteral(" x")) << "a leading space kept";
    EXPECT_EQ(next.CB_OutputFormat->currentText(), QStringLiteral("WebP"));
    EXPECT_EQ(next.EB_Quality->value(), 35);
    EXPECT_TRUE(next.EB_Quality->isEnabled());
    EXPECT_TRUE(Page->RenamePanelShown());
    EXPECT_EQ(Page->CurrentFolder(), out + QStringLiteral("/"));

    // ...and saves with it: WebP files under the template at that quality.
    Page->bt_SaveClick();
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"pre_p0-01 x.webp", "pre_p1-02 x.webp"}));
    const QString saved = out + QStringLiteral("/pre_p0-01 x.webp");
    EXPECT_EQ(imaging::FormatFromContent(saved), imaging::TPicFormat::Webp);
    next.EB_Quality->setValue(95);
    next.LE_Basename->setText(QStringLiteral("hq-%N"));
    Page->bt_SaveClick();
    EXPECT_LT(QFileInfo(saved).size(), QFileInfo(out + QStringLiteral("/pre_hq-p0 x.webp")).size())
        << "the quality reaches the encoder";
}

// "As is" copies each photo's file unchanged, whatever quality the box holds, and the
// next run of the program offers it again.
TEST_F(SavePageTest, AsItIsCopiesEachFileUnchangedAndIsRemembered) {
    const QString out = ReadyToSave(2);
    TSaveUploadControls& c = Page->Controls();
    c.EB_Quality->setValue(40);
    c.CB_OutputFormat->setFocus();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(c.CB_OutputFormat, Qt::Key_Down);
    }
    EXPECT_EQ(c.CB_OutputFormat->currentText(), QStringLiteral("As is"));
    EXPECT_FALSE(c.EB_Quality->isEnabled());
    Page->bt_SaveClick();
    ASSERT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"p0.jpg", "p1.jpg"}));
    for (const char* name : {"p0.jpg", "p1.jpg"}) {
        EXPECT_EQ(ReadBytes(out + QLatin1Char('/') + QLatin1String(name)),
                  ReadBytes(Scratch(QStringLiteral("src/") + QLatin1String(name))))
            << name;
    }
    Window.reset();
    Window = std::make_unique<TForm1>();
    EXPECT_EQ(Window->frm_SaveUpload->Controls().CB_OutputFormat->currentText(),
              QStringLiteral("As is"));
}

// A settings file edited by hand gives the page only what its fields could hold.
TEST_F(SavePageTest, HandEditedSaveSettingsAreHeldToWhatTheFieldsTake) {
    Window.reset();
    WriteBytes(DataFolder() + QStringLiteral("brontail.ini"),
               "[common]\nSavePrefix=a/b\x01"
               "cdefghij\nSaveFileName=\nSaveSuffix=_end\n"
               "SaveFormat=gif\nSaveQuality=500\nSaveRename=yes\n");
    Window = std::make_unique<TForm1>();
    TSaveUploadControls& c = Window->frm_SaveUpload->Controls();
    EXPECT_EQ(c.LE_Prefix->text(), QStringLiteral("abcdef"));
    EXPECT_EQ(c.LE_Basename->text(), QString()) << "an empty name is the user's choice";
    EXPECT_EQ(c.LE_Suffix->text(), QStringLiteral("_end"));
    EXPECT_EQ(c.CB_OutputFormat->currentText(), QStringLiteral("JPEG"));
    EXPECT_EQ(c.EB_Quality->value(), 100);
    EXPECT_FALSE(Window->frm_SaveUpload->RenamePanelShown());
}

// Saving over one of the user's originals asks in the real dialog, which offers no "Yes to
// all": that answer never covers an original. No leaves the original as it was.
TEST_F(SavePageTest, TheQuestionAboutAnOriginalHasNoYesToAll) {
    AddPhotos(1);
    const QString original = Window->Batch().Item(0)->SourcePath;
    const QByteArray before = [&] {
        QFile f(original);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Window->GotoPage(TForm1::pgSaveUpload);
    Picked = QFileInfo(original).absolutePath();
    Page->menu_SelectFolderClick();
    Page->menu_SaveToDiskClick();

    TPerson person;
    QStringList shown;
    QString explanation;
    person.On<TErrorDlg>([&](TErrorDlg& dialog) {
        for (TMyLabel* button : {dialog.BT_1, dialog.BT_2, dialog.BT_3, dialog.bt_Cancel}) {
            if (button->isVisible()) {
                shown << button->Caption();
            }
        }
        explanation = dialog.label_Expl->Caption();
        ClickWidget(dialog.BT_2);
    });
    Page->bt_SaveClick();
    EXPECT_TRUE(person.Steps.empty()) << "the question was asked";
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(explanation.contains(QStringLiteral("one of your original photos")))
        << explanation.toStdString();
    EXPECT_FALSE(explanation.contains(QStringLiteral("Yes to all")));
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(QLatin1Char(',')).toStdString();
    QFile after(original);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before) << "No: the original is untouched";
}
