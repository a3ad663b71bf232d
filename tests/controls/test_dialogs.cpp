/*
 * Drives TErrorDlg and TEndForm through simulated clicks. For each message id, the error dialog is
 * checked for its title, text and visible buttons, and for the result that each button or a plain
 * close gives. It is also checked for shortening a long Detail in the middle of its line, and for
 * swapping out a busy cursor while it is open. The end form is checked in both modes, for the
 * result or URL that each link gives.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include "support/uiclick.h"

#include "controls/MyLabel.h"
#include "controls/end_dlg.h"
#include "controls/errdlg.h"

namespace {
QStringList VisibleButtons(const TErrorDlg& d) {
    QStringList out;
    // Collects captions in the fixed order BT_1, BT_2, BT_3, Cancel, so the expected button lists
    // below are written in that order too.
    for (TMyLabel* b : {d.BT_1, d.BT_2, d.BT_3, d.bt_Cancel}) {
        if (b->isVisible()) {
            out << b->Caption();
        }
    }
    return out;
}
}  // namespace

TEST(ErrorDlgTest, MessagesButtonsAndResults) {
    TErrorDlg dlg;
    const struct {
        int id;
        const char* title;
        const char* message;
        QStringList buttons;
    } rows[] = {
        {1,
         "Ooooops... We have some problems!",
         "Flickr uploading error occured",
         {"Try again", "Not now...", "Cancel"}},
        {2, "Warning!", "Being saved file alredy exists", {"Yes", "No", "Yes to all", "Cancel"}},
        {3, "Ooooops... We have some problems!", "File saving error", {"Yes", "Cancel"}},
        {4, "Warning!", "Watermark layers have not been applied to photos!", {"Yes", "Cancel"}},
        {5, "Warning!", "You're going to change a Flickr user", {"Yes", "Cancel"}},
        {6, "Warning!", "Your Flickr photostream is empty", {"OK"}},
        {7, "Ooooops... We have some problems!", "Flickr interaction error occured", {"OK"}},
    };
    // Each id is selected on the same dialog in turn, so every message must replace whatever the
    // previous one showed.
    for (const auto& r : rows) {
        dlg.SelectMessage(r.id);
        dlg.open();
        EXPECT_EQ(dlg.label_MsgTitle->Caption(), QString::fromUtf8(r.title)) << r.id;
        EXPECT_EQ(dlg.label_Msg->Caption(), QString::fromUtf8(r.message)) << r.id;
        EXPECT_EQ(VisibleButtons(dlg), r.buttons) << r.id;
        EXPECT_TRUE(dlg.label_Expl->isVisible());
        ClickWidget(dlg.bt_Cancel);
        // Cancel closes the dialog with result 5 for every message id.
        EXPECT_EQ(dlg.result(), 5) << r.id;
        EXPECT_FALSE(dlg.isVisible());
    }

    // A file name after the message; each button gives its own result.
    const struct {
        TMyLabel* button;
        int result;
    } clicks[] = {{dlg.BT_1, 1}, {dlg.BT_2, 2}, {dlg.BT_3, 3}, {dlg.bt_Cancel, 5}};
    // Message 2 is selected again before each click because every button closes the dialog and
    // SelectMessage clears Detail, as the check after the loop shows.
    for (const auto& c : clicks) {
        dlg.SelectMessage(2);
        dlg.Detail = QStringLiteral("/photos/a_BT.jpg");
        dlg.open();
        EXPECT_EQ(dlg.label_Msg->Caption(),
                  QStringLiteral("Being saved file alredy exists: /photos/a_BT.jpg"));
        ClickWidget(c.button);
        EXPECT_EQ(dlg.result(), c.result);
    }
    dlg.SelectMessage(3);
    EXPECT_TRUE(dlg.Detail.isEmpty()) << "each use starts afresh";

    // Closed without a button: Cancel.
    dlg.SelectMessage(4);
    dlg.open();
    dlg.close();
    EXPECT_EQ(dlg.result(), 5);
}

// A long file name without spaces gives way in its middle: the line fits the dialog and both
// ends of the name stay readable; the whole name is in the tooltip.
TEST(ErrorDlgTest, ALongNameIsShortenedInTheMiddle) {
    // The run of 120 x characters keeps the name free of spaces and far wider than the dialog, so
    // only shortening can make it fit.
    const QString name = QStringLiteral("a_very_long_output_name_") + QString(120, u'x') +
                         QStringLiteral("_that_ends_here.jpg");
    for (int id : {2, 3}) {
        TErrorDlg dlg;
        dlg.SelectMessage(id);
        dlg.Detail = name;
        // The width is read before show, so the check below catches a dialog that grows to fit the
        // long line.
        const int width = dlg.width();
        dlg.show();
        const QString shown = dlg.label_Msg->Caption();
        EXPECT_TRUE(shown.contains(QStringLiteral(": a_very"))) << id << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << "shortened in the middle";
        EXPECT_TRUE(shown.endsWith(QStringLiteral("re.jpg"))) << id;
        // The shortened caption must measure no wider than the layout's content area in the
        // label's own font.
        EXPECT_LE(dlg.label_Msg->fontMetrics().horizontalAdvance(shown),
                  dlg.layout()->contentsRect().width())
            << id;
        EXPECT_EQ(dlg.width(), width) << "the dialog keeps its width";
        EXPECT_EQ(dlg.label_Msg->toolTip(), name);
        dlg.done(TErrorDlg::mrCancel);
    }
}

TEST(ErrorDlgTest, BusyCursorGivesWayAndComesBack) {
    TErrorDlg dlg;
    // While the dialog is open it shows an arrow override, and the wait cursor comes back once a
    // button closes it. The test pops its own override at the end so later tests start with none.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dlg.SelectMessage(3);
    dlg.open();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    ClickWidget(dlg.BT_1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(EndFormTest, ModesLinksAndOpening) {
    TEndForm form;
    QList<QUrl> opened;
    // OpenUrl is replaced by a recorder, so every URL the Goto link asks for lands in opened.
    form.OpenUrl = [&](const QUrl& url) { opened << url; };
    form.Target = QStringLiteral("/home/me/Pictures/out");
    form.SetMode(0);
    EXPECT_EQ(form.label_MsgTitle->Caption(), QStringLiteral("Saving process complete!"));
    EXPECT_EQ(form.label_LinkGoto->Caption(),
              QStringLiteral("Goto saved images containing folder"));
    form.open();
    ClickWidget(form.label_LinkGoto);
    EXPECT_TRUE(form.isVisible()) << "opening the folder leaves the dialog open";
    ASSERT_EQ(opened.size(), 1);
    // In mode 0 the Target path is passed on as a local-file URL.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/out")));

    const struct {
        TMyLabel* link;
        int result;
    } links[] = {{form.label_LinkBack, 2}, {form.label_LinkNewBatch, 3}, {form.label_LinkClose, 4}};
    // The other links each close the form with their own result: Back gives 2, New batch 3 and
    // Close 4.
    for (const auto& l : links) {
        form.open();
        ClickWidget(l.link);
        EXPECT_EQ(form.result(), l.result);
        EXPECT_FALSE(form.isVisible());
    }

    form.SetMode(1);
    // In mode 1 Target holds a web address, and Goto passes it on unchanged as a URL.
    form.Target = QStringLiteral("https://www.flickr.com/tools/uploader_edit.gne?ids=1,2");
    EXPECT_EQ(form.label_MsgTitle->Caption(), QStringLiteral("Upload process complete!"));
    EXPECT_EQ(form.label_LinkBack->Caption(),
              QStringLiteral("Save images to disk or upload more images"));
    form.open();
    ClickWidget(form.label_LinkGoto);
    EXPECT_EQ(opened.last(), QUrl(form.Target));
}
