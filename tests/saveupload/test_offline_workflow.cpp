/*
 * Walks the offline path through the main window's own controls. Three generated 640×480 JPEGs are
 * imported, the first turned clockwise and the second resized to 320 wide. Two text watermark
 * layers are applied to all three, and the batch is saved under a name template into a chosen
 * folder. File, folder and question dialogs are replaced by lambdas on the window and pages, so
 * nothing waits for a person. The saved files are decoded and compared with edited copies of a
 * source, and the end dialog's answer must leave an empty batch.
 */
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "controls/MyLabel.h"
#include "controls/ThumbsView.h"
#include "controls/end_dlg.h"
#include "core/appflags.h"
#include "core/batch.h"
#include "imaging/picture.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

namespace {

// Reads by content, not extension, and reports the detected format when asked. Gives a null image
// when loading fails; the RGB32 conversion makes pixel reads of saved and expected images alike.
QImage Decode(const QString& path, imaging::TPicFormat* format = nullptr) {
    imaging::TPicture picture;
    if (!picture.Load(path, imaging::TLoadBy::Content)) {
        return {};
    }
    if (format) {
        *format = picture.SourceFormat();
    }
    return picture.ToQImage().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ clearly between two pictures of one size.
double MarkedShare(const QImage& a, const QImage& b) {
    // A pixel counts when its gray levels differ by more than 40 of 255; the bool adds as 0 or 1.
    // b must be at least as large as a.
    long marked = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            marked += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40;
        }
    }
    // A share in 0..1: for 640×480, 0.03 means 9216 of 307200 pixels.
    return static_cast<double>(marked) / (a.width() * a.height());
}

}  // namespace

// The offline path as a user walks it, through the window's own controls: add photos, turn
// one, shrink one, compose a text and a tiled layer, apply, save under a template, and start
// again with a new batch.
class OfflineWorkflowTest : public TTempDataTest {
protected:
    // App flags are reset and the window given a fixed size before any click, so nothing depends
    // on an earlier test. AskUser answers 0 and records each question id in Asked.
    void SetUp() override {
        TTempDataTest::SetUp();
        AppFlags() = TAppFlags();
        Window = std::make_unique<TForm1>();
        Window->resize(952, 653);
        Window->show();
        Window->AskUser = [this](int id) {
            Asked << id;
            return 0;
        };
    }
    void ClickThumb(int k) {
        TThumbsView* view = Window->frm_ImportEdit->Controls().MView;
        // ThumbRect is in content coordinates; subtracting the scroll offset gives the viewport
        // point to click.
        ClickWidget(view->viewport(),
                    view->ThumbRect(k).translated(-view->ScrollOffset()).center());
    }
    std::unique_ptr<TForm1> Window;
    QList<int> Asked;
};

