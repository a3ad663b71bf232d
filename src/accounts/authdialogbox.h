#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class TMyLabel;

// The two-stage browser authorization: stage 0 explains and offers "Authorize...", stage 1
// waits for the user to come back from the browser and press "READY". With `askCode` (the
// OAuth sign-in) stage 1 also takes the code Flickr shows after the approval; "READY" waits
// for it, and the flow can be cancelled there too.
class TFlickr_AuthDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFlickr_AuthDlg(QWidget* parent = nullptr, bool askCode = false);

    int Stage() const { return FStage; }
    void SetStage(int stage);

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_Middle = nullptr;
    TMyLabel* label_Bottom = nullptr;
    TMyLabel* bt_Auth = nullptr;
    TMyLabel* bt_Cancel = nullptr;
    QLabel* label_Code = nullptr;
    QLineEdit* EB_Code = nullptr;

    QString Code() const;

    void bt_AuthClick();
    void bt_CancelClick() { reject(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateReady();

    int FStage = 0;
    bool FAskCode = false;
};
