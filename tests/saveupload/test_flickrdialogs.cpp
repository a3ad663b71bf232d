/*
 * Drives two Flickr dialogs through their own widgets. The options dialog is built from the
 * account defaults and the photo's values. It marks the default entries with " (default)", opens
 * on the photo's values, and writes Flickr's codes back into the values only on Apply; Escape
 * leaves them as they were. The progress dialog scales file and total progress to bars of 0 to
 * 1000. It keeps its owner's window modal from Start on, and frees it on Cancel or when it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

#include "controls/MyLabel.h"
#include "controls/flickr_progressdlg.h"
#include "saveupload/flickr_advoptdlg.h"
#include "support/uiclick.h"

namespace {

// Fields in the order content, safety, privacy, hidden, so each test states defaults and values as
// four numbers.
TFlickrUploadOptions Options(int content, int safety, int privacy, int hidden) {
    TFlickrUploadOptions o;
    o.ContentType = content;
    o.SafetyLevel = safety;
    o.Privacy = privacy;
    o.Hidden = hidden;
    return o;
}

}  // namespace

TEST(FlickrOptionsDialogTest, DefaultsAreMarkedAndTheChoiceBecomesFlickrNumbers) {
    // Defaults and values differ in every field. Combo entries sit one below the code: safety
    // default 1 marks entry 0, and the photo's safety 3 selects entry 2.
    const TFlickrUploadOptions defaults = Options(1, 1, 4, 1);
    TFlickrUploadOptions values = Options(2, 3, 1, 2);
    TFlickrAdvOptDialog dialog(defaults, values);
    dialog.show();
    EXPECT_EQ(dialog.CB_SafetyLevel->itemText(0), QStringLiteral("Safety (default)"));
    EXPECT_EQ(dialog.CB_SafetyLevel->currentIndex(), 2) << "the photo's own Restricted";
    EXPECT_EQ(dialog.CB_ContentType->currentText(), QStringLiteral("Screenshot"));
    EXPECT_EQ(dialog.CB_HidePublic->itemText(0), QStringLiteral("No, don't hide (default)"));
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             dialog.RB_OnlyYou, dialog.CB_Friends, dialog.CB_Family}) {
        EXPECT_TRUE(b->text().endsWith(QStringLiteral(" (default)"))) << b->text().toStdString();
    }
    EXPECT_EQ(dialog.RB_Anyone->text(), QStringLiteral("Anyone"));
    EXPECT_TRUE(dialog.RB_Anyone->isChecked());
    // Friends and Family stay disabled until Only You is chosen.
    EXPECT_FALSE(dialog.CB_Friends->isEnabled());

    // "Only You" without a box: privacy 5. Combos give entry + 1.
    dialog.RB_OnlyYou->click();
    EXPECT_TRUE(dialog.CB_Friends->isEnabled());
    // Emitting activated stands for a user's choice, so entry 2 becomes content type 3. Safety is
    // never touched, so Apply writes the photo's 3 back.
    Q_EMIT dialog.CB_ContentType->activated(2);
    dialog.bt_ApplyClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(values.Privacy, 5);
    EXPECT_EQ(values.ContentType, 3);
    EXPECT_EQ(values.SafetyLevel, 3);

    // Privacy codes: Anyone 1, friends only 2, family only 3, both 4, neither 5.
    const struct {
        bool Anyone, Friends, Family;
        int Privacy;
    } choices[] = {{true, false, false, 1},
                   {false, true, true, 4},
                   {false, true, false, 2},
                   {false, false, true, 3},
                   {false, false, false, 5}};
    for (const auto& c : choices) {
        EXPECT_EQ(PrivacyFromChoice(c.Anyone, c.Friends, c.Family), c.Privacy);
    }
}

TEST(FlickrOptionsDialogTest, EscapeChangesNothingAndPrivateDefaultsMarkOnlyYou) {
    // Default privacy 5 marks Only You but not the boxes; the photo's privacy 3 opens with Family
    // checked.
    const TFlickrUploadOptions defaults = Options(1, 2, 5, 2);
    TFlickrUploadOptions values = Options(1, 2, 3, 2);
    const TFlickrUploadOptions before = values;
    TFlickrAdvOptDialog dialog(defaults, values);
    dialog.show();
    EXPECT_TRUE(dialog.RB_OnlyYou->text().endsWith(QStringLiteral(" (default)")));
    EXPECT_FALSE(dialog.CB_Friends->text().endsWith(QStringLiteral(" (default)")));
    EXPECT_TRUE(dialog.CB_Family->isChecked());
    EXPECT_EQ(dialog.CB_SafetyLevel->itemText(1), QStringLiteral("Moderate (default)"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(values.Privacy, before.Privacy);
    EXPECT_EQ(values.SafetyLevel, before.SafetyLevel);
}

TEST(FlickrProgressDialogTest, BarsKeepTheirTotalsAndCancelFreesTheOwner) {
    QWidget owner;
    auto* inside = new QWidget(&owner);
    owner.show();
    // Made for a widget inside the window, owned by the window: it stays above it.
    auto dialog = std::make_unique<TFlickrProgressDlg>(inside, 1);
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->label_Top->Caption(), QStringLiteral("Exporting photos to Flickr..."));
    dialog->Start();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog.get()) << "the window takes no input";
    EXPECT_TRUE(dialog->isEnabled()) << "and Cancel can be reached";
    const struct {
        qint64 Position, Total;
        int Bar;
    } steps[] = {{0, 5, 0}, {40000, 80000, 500}, {60000, 0, 750}, {90000, 0, 1000}, {1, 3, 333}};
    for (const auto& s : steps) {
        dialog->SetFileProgress(s.Position, s.Total);
        EXPECT_EQ(dialog->PB1->value(), s.Bar) << s.Position << "/" << s.Total;
    }
    // The same rule applies to files done of the total: 2 of 0 shows 0, and 2 of 8 shows 250.
    dialog->SetTotalProgress(2, 0);
    EXPECT_EQ(dialog->PB2->value(), 0) << "no total yet";
    dialog->SetTotalProgress(2, 8);
    EXPECT_EQ(dialog->PB2->value(), 250);

    // It will not close by itself; Cancel marks the run and frees the owner.
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    ClickWidget(dialog->bt_Cancel);
    EXPECT_EQ(dialog->ModalResult, TFlickrProgressDlg::mrCancel);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dialog->close());

    // Destroyed by the loop without a Cancel: the owner is free again as well.
    auto second = std::make_unique<TFlickrProgressDlg>(&owner, 0);
    second->Start();
    EXPECT_EQ(QApplication::activeModalWidget(), second.get());
    second.reset();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
