#pragma once

#include <QDialog>

class TMyLabel;

// The two-stage browser authorization: stage 0 explains and offers "Authorize...", stage 1
// waits for the user to come back from the browser and press "READY".
class TFlickr_AuthDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFlickr_AuthDlg(QWidget* parent = nullptr);

    int Stage() const { return FStage; }
    void SetStage(int stage);

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_Middle = nullptr;
    TMyLabel* label_Bottom = nullptr;
    TMyLabel* bt_Auth = nullptr;
    TMyLabel* bt_Cancel = nullptr;

    void bt_AuthClick();
    void bt_CancelClick() { reject(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FStage = 0;
};
