#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "controls/MyLabel.h"
#include "core/appflags.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "importedit/frm_importedit.h"
#include "saveupload/engine/outputsettingsfile.h"
#include "saveupload/engine/saverun.h"
#include "saveupload/frm_saveupload.h"
#include "saveupload/outputsettingsdlg.h"
#include "support/imagemaker.h"
#include "support/person.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "window/iface.h"

using namespace imaging;

namespace {

// Waits until the person has taken every step, or a few seconds have gone.
bool StepsTaken(const TPerson& person) {
    return QTest::qWaitFor([&] { return person.Steps.empty(); }, 5000);
}

// Every field, readable in a failure.
std::string Describe(const TOutputSettings& s) {
    const TMetadataSettings& m = s.Metadata;
    return QStringLiteral(
               "keep %1 loc %2 ser %3 [%4|%5|%6|%7] colour %8 size %9 %10 %11x%12 "
               "%13MP enl %14 sharpen %15 limit %16 floor %17 prog %18")
        .arg(static_cast<int>(m.Keep))
        .arg(m.RemoveLocation)
        .arg(m.RemoveSerials)
        .arg(m.Artist, m.Copyright, m.Credit, m.Contact)
        .arg(static_cast<int>(s.Colour))
        .arg(static_cast<int>(s.Size.Mode))
        .arg(s.Size.Edge)
        .arg(s.Size.Width)
        .arg(s.Size.Height)
        .arg(s.Size.Megapixels)
        .arg(!s.Size.DontEnlarge)
        .arg(static_cast<int>(s.Sharpen))
        .arg(s.LimitKB)
        .arg(s.QualityFloor)
        .arg(static_cast<int>(s.Progressive))
        .toStdString();
}

// A click on a box or a round button where a person clicks: its mark.
void ClickMark(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// Types `text` over what a number field holds, as a person selecting it first would.
void TypeOver(QAbstractSpinBox* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

}  // namespace

class OutputSettingsPageTest : public TTempDataTest {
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
        Page = Window->frm_SaveUpload;
        // The page opens on a batch with a photo in it.
        const QString photo = Scratch(QStringLiteral("src/p.jpg"));
        WritePattern(photo, 40, 30);
        Window->frm_ImportEdit->AddFiles({photo});
        Window->GotoPage(TForm1::pgSaveUpload);
        ASSERT_TRUE(Page->isVisible() && Page->isEnabled());
        Page->menu_SaveToDiskClick();
    }
    QString SaveSummary() const { return Page->Controls().label_OutputSummary->toolTip(); }
    std::unique_ptr<TForm1> Window;
    TFrame_SaveUpload* Page = nullptr;
};

// The person clicks through the real dialog: long edge 1600 and "Remove location" on the
// save's tab, Enter for OK. The save run gets exactly that; the upload keeps its own.
TEST_F(OutputSettingsPageTest, WhatIsClickedInTheDialogIsWhatTheSaveRunGets) {
    EXPECT_EQ(Describe(Page->SaveRunSettings().Output), Describe(TOutputSettings()));
    EXPECT_EQ(SaveSummary().toStdString(), "sRGB \u00b7 original size");
    TPerson person;
    bool sawSaveTab = false;
    person.On<TOutputSettingsDlg>([&](TOutputSettingsDlg& dialog) {
        sawSaveTab = dialog.ShownDestination() == TOutputFor::Save;
        TOutputControls& c = dialog.Controls(TOutputFor::Save);
        c.CB_Size->setFocus();
        QTest::keyClick(c.CB_Size, Qt::Key_Down);  // Original size -> Long edge
        EXPECT_EQ(c.panel_SizeValues->currentWidget(), c.EB_Edge->parentWidget());
        TypeOver(c.EB_Edge, QStringLiteral("1600"));
        ClickMark(c.CB_RemoveLocation);
        QTest::keyClick(c.EB_Edge, Qt::Key_Return);  // Enter keeps the settings
    });
    ClickWidget(Page->Controls().menu_OutputSettings);
    ASSERT_TRUE(StepsTaken(person));
    EXPECT_TRUE(sawSaveTab) << "the save panel's link opens on the save's settings";

    TOutputSettings expected;
    expected.Size.Mode = TSizeMode::LongEdge;
    expected.Size.Edge = 1600;
    expected.Metadata.RemoveLocation = true;
    EXPECT_EQ(Describe(Page->SaveRunSettings().Output), Describe(expected));
    EXPECT_EQ(Describe(Page->UploadOutputSettings()), Describe(UploadOutputDefaults()));
    EXPECT_EQ(SaveSummary().toStdString(), "sRGB \u00b7 long edge 1600 \u00b7 no location");
    EXPECT_FALSE(Page->Controls().label_OutputSummary->text().isEmpty());

    // Kept for the next run of the program.
    Window.reset();
    OpenWindow();
    EXPECT_EQ(Describe(Page->SaveRunSettings().Output), Describe(expected));

    // "As is" copies the files: the summary says the settings have nothing to do.
    Page->Controls().CB_OutputFormat->setCurrentIndex(
        Page->Controls().CB_OutputFormat->findText(QStringLiteral("As is")));
    EXPECT_EQ(SaveSummary().toStdString(), "As is: each file copied unchanged");
}

// From the upload panel the dialog opens on the upload's settings; the credits typed there
// are the save's too. Cancel, after changes, keeps everything as it was.
TEST_F(OutputSettingsPageTest, TheUploadsSettingsAndTheSharedCreditsAndCancel) {
    TPerson person;
    person.On<TOutputSettingsDlg>([&](TOutputSettingsDlg& dialog) {
        EXPECT_EQ(dialog.ShownDestination(), TOutputFor::Upload);
        TOutputControls& c = dialog.Controls(TOutputFor::Upload);
        EXPECT_TRUE(c.CB_RemoveLocation->isChecked()) << "the upload's default";
        ClickMark(c.RB_KeepProfile);
        c.CB_Size->setCurrentIndex(static_cast<int>(TSizeMode::Megapixels));
        TypeOver(c.EB_Megapixels, QStringLiteral("12.5"));
        ClickMark(c.CB_LimitSize);
        EXPECT_TRUE(c.EB_LimitKB->isEnabled());
        TypeOver(c.EB_LimitKB, QStringLiteral("900"));
        c.CB_Sharpen->setCurrentIndex(static_cast<int>(TSharpen::Standard));
        dialog.EB_Artist->setFocus();
        QTest::keyClicks(dialog.EB_Artist, QStringLiteral("Jane Doe"));
        QTest::mouseClick(dialog.bt_OK, Qt::LeftButton);
    });
    Page->menu_UploadOutputSettingsClick();
    ASSERT_TRUE(StepsTaken(person));
    TOutputSettings upload = UploadOutputDefaults();
    upload.Colour = TColourMode::KeepProfile;
    upload.Size.Mode = TSizeMode::Megapixels;
    upload.Size.Megapixels = 12.5;
    upload.LimitKB = 900;
    upload.Sharpen = TSharpen::Standard;
    upload.Metadata.Artist = QStringLiteral("Jane Doe");
    EXPECT_EQ(Describe(Page->UploadOutputSettings()), Describe(upload));
    TOutputSettings save;
    save.Metadata.Artist = upload.Metadata.Artist;
    EXPECT_EQ(Describe(Page->SaveRunSettings().Output), Describe(save));
    EXPECT_EQ(Page->Controls().label_UploadOutputSummary->toolTip(),
              QStringLiteral("own profile \u00b7 12.5 MP \u00b7 no location \u00b7 your credits "
                             "\u00b7 sharpen standard \u00b7 at most 900 KB"));

    const QByteArray before = ReadBytes(DataFolder() + QStringLiteral("brontail.ini"));
    person.On<TOutputSettingsDlg>([&](TOutputSettingsDlg& dialog) {
        ClickMark(dialog.Controls(TOutputFor::Save).CB_RemoveSerials);
        dialog.EB_Artist->clear();
        QTest::mouseClick(dialog.bt_Cancel, Qt::LeftButton);
    });
    ClickWidget(Page->Controls().menu_OutputSettings);
    ASSERT_TRUE(StepsTaken(person));
    EXPECT_EQ(Describe(Page->SaveRunSettings().Output), Describe(save));
    EXPECT_EQ(Describe(Page->UploadOutputSettings()), Describe(upload));
    EXPECT_EQ(ReadBytes(DataFolder() + QStringLiteral("brontail.ini")), before);
}

// Credits brought in meanwhile (a watermark opened on the other page writes them) are in the
// summary when the page shows again, and in what the next save gets.
TEST_F(OutputSettingsPageTest, ThePageShowsTheSettingsAsTheyAreWhenItShows) {
    TMetadataSettings credits;
    credits.Copyright = QStringLiteral("\u00a9 Jane Doe");
    WriteCredits(Window->Config(), credits, true);
    EXPECT_EQ(SaveSummary().toStdString(), "sRGB \u00b7 original size") << "not shown yet";
    Window->GotoPage(TForm1::pgImportEdit);
    Window->GotoPage(TForm1::pgSaveUpload);
    EXPECT_EQ(SaveSummary().toStdString(), "sRGB \u00b7 original size \u00b7 your credits");
    EXPECT_EQ(Page->SaveRunSettings().Output.Metadata.Copyright.toStdString(),
              credits.Copyright.toStdString());
    EXPECT_EQ(Page->UploadOutputSettings().Metadata.Copyright.toStdString(),
              credits.Copyright.toStdString());
}

class OutputSettingsDlgTest : public TTempDataTest {};

// The dialog shows what it is given, and gives back the same when nothing is touched.
TEST_F(OutputSettingsDlgTest, ShowsAndGivesBackEveryField) {
    TOutputSettings save;
    save.Metadata.Keep = TMetadataKeep::CopyrightOnly;
    save.Metadata.RemoveSerials = true;
    save.Metadata.Copyright = QStringLiteral("\u00a9 {date:yyyy} {artist}");
    save.Metadata.Contact = QStringLiteral("jane@example.org");
    save.Size = {.Mode = TSizeMode::FitInside,
                 .Edge = 3000,
                 .Width = 800,
                 .Height = 600,
                 .Megapixels = 8,
                 .DontEnlarge = false};
    save.Sharpen = TSharpen::High;
    save.LimitKB = 250;
    save.QualityFloor = 75;
    save.Progressive = TProgressive::On;
    TOutputSettings upload = UploadOutputDefaults();
    upload.Metadata.Copyright = save.Metadata.Copyright;
    upload.Metadata.Contact = save.Metadata.Contact;
    upload.Size.Mode = TSizeMode::ShortEdge;
    upload.Size.Edge = 1080;
    upload.Progressive = TProgressive::Off;
    TOutputSettingsDlg dialog(save, upload);
    EXPECT_EQ(Describe(dialog.Settings(TOutputFor::Save)), Describe(save));
    EXPECT_EQ(Describe(dialog.Settings(TOutputFor::Upload)), Describe(upload));

    TOutputControls& s = dialog.Controls(TOutputFor::Save);
    EXPECT_EQ(s.CB_Metadata->currentText(), QStringLiteral("Copyright and contact only"));
    EXPECT_EQ(s.CB_Progressive->currentText(), QStringLiteral("Always"));
    EXPECT_EQ(s.panel_SizeValues->currentWidget(), s.EB_Width->parentWidget());
    EXPECT_TRUE(s.EB_LimitKB->isEnabled());
    TOutputControls& u = dialog.Controls(TOutputFor::Upload);
    EXPECT_FALSE(u.EB_LimitKB->isEnabled()) << "no limit: its fields wait for the tick";
    EXPECT_FALSE(u.EB_QualityFloor->isEnabled());
    u.CB_Size->setCurrentIndex(static_cast<int>(TSizeMode::Original));
    EXPECT_FALSE(u.CB_DontEnlarge->isEnabled()) << "the original size is never enlarged";
    EXPECT_EQ(u.CB_Sharpen->count(), 4);
    // A line break pasted into a credit goes out as a space.
    dialog.EB_Credit->setText(QStringLiteral("Doe\nPictures"));
    EXPECT_EQ(dialog.Settings(TOutputFor::Upload).Metadata.Credit, QStringLiteral("Doe Pictures"));
    EXPECT_TRUE(dialog.label_CreditsHint->text().contains(QStringLiteral("{artist}")));
}

// The keyboard alone: Tab reaches every field of the tab in front and the credits, each
// field's letter (Alt and the underlined letter) reaches it, and Escape is Cancel.
TEST_F(OutputSettingsDlgTest, EveryFieldIsReachedByTabAndByItsLetter) {
    TOutputSettings save;
    save.LimitKB = 300;  // the fields a choice switches on are on, so Tab stops there too
    save.Size.Mode = TSizeMode::LongEdge;
    TOutputSettingsDlg dialog(save, UploadOutputDefaults());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    TOutputControls& c = dialog.Controls(TOutputFor::Save);
    const QList<QWidget*> wanted = {
        c.CB_Metadata,       c.CB_RemoveLocation,      c.CB_RemoveSerials, c.RB_ConvertSrgb,
        c.CB_Size,           c.CB_DontEnlarge,         c.CB_Sharpen,       c.CB_LimitSize,
        c.EB_LimitKB,        c.EB_QualityFloor,        c.CB_Progressive,   dialog.EB_Artist,
        dialog.EB_Copyright, dialog.EB_Credit,         dialog.EB_Contact,  dialog.bt_OK,
        dialog.bt_Cancel,    dialog.tab_For->tabBar(), c.EB_Edge};
    QList<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // A spin box's focus is its own, though its inner line edit holds the cursor.
        QWidget* field =
            qobject_cast<QAbstractSpinBox*>(focus->parentWidget()) ? focus->parentWidget() : focus;
        if (!reached.contains(field)) {
            reached << field;
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget* w : wanted) {
        EXPECT_TRUE(reached.contains(w)) << w->metaObject()->className() << " "
                                         << w->objectName().toStdString() << " never reached";
    }
    // The fields come in reading order: metadata, colour, size, file, credits.
    EXPECT_LT(reached.indexOf(c.CB_Metadata), reached.indexOf(c.RB_ConvertSrgb));
    EXPECT_LT(reached.indexOf(c.RB_ConvertSrgb), reached.indexOf(c.CB_Size));
    EXPECT_LT(reached.indexOf(c.CB_Size), reached.indexOf(c.CB_Sharpen));
    EXPECT_LT(reached.indexOf(c.CB_Progressive), reached.indexOf(dialog.EB_Artist));

    const struct {
        Qt::Key Key;
        QWidget* Field;
    } letters[] = {{Qt::Key_K, c.CB_Metadata},       {Qt::Key_I, c.CB_Size},
                   {Qt::Key_H, c.CB_Sharpen},        {Qt::Key_Q, c.EB_QualityFloor},
                   {Qt::Key_G, c.CB_Progressive},    {Qt::Key_R, dialog.EB_Artist},
                   {Qt::Key_Y, dialog.EB_Copyright}, {Qt::Key_D, dialog.EB_Credit},
                   {Qt::Key_T, dialog.EB_Contact}};
    for (const auto& l : letters) {
        QTest::keyClick(&dialog, l.Key, Qt::AltModifier);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == l.Field || (focus && focus->parentWidget() == l.Field))
            << "Alt+" << QKeySequence(l.Key).toString().toStdString();
    }
    // A box's letter clicks it as the mouse would, pressed for a moment.
    TOutputControls& u = dialog.Controls(TOutputFor::Upload);
    QTest::keyClick(&dialog, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.CB_RemoveLocation->isChecked(); }));
    QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(dialog.ShownDestination(), TOutputFor::Upload);
    ASSERT_TRUE(u.CB_RemoveLocation->isChecked());
    QTest::keyClick(&dialog, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !u.CB_RemoveLocation->isChecked(); }))
        << "the letters work on the tab in front";
    EXPECT_TRUE(c.CB_RemoveLocation->isChecked());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
