#include "controls/end_dlg.h"

#include <QDesktopServices>
#include <QPainter>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

namespace {

TMyLabel* Text(QWidget* parent, const QFont& font, const QColor& colour,
               const QStringList& captions) {
    TMyLabel* label = MakeTextLabel(parent, font, colour);
    label->SetWordWrap(true);
    label->SetCaptions(captions);
    return label;
}

TMyLabel* Link(QWidget* parent, int tag, const QColor& colour, const QStringList& captions) {
    QFont font = Tahoma(13, true);
    font.setUnderline(true);
    TMyLabel* link = Text(parent, font, colour, captions);
    link->Tag = tag;
    link->setCursor(Qt::PointingHandCursor);
    link->SetHotTrackInUse(true);
    link->SetHotTrackStyle(htsUnderline);
    link->setFixedHeight(22);
    return link;
}

}  // namespace

TEndForm::TEndForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setFixedSize(483, 261);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    label_MsgTitle = Text(
        this, Tahoma(20, false), kBlue,
        {QStringLiteral("Saving process complete!"), QStringLiteral("Upload process complete!")});
    label_AddDescr = Text(
        this, Tahoma(11, true), kGrey,
        {QStringLiteral("Now you can continue saving/uploading files or start over new images."),
         QStringLiteral(
             "Now you can goto your Flickr account, continue saving/uploading files \\nor "
             "start over new images.")});
    label_Summary = Text(this, Tahoma(12, true), kAccent, {QString()});
    label_Summary->hide();
    label_LinkGoto = Link(this, 1, kBlue,
                          {QStringLiteral("Goto saved images containing folder"),
                           QStringLiteral("Goto my Flickr account")});
    label_LinkBack = Link(this, 2, kBlue,
                          {QStringLiteral("Upload images to Flickr or save more images"),
                           QStringLiteral("Save images to disk or upload more images")});
    label_LinkNewBatch =
        Link(this, 3, kBlue,
             {QStringLiteral("Start with new batch"), QStringLiteral("Start with new batch")});
    label_LinkClose = Link(
        this, 4, kGrey, {QStringLiteral("Close Application"), QStringLiteral("Close Application")});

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
    label_MsgTitle->SetAutoSize(true);
    label_AddDescr->SetAutoSize(true);
    label_Summary->SetAutoSize(true);

    connect(label_LinkGoto, &TMyLabel::Click, this, &TEndForm::label_LinkGotoClick);
    for (TMyLabel* link : {label_LinkBack, label_LinkNewBatch, label_LinkClose}) {
        connect(link, &TMyLabel::Click, this, [this, link] { label_LinkClick(link); });
    }
    SetMode(0);
}

void TEndForm::SetMode(int mode) {
    FMode = mode;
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
    setFixedSize(483, summary.isEmpty() ? 261 : 289);
}

void TEndForm::label_LinkGotoClick() {
    // The dialog stays open: the user may still go back, start over or close.
    const QUrl url = FMode == 1 ? QUrl(Target) : QUrl::fromLocalFile(Target);
    if (OpenUrl && !Target.isEmpty()) {
        OpenUrl(url);
    }
}

void TEndForm::label_LinkClick(TMyLabel* link) {
    done(link->Tag);
}

void TEndForm::showEvent(QShowEvent* event) {
    CentreOnParentWindow(*this);
    QDialog::showEvent(event);
}

void TEndForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintDialogFrame(*this, kBlue);
}
