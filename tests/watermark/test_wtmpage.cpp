#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "controls/AlignSelector.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/errdlg.h"
#include "controls/frm_statbar.h"
#include "controls/runguard.h"
#include "core/appflags.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "importedit/frm_importedit.h"
#include "saveupload/engine/outputsettingsfile.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/CharPickerDlg.h"
#include "watermark/PreviewView.h"
#include "watermark/TextPresetDlg.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/wtmfile.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

class WTMPageTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        AppFlags() = TAppFlags();
        OpenWindow();
    }
    void OpenWindow() {
        Window = std::make_unique<TForm1>();
        Window->resize(952, 653);
        Window->show();
        Page = Window->frm_WTM;
        RealChoosePicture = Page->ChoosePicture;
        Page->ChoosePicture = [this](const QString& folder) {
            DialogFolders << folder;
            return Picked;
        };
        Page->ReportSkipped = [this](const QStringList& files) { Skipped << files; };
    }
    // Adds photos to the batch through the Import/Edit page and shows the watermark page.
    void AddPhotosAndShow(const QList<QSize>& sizes, const QString& ext = QStringLiteral("png")) {
        QStringList files;
        for (int i = 0; i < sizes.size(); ++i) {
            const QString path = Scratch(QStringLiteral("src/p%1.%2").arg(i).arg(ext));
            WritePattern(path, sizes[i].width(), sizes[i].height());
            files << path;
        }
        Window->frm_ImportEdit->AddFiles(files);
        Window->GotoPage(TForm1::pgWTM);
        ASSERT_EQ(Window->CurrentPage(), TForm1::pgWTM);
    }
    bool Shown(QWidget* w) const { return !w->isHidden(); }
    std::function<QString(const QString& folder)> RealChoosePicture;  // the page's own dialog
    // A text layer with `text` typed in, then a picture layer with logos/logo.png chosen.
    void AddTextAndPictureLayers(const QString& text) {
        ClickWidget(Page->Controls().tab_WTMText);
        QTest::keyClicks(Page->Controls().EB_WTMText, text);
        ClickWidget(Page->Controls().tab_WTMImage);
        Picked = Scratch(QStringLiteral("logos/logo.png"));
        PatternImage(90, 40, true).save(Picked);
        ClickWidget(Page->Controls().bt_OpenPicDisk);
    }
    int Rows() const { return Page->Controls().CLB_Layers->count(); }
    QString RowCaption(int row) const { return Page->Controls().CLB_Layers->item(row)->text(); }
    // A click on a layer row: x from the left edge of the list, or in the delete zone.
    void ClickRow(int row, bool deleteZone = false) {
        QWidget* viewport = Page->Controls().CLB_Layers->viewport();
        const QRect r =
            Page->Controls().CLB_Layers->visualItemRect(Page->Controls().CLB_Layers->item(row));
        const int x = deleteZone ? viewport->width() - 8 : 60;
        ClickWidget(viewport, QPointF(x, r.center().y()));
    }
    void ClickCheck(int row) {
        const QRect r =
            Page->Controls().CLB_Layers->visualItemRect(Page->Controls().CLB_Layers->item(row));
        ClickWidget(Page->Controls().CLB_Layers->viewport(), QPointF(8, r.center().y()));
    }

    std::unique_ptr<TForm1> Window;
    TFrame_WTM* Page = nullptr;
    QStringList DialogFolders;
    QStringList Skipped;
    QString Picked;
};

TEST_F(WTMPageTest, ToolTabsAddLayersAndTheLayerListKeepsThePageInStep) {
    AddPhotosAndShow({{400, 300}});
    EXPECT_EQ(Page->ToolMode(), TToolMode::Hint);
    EXPECT_TRUE(Shown(Page->Controls().panel_WTMHintHolder));
    EXPECT_FALSE(Shown(Page->Controls().panel_ToolPages));
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled());
    EXPECT_EQ(Page->Controls().box_Hint->ResIdList(), QStringList{QStringLiteral("HINT_P21")});
    EXPECT_FALSE(AppFlags().LayersNotApplied);

    // The Text tab twice gives one layer; "add one more" a second.
    ClickWidget(Page->Controls().tab_WTMText);
    ClickWidget(Page->Controls().tab_WTMText);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Text);
    EXPECT_TRUE(AppFlags().LayersNotApplied);
    EXPECT_FALSE(Shown(Page->Controls().panel_WTMHintHolder));
    EXPECT_TRUE(Shown(Page->Controls().panel_TextEditHolder));
    EXPECT_FALSE(Shown(Page->Controls().panel_PicSelectHolder));
    EXPECT_FALSE(Shown(Page->Controls().panel_WTMRepeatHolder));
    EXPECT_EQ(Page->Controls().label_AddMoreWTM->Caption(),
              QStringLiteral("add one more text watermark"));
    EXPECT_EQ(Page->Controls().EB_WTMText->text(), QStringLiteral("Text 1"));
    EXPECT_EQ(Page->Controls().EB_WTMText->selectedText(), QStringLiteral("Text 1"));
    EXPECT_EQ(Page->Controls().TB_Opacity->value(), 77);
    EXPECT_EQ(Page->Controls().TB_WTMSize->value(), 50);
    ClickWidget(Page->Controls().label_AddMoreWTM);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(RowCaption(1), QStringLiteral("Text 2"));
    EXPECT_EQ(Page->Controls().CLB_Layers->currentRow(), 1);
    EXPECT_TRUE(Page->Controls().bt_WTMApply->isEnabled());

    // Tiled: nothing until the tile kind is chosen; "add one more" asks for it again.
    ClickWidget(Page->Controls().tab_WTMTiled);
    EXPECT_EQ(Page->ToolMode(), TToolMode::TileChoice);
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(Shown(Page->Controls().panel_TiledSelection));
    EXPECT_FALSE(Shown(Page->Controls().label_AddMoreWTM));
    ClickWidget(Page->Controls().label_TextTileSel);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(RowCaption(2), QStringLiteral("Tiled Text 1"));
    EXPECT_EQ(Page->ToolMode(), TToolMode::TiledText);
    EXPECT_TRUE(Shown(Page->Controls().panel_WTMRepeatHolder));
    EXPECT_FALSE(Shown(Page->Controls().panel_WTMAlignHolder));
    ClickWidget(Page->Controls().label_AddMoreWTM);
    EXPECT_EQ(Page->ToolMode(), TToolMode::TileChoice);
    EXPECT_EQ(Rows(), 3);
    ClickWidget(Page->Controls().label_ImageTileSel);
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(Page->ToolMode(), TToolMode::TiledImage);
    EXPECT_EQ(Page->Controls().label_AddMoreWTM->Caption(),
              QStringLiteral("add one more tiled watermark"));
    EXPECT_TRUE(Shown(Page->Controls().panel_PicSelectHolder));
    EXPECT_FALSE(Shown(Page->Controls().panel_TextEditHolder));

    // Selecting a row shows its tool and values without adding anything.
    Page->Engine().SetOpacity(0, 200);
    ClickRow(0);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Text);
    EXPECT_EQ(Page->Controls().TB_Opacity->value(), 200);
    EXPECT_EQ(Page->Controls().EB_WTMText->text(), QStringLiteral("Text 1"));
    EXPECT_EQ(Rows(), 4);

    // Unchecking every layer disables apply; checking one enables it again.
    for (int row = 0; row < Rows(); ++row) {
        ClickCheck(row);
    }
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled());
    EXPECT_FALSE(Page->Engine().Canvas().Object(Page->Engine().Layer(0).ObjectId).Visible);
    ClickCheck(1);
    EXPECT_TRUE(Page->Controls().bt_WTMApply->isEnabled());
    EXPECT_TRUE(Page->Engine().Layer(1).Enabled);

    // A click in the empty space under the rows, even at the right edge, deletes nothing.
    ClickRow(1);
    ASSERT_LT(
        Page->Controls().CLB_Layers->visualItemRect(Page->Controls().CLB_Layers->item(3)).bottom(),
        Page->Controls().CLB_Layers->viewport()->height() - 4);
    ClickWidget(Page->Controls().CLB_Layers->viewport(),
                QPointF(Page->Controls().CLB_Layers->viewport()->width() - 8,
                        Page->Controls().CLB_Layers->viewport()->height() - 4));
    EXPECT_EQ(Rows(), 4);

    // The delete icon removes the selected row; the first remaining one is shown.
    ClickRow(2);  // "Tiled Text 1"
    ClickRow(2, true);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(RowCaption(2), QStringLiteral("Tiled Image 1"));
    EXPECT_EQ(Page->Controls().CLB_Layers->currentRow(), 0);
    EXPECT_EQ(Page->Engine().LayerCount(), 3);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Text);
    while (Rows() > 0) {
        ClickRow(0, true);
    }
    EXPECT_EQ(Page->ToolMode(), TToolMode::Hint);
    EXPECT_TRUE(Shown(Page->Controls().panel_WTMHintHolder));
    EXPECT_TRUE(Shown(Page->Controls().box_Hint));
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled());
    EXPECT_EQ(Page->Engine().LayerCount(), 0);
    // With no layer, a new tab click adds again and the counters go on.
    ClickWidget(Page->Controls().tab_WTMText);
    EXPECT_EQ(RowCaption(0), QStringLiteral("Text 3"));

    // Leaving for Save/Upload with layers not applied asks first; "No" stays here.
    QList<int> asked;
    int answer = TErrorDlg::mrCancel;
    Window->AskUser = [&](int id) {
        asked << id;
        return answer;
    };
    ClickWidget(Window->tab_SaveUpload);
    EXPECT_EQ(asked, QList<int>{4});
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgWTM);
    answer = TErrorDlg::mrBT1;
    ClickWidget(Window->tab_SaveUpload);
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgSaveUpload);
    EXPECT_FALSE(AppFlags().LayersNotApplied);
}

