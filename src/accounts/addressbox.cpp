/*
 * Builds the address box: a caption, a read-only line holding the address, and two flat buttons,
 * stacked in a column with the no-browser warning hidden at the bottom. SetAddress resets the
 * whole box for a new address. OpenAddress passes only http and https addresses to the callback
 * given at construction. CopyAddress puts the address on the clipboard and switches the Copy
 * button to its second caption.
 */
#include "accounts/addressbox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "accounts/keybuttons.h"
#include "controls/MyLabel.h"
#include "controls/uistyle.h"

TAddressBox::TAddressBox(QWidget* parent, const QString& caption, int width, TKeyButtons& keys,
                         std::function<bool(const QString& url)> open)
    : QWidget(parent), FOpen(std::move(open)) {
    setFixedWidth(width);
    // The caption wraps at the box's width and takes the height its lines need.
    label_Address = MakeLabel(
        this, {caption},
        {.pixels = 12, .bold = true, .ink = kGrey, .wrap = true, .autoSize = true, .width = width});

    EB_Address = new QLineEdit(this);
    EB_Address->setReadOnly(true);
    EB_Address->setFont(Tahoma(13, false));
    EB_Address->setStyleSheet(QStringLiteral("background: rgb(245,245,245);"));

    TLabelLook button = kFlatButton;
    button.pixels = 12;
    button.height = 26;
    bt_OpenBrowser = MakeLabel(this, {QStringLiteral("Open in browser")}, button);
    // Until the address changes the button says that the copy was made.
    bt_CopyAddress = MakeLabel(this, {QStringLiteral("Copy"), QStringLiteral("Copied")}, button);
    TKeyButtons::FitCaptions(*bt_OpenBrowser, 90);
    TKeyButtons::FitCaptions(*bt_CopyAddress, 90);
    keys.Add(bt_OpenBrowser);
    keys.Add(bt_CopyAddress);
    connect(bt_OpenBrowser, &TMyLabel::Click, this, &TAddressBox::OpenAddress);
    connect(bt_CopyAddress, &TMyLabel::Click, this, &TAddressBox::CopyAddress);

    label_NoBrowser = MakeLabel(
        this,
        {QStringLiteral("No web browser could be opened here. Copy the address and open it in a "
                        "browser yourself, on this computer or another device.")},
        {.pixels = 12, .ink = kAccent, .wrap = true, .autoSize = true, .width = width});
    label_NoBrowser->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label_Address);
    column->addWidget(EB_Address);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(bt_OpenBrowser);
    row->addWidget(bt_CopyAddress);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(label_NoBrowser);
    setTabOrder(EB_Address, bt_OpenBrowser);
    setTabOrder(bt_OpenBrowser, bt_CopyAddress);
    // Starting with an empty address leaves both buttons disabled until a real address is set.
    SetAddress(QString());
}

void TAddressBox::SetAddress(const QString& url) {
    FAddress = url;
    EB_Address->setText(url);
    EB_Address->setCursorPosition(0);  // the start of an address says where it leads
    EB_Address->setToolTip(url);
    bt_OpenBrowser->setEnabled(!url.isEmpty());
    bt_CopyAddress->setEnabled(!url.isEmpty());
    // A new address brings back "Copy", so "Copied" never refers to an address that is no longer
    // shown.
    bt_CopyAddress->SetCaptionIndex(0);
    // The warning belongs to the previous attempt to open an address.
    label_NoBrowser->hide();
}

bool TAddressBox::OpenAddress() {
    // Only web pages go to the desktop: another scheme could start any program that claims
    // it. Such an address stays to be read and copied.
    const QString scheme = QUrl(FAddress).scheme().toLower();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    // FOpen is called only for a web address and only when it is set. For "mailto:x" the scheme is
    // "mailto", so nothing is called and the warning shows. An empty address has no scheme, so it
    // is treated the same way.
    const bool opened = web && FOpen && FOpen(FAddress);
    label_NoBrowser->setVisible(!opened);
    return opened;
}

void TAddressBox::CopyAddress() {
    // With no address there is nothing to copy, and the caption stays "Copy".
    if (FAddress.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(FAddress);
    bt_CopyAddress->SetCaptionIndex(1);
}
