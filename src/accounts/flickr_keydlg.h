#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class TAddressBox;
class TKeyButtons;
class TMyLabel;

// Asks for the Flickr application key and its secret when the program has none: says why
// they are needed and where Flickr issues them (the App Garden, whose address is shown to
// open or copy), and takes both, checked as Flickr issues them before "Save" accepts. The
// values come back cleaned: no spaces at the ends, lower case.
class TFlickr_KeyDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFlickr_KeyDlg(QWidget* parent = nullptr);

    static inline const QString kAppGardenUrl =
        QStringLiteral("https://www.flickr.com/services/apps/create/");

    QString ApiKey() const;
    QString SharedSecret() const;

    // Opens an address in the desktop's browser and says whether that worked.
    std::function<bool(const QString& url)> OpenUrl;

    TMyLabel* label_Top = nullptr;
    TMyLabel* label_Middle = nullptr;
    TAddressBox* box_Address = nullptr;
    QLineEdit* EB_Address = nullptr;
    TMyLabel* bt_OpenBrowser = nullptr;
    TMyLabel* bt_CopyAddress = nullptr;
    TMyLabel* label_NoBrowser = nullptr;
    TMyLabel* label_ApiKey = nullptr;
    QLineEdit* EB_ApiKey = nullptr;
    TMyLabel* label_ApiKeyProblem = nullptr;
    TMyLabel* label_SharedSecret = nullptr;
    QLineEdit* EB_SharedSecret = nullptr;
    TMyLabel* bt_ShowSecret = nullptr;
    TMyLabel* label_SharedSecretProblem = nullptr;
    TMyLabel* label_Bottom = nullptr;
    TMyLabel* bt_Save = nullptr;
    TMyLabel* bt_Cancel = nullptr;

    void bt_SaveClick();
    void bt_ShowSecretClick();
    void bt_CancelClick() { reject(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateSave();

    TKeyButtons* FKeys = nullptr;
};