TEST_F(WTMPageTest, TheLayerListWorksFromTheKeyboard) {
    AddPhotosAndShow({{400, 300}});
    ClickWidget(Page->Controls().tab_WTMText);
    ClickWidget(Page->Controls().tab_WTMImage);
    ASSERT_EQ(Rows(), 2);
    Page->Controls().CLB_Layers->setFocus();
    QTest::keyClick(Page->Controls().CLB_Layers, Qt::Key_Up);
    EXPECT_EQ(Page->Controls().CLB_Layers->currentRow(), 0);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Text);
    QTest::keyClick(Page->Controls().CLB_Layers, Qt::Key_Space);
    EXPECT_FALSE(Page->Engine().Layer(0).Enabled);
    QTest::keyClick(Page->Controls().CLB_Layers, Qt::Key_Down);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Image);
    QTest::keyClick(Page->Controls().CLB_Layers, Qt::Key_Delete);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(RowCaption(0), QStringLiteral("Text 1"));
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled()) << "the one left is switched off";
}

TEST_F(WTMPageTest, SlidersTextAndPresetReachTheSelectedLayer) {
    AddPhotosAndShow({{800, 600}});
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    const int id = engine.Layer(0).ObjectId;
    const QSize before = engine.Canvas().Object(id).Rect.size();

    Page->Controls().TB_WTMSize->setValue(100);
    EXPECT_EQ(engine.Layer(0).Size, 100);
    EXPECT_GT(engine.Canvas().Object(id).Rect.width(), before.width());
    Page->Controls().TB_Opacity->setValue(254);
    EXPECT_EQ(engine.Canvas().Object(id).Opacity, 254);

    // Typing replaces the text and re-renders; a set text (not the user's) does not.
    Page->Controls().EB_WTMText->setFocus();
    Page->Controls().EB_WTMText->selectAll();
    QTest::keyClicks(Page->Controls().EB_WTMText, QStringLiteral("Studio"));
    EXPECT_EQ(engine.Layer(0).Text, QStringLiteral("Studio"));
    EXPECT_EQ(engine.Layer(0).Style.Text, QStringLiteral("Studio"));
    Page->Controls().EB_WTMText->setText(QStringLiteral("not typed"));
    EXPECT_EQ(engine.Layer(0).Text, QStringLiteral("Studio"));

    // A special character goes in after the caret and reaches the layer.
    Page->Controls().EB_WTMText->setCursorPosition(0);
    Page->ExecDialog = [](QDialog& dialog) {
        auto& picker = dynamic_cast<TSCForm&>(dialog);
        picker.SGSelectCell(2, 4);  // the degree sign
        return picker.result();
    };
    Page->Controls().EB_WTMText->setText(QStringLiteral("Studio"));
    Page->Controls().EB_WTMText->setCursorPosition(6);
    Page->label_AddSpecCharsClick();
    EXPECT_EQ(engine.Layer(0).Text, QStringLiteral("Studio\u00B0"));

    // Choosing a preset copies its whole style into the layer and draws it.
    const TTxtPresetList& presets = Page->Presets();
    const QImage drawn = engine.Canvas().Object(id).Bitmap.copy();
    Page->Controls().CB_TextPreset->setCurrentIndex(3);
    Page->CB_TextPresetChange();
    EXPECT_EQ(engine.Layer(0).Style, *presets.At(3).Preset);
    EXPECT_NE(engine.Canvas().Object(id).Bitmap, drawn);
}

TEST_F(WTMPageTest, ADragKeepsItsPhotoUntilAnAlignmentIsPickedThere) {
    AddPhotosAndShow({{800, 600}, {800, 600}});
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    TThumbsView& strip = *Window->Thumbs().View;
    const int id = engine.Layer(0).ObjectId;
    const QPoint centred = engine.Canvas().Object(id).Rect.topLeft();

    // Dragged on both photos.
    Page->Controls().PView->ObjectMoved(id, centred + QPoint(50, 40));
    EXPECT_EQ(Page->Controls().AlignSelector->SelectedAlign(), waNS);
    engine.ShowPhoto(strip, 1);
    Page->Controls().PView->ObjectMoved(id, centred + QPoint(-30, 20));
    engine.ShowPhoto(strip, 0);
    Page->ShowLayer(engine.Layer(0));
    EXPECT_EQ(engine.Canvas().Object(id).Rect.topLeft(), centred + QPoint(50, 40));
    EXPECT_EQ(Page->Controls().AlignSelector->SelectedAlign(), waNS);

    // An alignment picked on photo 0 puts it back there only.
    ClickWidget(Page->Controls().AlignSelector->Cell(waBR - 1));
    EXPECT_EQ(engine.Layer(0).Align, waBR);
    const QRect placed = engine.Canvas().Object(id).Rect;
    EXPECT_GT(placed.left(), 400);
    EXPECT_GT(placed.top(), 300);
    EXPECT_FALSE(Window->Batch().Item(0)->FloatWTM->Find(id)->Active);
    EXPECT_TRUE(Window->Batch().Item(1)->FloatWTM->Find(id)->Active);
    engine.ShowPhoto(strip, 1);
    EXPECT_EQ(engine.Canvas().Object(id).Rect.topLeft(), centred + QPoint(-30, 20));

    // A click on a thumbnail shows that photo with the layer's values.
    const QRect cell = strip.ThumbRect(0).translated(-strip.ScrollOffset());
    ClickWidget(strip.viewport(), cell.center());
    EXPECT_EQ(engine.PreviewItemId(), strip.ImageId(0));
    EXPECT_EQ(Page->Controls().AlignSelector->SelectedAlign(), waBR);
}

TEST_F(WTMPageTest, ZoomFitAndActualPixels) {
    AddPhotosAndShow({{2400, 1600}});
    EXPECT_EQ(Page->Controls().TB_Zoom->minimum(), 10);
    EXPECT_EQ(Page->Controls().TB_Zoom->maximum(), 200);
    Page->bt_FitToWndClick();
    const int fitted = Page->Controls().TB_Zoom->value();
    EXPECT_LT(fitted, 100);
    EXPECT_EQ(Page->Controls().PView->Zoom(), fitted);
    EXPECT_EQ(Page->Controls().label_ZoomPerc->Caption(),
              QString::number(fitted) + QLatin1Char('%'));
    EXPECT_LE(2400 * fitted / 100, Page->Controls().PView->viewport()->width());

    ClickWidget(Page->Controls().bt_ActualPix);
    EXPECT_EQ(Page->Controls().TB_Zoom->value(), 100);
    EXPECT_EQ(Page->Controls().PView->Zoom(), 100);
    EXPECT_DOUBLE_EQ(Page->Controls().PView->transform().m11(), 1.0);
    EXPECT_EQ(Page->Controls().label_ZoomPerc->Caption(), QStringLiteral("100%"));
}

TEST_F(WTMPageTest, PictureFolderIsRememberedAcrossRuns) {
    AddPhotosAndShow({{800, 600}});
    ClickWidget(Page->Controls().tab_WTMImage);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Image);
    ASSERT_EQ(DialogFolders.size(), 0);

    const QString logo = Scratch(QStringLiteral("logos/mark.png"));
    WritePattern(logo, 120, 60);
    Picked = logo;
    Page->bt_OpenPicDiskClick(0);
    ASSERT_EQ(DialogFolders.size(), 1);
    EXPECT_EQ(DialogFolders[0], DefaultPictureFolder()) << "nothing remembered yet";
    const TWTMInfo& layer = Page->Engine().Layer(0);
    EXPECT_EQ(layer.ImageFile, logo);
    EXPECT_EQ(Page->Controls().WTMPicThumb->Picture().size(), QSize(120, 60));
    EXPECT_EQ(Page->Engine().Canvas().Object(layer.ObjectId).Bitmap.size(), QSize(120, 60));
    EXPECT_TRUE(Page->Engine().Canvas().Object(layer.ObjectId).KeepAspect);

    // An unreadable file changes nothing.
    const QString junk = Scratch(QStringLiteral("other/junk.png"));
    WriteBytes(junk, "not a picture");
    Picked = junk;
    Page->bt_OpenPicDiskClick(0);
    EXPECT_EQ(Page->Engine().Layer(0).ImageFile, logo);
    EXPECT_EQ(DialogFolders[1], QFileInfo(logo).absolutePath() + QLatin1Char('/'));

    // The next run opens the folder of the last choice.
    Window.reset();
    OpenWindow();
    AddPhotosAndShow({{800, 600}});
    ClickWidget(Page->Controls().tab_WTMImage);
    Picked.clear();
    Page->bt_OpenPicDiskClick(0);
    EXPECT_EQ(DialogFolders.last(), QFileInfo(junk).absolutePath() + QLatin1Char('/'));

    // A remembered folder that is gone falls back to the pictures folder; the hidden
    // templates link does nothing without a templates folder.
    QDir(QFileInfo(junk).absolutePath()).removeRecursively();
    Page->bt_OpenPicDiskClick(0);
    EXPECT_EQ(DialogFolders.last(), DefaultPictureFolder());
    const int asked = static_cast<int>(DialogFolders.size());
    Page->bt_OpenPicDiskClick(1);
    EXPECT_EQ(DialogFolders.size(), asked);
    EXPECT_TRUE(Page->Controls().bt_OpenTemplates->isHidden());
}

