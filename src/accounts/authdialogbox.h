#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class TAddressBox;
class TKeyButtons;
class TMyLabel;

// The two-stage browser authorization: stage 0 explains and offers "Authorize...", stage 1
// shows the address of Flickr's authorization page (to open in a browser or to copy) and
// waits for the user to come back and press "READY". With `askCode` (the OAuth sign-in)
// stage 1 also takes the code Flickr shows after the approval; "READY" waits for it, and the
// flow can be cancelled there too. The dialog never relies on a browser having opened: the
// address stays on screen whatever happened.
class TFlickr_AuthDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFlickr_AuthDlg(QWidget* parent = nullptr, bool askCode = false);

    int Stage() const { return FStage; }
    void SetStage(int stage);

    // The authorization page's address, shown in stage 1.
    void SetAddress(const QString& url);
    QString Address() const;
    // Opens the address through OpenUrl, as "Open in browser" does; when that fails the
    // dialog says that no browser could be opened and that the address can be copied.
    bool OpenAddress();
    // Opens an address in the desktop's browser and says whether that worked.
    std::function<bool(const QString& url)> OpenUrl;

    QString Code() const;

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_Middle = nullptr;
    TAddressBox* box_Address = nullptr;
    QLineEdit* EB_Address = nullptr;
    TMyLabel* bt_OpenBrowser = nullptr;
    TMyLabel* bt_CopyAddress = nullptr;
    TMyLabel* label_NoBrowser = nullptr;
    TMyLabel* label_Code = nullptr;
    QLineEdit* EB_Code = nullptr;
    TMyLabel* label_Bottom = nullptr;
    TMyLabel* bt_Auth = nullptr;
    TMyLabel* bt_Cancel = nullptr;

    void bt_AuthClick();
    void bt_CancelClick() { reject(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateReady();

    TKeyButtons* FKeys = nullptr;
    int FStage = 0;
    bool FAskCode = false;
};
