/*
 * Drives TTxtPresetDlg, the text style window, through its widgets and checks what it sends. Each
 * test gets a fresh dialog whose OnPresetChanged and ReportError callbacks record into Updates and
 * Errors. A test can then tell a live change sent to the layer from a silent load, and a failed
 * save from a good one. The tests cover loading a style and reading it back, the digit-only number
 * fields, saving to the preset file, the shadow, outline, date and automatic colour settings, and
 * a font face that is not installed.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "controls/MyLabel.h"
#include "core/inifile.h"
#include "support/layertest.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/TextPresetDlg.h"

class PresetDlgTest : public TTempDataTest {
protected:
    // The callbacks are hooked before any test opens the window, so any update sent while the
    // controls load would be caught.
    void SetUp() override {
        TTempDataTest::SetUp();
        Dlg = std::make_unique<TTxtPresetDlg>();
        Dlg->OnPresetChanged = [this](const TTxtPreset& p) { Updates.push_back(p); };
        Dlg->ReportError = [this](const QString& m) { Errors << m; };
    }
    std::unique_ptr<TTxtPresetDlg> Dlg;
    std::vector<TTxtPreset> Updates;
    QStringList Errors;
};

TEST_F(PresetDlgTest, LoadsTheSourceSilentlyAndReadsItBack) {
    // A built-in style is put through WithNewerKeys and then changed in several fields, one of
    // them a font name that is not installed. Equality after ReadControls then shows that every
    // control kept its value.
    TTxtPreset source = WithNewerKeys(BuiltInPresets()[6]);
    source.Text = QStringLiteral("© Studio");
    source.FontBold = true;
    source.Align = 9;
    source.OffsX = 14;
    source.FontName = QStringLiteral("No Such Face 42");
    Dlg->Source = &source;
    Dlg->open();
    EXPECT_TRUE(Updates.empty()) << "loading the controls sends nothing";
    EXPECT_TRUE(Dlg->Live());
    TTxtPreset read = Dlg->ReadControls();
    // A font not installed here is not listed, and its name is kept all the same.
    EXPECT_EQ(Dlg->CB_FontName->currentIndex(), -1);
    EXPECT_EQ(read, source);
    EXPECT_FALSE(Dlg->EB_BackWidth->isEnabled()) << "stretching disables the width";
    EXPECT_EQ(Dlg->EB_BackWidth->text(), QStringLiteral("48")) << "but keeps its value";
}

// With no source set, the back height field opens at 34, and the assertions below count from that
// value.
TEST_F(PresetDlgTest, NumberFieldsSendOnlyNumbers) {
    Dlg->open();
    QLineEdit* height = Dlg->EB_BackHeight;
    height->setFocus();
    height->selectAll();
    // Typing over the selection with only a letter and a minus sign leaves the old text. The
    // filter refuses those characters before they replace anything.
    QTest::keyClicks(height, QStringLiteral("x-"));
    EXPECT_EQ(height->text(), QStringLiteral("34")) << "letters and signs are dropped";
    EXPECT_TRUE(Updates.empty());
    QTest::keyClick(height, Qt::Key_End);
    // The first Backspace sends 3. The second empties the field, which sends nothing because an
    // empty field holds no number.
    QTest::keyClick(height, Qt::Key_Backspace);
    QTest::keyClick(height, Qt::Key_Backspace);
    EXPECT_TRUE(height->text().isEmpty());
    EXPECT_EQ(Updates.size(), 1u) << "34 -> 3 sent once; the empty field sends nothing";
    // Typing 0 into the empty field is sent, so zero counts as a value, not as empty.
    QTest::keyClicks(height, QStringLiteral("0"));
    ASSERT_EQ(Updates.size(), 2u);
    EXPECT_EQ(Updates.back().BackHeight, 0);

    // Delete and Ctrl+V reach the field; the paste keeps its digits and is sent.
    QTest::keyClick(height, Qt::Key_Home);
    QTest::keyClick(height, Qt::Key_Delete);
    EXPECT_TRUE(height->text().isEmpty());
    // The pasted text has a letter among its digits. The filter keeps 42 and, unlike the letters
    // typed earlier, sends it.
    QGuiApplication::clipboard()->setText(QStringLiteral("4a2"));
    QTest::keyClick(height, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(height->text(), QStringLiteral("42"));
    EXPECT_EQ(Updates.back().BackHeight, 42);

    // Bold is a toggle whose state is both sent and held in Tag, with 1 for pressed.
    ClickWidget(Dlg->bt_Bold);
    EXPECT_TRUE(Updates.back().FontBold);
    EXPECT_EQ(Dlg->bt_Bold->Tag, 1);
}

TEST_F(PresetDlgTest, SavingNeedsANameAndWritesThePreset) {
    Dlg->open();
    Dlg->EB_PresetName->clear();
    // Calling the click handler directly saves without running an event loop. With an empty name
    // it must neither close the window nor create the file.
    Dlg->bt_SaveClick();
    EXPECT_TRUE(Dlg->isVisible()) << "no name, no save";
    EXPECT_FALSE(QFile::exists(PresetFilePath()));

    Dlg->EB_PresetName->setText(QStringLiteral("Band"));
    Dlg->EB_BackWidth->setText(QStringLiteral("120"));
    // The width is typed first and stretch is checked after, and the file still keeps both keys.
    // BackHeightAuto is written as 1 even though this test never sets it.
    Dlg->CB_StretchBackWidth->setChecked(true);
    Dlg->bt_SaveClick();
    EXPECT_EQ(Dlg->result(), QDialog::Accepted);
    TIniFile file(PresetFilePath());
    EXPECT_EQ(file.ReadString(QStringLiteral("Band"), QStringLiteral("BackWidth"), {}),
              QStringLiteral("120"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Band"), QStringLiteral("BackWidthStretch"), {}),
              QStringLiteral("1"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Band"), QStringLiteral("BackHeightAuto"), {}),
              QStringLiteral("1"));

    // A file that cannot be written: the error is shown and the window stays.
    TTxtPresetDlg second;
    second.ReportError = [this](const QString& m) { Errors << m; };
    // The preset path is placed under a plain file, so its folder cannot exist and the write must
    // fail.
    const QString blocked = Scratch(QStringLiteral("blocked"));
    WriteBytes(blocked, "x");
    second.PresetFile = blocked + QStringLiteral("/txtpresets.ini");
    second.open();
    second.bt_SaveClick();
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Unable to write to ") + second.PresetFile});
}

// Shadow, outline, date format and automatic colours, clicked and typed, reach the layer live.
TEST_F(PresetDlgTest, TheNewerSettingsAreSentAsTheyAreSet) {
    // PickColor stands in for the colour dialog, so clicking a colour label yields blue with no
    // user input.
    Dlg->PickColor = [](const QColor&) { return QColor(0, 0, 255); };
    Dlg->show();
    EXPECT_FALSE(Dlg->SE_ShadowBlur->isEnabled()) << "the shadow's settings wait for it";
    Dlg->CB_Shadow->click();
    ASSERT_FALSE(Updates.empty());
    EXPECT_TRUE(Updates.back().ShadowOn);
    EXPECT_TRUE(Dlg->SE_ShadowBlur->isEnabled());
    ClickWidget(Dlg->label_ShadowColor);
    EXPECT_EQ(ColorFromBGR(Updates.back().ShadowColor), QColor(0, 0, 255));
    Dlg->SE_ShadowOffsX->setFocus();
    Dlg->SE_ShadowOffsX->selectAll();
    // Typing -7 over the selection shows that the shadow offset accepts a minus sign, unlike the
    // back height.
    QTest::keyClicks(Dlg->SE_ShadowOffsX, QStringLiteral("-7"));
    EXPECT_EQ(Updates.back().ShadowOffsX, -7) << "a shadow may fall to the left";
    Dlg->SE_OutlineWidth->setFocus();
    Dlg->SE_OutlineWidth->selectAll();
    QTest::keyClicks(Dlg->SE_OutlineWidth, QStringLiteral("4"));
    EXPECT_EQ(Updates.back().OutlineWidth, 4);
    Dlg->SE_OutlineWidth->selectAll();
    // When 99 is typed into the outline width, the value sent must end at 20 or less, whether the
    // box clamps it or refuses the second digit.
    QTest::keyClicks(Dlg->SE_OutlineWidth, QStringLiteral("99"));
    EXPECT_LE(Updates.back().OutlineWidth, 20) << "kept within what is drawn";
    // The click lands 6 pixels from the left edge and halfway down, where the check box's
    // indicator is, rather than at the widget's centre.
    ClickWidget(Dlg->CB_AutoContrast, QPointF(6, Dlg->CB_AutoContrast->height() / 2.0));
    EXPECT_TRUE(Updates.back().AutoContrast);
    Dlg->EB_DateFormat->setFocus();
    Dlg->EB_DateFormat->selectAll();
    QTest::keyClicks(Dlg->EB_DateFormat, QStringLiteral("yyyy"));
    EXPECT_EQ(Updates.back().DateFormat, QStringLiteral("yyyy"));
}

// A style whose face is not installed keeps its name in the box and says which face the text
// is drawn in; an installed face needs no such line.
TEST_F(PresetDlgTest, AMissingFaceIsNamedWithTheFaceShownInItsPlace) {
    // A built-in style has only its face changed, to one that is not installed, so the note under
    // the font box must appear.
    TTxtPreset source = BuiltInPresets()[0];
    source.FontName = QStringLiteral("No Such Face 42");
    Dlg->Source = &source;
    Dlg->show();
    EXPECT_TRUE(Dlg->label_FontInUse->isVisible());
    const QString lead = QStringLiteral("No Such Face 42, shown as ");
    const QString caption = Dlg->label_FontInUse->Caption();
    ASSERT_TRUE(caption.startsWith(lead)) << caption.toStdString();
    // The rest of the caption is the face the system put in its place. QFontInfo on the same
    // requested name gives the matched family, which must start with that text.
    const QString used = caption.mid(lead.size());
    EXPECT_TRUE(QFontInfo(QFont(source.FontName)).family().startsWith(used))
        << "the face the system matched: " << used.toStdString();
    EXPECT_EQ(Dlg->CB_FontName->currentIndex(), -1);
    EXPECT_EQ(Dlg->CB_FontName->placeholderText(), source.FontName);
    EXPECT_EQ(Dlg->ReadControls().FontName, source.FontName) << "kept as the style named it";

    // The user picks an installed face (as the font list names it, with its foundry where
    // two share a name): the line goes.
    const QString family = QFontInfo(QFont(source.FontName)).family();
    // family is the matched face, which the list holds. Choosing it hides the note, and
    // ReadControls then returns the listed name instead of the missing one.
    const int installed = Dlg->CB_FontName->findText(family);
    ASSERT_GE(installed, 0) << "the face shown is one of the installed families";
    Dlg->CB_FontName->setCurrentIndex(installed);
    EXPECT_FALSE(Dlg->label_FontInUse->isVisible());
    EXPECT_EQ(Dlg->ReadControls().FontName, family);
}