TEST_F(WTMPageTest, PresetEditorEditsTheLayerLiveAndSavedNamesReplaceBuiltIns) {
    AddPhotosAndShow({{800, 600}});
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    const QString builtIn = Page->Presets().At(0).Name;
    EXPECT_EQ(engine.Layer(0).Style.Name, builtIn);

    // Closed without saving: the live changes stay on the layer, no preset is written.
    Page->ExecDialog = [](QDialog& dialog) {
        auto& editor = dynamic_cast<TTxtPresetDlg&>(dialog);
        editor.show();
        editor.EB_BackHeight->setText(QStringLiteral("60"));
        Q_EMIT editor.EB_BackHeight->textEdited(QStringLiteral("60"));
        editor.reject();
        return editor.result();
    };
    Page->label_EditTextPresetClick();
    EXPECT_EQ(engine.Layer(0).Style.BackHeight, 60);
    EXPECT_FALSE(QFileInfo::exists(PresetFilePath()));

    // Saved under the built-in's own name: the list keeps one entry of that name, now with
    // the saved values, and selects it.
    Page->ExecDialog = [](QDialog& dialog) {
        auto& editor = dynamic_cast<TTxtPresetDlg&>(dialog);
        editor.show();
        editor.EB_OffsX->setText(QStringLiteral("33"));
        Q_EMIT editor.EB_OffsX->textEdited(QStringLiteral("33"));
        editor.bt_SaveClick();
        return editor.result();
    };
    Page->label_EditTextPresetClick();
    EXPECT_EQ(engine.Layer(0).Style.OffsX, 33);
    ASSERT_TRUE(QFileInfo::exists(PresetFilePath()));
    EXPECT_EQ(Page->Controls().CB_TextPreset->count(), 8);
    EXPECT_EQ(Page->Controls().CB_TextPreset->currentIndex(), 0);
    EXPECT_EQ(Page->Presets().At(0).Preset->OffsX, 33);
    EXPECT_EQ(Page->Presets().At(0).Preset->BackHeight, 60);

    // A new name is appended and selected.
    Page->ExecDialog = [](QDialog& dialog) {
        auto& editor = dynamic_cast<TTxtPresetDlg&>(dialog);
        editor.show();
        editor.EB_PresetName->setText(QStringLiteral("Gallery"));
        editor.bt_SaveClick();
        return editor.result();
    };
    Page->label_EditTextPresetClick();
    EXPECT_EQ(Page->Controls().CB_TextPreset->count(), 9);
    EXPECT_EQ(Page->Controls().CB_TextPreset->currentText(), QStringLiteral("Gallery"));
}

TEST_F(WTMPageTest, ApplyBurnsWhatThePreviewShowsAndSwitchesTheLayersOff) {
    AddPhotosAndShow({{640, 480}, {640, 480}});
    ClickWidget(Page->Controls().tab_WTMText);
    Page->Controls().TB_Opacity->setValue(254);
    ClickWidget(Page->Controls().AlignSelector->Cell(waBR - 1));
    ClickWidget(Page->Controls().tab_WTMTiled);
    ClickWidget(Page->Controls().label_TextTileSel);
    Page->Controls().TB_Opacity->setValue(200);
    TWTMEngine& engine = Page->Engine();
    TBatch& batch = Window->Batch();

    // What the preview shows on the first photo, flattened, is what the run must write.
    engine.ShowPhoto(*Window->Thumbs().View, 0);
    // Automatic colours would judge the photo by the thumbnail the view already shows.
    const QImage thumbnail = Window->Thumbs().View->Picture(0);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(engine.ShrunkPhoto().cacheKey(), thumbnail.cacheKey());
    const QImage source = engine.Canvas().Photo().convertToFormat(QImage::Format_RGB32);
    QImage expected = source;
    engine.Canvas().DrawLayersOnto(expected, true);
    const QString original0 = batch.Item(0)->SourcePath;
    const QByteArray originalBytes = ReadBytes(original0);

    Page->Controls().CB_SaveOnDone->setChecked(true);
    EXPECT_TRUE(AppFlags().LayersNotApplied);
    ClickWidget(Page->Controls().bt_WTMApply);

    EXPECT_FALSE(AppFlags().LayersNotApplied);
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgSaveUpload) << "save/upload when ready";
    EXPECT_TRUE(Skipped.isEmpty());
    for (int row = 0; row < Page->Controls().CLB_Layers->count(); ++row) {
        EXPECT_FALSE(Page->Controls().CLB_Layers->Checked(row));
        EXPECT_FALSE(engine.Layer(row).Enabled);
    }
    EXPECT_EQ(Page->Controls().CLB_Layers->currentRow(), 1);
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled());
    EXPECT_EQ(ReadBytes(original0), originalBytes) << "the user's file is never written";

    // PNG photos: their marked working copies are PNG too.
    for (int i = 0; i < 2; ++i) {
        const TBatchItem* item = batch.Item(i);
        EXPECT_TRUE(item->WorkPath.endsWith(QStringLiteral(".png")));
        EXPECT_EQ(item->CurrentPath, item->WorkPath);
        // The thumbnail shows the result, made where the photo was.
        const auto fresh = imaging::MakeThumbnail(item->WorkPath, TThumbsView::kPictureSize,
                                                  TThumbsView::kPictureSize);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(Window->Thumbs().View->Picture(i), fresh->Image) << i;
    }
    imaging::TPicture written;
    ASSERT_TRUE(written.Load(batch.Item(0)->WorkPath, imaging::TLoadBy::Content));
    const QImage result = written.ToQImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(result.size(), source.size());
    // Where the layers changed the photo, the file shows the same change.
    long marked = 0;
    double error = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb s = source.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            if (std::abs(qGray(s) - qGray(e)) < 40) {
                continue;
            }
            ++marked;
            error += std::abs(qGray(result.pixel(x, y)) - qGray(e));
        }
    }
    ASSERT_GT(marked, 2000) << "the text box and the tiles change the photo";
    EXPECT_LT(error / marked, 8.0);
    // The text box sits at the bottom right.
    const QRect box = engine.Canvas().Object(engine.Layer(0).ObjectId).Rect;
    EXPECT_GT(box.left(), 320);
    EXPECT_GT(box.top(), 240);
}

// A run lets window events through to show its progress. What the user does meanwhile, a
// layer deleted, a tab clicked, must not change the run: it finishes over the photos and
// layers it started with, and everything is back when it ends.
TEST_F(WTMPageTest, ClicksDuringApplyLeaveTheRunAloneAndCancelStopsHandingOutPhotos) {
    AddPhotosAndShow({{320, 240}, {320, 240}, {320, 240}});
    ClickWidget(Page->Controls().tab_WTMText);
    ClickWidget(Page->Controls().label_AddMoreWTM);
    ASSERT_EQ(Rows(), 2);
    TBatch& batch = Window->Batch();

    bool tried = false;
    QTimer::singleShot(0, [&] {
        tried = true;
        EXPECT_FALSE(Page->isEnabled());
        EXPECT_FALSE(Window->panel_TabsHolder->isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ClickRow(0, true);
        ClickWidget(Window->tab_SaveUpload);
        QTest::keyClick(Window.get(), Qt::Key_A, Qt::ControlModifier);
    });
    ClickWidget(Page->Controls().bt_WTMApply);
    EXPECT_TRUE(tried);
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgWTM);
    EXPECT_EQ(Rows(), 2) << "no layer went while the run used them";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(batch.Item(i)->WorkPath.endsWith(QStringLiteral(".png"))) << i;
    }
    EXPECT_TRUE(Page->isEnabled());
    EXPECT_TRUE(Window->panel_TabsHolder->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Cancel in the status bar stops handing out photos; with two workers, what is under way
    // is finished (the first photo, and the second when it was already handed out when the
    // click came) and the third is left alone.
    const TWorkersScope twoAtOnce(2);
    QList<QByteArray> before;
    for (int i = 0; i < 3; ++i) {
        before << ReadBytes(batch.Item(i)->CurrentPath);
    }
    ClickCheck(0);
    ClickCheck(1);
    ASSERT_TRUE(Page->Controls().bt_WTMApply->isEnabled());
    Page->AskReapply = [](int, int) { return true; };
    QPushButton* cancel = Window->frm_StatBar->Controls().bt_Cancel;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(cancel->isVisible());
        ClickWidget(cancel);
    });
    ClickWidget(Page->Controls().bt_WTMApply);
    EXPECT_NE(ReadBytes(batch.Item(0)->CurrentPath), before[0]) << "under way, so done";
    EXPECT_EQ(ReadBytes(batch.Item(2)->CurrentPath), before[2]) << "never handed out";
    EXPECT_FALSE(cancel->isVisible());
}