TEST_F(OfflineWorkflowTest, AddEditWatermarkSaveAndStartAgain) {
    QStringList sources;
    QList<QByteArray> originals;
    for (int i = 0; i < 3; ++i) {
        const QString path = Scratch(QStringLiteral("Photos/p%1.jpg").arg(i));
        WritePattern(path, 640, 480);
        sources << path;
        // The source bytes are kept to check later that saving never writes into them.
        originals << ReadBytes(path);
    }
    TFrame_ImportEdit* importPage = Window->frm_ImportEdit;
    importPage->ChooseFiles = [&](const QString&) { return sources; };
    ClickWidget(importPage->Controls().menu_fromComputer);
    ASSERT_EQ(importPage->Controls().MView->Count(), 3);

    // Turn the first photo, shrink the second to 320 wide.
    ClickThumb(0);
    ClickWidget(importPage->Controls().menu_RotateCW);
    ClickThumb(1);
    ClickWidget(importPage->Controls().menu_Resize);
    // Select-all first, so typing replaces the width instead of adding digits to it.
    importPage->Controls().LE_Width->setFocus();
    importPage->Controls().LE_Width->selectAll();
    QTest::keyClicks(importPage->Controls().LE_Width, QStringLiteral("320"));
    ClickWidget(importPage->Controls().bt_ResizeConfirm);
    // Turning swaps 640×480 to 480×640; width 320 keeps the aspect, giving 320×240.
    EXPECT_EQ(importPage->Controls().MView->Thumb(0).Original, QSize(480, 640));
    EXPECT_EQ(importPage->Controls().MView->Thumb(1).Original, QSize(320, 240));

    // A text layer and a tiled text layer, applied to every photo.
    ClickWidget(Window->tab_WTM);
    ASSERT_EQ(Window->CurrentPage(), TForm1::pgWTM);
    TFrame_WTM* wtm = Window->frm_WTM;
    ClickWidget(wtm->Controls().tab_WTMText);
    QTest::keyClicks(wtm->Controls().EB_WTMText, QStringLiteral("Holiday 2026"));
    wtm->Controls().TB_Opacity->setValue(254);
    ClickWidget(wtm->Controls().tab_WTMTiled);
    ClickWidget(wtm->Controls().label_TextTileSel);
    // Opacity is set once per layer, after each layer is chosen.
    wtm->Controls().TB_Opacity->setValue(254);
    ASSERT_EQ(wtm->Controls().CLB_Layers->count(), 2);
    // Ctrl+A on the thumbnails selects all three, so Apply reaches every photo.
    QTest::keyClick(Window->Thumbs().View, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Window->Thumbs().View->SelectedCount(), 3);
    ClickWidget(wtm->Controls().bt_WTMApply);
    EXPECT_FALSE(wtm->Controls().bt_WTMApply->isEnabled());

    // Save under a template into a folder of the user's choice.
    ClickWidget(Window->tab_SaveUpload);
    ASSERT_EQ(Window->CurrentPage(), TForm1::pgSaveUpload);
    EXPECT_TRUE(Asked.isEmpty()) << "the layers were applied, nothing to warn about";
    TFrame_SaveUpload* save = Window->frm_SaveUpload;
    const QString out = QFileInfo(Scratch(QStringLiteral("Out/x"))).absolutePath();
    save->ChooseFolder = [&](const QString&) { return out; };
    QStringList endFolders;
    save->ShowEndDialog = [&](const QString& folder, const QString&) {
        endFolders << folder;
        // Answering New batch sends the window back to an empty Import/Edit page, checked at the
        // end.
        return static_cast<int>(TEndForm::mrNewBatch);
    };
    save->AskUser = [](int, const QString&, const QString&) { return 0; };
    ClickWidget(save->Controls().menu_SaveToDisk);
    ClickWidget(save->Controls().menu_SelectFolder);
    ClickWidget(save->Controls().menu_AdvOpts);
    save->Controls().LE_Prefix->setText(QStringLiteral("trip_"));
    // With prefix trip_, no suffix and this template, the names come out as trip_p0_01.jpg and so
    // on: the source name, then a two-digit count from 1.
    save->Controls().LE_Basename->setText(QStringLiteral("%N_%C"));
    save->Controls().LE_Suffix->clear();
    ClickWidget(save->Controls().bt_Save);

    EXPECT_EQ(endFolders, QStringList{out + QLatin1Char('/')});
    ASSERT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"trip_p0_01.jpg", "trip_p1_02.jpg", "trip_p2_03.jpg"}));
    const QImage source = Decode(sources[0]);
    // All bases come from the first source, so the check rests on WritePattern giving the same
    // pixels for the same size.
    const QImage expectedBase[3] = {
        source.transformed(QTransform().rotate(90)),
        source.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        source,
    };
    const char* names[3] = {"trip_p0_01.jpg", "trip_p1_02.jpg", "trip_p2_03.jpg"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        imaging::TPicFormat format{};
        const QImage saved = Decode(out + QLatin1Char('/') + QLatin1String(names[i]), &format);
        // The saved files must be JPEG by content, not only by name.
        EXPECT_EQ(format, imaging::TPicFormat::Jpeg);
        ASSERT_EQ(saved.size(), expectedBase[i].size());
        // Edits alone move few pixels far; the watermark marks a good share of the photo.
        EXPECT_GT(MarkedShare(saved, expectedBase[i]), 0.03);
        EXPECT_EQ(ReadBytes(sources[i]), originals[i]) << "the user's file is never written";
    }

    // "Start with new batch" brings back the empty Import/Edit page.
    EXPECT_EQ(Window->CurrentPage(), TForm1::pgImportEdit);
    EXPECT_TRUE(Window->Batch().IsEmpty());
    EXPECT_EQ(importPage->Controls().MView->Count(), 0);
    EXPECT_EQ(importPage->ImportMode(), imEmpty);
}
