/*
 * Tests the character picker dialog and the InsertChar helper. InsertChar puts a string after the
 * line edit's selection, or at the caret, moves the caret past it and emits textEdited as a user
 * change. The TSCForm grid holds 15 characters in 5 columns by 3 rows. Picking a cell accepts and
 * stores the character in Chosen, while Close rejects and leaves Chosen empty. With placeholders
 * on, six placeholder links under the grid accept the same way.
 */
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTableWidget>

#include "controls/MyLabel.h"
#include "support/uiclick.h"
#include "watermark/CharPickerDlg.h"

TEST(CharPickerTest, InsertCharAtTheEndOfTheSelection) {
    QLineEdit edit;
    QStringList edited;
    // Collects every textEdited emission, so each case can check that the insertion was reported
    // as an edit.
    QObject::connect(&edit, &QLineEdit::textEdited, [&](const QString& t) { edited << t; });
    const struct {
        const char* text;
        int selStart, selLength, cursor;
        const char* expected;
        int caret;
    } cases[] = {
        {"Studio", -1, 0, 0, "\u00A9Studio", 1},         // caret at the start
        {"Studio", -1, 0, 6, "Studio\u00A9", 7},         // at the end
        {"Photo 2026", 0, 5, 0, "Photo\u00A9 2026", 6},  // after the selection, which stays
        {"", -1, 0, 0, "\u00A9", 1},
    };
    for (const auto& c : cases) {
        edit.setText(QString::fromUtf8(c.text));
        // A selStart of -1 means no selection, so the case places the caret at cursor instead.
        if (c.selStart >= 0) {
            edit.setSelection(c.selStart, c.selLength);
        } else {
            edit.setCursorPosition(c.cursor);
        }
        // For "Photo 2026" with 0..5 selected, the sign lands at index 5 and the caret ends at 6.
        InsertChar(&edit, QStringLiteral("\u00A9"));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(edit.cursorPosition(), c.caret) << c.text;
        EXPECT_EQ(edited.last(), edit.text()) << "runs the handlers as a user change";
    }
}

TEST(CharPickerTest, PickerGridChooseAndClose) {
    TSCForm picker;
    EXPECT_EQ(TSCForm::Characters().size(), 15);
    EXPECT_EQ(picker.SG->columnCount(), 5);
    EXPECT_EQ(picker.SG->rowCount(), 3);
    EXPECT_EQ(picker.height(), 129);
    EXPECT_EQ(picker.SG->item(0, 0)->text(), QStringLiteral("\u00A9"));
    EXPECT_EQ(picker.SG->item(2, 4)->text(), QStringLiteral("\u00B0"));
    EXPECT_TRUE(picker.Chosen.isEmpty());

    picker.open();
    // Row 1, column 2 is index 7 in the row-major order of the 5-column grid.
    picker.SGSelectCell(1, 2);  // the ellipsis
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Chosen, QStringLiteral("\u2026"));

    TSCForm other;
    other.open();
    ClickWidget(other.bt_Close);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_TRUE(other.Chosen.isEmpty());
}

// With placeholders the picker also offers what a text can quote of each photo.
TEST(CharPickerTest, PlaceholdersUnderTheGrid) {
    TSCForm plain;
    EXPECT_TRUE(plain.link_Placeholders.isEmpty());
    // The second constructor argument turns the placeholder links on.
    TSCForm picker(nullptr, true);
    ASSERT_EQ(picker.link_Placeholders.size(), 6);
    EXPECT_GT(picker.height(), plain.height());
    EXPECT_EQ(picker.link_Placeholders[1]->Caption(), QStringLiteral("{date}"));
    picker.show();
    ClickWidget(picker.link_Placeholders[1]);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Chosen, QStringLiteral("{date}"));

    QLineEdit edit;
    edit.setText(QStringLiteral("Shot on "));
    edit.setCursorPosition(8);
    InsertChar(&edit, picker.Chosen);
    EXPECT_EQ(edit.text(), QStringLiteral("Shot on {date}"));
    // 8 plus the six characters of "{date}" gives 14.
    EXPECT_EQ(edit.cursorPosition(), 14) << "after the whole placeholder";
}