// Cancel, then the rest: a run stopped after 2 of 6 photos says so and keeps its layers on;
// the next Apply asks, in the real question box, and marks only the 4 it never came to, so
// every photo is watermarked once.
TEST_F(WTMPageTest, AStoppedApplyOffersTheRemainingPhotos) {
    const TWorkersScope oneAtATime(1);
    AddPhotosAndShow({{320, 240}, {320, 240}, {320, 240}, {320, 240}, {320, 240}, {320, 240}});
    ClickWidget(Page->Controls().tab_WTMText);
    TBatch& batch = Window->Batch();
    TFrame_StatBar* bar = Window->frm_StatBar;
    QTimer stopper;
    stopper.setInterval(0);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (bar->CountText() == QStringLiteral("2(6)")) {
            stopper.stop();
            ClickWidget(bar->Controls().bt_Cancel);
        }
    });
    stopper.start();
    ClickWidget(Page->Controls().bt_WTMApply);
    QList<QByteArray> first;
    for (int i = 0; i < 6; ++i) {
        first << ReadBytes(batch.Item(i)->CurrentPath);
        EXPECT_EQ(batch.Item(i)->Watermarked, i < 2) << i;
    }
    EXPECT_TRUE(Page->Controls().CLB_Layers->Checked(0)) << "the layer stays on for the rest";
    EXPECT_TRUE(Page->Controls().bt_WTMApply->isEnabled());
    EXPECT_TRUE(Page->Controls().label_ApplyNote->isVisible());
    EXPECT_TRUE(Page->Controls().label_ApplyNote->text().startsWith(
        QStringLiteral("Stopped after 2 of 6 photos")))
        << Page->Controls().label_ApplyNote->text().toStdString();
    bar->FinishPendingHide();
    EXPECT_TRUE(bar->BarShown()) << "the status bar keeps saying it too";
    EXPECT_EQ(bar->CountText(), QStringLiteral("Stopped after 2 of 6 photos"));

    TPerson person;
    QStringList questions;
    QStringList buttons;
    person.On<QMessageBox>([&](QMessageBox& box) {
        questions << box.text();
        for (QAbstractButton* b : box.buttons()) {
            buttons << b->text();
        }
        for (QAbstractButton* b : box.buttons()) {
            if (b->text() == QStringLiteral("Watermark the 4 remaining")) {
                b->click();
            }
        }
    });
    ClickWidget(Page->Controls().bt_WTMApply);
    ASSERT_EQ(questions.size(), 1) << "one question: no second one about the watermarked two";
    EXPECT_TRUE(questions[0].contains(QStringLiteral("4 of these 6 photos")))
        << questions[0].toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("All 6 again")))
        << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Cancel")));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(batch.Item(i)->Watermarked) << i;
        if (i < 2) {
            EXPECT_TRUE(ReadBytes(batch.Item(i)->CurrentPath) == first[i]) << i << " marked twice";
        } else {
            EXPECT_TRUE(ReadBytes(batch.Item(i)->CurrentPath) != first[i]) << i << " left out";
        }
    }
    EXPECT_FALSE(Page->Controls().CLB_Layers->Checked(0)) << "a full run switches it off";
    EXPECT_FALSE(Page->Controls().label_ApplyNote->isVisible());
    EXPECT_TRUE(Skipped.isEmpty());

    // Stopped again after one photo, "All 6 again" marks every photo of that run once more.
    ClickCheck(0);
    Page->AskReapply = [](int, int) { return true; };
    stopper.start();
    QObject::disconnect(&stopper, nullptr, nullptr, nullptr);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (bar->CountText() == QStringLiteral("1(6)")) {
            stopper.stop();
            ClickWidget(bar->Controls().bt_Cancel);
        }
    });
    ClickWidget(Page->Controls().bt_WTMApply);
    ASSERT_EQ(bar->CountText(), QStringLiteral("Stopped after 1 of 6 photos"));
    QList<QByteArray> second;
    for (int i = 0; i < 6; ++i) {
        second << ReadBytes(batch.Item(i)->CurrentPath);
    }
    person.On<QMessageBox>([&](QMessageBox& box) {
        questions << box.text();
        for (QAbstractButton* b : box.buttons()) {
            if (b->text() == QStringLiteral("All 6 again")) {
                b->click();
            }
        }
    });
    ClickWidget(Page->Controls().bt_WTMApply);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[1].contains(QStringLiteral("5 of these 6 photos")))
        << questions[1].toStdString();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(ReadBytes(batch.Item(i)->CurrentPath) != second[i]) << i << " left out";
    }
}

// Showing the page starts with nothing selected: a selection made on Import/Edit does not
// narrow Apply down to that photo.
TEST_F(WTMPageTest, TheImportSelectionDoesNotNarrowApply) {
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString path = Scratch(QStringLiteral("src/s%1.png").arg(i));
        WritePattern(path, 200, 150);
        files << path;
    }
    Window->frm_ImportEdit->AddFiles(files);
    Window->frm_ImportEdit->Controls().MView->Select(1, false);
    ASSERT_EQ(Window->frm_ImportEdit->Controls().MView->SelectedCount(), 1);
    Window->GotoPage(TForm1::pgWTM);
    EXPECT_EQ(Window->Thumbs().View->SelectedCount(), 0);
    ClickWidget(Page->Controls().tab_WTMText);
    ClickWidget(Page->Controls().bt_WTMApply);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Window->Batch().Item(i)->WorkPath.endsWith(QStringLiteral(".png"))) << i;
    }
}

// The preset editor shows the preset it was opened for: open on A, close, choose B, open
// again - the name is B's. Choosing a layer shows that layer's preset in the combo.
TEST_F(WTMPageTest, ThePresetEditorShowsThePresetItWasOpenedFor) {
    AddPhotosAndShow({{400, 300}});
    ClickWidget(Page->Controls().tab_WTMText);
    QStringList names;
    Page->ExecDialog = [&](QDialog& dialog) {
        auto& editor = dynamic_cast<TTxtPresetDlg&>(dialog);
        editor.show();
        names << editor.EB_PresetName->text();
        editor.reject();
        return editor.result();
    };
    Page->label_EditTextPresetClick();
    Page->Controls().CB_TextPreset->setCurrentIndex(3);
    Q_EMIT Page->Controls().CB_TextPreset->activated(3);
    Page->label_EditTextPresetClick();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], Page->Presets().At(0).Name);
    EXPECT_EQ(names[1], Page->Presets().At(3).Name);

    // A second layer on preset 5; choosing the first layer again shows preset 3.
    ClickWidget(Page->Controls().label_AddMoreWTM);
    Page->Controls().CB_TextPreset->setCurrentIndex(5);
    Q_EMIT Page->Controls().CB_TextPreset->activated(5);
    ClickRow(0);
    EXPECT_EQ(Page->Controls().CB_TextPreset->currentIndex(), 3);
    ClickRow(1);
    EXPECT_EQ(Page->Controls().CB_TextPreset->currentIndex(), 5);
}

// A new text layer whose first preset carries an alignment shows that alignment: the
// selector and the layer say where the engine drew it.
TEST_F(WTMPageTest, ANewLayerShowsTheAlignmentItWasDrawnWith) {
    AddPhotosAndShow({{640, 480}});
    Page->Presets().At(0).Preset->Align = waBR;
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    EXPECT_EQ(engine.Layer(0).Align, waBR);
    EXPECT_EQ(Page->Controls().AlignSelector->SelectedAlign(), waBR);
    const QRect box = engine.Canvas().Object(engine.Layer(0).ObjectId).Rect;
    EXPECT_GT(box.center().x(), 320);
    EXPECT_GT(box.center().y(), 240);

    // Without one, the centre, as before.
    Page->Presets().At(0).Preset->Align = waNS;
    ClickWidget(Page->Controls().label_AddMoreWTM);
    EXPECT_EQ(engine.Layer(1).Align, waMC);
    EXPECT_EQ(Page->Controls().AlignSelector->SelectedAlign(), waMC);
}

// The Apply button says how many photos it will mark, and photos that already carry an
// applied watermark are asked about once, in the real question box.
TEST_F(WTMPageTest, ApplySaysHowManyAndAsksOnceBeforeGoingOverAWatermark) {
    AddPhotosAndShow({{320, 240}, {320, 240}, {320, 240}});
    TThumbsView* strip = Window->Thumbs().View;
    auto clickThumb = [&](int k) {
        ClickWidget(strip->viewport(),
                    strip->ThumbRect(k).translated(-strip->ScrollOffset()).center());
    };
    ClickWidget(Page->Controls().tab_WTMText);
    EXPECT_EQ(Page->Controls().bt_WTMApply->Caption(), QStringLiteral("Apply to all 3 images"));
    clickThumb(1);
    EXPECT_EQ(Page->Controls().bt_WTMApply->Caption(), QStringLiteral("Apply to 1 selected image"));
    QTest::keyClick(strip, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Page->Controls().bt_WTMApply->Caption(),
              QStringLiteral("Apply to 3 selected images"));
    clickThumb(1);

    TPerson person;
    QStringList questions;
    auto answer = [&](QString button) {
        person.On<QMessageBox>([&questions, button](QMessageBox& box) {
            questions << box.text();
            for (QAbstractButton* b : box.buttons()) {
                if (b->text() == button) {
                    b->click();
                }
            }
        });
    };
    ClickWidget(Page->Controls().bt_WTMApply);
    EXPECT_TRUE(questions.isEmpty()) << "nothing to ask on a first watermark";
    TBatch& batch = Window->Batch();
    ASSERT_FALSE(batch.Item(1)->WorkPath.isEmpty());
    EXPECT_TRUE(batch.Item(0)->WorkPath.isEmpty());
    EXPECT_EQ(Page->Controls().bt_WTMApply->Caption(), QStringLiteral("Apply to all 3 images"));
    const QByteArray once = ReadBytes(batch.Item(1)->CurrentPath);

    // Over all three: one of them has a watermark. Cancel changes nothing.
    ClickCheck(0);
    answer(QStringLiteral("Cancel"));
    ClickWidget(Page->Controls().bt_WTMApply);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("1 of these 3 photos already carry")))
        << questions[0].toStdString();
    EXPECT_EQ(ReadBytes(batch.Item(1)->CurrentPath), once);
    EXPECT_TRUE(batch.Item(0)->WorkPath.isEmpty());
    EXPECT_TRUE(Page->Controls().bt_WTMApply->isEnabled()) << "the layer is still on";

    answer(QStringLiteral("Apply again"));
    ClickWidget(Page->Controls().bt_WTMApply);
    EXPECT_EQ(questions.size(), 2) << "asked once for the whole run";
    EXPECT_NE(ReadBytes(batch.Item(1)->CurrentPath), once);
    EXPECT_FALSE(batch.Item(0)->WorkPath.isEmpty());
    EXPECT_FALSE(batch.Item(2)->WorkPath.isEmpty());
}

