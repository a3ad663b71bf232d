/*
 * Builds the problem and question dialog. Every label holds all its captions from the start, and a
 * message id only picks caption indexes. SelectMessage copies the id's row of kRows into FIndexes.
 * showEvent then applies that row to the buttons, appends Detail to the message and grows the
 * height to fit, so the message, Detail and YesToAllOffered must be set before the dialog shows.
 * While it shows, it pushes an arrow cursor, which RestoreCursor pops once, from done or the
 * destructor.
 */
#include "controls/errdlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/modalexec.h"
#include "controls/uistyle.h"
#include "core/appname.h"

namespace {

// Rows of the message table: title, BT_1, BT_2, BT_3, bt_Cancel, message, explanation.
constexpr int kRows[8][7] = {
    {0, 0, 0, 0, 0, 0, 0},    {0, 1, 1, -1, 0, 1, 1},   {1, 0, 0, 0, 0, 2, 2},
    {0, 0, -1, -1, 0, 3, 3},  {1, 0, -1, -1, 0, 4, 4},  {1, 0, -1, -1, 0, 5, 5},
    {1, -1, -1, -1, 1, 6, 6}, {0, -1, -1, -1, 1, 7, 7},
};

}  // namespace

TErrorDlg::TErrorDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(kApplicationTitle);
    // The designed size; a long file name or a wider font grows it downwards, never cuts text.
    setFixedWidth(435);
    setMinimumHeight(252);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFont(Tahoma(11, false));

    BuildTexts();
    BuildButtons();
    LayOut();
    // With -1 no row is copied, so the all-zero FIndexes give the first title and "Unknown error".
    SelectMessage(-1);
}

// Titles, messages and explanations, one caption per message id.
void TErrorDlg::BuildTexts() {
    label_MsgTitle = MakeLabel(
        this, {QStringLiteral("Ooooops... We have some problems!"), QStringLiteral("Warning!")},
        {.pixels = 19, .bold = true, .ink = kAccent, .height = 39});

    // In message id order: every row of kRows uses the id itself as the caption index for both
    // message and explanation.
    const QStringList messages = {
        QStringLiteral("Unknown error"),
        QStringLiteral("Flickr uploading error occured"),
        QStringLiteral("Being saved file alredy exists"),
        QStringLiteral("File saving error"),
        QStringLiteral("Watermark layers have not been applied to photos!"),
        QStringLiteral("You're going to change a Flickr user"),
        QStringLiteral("Your Flickr photostream is empty"),
        QStringLiteral("Flickr interaction error occured"),
    };
    label_Msg = MakeLabel(this, messages,
                          {.pixels = 15,
                           .bold = true,
                           .ink = kGrey,
                           .wrap = true,
                           .layout = tlTop,
                           .autoSize = true});

    const QStringList explanations = {
        QStringLiteral("Error explanation"),
        QStringLiteral("Some of your photos may happen not to be uploaded.\\n\\nThis probably "
                       "means that there is a problem "
                       "with your Internet connection or Flickr is temporarily "
                       "unavailable.\\n\\nDon't worry, all your "
                       "photos and metadata are still in Brontail."),
        QStringLiteral(
            "This may be caused by following reasons:\\n1. You have already saved the file\\n2. "
            "You're saving "
            "file to the folder you opened it from\\n3. You haven't entered enough counter fields "
            "in Advanced "
            "Options\\n\\nWould you like to overwrite file anywhere or Cancel saving process?"),
        QStringLiteral("Would you like to continue with the other files?"),
        QStringLiteral("You have added watermark layers, but did not press \u201cApply\u201d "
                       "button.\\n\\nWould you still "
                       "like to go to Save/Upload page?\\n(You can return to this page later to "
                       "complete watermarking task)"),
        QStringLiteral("Changing Flickr account at this time will disable Replace feature.\\nWould "
                       "you like to proceed "
                       "with user change/logout anyway?"),
        QStringLiteral("You are about to upload some photos to your Flickr account.\\nFor now you "
                       "could add files from your "
                       "disk or \\ntry another Flickr account.\\n\\nPress OK to continue..."),
        QStringLiteral("Sorry, there is some critical problem talking to Flickr server, current "
                       "operation will be "
                       "canceled. You should check your internet connection and try again..."),
    };
    // 117 pixels is the floor; showEvent raises the height when the wrapped explanation needs
    // more.
    label_Expl =
        MakeLabel(this, explanations,
                  {.pixels = 13, .ink = kGrey, .wrap = true, .layout = tlTop, .height = 117});
}

void TErrorDlg::BuildButtons() {
    TLabelLook answer = kFlatButton;
    answer.radius = 10;
    answer.minimum = QSize(92, 30);
    BT_1 = MakeLabel(this, {QStringLiteral("Yes"), QStringLiteral("Try again")}, answer);
    BT_1->Tag = mrBT1;
    BT_2 = MakeLabel(this, {QStringLiteral("No"), QStringLiteral("Not now...")}, answer);
    BT_2->Tag = mrBT2;
    // Has one caption only, so rows give BT_3 index 0 or -1. It starts hidden, and showEvent also
    // needs YesToAllOffered to show it.
    BT_3 = MakeLabel(this, {QStringLiteral("Yes to all")}, answer);
    BT_3->Tag = mrBT3;
    BT_3->hide();
    TLabelLook cancel = answer;
    cancel.bold = false;
    cancel.ink = Qt::black;
    cancel.fill = kLightGrey;
    // Reads "OK" (index 1) in the rows where it is the only button.
    bt_Cancel = MakeLabel(this, {QStringLiteral("Cancel"), QStringLiteral("OK")}, cancel);
    bt_Cancel->Tag = mrCancel;
}

