/*
 * Builds the frameless end-of-run dialog. Each label carries a save caption (index 0) and an
 * upload caption (index 1), and SetMode switches them all at once. The Goto link opens Target
 * through the replaceable OpenUrl and leaves the dialog open. The other three links close it, with
 * their Tag as the result. SetSummary adds an optional line and grows the fixed height to make
 * room for it.
 */
#include "controls/end_dlg.h"

#include <QDesktopServices>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

TEndForm::TEndForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setFixedSize(483, 261);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The default opener. Callers may replace it, and a null function turns Goto into a no-op.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    label_MsgTitle = MakeLabel(
        this,
        {QStringLiteral("Saving process complete!"), QStringLiteral("Upload process complete!")},
        {.pixels = 20, .ink = kBlue, .wrap = true, .autoSize = true});
    label_AddDescr = MakeLabel(
        this,
        {QStringLiteral("Now you can continue saving/uploading files or start over new images."),
         QStringLiteral(
             "Now you can goto your Flickr account, continue saving/uploading files \\nor "
             "start over new images.")},
        {.pixels = 11, .bold = true, .ink = kGrey, .wrap = true, .autoSize = true});
    label_Summary =
        MakeLabel(this, {QString()},
                  {.pixels = 12, .bold = true, .ink = kAccent, .wrap = true, .autoSize = true});
    // Stays hidden until SetSummary gets a non-empty text, so the fixed 261-pixel height needs no
    // room for it.
    label_Summary->hide();
    TLabelLook wayOn = kLink;
    wayOn.pixels = 13;
    wayOn.wrap = true;
    label_LinkGoto = MakeLabel(this,
                               {QStringLiteral("Goto saved images containing folder"),
                                QStringLiteral("Goto my Flickr account")},
                               wayOn);
    label_LinkBack = MakeLabel(this,
                               {QStringLiteral("Upload images to Flickr or save more images"),
                                QStringLiteral("Save images to disk or upload more images")},
                               wayOn);
    label_LinkNewBatch = MakeLabel(
        this, {QStringLiteral("Start with new batch"), QStringLiteral("Start with new batch")},
        wayOn);
    wayOn.ink = kGrey;
    label_LinkClose = MakeLabel(
        this, {QStringLiteral("Close Application"), QStringLiteral("Close Application")}, wayOn);
    // Goto's Tag never reaches done, because its click is connected to label_LinkGotoClick
    // instead, so 1 is never a result.
    label_LinkGoto->Tag = 1;
    label_LinkBack->Tag = mrBack;
    label_LinkNewBatch->Tag = mrNewBatch;
    label_LinkClose->Tag = mrClose;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(8);
    layout->addWidget(label_MsgTitle);
    layout->addWidget(label_Summary);
    layout->addWidget(label_AddDescr);
    layout->addSpacing(10);
    for (TMyLabel* link : {label_LinkGoto, label_LinkBack, label_LinkNewBatch, label_LinkClose}) {
        layout->addWidget(link);
    }
    layout->addStretch(1);

    connect(label_LinkGoto, &TMyLabel::Click, this, &TEndForm::label_LinkGotoClick);
    for (TMyLabel* link : {label_LinkBack, label_LinkNewBatch, label_LinkClose}) {
        connect(link, &TMyLabel::Click, this, [this, link] { label_LinkClick(link); });
    }
    SetMode(0);
}

void TEndForm::SetMode(int mode) {
    FMode = mode;
    // No title bar shows it, but the desktop's window list and screen readers do.
    setWindowTitle(mode == 1 ? QStringLiteral("Upload complete")
                             : QStringLiteral("Saving complete"));
    // Summary and Close are left out: Summary has a single caption, and Close's two captions are
    // the same.
    for (TMyLabel* label :
         {label_MsgTitle, label_AddDescr, label_LinkGoto, label_LinkBack, label_LinkNewBatch}) {
        label->SetCaptionIndex(mode);
    }
}

void TEndForm::SetSummary(const QString& summary) {
    label_Summary->SetCaptions({summary});
    label_Summary->SetCaptionIndex(0);
    label_Summary->AdjustBounds();
    label_Summary->setVisible(!summary.isEmpty());
    // The 28 extra pixels make room for the summary line. An empty summary goes back to 261.
    setFixedSize(483, summary.isEmpty() ? 261 : 289);
}

void TEndForm::label_LinkGotoClick() {
    // The dialog stays open: the user may still go back, start over or close.
    const QUrl url = FMode == 1 ? QUrl(Target) : QUrl::fromLocalFile(Target);
    // In mode 1 Target was taken as a web address as it stands; otherwise it was a local path made
    // into a file URL. An empty Target or a null OpenUrl makes the click do nothing.
    if (OpenUrl && !Target.isEmpty()) {
        OpenUrl(url);
    }
}

void TEndForm::label_LinkClick(TMyLabel* link) {
    // Back, New batch and Close end the dialog with 2, 3 or 4, the TResult values set as their
    // Tags.
    done(link->Tag);
}

void TEndForm::showEvent(QShowEvent* event) {
    // Centred over the parent window on every showing, before the base class handles the event.
    CentreOnParentWindow(*this);
    QDialog::showEvent(event);
}

void TEndForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Drawn after the base painting, so the frame lies over the white background.
    PaintDialogFrame(*this, kBlue);
}