// A picture layer without its picture has nothing to draw: Apply leaves it out, keeps it on
// for later, and the note above the button says why.
TEST_F(WTMPageTest, APictureLayerWithoutItsPictureIsLeftOutWithANote) {
    AddPhotosAndShow({{320, 240}, {320, 240}});
    ClickWidget(Page->Controls().tab_WTMImage);
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled()) << "nothing to draw yet";
    EXPECT_TRUE(Shown(Page->Controls().label_ApplyNote));
    EXPECT_EQ(Page->Controls().label_ApplyNote->text(),
              QStringLiteral("\"Image 1\" has no picture yet and is left out. Choose its picture "
                             "from your disk."));

    ClickWidget(Page->Controls().tab_WTMText);
    ASSERT_TRUE(Page->Controls().bt_WTMApply->isEnabled());
    ClickWidget(Page->Controls().bt_WTMApply);
    TBatch& batch = Window->Batch();
    EXPECT_FALSE(batch.Item(0)->WorkPath.isEmpty()) << "the text layer went on";
    EXPECT_TRUE(Page->Engine().Layer(0).Enabled) << "the picture layer waits for its picture";
    EXPECT_TRUE(Page->Controls().CLB_Layers->Checked(0));
    EXPECT_FALSE(Page->Controls().CLB_Layers->Checked(1));
    EXPECT_TRUE(Shown(Page->Controls().label_ApplyNote));
    EXPECT_FALSE(Page->Controls().bt_WTMApply->isEnabled());

    Picked = Scratch(QStringLiteral("logo.png"));
    WritePattern(Picked, 60, 30);
    ClickRow(0);
    ClickWidget(Page->Controls().bt_OpenPicDisk);
    EXPECT_FALSE(Shown(Page->Controls().label_ApplyNote));
    EXPECT_TRUE(Page->Controls().bt_WTMApply->isEnabled());
}

// Choosing layers of different kinds changes the tools above the list, but not where the
// list is: a second click lands on the row it was aimed at.
TEST_F(WTMPageTest, TheLayerListStaysPutWhateverToolsAreShown) {
    AddPhotosAndShow({{320, 240}});
    ClickWidget(Page->Controls().tab_WTMText);
    ClickWidget(Page->Controls().tab_WTMImage);
    ClickWidget(Page->Controls().tab_WTMTiled);
    ClickWidget(Page->Controls().label_TextTileSel);
    ASSERT_EQ(Rows(), 3);
    const QPoint top = Page->Controls().CLB_Layers->mapTo(Window.get(), QPoint(0, 0));
    for (int row : {0, 1, 2, 0}) {
        ClickRow(row);
        EXPECT_EQ(Page->Controls().CLB_Layers->currentRow(), row);
        EXPECT_EQ(Page->Controls().CLB_Layers->mapTo(Window.get(), QPoint(0, 0)), top) << row;
    }
}

// A watermark saved from the page comes back on its own the next time the page opens, and
// a damaged file chosen with "Open watermark…" leaves the layers as they are.
TEST_F(WTMPageTest, SavedWatermarksComeBackAndDamagedOnesAreRefused) {
    AddPhotosAndShow({{640, 480}});
    AddTextAndPictureLayers(QStringLiteral("Kept for later"));
    ClickCheck(0);  // the text layer switched off
    ASSERT_FALSE(Page->Engine().Layer(0).Enabled);

    const QString file = Scratch(QStringLiteral("marks/studio"));  // the page adds .btwm
    QStringList folders;
    Page->ChooseWatermarkToSave = [&](const QString& folder) {
        folders << folder;
        return file;
    };
    Page->AskCopyPictures = [] { return true; };
    QStringList errors;
    Page->ReportWatermarkError = [&](const QString& message) { errors << message; };
    ClickWidget(Page->Controls().label_SaveWatermark);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".btwm")));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(file).absolutePath() + QStringLiteral("/logo.png")));

    // The next run: the page opens with the saved layers.
    Window.reset();
    OpenWindow();
    AddPhotosAndShow({{640, 480}});
    ASSERT_EQ(Rows(), 2);
    EXPECT_FALSE(Page->Controls().CLB_Layers->Checked(0));
    EXPECT_TRUE(Page->Controls().CLB_Layers->Checked(1));
    EXPECT_EQ(Page->Engine().Layer(0).Text, QStringLiteral("Kept for later"));
    EXPECT_EQ(Page->Engine().Layer(1).ImageFile, QFileInfo(file).absolutePath() + "/logo.png");
    EXPECT_TRUE(Page->Controls().bt_WTMApply->isEnabled());

    // A damaged file: told why, nothing changes.
    const QString damaged = Scratch(QStringLiteral("marks/damaged.btwm"));
    WriteBytes(damaged, "[Watermark]\nFormat=1\nLayers=1\n[Layer1]\nKind=Text\n");
    Page->ChooseWatermarkToOpen = [&](const QString& folder) {
        folders << folder;
        return damaged;
    };
    Page->ReportWatermarkError = [&](const QString& message) { errors << message; };
    ClickWidget(Page->Controls().label_OpenWatermark);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Layer1/Text"))) << errors[0].toStdString();
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Page->Engine().LayerCount(), 2);
    EXPECT_EQ(folders.last(), QFileInfo(file).absolutePath());

    // Switched off, the last watermark is not offered.
    Window->Config().WriteString(kCommonSection, kOfferLastWatermark, QStringLiteral("0"));
    Window.reset();
    OpenWindow();
    AddPhotosAndShow({{640, 480}});
    EXPECT_EQ(Rows(), 0);
}

// The credits the photos go out with are the watermark's: saved with it, and brought back into
// the output settings when it is opened again; a watermark without credits keeps the user's.
TEST_F(WTMPageTest, AWatermarkKeepsItsCreditsAndBringsThemBack) {
    AddPhotosAndShow({{640, 480}});
    AddTextAndPictureLayers(QStringLiteral("Mine"));
    imaging::TMetadataSettings mine;
    mine.Artist = QStringLiteral("Jane Doe");
    mine.Copyright = QStringLiteral("\u00a9 {artist}");
    WriteCredits(Window->Config(), mine, true);
    const QString file = Scratch(QStringLiteral("marks/credited.btwm"));
    Page->ChooseWatermarkToSave = [&](const QString&) { return file; };
    Page->AskCopyPictures = [] { return false; };
    ClickWidget(Page->Controls().label_SaveWatermark);
    ASSERT_EQ(WatermarkCredits(file).Artist, mine.Artist);

    WriteCredits(Window->Config(), imaging::TMetadataSettings(), true);
    Page->ChooseWatermarkToOpen = [&](const QString&) { return file; };
    ClickWidget(Page->Controls().label_OpenWatermark);
    EXPECT_EQ(ReadCredits(Window->Config()).Artist.toStdString(), mine.Artist.toStdString());
    EXPECT_EQ(ReadOutputSettings(Window->Config(), TOutputFor::Upload).Metadata.Copyright,
              mine.Copyright);

    // One saved with no credits opens without taking the user's away.
    WriteCredits(Window->Config(), imaging::TMetadataSettings(), true);
    const QString bare = Scratch(QStringLiteral("marks/bare.btwm"));
    Page->ChooseWatermarkToSave = [&](const QString&) { return bare; };
    ClickWidget(Page->Controls().label_SaveWatermark);
    WriteCredits(Window->Config(), mine, true);
    Page->ChooseWatermarkToOpen = [&](const QString&) { return bare; };
    ClickWidget(Page->Controls().label_OpenWatermark);
    EXPECT_EQ(Page->Engine().LayerCount(), 2) << "it opened";
    EXPECT_EQ(ReadCredits(Window->Config()).Artist.toStdString(), mine.Artist.toStdString());

    // The credits typed after opening one stay: the watermark opened again at the next start
    // does not bring its own back over them.
    Page->ChooseWatermarkToOpen = [&](const QString&) { return file; };
    ClickWidget(Page->Controls().label_OpenWatermark);  // the credited one, opened last
    ASSERT_EQ(ReadCredits(Window->Config()).Artist.toStdString(), mine.Artist.toStdString());
    imaging::TMetadataSettings typed;
    typed.Artist = QStringLiteral("John Roe");
    WriteCredits(Window->Config(), typed, true);
    Window.reset();
    OpenWindow();
    AddPhotosAndShow({{640, 480}});
    ASSERT_EQ(Rows(), 2) << "the last watermark came back";
    EXPECT_EQ(ReadCredits(Window->Config()).Artist.toStdString(), typed.Artist.toStdString());
}

