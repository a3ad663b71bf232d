/*
 * Builds the progress window for a Flickr transfer, with a per-file bar and a total bar on a
 * 0..1000 scale. Start shows it window-modal over the owner's top-level window and returns at
 * once; the caller then feeds SetFileProgress, SetTotalProgress and SetStatus. Cancel, Escape and
 * close requests all go through ModalResult. The first Cancel emits CancelPressed and hides the
 * dialog, and until Cancel every close is refused.
 */
#include "controls/flickr_progressdlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

namespace {

QProgressBar* Bar(QWidget* parent, const QColor& colour) {
    auto* bar = new QProgressBar(parent);
    // Permille: Move maps each position onto 0..1000.
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(14);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #c8c8c8; background: "
                                      "#ebebeb; } QProgressBar::chunk { background: %1; }")
                           .arg(colour.name()));
    return bar;
}

}  // namespace

// The parent is the owner's top-level window, not the owner itself, so window modality blocks that
// whole window.
TFlickrProgressDlg::TFlickrProgressDlg(QWidget* owner, int captionIndex)
    : QDialog(owner ? owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      FOwner(owner) {
    setWindowTitle(QApplication::applicationName());
    setFixedSize(400, 170);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    label_Top = MakeLabel(this,
                          {QStringLiteral("Importing photos from Flickr..."),
                           QStringLiteral("Exporting photos to Flickr...")},
                          {.pixels = 16, .bold = true, .ink = kBlue, .autoSize = true});
    // Index 0 is the import caption, 1 the export one.
    label_Top->SetCaptionIndex(captionIndex);
    const TLabelLook caption = {.pixels = 12, .ink = kGrey, .autoSize = true};
    label_PB1 = MakeLabel(this, {QStringLiteral("Current file")}, caption);
    PB1 = Bar(this, kBlue);
    label_PB2 = MakeLabel(this, {QStringLiteral("Total progress")}, caption);
    PB2 = Bar(this, kAccent);
    TLabelLook cancel = kFlatButton;
    cancel.fill = kMidGrey;
    cancel.width = 110;
    cancel.height = 30;
    bt_Cancel = MakeLabel(this, {QStringLiteral("Cancel")}, cancel);
    connect(bt_Cancel, &TMyLabel::Click, this, &TFlickrProgressDlg::bt_CancelClick);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 16, 22, 14);
    column->setSpacing(4);
    column->addWidget(label_Top);
    column->addSpacing(6);
    column->addWidget(label_PB1);
    column->addWidget(PB1);
    column->addWidget(label_PB2);
    column->addWidget(PB2);
    column->addStretch(1);
    column->addWidget(bt_Cancel, 0, Qt::AlignRight);
}

TFlickrProgressDlg::~TFlickrProgressDlg() {
    ReleaseOwner();
}

void TFlickrProgressDlg::Start() {
    // The main window owns the dialog, so a window manager keeps it above that window; the
    // window takes no input while it shows (it is blocked, not disabled: a disabled owner
    // would disable its own dialog, Cancel with it).
    setWindowModality(Qt::WindowModal);
    if (FOwner) {
        // Centred only when an owner was given, since otherwise the dialog has no parent.
        CentreOnParentWindow(*this);
    }
    // show() returns at once, so the caller's work goes on while the dialog shows.
    show();
}

void TFlickrProgressDlg::CentreOver(const QWidget* area) {
    if (!area) {
        return;
    }
    const QPoint topLeft = area->mapToGlobal(QPoint(0, 0));
    // For an area at global (100, 50) sized 800 by 600, the 400 by 170 dialog goes to (300, 265).
    move(topLeft.x() + (area->width() - width()) / 2,
         topLeft.y() + (area->height() - height()) / 2);
}

void TFlickrProgressDlg::ReleaseOwner() {
    // Out of the way: the owner takes input again while the run winds down.
    if (isVisible() && ModalResult == mrCancel) {
        hide();
    }
}

void TFlickrProgressDlg::Move(QProgressBar* bar, TBar& kept, qint64 position, qint64 total) {
    // A total of 0 keeps the total given before, so callers may pass only a position.
    if (total != 0) {
        kept.Total = total;
    }
    kept.Position = position;
    // Until a non-zero total arrives, the bar is left as it is. Position 3 of 8 gives 375; past
    // the total the bar stops at 1000.
    if (kept.Total != 0) {
        bar->setValue(static_cast<int>(std::clamp<qint64>(1000 * position / kept.Total, 0, 1000)));
    }
}

void TFlickrProgressDlg::SetFileProgress(qint64 position, qint64 total) {
    Move(PB1, FFile, position, total);
}

void TFlickrProgressDlg::SetStatus(const QString& text) {
    // Replaces the "Current file" text above the first bar.
    label_PB1->SetCaptions({text});
    label_PB1->SetCaptionIndex(0);
}

void TFlickrProgressDlg::SetTotalProgress(qint64 position, qint64 total) {
    Move(PB2, FTotal, position, total);
}

void TFlickrProgressDlg::bt_CancelClick() {
    // Only the first Cancel emits CancelPressed. Later clicks or Escape presses only hide the
    // dialog again if it shows.
    const bool first = ModalResult != mrCancel;
    // Set before ReleaseOwner, which hides the dialog only once ModalResult is mrCancel.
    ModalResult = mrCancel;
    ReleaseOwner();
    if (first) {
        Q_EMIT CancelPressed();
    }
}

void TFlickrProgressDlg::closeEvent(QCloseEvent* event) {
    // Only Cancel ends the work; the running loop then closes the dialog.
    if (ModalResult != mrCancel) {
        // A close request from the window system does not cancel the run.
        event->ignore();
        return;
    }
    ReleaseOwner();
    QDialog::closeEvent(event);
}

void TFlickrProgressDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape is not passed to QDialog, whose default would reject and hide the dialog without
        // a cancel; here it acts as Cancel.
        bt_CancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFlickrProgressDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintDialogFrame(*this, kAccent);
}