void TErrorDlg::LayOut() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->setSpacing(6);
    layout->addWidget(label_MsgTitle);
    layout->addWidget(label_Msg);
    layout->addWidget(label_Expl);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The leading stretch pushes the buttons to the right edge.
    buttons->addStretch(1);
    for (TMyLabel* button : {BT_1, BT_2, BT_3, bt_Cancel}) {
        buttons->addWidget(button);
        // Each button closes the dialog with its Tag, which done passes on unchanged.
        connect(button, &TMyLabel::Click, this, [this, button] { BT_XClick(button); });
    }
    layout->addLayout(buttons);
}

TErrorDlg::~TErrorDlg() {
    // Pops the arrow cursor if the dialog is destroyed while still showing.
    RestoreCursor();
}

void TErrorDlg::SelectMessage(int id) {
    FMessageId = id;
    // Detail and the Cancel caption start over for each message, so a file name from the last
    // question is not shown again.
    Detail.clear();
    bt_Cancel->SetCaptionIndex(0);
    // An id outside 0..7 leaves FIndexes as they were. Row 6, for example, hides BT_1 to BT_3 and
    // gives Cancel caption 1, "OK".
    if (id >= 0 && id < 8) {
        std::copy(std::begin(kRows[id]), std::end(kRows[id]), FIndexes.begin());
    }
    label_MsgTitle->SetCaptionIndex(FIndexes[0]);
    label_Msg->SetCaptionIndex(FIndexes[5]);
    // A row that hides the explanation leaves its last caption in place; showEvent hides the
    // label.
    if (FIndexes[6] != -1) {
        label_Expl->SetCaptionIndex(FIndexes[6]);
    }
}

void TErrorDlg::showEvent(QShowEvent* event) {
    // The busy cursor of a running loop gives way to the normal one while the question shows.
    if (!FCursorSaved) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        FCursorSaved = true;
    }
    TMyLabel* buttons[] = {BT_1, BT_2, BT_3, bt_Cancel};
    for (int i = 0; i < 4; ++i) {
        const int index = FIndexes[static_cast<size_t>(i) + 1];
        // BT_3 also needs YesToAllOffered, so a row offering "Yes to all" can still drop it for
        // one question.
        buttons[i]->setVisible(index != -1 && (buttons[i] != BT_3 || YesToAllOffered));
        if (index != -1) {
            buttons[i]->SetCaptionIndex(index);
        }
    }
    // Selected again before Caption() is read below, so the detail line starts from this row's
    // message.
    label_Msg->SetCaptionIndex(FIndexes[5]);
    label_Expl->setVisible(FIndexes[6] != -1);
    // Activated first so the layout's geometry is current when the line width is measured.
    layout()->activate();
    if (!Detail.isEmpty()) {
        // A long name gives way in its middle, so that the whole line fits the dialog and both
        // ends of the name stay readable.
        const QString message = label_Msg->Caption() + QStringLiteral(": ");
        const QFontMetrics metrics = label_Msg->fontMetrics();
        // The line may take the dialog's inner width (the label itself sizes to its text).
        const int line = layout()->contentsRect().width() - 2 * label_Msg->TextMargin();
        // At least 40 pixels stay for the name. For example, a 400-pixel line and a 150-pixel
        // message leave 250 pixels, and a longer name loses its middle to an ellipsis.
        const int room = std::max(40, line - metrics.horizontalAdvance(message));
        label_Msg->SetCaption(message + metrics.elidedText(Detail, Qt::ElideMiddle, room));
        // The tooltip shows the full name that the line may have shortened.
        label_Msg->setToolTip(Detail);
    }
    label_Msg->AdjustBounds();
    // Measured at the label's width with a height far beyond any text, so the rectangle's height
    // is what the wrapped explanation needs.
    const QRect needed = label_Expl->fontMetrics().boundingRect(
        QRect(0, 0, label_Expl->width(), 100000), Qt::TextWordWrap | Qt::TextExpandTabs,
        label_Expl->Caption());
    label_Expl->setFixedHeight(std::max(117, needed.height()));
    // Width stays 435. The height follows the layout's size hint, never below 252, so long texts
    // push the buttons down.
    resize(width(), std::max(252, layout()->totalSizeHint().height()));
    CentreOnParentWindow(*this);
    QDialog::showEvent(event);
}

void TErrorDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintDialogFrame(*this, kAccent);
}

int TErrorDlg::Execute() {
    return ExecModal(*this);
}

void TErrorDlg::BT_XClick(TMyLabel* button) {
    done(button->Tag);
}

void TErrorDlg::done(int result) {
    // The cursor is popped before the dialog closes, so the cursor in force before it showed is
    // back when the caller resumes.
    RestoreCursor();
    // Closed without a button (Escape, the window system): Cancel.
    QDialog::done(result == QDialog::Rejected ? mrCancel : result);
}

void TErrorDlg::RestoreCursor() {
    // The flag keeps done and the destructor from both popping. A second pop would remove a cursor
    // this dialog never set.
    if (FCursorSaved) {
        QApplication::restoreOverrideCursor();
        FCursorSaved = false;
    }
}