// The page opens with the whole photo in sight, so that a new text layer, centred by
// default, shows where it lands.
TEST_F(WTMPageTest, ThePageOpensFittedAndANewTextLayerIsInSight) {
    AddPhotosAndShow({{2400, 1800}});
    QTest::qWait(0);  // the page's second fit, once it has its size
    TPreviewView* view = Page->Controls().PView;
    EXPECT_LT(Page->Controls().TB_Zoom->value(), 100);
    EXPECT_EQ(view->Zoom(), Page->Controls().TB_Zoom->value());
    const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
    EXPECT_TRUE(seen.adjusted(-2, -2, 2, 2).contains(QRectF(0, 0, 2400, 1800)))
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
    ClickWidget(Page->Controls().tab_WTMText);
    ASSERT_EQ(Rows(), 1);
    const QRect layer = Page->Engine().Canvas().Object(Page->Engine().Layer(0).ObjectId).Rect;
    EXPECT_TRUE(seen.contains(QRectF(layer))) << "the new layer is on screen";
}

// While Apply runs, the preview keeps showing a photo under the marks, never the marks alone
// on the page's background: looked at between the photos, as the window repaints.
TEST_F(WTMPageTest, WhileApplyRunsThePreviewKeepsThePhoto) {
    const TWorkersScope oneAtATime(1);
    AddPhotosAndShow({{640, 480}, {640, 480}, {640, 480}, {640, 480}});
    ClickWidget(Page->Controls().tab_WTMText);
    TPreviewView* view = Page->Controls().PView;
    const auto photoShown = [view] {
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item);
            if (pixmap && pixmap->zValue() == 0 && pixmap->pixmap().size() == QSize(640, 480)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(photoShown());
    int looks = 0;
    int without = 0;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (TRunGuard::Active()) {
            ++looks;
            without += photoShown() ? 0 : 1;
        }
    });
    watcher.start();
    ClickWidget(Page->Controls().bt_WTMApply);
    watcher.stop();
    ASSERT_TRUE(Skipped.isEmpty());
    EXPECT_GT(looks, 0) << "the run let the window repaint";
    EXPECT_EQ(without, 0) << "of " << looks << " looks";
    EXPECT_TRUE(photoShown()) << "and the result after it";
}

