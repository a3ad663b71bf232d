#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class TKeyButtons;
class TMyLabel;

// An address the person must visit, shown whole for reading and copying: a caption, the
// address read-only and selectable, "Open in browser" and "Copy". When no browser opens, a
// line says so and points at the copy, so that the address can be taken to any browser.
class TAddressBox : public QWidget {
    Q_OBJECT
public:
    // `caption` says what the address is for, `width` is the box's fixed width and `open`
    // opens an address and says whether that worked. The buttons join `keys`.
    TAddressBox(QWidget* parent, const QString& caption, int width, TKeyButtons& keys,
                std::function<bool(const QString& url)> open);

    void SetAddress(const QString& url);
    QString Address() const { return FAddress; }

    // Opens a web address (http or https); false, and the no-browser line shown, when
    // nothing opened it.
    bool OpenAddress();
    void CopyAddress();

    TMyLabel* label_Address = nullptr;
    QLineEdit* EB_Address = nullptr;
    TMyLabel* bt_OpenBrowser = nullptr;
    TMyLabel* bt_CopyAddress = nullptr;
    TMyLabel* label_NoBrowser = nullptr;

private:
    QString FAddress;
    std::function<bool(const QString& url)> FOpen;
};
