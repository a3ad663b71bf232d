/*
 * Shows one photo in a dark modal dialog. The photo is read through MakeThumbnail at the box size
 * in device pixels. If the read fails, the dialog stays empty with Loaded false and the reason in
 * Error. Otherwise it records the original size, puts it in the title and sizes the window to the
 * picture.
 */
#include "controls/photoviewdlg.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "imaging/thumbnail.h"

TPhotoViewDlg::TPhotoViewDlg(const QString& path, QSize box, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QFileInfo(path).fileName());
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(32, 32, 32));
    setPalette(pal);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPicture = new QLabel(this);
    FPicture->setAlignment(Qt::AlignCenter);
    layout->addWidget(FPicture);

    // Read at the screen's own pixel density, so the photo is as sharp as the screen allows.
    const qreal ratio = devicePixelRatioF();
    // A box of 800 × 600 at a ratio of 1.5 asks for 1200 × 900 pixels; expandedTo keeps an empty
    // box at 1 × 1 at least.
    const QSize pixels = (QSizeF(box) * ratio).toSize().expandedTo(QSize(1, 1));
    const auto read = imaging::MakeThumbnail(path, pixels.width(), pixels.height(), &FError);
    if (!read) {
        return;
    }
    FLoaded = true;
    FPhotoSize = read->OriginalSize;
    QPixmap pixmap = QPixmap::fromImage(read->Image);
    // With the ratio set, the 1200-pixel-wide image draws 800 device-independent pixels wide, at
    // full screen sharpness.
    pixmap.setDevicePixelRatio(ratio);
    FPicture->setPixmap(pixmap);
    setWindowTitle(QStringLiteral("%1 (%2 × %3)")
                       .arg(QFileInfo(path).fileName())
                       .arg(FPhotoSize.width())
                       .arg(FPhotoSize.height()));
    // The window fits the image read, not the box: a 1200 × 800 image at 1.5 gives an 800 × 533
    // window.
    resize((QSizeF(read->Image.size()) / ratio).toSize());
}

QSize TPhotoViewDlg::ShownSize() const {
    const QPixmap pixmap = FPicture->pixmap();
    // The size in device-independent pixels, and an empty size when no photo loaded.
    return pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize();
}

// Only a left-button release closes the dialog, as accepted; other buttons go to QDialog.
void TPhotoViewDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