// Opening a watermark over layers changed since the last open or save asks first, in the real
// question box: No keeps the page's layers, Yes takes the file's. Unchanged layers give way
// without a question.
TEST_F(WTMPageTest, OpeningAWatermarkOverChangedLayersAsksFirst) {
    AddPhotosAndShow({{640, 480}});
    ClickWidget(Page->Controls().tab_WTMText);
    QTest::keyClicks(Page->Controls().EB_WTMText, QStringLiteral("Saved"));
    const QString file = Scratch(QStringLiteral("marks/asked.btwm"));
    Page->ChooseWatermarkToSave = [&](const QString&) { return file; };
    Page->ChooseWatermarkToOpen = [&](const QString&) { return file; };
    QStringList errors;
    Page->ReportWatermarkError = [&](const QString& message) { errors << message; };
    ClickWidget(Page->Controls().label_SaveWatermark);
    ASSERT_TRUE(QFileInfo::exists(file));

    TPerson person;
    QStringList questions;
    const auto answer = [&](QMessageBox::StandardButton button) {
        person.On<QMessageBox>([&questions, button](QMessageBox& box) {
            questions << box.text();
            box.button(button)->click();
        });
    };
    ClickWidget(Page->Controls().label_OpenWatermark);
    EXPECT_TRUE(questions.isEmpty()) << "the layers are those saved: nothing to lose";
    ASSERT_EQ(Rows(), 1);

    QTest::keyClicks(Page->Controls().EB_WTMText, QStringLiteral(" and changed"));
    ASSERT_EQ(Page->Engine().Layer(0).Text, QStringLiteral("Saved and changed"));
    answer(QMessageBox::No);
    ClickWidget(Page->Controls().label_OpenWatermark);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(
        QStringLiteral("Replace the layers on the page with those in asked.btwm?")))
        << questions[0].toStdString();
    EXPECT_EQ(Page->Engine().Layer(0).Text, QStringLiteral("Saved and changed")) << "kept";

    answer(QMessageBox::Yes);
    ClickWidget(Page->Controls().label_OpenWatermark);
    ASSERT_EQ(questions.size(), 2);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Page->Engine().Layer(0).Text, QStringLiteral("Saved"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// The watermark saved from the page, given to brontail-batch, marks the same photos with
// the same bytes as the page's Apply.
TEST_F(WTMPageTest, TheBatchProgramWritesWhatTheWindowWrites) {
    AddPhotosAndShow({{800, 600}, {300, 500}}, QStringLiteral("jpg"));
    AddTextAndPictureLayers(QStringLiteral("© Studio"));
    ClickWidget(Page->Controls().tab_WTMTiled);
    ClickWidget(Page->Controls().label_TextTileSel);
    const QString mark = Scratch(QStringLiteral("marks/studio.btwm"));
    Page->ChooseWatermarkToSave = [&](const QString&) { return mark; };
    Page->AskCopyPictures = [] { return false; };
    ClickWidget(Page->Controls().label_SaveWatermark);
    ASSERT_TRUE(QFileInfo::exists(mark));

    ClickWidget(Page->Controls().bt_WTMApply);
    ASSERT_TRUE(Skipped.isEmpty());
    const QString out = Scratch(QStringLiteral("out/x")).chopped(1);
    QStringList args = {QStringLiteral("--watermark"), mark, QStringLiteral("--out"), out};
    for (int i = 0; i < Window->Batch().Count(); ++i) {
        args << Window->Batch().Item(i)->SourcePath;
    }
    QProcess batch;
    batch.start(QStringLiteral(BRONTAIL_BATCH_PROGRAM), args);
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    for (int i = 0; i < Window->Batch().Count(); ++i) {
        const TBatchItem* item = Window->Batch().Item(i);
        ASSERT_TRUE(item->Watermarked);
        const QString written = out + QLatin1Char('/') + QFileInfo(item->CurrentPath).fileName();
        EXPECT_EQ(ReadBytes(written), ReadBytes(item->CurrentPath)) << "photo " << i;
    }
}

// The + and - keys and Ctrl with the mouse wheel zoom the preview in tens of percent, always
// in step with the slider and its caption and never past the slider's ends.
TEST_F(WTMPageTest, PlusMinusAndCtrlWheelZoomWithTheSlider) {
    AddPhotosAndShow({{2400, 1600}});
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    TPreviewView* view = Page->Controls().PView;
    QSlider* zoom = Page->Controls().TB_Zoom;
    zoom->setValue(87);  // as a fit to the window may leave it
    view->setFocus();
    const auto wheel = [view](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(40, 40);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    const auto key = [view](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [view, k, modifiers] { QTest::keyClick(view, k, modifiers); };
    };
    const struct {
        const char* What;
        std::function<void()> Do;
        int Zoom;
    } steps[] = {
        {"+ from 87", key(Qt::Key_Plus), 90},
        {"= (the + key without Shift)", key(Qt::Key_Equal), 100},
        {"-", key(Qt::Key_Minus), 90},
        {"+ on the keypad", key(Qt::Key_Plus, Qt::KeypadModifier), 100},
        {"Ctrl+wheel a notch up", [&] { wheel(120, Qt::ControlModifier); }, 110},
        {"half a notch", [&] { wheel(60, Qt::ControlModifier); }, 110},
        {"the other half", [&] { wheel(60, Qt::ControlModifier); }, 120},
        {"two notches down", [&] { wheel(-240, Qt::ControlModifier); }, 100},
        {"the wheel alone scrolls", [&] { wheel(-120, Qt::NoModifier); }, 100},
        {"Ctrl and -", key(Qt::Key_Minus, Qt::ControlModifier), 90},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.What);
        s.Do();
        EXPECT_EQ(zoom->value(), s.Zoom);
        EXPECT_EQ(view->Zoom(), s.Zoom);
        EXPECT_DOUBLE_EQ(view->transform().m11(), s.Zoom / 100.0);
        EXPECT_EQ(Page->Controls().label_ZoomPerc->Caption(), QStringLiteral("%1%").arg(s.Zoom));
    }
    for (int i = 0; i < 25; ++i) {
        QTest::keyClick(view, Qt::Key_Minus);
    }
    EXPECT_EQ(zoom->value(), zoom->minimum());
    EXPECT_EQ(view->Zoom(), zoom->minimum());
    for (int i = 0; i < 25; ++i) {
        wheel(120, Qt::ControlModifier);
    }
    EXPECT_EQ(zoom->value(), zoom->maximum());
    EXPECT_EQ(view->Zoom(), zoom->maximum());

    // In the text field + and - are letters.
    ClickWidget(Page->Controls().tab_WTMText);
    QLineEdit* text = Page->Controls().EB_WTMText;
    ASSERT_TRUE(text->hasFocus());
    QTest::keyClick(text, Qt::Key_End);
    QTest::keyClick(text, Qt::Key_Minus);
    QTest::keyClick(text, Qt::Key_Plus);
    EXPECT_EQ(text->text(), QStringLiteral("Text 1-+"));
    EXPECT_EQ(zoom->value(), zoom->maximum());
}

// Each slider shows its value beside its caption, whether the user moves it or a layer's
// values are shown; so do the preset editor's.
TEST_F(WTMPageTest, EverySliderShowsItsValue) {
    AddPhotosAndShow({{800, 600}});
    ClickWidget(Page->Controls().tab_WTMText);
    const TWTMControls& ui = Page->Controls();
    EXPECT_EQ(ui.label_OpacityValue->Caption(), QStringLiteral("30%")) << "77 of 254";
    EXPECT_EQ(ui.label_SizeValue->Caption(), QStringLiteral("50%"));
    const struct {
        QSlider* Slider;
        TMyLabel* Value;
        int Position;
        const char* Shown;
    } rows[] = {
        {ui.TB_Opacity, ui.label_OpacityValue, 254, "100%"},
        {ui.TB_Opacity, ui.label_OpacityValue, 127, "50%"},
        {ui.TB_Opacity, ui.label_OpacityValue, 0, "0%"},
        {ui.TB_WTMSize, ui.label_SizeValue, 10, "10%"},
        {ui.TB_WTMSize, ui.label_SizeValue, 200, "200%"},
        {ui.TB_Repeat, ui.label_RepeatValue, 30, "30%"},
        {ui.TB_Zoom, ui.label_ZoomPerc, 150, "150%"},
    };
    for (const auto& r : rows) {
        r.Slider->setValue(r.Position);
        EXPECT_EQ(r.Value->Caption(), QString::fromLatin1(r.Shown)) << r.Position;
    }
    EXPECT_EQ(Page->Engine().Layer(0).Opacity, 0) << "the moves reached the layer";

    // A new layer's values, then the first one's again.
    ClickWidget(ui.label_AddMoreWTM);
    EXPECT_EQ(ui.label_OpacityValue->Caption(), QStringLiteral("30%"));
    EXPECT_EQ(ui.label_SizeValue->Caption(), QStringLiteral("50%"));
    ClickRow(0);
    EXPECT_EQ(ui.label_OpacityValue->Caption(), QStringLiteral("0%"));
    EXPECT_EQ(ui.label_SizeValue->Caption(), QStringLiteral("200%"));
    EXPECT_EQ(Page->Engine().Layer(0).Size, 200) << "showing a layer changes none of it";
    EXPECT_TRUE(ui.label_OpacityValue->isVisible());

    TTxtPresetDlg editor(Page);
    editor.TB_FontOpacity->setValue(128);
    editor.TB_BackOpacity->setValue(255);
    EXPECT_EQ(editor.label_FontOpacityValue->Caption(), QStringLiteral("50%"));
    EXPECT_EQ(editor.label_BackOpacityValue->Caption(), QStringLiteral("100%"));
    if (const QString shots = qEnvironmentVariable("BRONTAIL_SHOTS"); !shots.isEmpty()) {
        editor.show();
        QDir().mkpath(shots);
        editor.grab().save(shots + QStringLiteral("/preset-editor.png"));
        Window->grab().save(shots + QStringLiteral("/wtm-values.png"));
    }
}

// Layers move up and down the list and are duplicated from the keyboard and the rows' menu;
// the list is the stack, so a move changes what the photo gets on top.
TEST_F(WTMPageTest, LayersMoveAndDuplicateFromKeysAndMenu) {
    AddPhotosAndShow({{400, 300}});
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    const TWTMControls& ui = Page->Controls();
    const auto addPicture = [&](TMyLabel* add, const char* name, QColor colour) {
        ClickWidget(add);
        QImage picture(60, 60, QImage::Format_RGB32);
        picture.fill(colour);
        Picked = Scratch(QString::fromLatin1(name));
        ASSERT_TRUE(picture.save(Picked));
        ClickWidget(ui.bt_OpenPicDisk);
        ui.TB_Opacity->setValue(254);
    };
    addPicture(ui.tab_WTMImage, "red.png", Qt::red);
    addPicture(ui.label_AddMoreWTM, "blue.png", Qt::blue);
    ASSERT_EQ(Rows(), 2);
    const auto rows = [this] {
        QStringList captions;
        for (int row = 0; row < Rows(); ++row) {
            captions << RowCaption(row);
        }
        return captions;
    };
    // Which picture the middle of the photo shows: red, blue or neither.
    const auto colourOf = [](QRgb pixel) {
        if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) {
            return QStringLiteral("red");
        }
        return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60
                   ? QStringLiteral("blue")
                   : QStringLiteral("neither");
    };
    const auto centre = [this, colourOf] {
        QImage flat = Page->Engine().Canvas().Photo().convertToFormat(QImage::Format_RGB32);
        Page->Engine().Canvas().DrawLayersOnto(flat, true);
        return colourOf(flat.pixel(200, 150));
    };
    const auto commands = [&] {
        QString on;
        for (const QAction* action : {ui.act_LayerUp, ui.act_LayerDown, ui.act_LayerDuplicate}) {
            on += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return on;
    };
    EXPECT_EQ(centre(), QStringLiteral("blue")) << "the last row is on top";
    EXPECT_EQ(commands(), QStringLiteral("101")) << "the last row cannot go down";

    ui.CLB_Layers->setFocus();
    QTest::keyClick(ui.CLB_Layers, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"Image 2", "Image 1"}));
    EXPECT_EQ(ui.CLB_Layers->currentRow(), 0);
    EXPECT_EQ(Page->Engine().SelectedRow(), 0);
    EXPECT_EQ(commands(), QStringLiteral("011"));
    EXPECT_EQ(centre(), QStringLiteral("red"));
    QTest::keyClick(ui.CLB_Layers, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"Image 2", "Image 1"})) << "the first row stays first";
    QTest::keyClick(ui.CLB_Layers, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"Image 1", "Image 2"}));
    EXPECT_EQ(centre(), QStringLiteral("blue"));
    QTest::keyClick(ui.CLB_Layers, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(ui.CLB_Layers->currentRow(), 0);
    ClickRow(1);
    EXPECT_EQ(Page->Engine().Layer(1).ImageFile, Scratch(QStringLiteral("red.png")));

    // Applied: the red picture, now on top, is what the photo gets.
    ClickWidget(ui.bt_WTMApply);
    const QImage applied(Window->Batch().Item(0)->CurrentPath);
    ASSERT_FALSE(applied.isNull());
    EXPECT_EQ(colourOf(applied.pixel(200, 150)), QStringLiteral("red"));

    // The menu of a row acts on that row: Duplicate puts a copy right under it, selected.
    ClickRow(0);
    QStringList menuItems;
    QTimer person;
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menuItems.isEmpty()) {
            return;
        }
        QAction* duplicate = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            menuItems << action->text() + (action->isEnabled() ? "" : " (off)");
            duplicate = action->text() == QStringLiteral("Duplicate") ? action : duplicate;
        }
        ASSERT_NE(duplicate, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(duplicate).center());
    });
    person.start(10);
    const QPoint onRow = ui.CLB_Layers->visualItemRect(ui.CLB_Layers->item(1)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onRow,
                                ui.CLB_Layers->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(ui.CLB_Layers->viewport(), &menuEvent);
    person.stop();
    EXPECT_EQ(menuItems, (QStringList{"Move up", "Move down (off)", "Duplicate", "Delete"}));
    EXPECT_EQ(rows(), (QStringList{"Image 2", "Image 1", "Image 3"}));
    EXPECT_EQ(ui.CLB_Layers->currentRow(), 2);
    EXPECT_EQ(Page->ToolMode(), TToolMode::Image);
    EXPECT_FALSE(ui.WTMPicThumb->Picture().isNull()) << "the copy shows its picture";
    EXPECT_EQ(Page->Engine().Layer(2).ImageFile, Scratch(QStringLiteral("red.png")));
    EXPECT_FALSE(ui.CLB_Layers->Checked(2)) << "applied and switched off, as its original";

    // The menu gone, the window is active again (which this platform does not do by itself).
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ui.CLB_Layers->setFocus();
    QTest::keyClick(ui.CLB_Layers, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"Image 2", "Image 1", "Image 3", "Image 4"}));
    EXPECT_EQ(ui.CLB_Layers->currentRow(), 3);
    EXPECT_EQ(ui.TB_Opacity->value(), 254);
    QTest::keyClick(ui.CLB_Layers, Qt::Key_Delete);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(commands(), QStringLiteral("011")) << "the first row is selected after a delete";
}

// Through the real editor: a shadow switched on and an outline typed in reach the layer.
TEST_F(WTMPageTest, ThePresetEditorPutsAShadowAndAnOutlineOnTheLayer) {
    AddPhotosAndShow({{800, 600}});
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    const QImage before = engine.Canvas().Object(engine.Layer(0).ObjectId).Bitmap;
    TPerson person;
    person.On<TTxtPresetDlg>([](TTxtPresetDlg& editor) {
        ClickWidget(editor.CB_Shadow, QPointF(6, editor.CB_Shadow->height() / 2.0));
        editor.SE_OutlineWidth->setFocus();
        editor.SE_OutlineWidth->selectAll();
        QTest::keyClicks(editor.SE_OutlineWidth, QStringLiteral("2"));
        ClickWidget(editor.bt_Cancel);
    });
    ClickWidget(Page->Controls().label_EditTextPreset);
    EXPECT_TRUE(person.Steps.empty()) << "the editor was shown and answered";
    EXPECT_TRUE(engine.Layer(0).Style.ShadowOn);
    EXPECT_EQ(engine.Layer(0).Style.OutlineWidth, 2);
    const QImage after = engine.Canvas().Object(engine.Layer(0).ObjectId).Bitmap;
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, before) << "drawn again with them";
}

