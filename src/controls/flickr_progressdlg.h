#pragma once

#include <QDialog>

class QProgressBar;
class TMyLabel;

// Two bars and Cancel during an upload or an import from Flickr. Shown without a modal
// loop: the running loop drives the bars and reads ModalResult between files.
class TFlickrProgressDlg : public QDialog {
    Q_OBJECT
public:
    enum { mrNone = 0, mrCancel = 2 };
    // `owner` is disabled while the dialog is up; caption 0 imports, 1 exports.
    TFlickrProgressDlg(QWidget* owner, int captionIndex);
    ~TFlickrProgressDlg() override;

    int ModalResult = mrNone;
    void SetFileProgress(qint64 position, qint64 total);
    // What the bar of the current file stands for: the photo and the time left, or a wait.
    void SetStatus(const QString& text);
    void SetTotalProgress(qint64 position, qint64 total);
    void Start();  // shows the dialog and disables the owner
    // Places the dialog over the middle of `area` (a page's picture area).
    void CentreOver(const QWidget* area);

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_PB1 = nullptr;
    QProgressBar* PB1 = nullptr;
    TMyLabel* label_PB2 = nullptr;
    QProgressBar* PB2 = nullptr;
    TMyLabel* bt_Cancel = nullptr;

    void bt_CancelClick();

Q_SIGNALS:
    // Cancel was pressed (the button or Escape), once.
    void CancelPressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TBar {
        qint64 Total = 0;
        qint64 Position = 0;
    };
    static void Move(QProgressBar* bar, TBar& kept, qint64 position, qint64 total);
    void ReleaseOwner();

    QWidget* FOwner;
    TBar FFile;
    TBar FTotal;
};
