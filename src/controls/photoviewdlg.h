#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// One photo as large as the screen allows, for a closer look from the thumbnails. It reads a
// reduced copy that fits the screen (never the whole picture when it is larger), so a huge
// photo opens as quickly as a small one. Escape or a click closes it.
class TPhotoViewDlg : public QDialog {
    Q_OBJECT
public:
    // `box` is the largest size, in device-independent pixels, the photo is shown at.
    TPhotoViewDlg(const QString& path, QSize box, QWidget* parent = nullptr);

    bool Loaded() const { return FLoaded; }
    const QString& Error() const { return FError; }
    // The photo's own width and height, as the user sees it.
    QSize PhotoSize() const { return FPhotoSize; }
    QSize ShownSize() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* FPicture = nullptr;
    bool FLoaded = false;
    QString FError;
    QSize FPhotoSize;
};