// The size slider measures what the choice under it says; each rule keeps its own figure.
TEST_F(WTMPageTest, TheSizeSliderMeasuresByAreaOrByLongEdge) {
    AddPhotosAndShow({{1200, 200}});
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    QSlider* slider = Page->Controls().TB_WTMSize;
    QComboBox* sizeBy = Page->Controls().CB_SizeBy;
    EXPECT_TRUE(Shown(sizeBy));
    EXPECT_EQ(sizeBy->currentData().toInt(), sbArea) << "area is the default";
    const int areaSize = slider->value();

    sizeBy->setFocus();
    QTest::keyClick(sizeBy, Qt::Key_Down);
    EXPECT_EQ(engine.Layer(0).SizeBy, sbLongEdge);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 30);
    slider->setFocus();
    slider->setValue(50);
    EXPECT_EQ(engine.Layer(0).LongEdge, 50);
    EXPECT_EQ(engine.Layer(0).Width, 600) << "half of the photo's long side";

    QTest::keyClick(sizeBy, Qt::Key_Up);
    EXPECT_EQ(engine.Layer(0).SizeBy, sbArea);
    EXPECT_EQ(slider->maximum(), 200);
    EXPECT_EQ(slider->value(), areaSize);
    EXPECT_EQ(engine.Layer(0).LongEdge, 50) << "kept for the next switch";
}

// A placeholder picked in the real picker goes into the text; the preview quotes the photo
// shown, and another photo shows its own name.
TEST_F(WTMPageTest, APickedPlaceholderShowsThePhotosOwnValue) {
    AddPhotosAndShow({{320, 240}, {320, 240}});
    ClickWidget(Page->Controls().tab_WTMText);
    TWTMEngine& engine = Page->Engine();
    QLineEdit* text = Page->Controls().EB_WTMText;
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("Photo "));
    Page->ExecDialog = [](QDialog& dialog) {
        auto& picker = dynamic_cast<TSCForm&>(dialog);
        picker.show();
        ClickWidget(picker.link_Placeholders[0]);  // {file}
        return picker.result();
    };
    Page->label_AddSpecCharsClick();
    EXPECT_EQ(text->text(), QStringLiteral("Photo {file}"));
    EXPECT_EQ(engine.Layer(0).Text, QStringLiteral("Photo {file}"));
    EXPECT_EQ(engine.DrawnText(engine.Layer(0)), QStringLiteral("Photo p0"));
    const QImage first = engine.Canvas().Object(engine.Layer(0).ObjectId).Bitmap;

    TThumbsView* strip = Window->Thumbs().View;
    ClickWidget(strip->viewport(), strip->ThumbRect(1).translated(-strip->ScrollOffset()).center());
    EXPECT_EQ(engine.DrawnText(engine.Layer(0)), QStringLiteral("Photo p1"));
    EXPECT_NE(engine.Canvas().Object(engine.Layer(0).ObjectId).Bitmap, first);
    EXPECT_EQ(text->text(), QStringLiteral("Photo {file}")) << "the text box keeps what was typed";
}

// "Save watermark…" and "Open watermark…" through the real file dialogs and message boxes,
// as a person clicks them: the dialogs list watermark files, Escape backs out of each one
// without writing or changing anything, and a damaged or newer file is refused with a
// message while the layers stay as they are.
TEST_F(WTMPageTest, WatermarkFilesThroughTheRealDialogs) {
    AddPhotosAndShow({{640, 480}});
    const TWTMControls& c = Page->Controls();
    EXPECT_EQ(c.label_OpenWatermark->Caption(), QStringLiteral("Open watermark\u2026"));
    EXPECT_EQ(c.label_SaveWatermark->Caption(), QStringLiteral("Save watermark\u2026"));
    EXPECT_TRUE(c.label_OpenWatermark->isVisible() && c.label_SaveWatermark->isVisible());

    TPerson person;
    QStringList told;        // what the message boxes said
    QStringList unexpected;  // windows that came up where another kind was due: closed
    // One step for a window of class T; any other window is recorded and closed with Escape,
    // so that a wrong turn fails the test instead of leaving it waiting.
    auto expect = [&]<typename T>(std::function<void(T&)> act) {
        person.Steps.push_back([act, &unexpected](QWidget* modal) {
            if (auto* window = qobject_cast<T*>(modal)) {
                act(*window);
            } else {
                unexpected << QString::fromLatin1(modal->metaObject()->className());
                QTest::keyClick(modal, Qt::Key_Escape);
            }
            return true;
        });
    };
    auto answerBox = [&](const QString& button) {
        expect.operator()<QMessageBox>([&told, button](QMessageBox& box) {
            told << box.text();
            if (button.isEmpty()) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box.buttons()) {
                if (b->text().remove(QLatin1Char('&')) == button) {
                    b->click();
                }
            }
        });
    };
    QStringList filters;
    // In the file dialog: Escape (no file), or the file's name typed in and Enter.
    auto inFileDialog = [&](const QString& file) {
        expect.operator()<QFileDialog>([&filters, file](QFileDialog& dialog) {
            filters << dialog.nameFilters().join(QLatin1Char(';'));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (file.isEmpty() || !name) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            name->setText(file);
            QTest::keyClick(name, Qt::Key_Return);
        });
    };

    answerBox(QStringLiteral("OK"));
    ClickWidget(c.label_SaveWatermark);
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(told.value(0).contains(QStringLiteral("no layer to save")))
        << told.value(0).toStdString();

    AddTextAndPictureLayers(QStringLiteral("Studio"));
    const QString base = Scratch(QStringLiteral("marks/studio"));
    const QString saved = base + QStringLiteral(".btwm");
    inFileDialog(QString());
    ClickWidget(c.label_SaveWatermark);
    inFileDialog(base);
    answerBox(QString());  // Escape on "Copy the pictures?": the save is called off
    ClickWidget(c.label_SaveWatermark);
    ASSERT_TRUE(person.Steps.empty());
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_TRUE(told.last().contains(QStringLiteral("Copy the layers' pictures")));
    inFileDialog(base);
    answerBox(QStringLiteral("Yes"));
    ClickWidget(c.label_SaveWatermark);
    ASSERT_TRUE(person.Steps.empty());
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_TRUE(QFileInfo::exists(Scratch(QStringLiteral("marks/logo.png")))) << "copied";

    inFileDialog(QString());
    ClickWidget(c.label_OpenWatermark);
    ASSERT_EQ(Rows(), 2);
    const QString damaged = Scratch(QStringLiteral("marks/damaged.btwm"));
    WriteBytes(damaged, "[Watermark]\nFormat=1\nLayers=1\n[Layer1]\nKind=Text\n");
    const QString newer = Scratch(QStringLiteral("marks/newer.btwm"));
    WriteBytes(newer, QString::fromUtf8(ReadBytes(saved))
                          .replace(QStringLiteral("Format=%1").arg(kWatermarkFormat),
                                   QStringLiteral("Format=%1").arg(kWatermarkFormat + 1))
                          .toUtf8());
    for (const auto& [file, says] : {std::pair{damaged, "Layer1/Text"}, {newer, "newer version"}}) {
        inFileDialog(file);
        answerBox(QStringLiteral("OK"));
        ClickWidget(c.label_OpenWatermark);
        ASSERT_TRUE(person.Steps.empty());
        EXPECT_TRUE(told.last().contains(QStringLiteral("was not opened")) &&
                    told.last().contains(QString::fromLatin1(says)))
            << told.last().toStdString();
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(Page->Engine().Layer(0).Text, QStringLiteral("Studio"));
    }

    // The saved file opens over a changed stack, once the user agrees to lose the change, and
    // brings back what was saved.
    Page->Engine().SetText(0, QStringLiteral("changed"));
    inFileDialog(saved);
    answerBox(QStringLiteral("Yes"));
    ClickWidget(c.label_OpenWatermark);
    ASSERT_TRUE(person.Steps.empty());
    EXPECT_TRUE(told.last().startsWith(QStringLiteral("Replace the layers on the page")))
        << told.last().toStdString();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Page->Engine().Layer(0).Text, QStringLiteral("Studio"));
    EXPECT_EQ(Page->Engine().Layer(1).ImageFile, Scratch(QStringLiteral("marks/logo.png")));
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(filters.size(), 7) << "a file dialog each time";
    for (const QString& f : filters) {
        EXPECT_TRUE(f.contains(QStringLiteral("*.btwm"))) << f.toStdString();
    }

    // The picture dialog offers every format a photo can come in: a WebP logo is taken.
    const QString webp = Scratch(QStringLiteral("logos/mark.webp"));
    WritePattern(webp, 60, 30, 90, QStringLiteral("[lossless]"));
    Page->ChoosePicture = RealChoosePicture;
    inFileDialog(webp);
    ClickWidget(c.tab_WTMImage);
    ClickWidget(c.bt_OpenPicDisk);
    ASSERT_TRUE(person.Steps.empty());
    ASSERT_EQ(filters.size(), 8);
    EXPECT_TRUE(filters.last().contains(QStringLiteral("*.webp")) &&
                filters.last().contains(QStringLiteral("*.tif")))
        << filters.last().toStdString();
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Page->Engine().Layer(2).ImageFile, webp);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char(' ')).toStdString();
}
