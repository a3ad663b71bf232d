/*
 * Builds the two-stage authorization dialog and switches it between its stages. Each label and
 * button created with several captions holds one caption per stage, so SetStage selects index 0 or
 * 1 on all of them together. It also shows the address box only in stage 1 and, with askCode, the
 * code field as well. The Authorize/READY button flips the stage and accepts the dialog, so a
 * caller runs the dialog once per stage and reads Stage(), Address() and Code() between runs.
 */
#include "accounts/authdialogbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "accounts/addressbox.h"
#include "accounts/keybuttons.h"
#include "controls/MyLabel.h"
#include "controls/uistyle.h"

namespace {

// The texts keep one width and grow to their lines, so the window takes the height its words
// need in any font and at any scale.
constexpr int kTextWidth = 440;
// Lead text, body text and small print share one width and differ only in size, weight and colour.
const TLabelLook kLead = {
    .pixels = 15, .bold = true, .ink = kBlue, .wrap = true, .autoSize = true, .width = kTextWidth};
const TLabelLook kWords = {
    .pixels = 12, .ink = kGrey, .wrap = true, .autoSize = true, .width = kTextWidth};
const TLabelLook kSmallPrint = {
    .pixels = 11, .ink = kGrey, .wrap = true, .autoSize = true, .width = kTextWidth};

}  // namespace

TFlickr_AuthDlg::TFlickr_AuthDlg(QWidget* parent, bool askCode)
    : QDialog(parent), FAskCode(askCode) {
    setWindowTitle(QApplication::applicationName());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The default opener hands the address to the desktop's URL handler; a caller may replace it.
    OpenUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    FKeys = new TKeyButtons(this);

    label_Top =
        MakeLabel(this,
                  {QStringLiteral("Brontail requires your authorization \\nbefore it can read "
                                  "or modify your photos \\nand data on Flickr "),
                   QStringLiteral("After the authorization process on Flickr is finished "
                                  "return to this window.")},
                  kLead);
    // With a code to bring back, the words say so before the browser opens.
    label_Middle = MakeLabel(
        this,
        askCode
            ? QStringList{QStringLiteral(
                              "Authorizing is a simple process which takes place in your web "
                              "browser. When you approve, Flickr shows you a code: return to "
                              "this window and type it here to complete authorization and "
                              "continue using Brontail."),
                          QStringLiteral("Once you're done, type the code and click 'READY' "
                                         "below \\nand you can start using Brontail Pro with "
                                         "your Flickr account.")}
            : QStringList{QStringLiteral(
                              "Authorizing is a simple process which takes place in your web "
                              "browser. When you're finished, return to this window to "
                              "complete authorization and continue using Brontail."),
                          QStringLiteral("Once you're done, click 'READY' button below \\nand you "
                                         "can start using Brontail Pro with your Flickr "
                                         "account.")},
        kWords);

    // The callback reads OpenUrl each time it runs instead of copying it, so a replacement made
    // after construction still takes effect. An empty OpenUrl counts as a failed open.
    box_Address = new TAddressBox(
        this, QStringLiteral("Approve Brontail on Flickr's page at this address:"), kTextWidth,
        *FKeys, [this](const QString& url) { return OpenUrl && OpenUrl(url); });
    // The box's widgets are mirrored here so that callers can reach them through the dialog; the
    // box remains their parent.
    EB_Address = box_Address->EB_Address;
    bt_OpenBrowser = box_Address->bt_OpenBrowser;
    bt_CopyAddress = box_Address->bt_CopyAddress;
    label_NoBrowser = box_Address->label_NoBrowser;

    label_Code = MakeLabel(this,
                           {QStringLiteral("Flickr will show you a code like 123-456-789 after "
                                           "you approve. Type it here:")},
                           {.pixels = 12,
                            .bold = true,
                            .ink = kGrey,
                            .wrap = true,
                            .autoSize = true,
                            .width = kTextWidth});
    EB_Code = new QLineEdit(this);
    EB_Code->setFont(Tahoma(14, false));
    EB_Code->setPlaceholderText(QStringLiteral("123-456-789"));
    // Limits a typed or pasted code to 64 characters.
    EB_Code->setMaxLength(64);
    EB_Code->setFixedWidth(220);
    EB_Code->setStyleSheet(QStringLiteral("background: rgb(255,255,203);"));
    // Every edit re-checks whether READY may be pressed.
    connect(EB_Code, &QLineEdit::textChanged, this, &TFlickr_AuthDlg::UpdateReady);

    label_Bottom =
        MakeLabel(this,
                  {QStringLiteral("(You must be connected to the internet in order to "
                                  "authorize Brontail)"),
                   QStringLiteral("(You can revoke Brontail authorization at any time on "
                                  "your Flickr account page)")},
                  kSmallPrint);

    TLabelLook button = kFlatButton;
    button.height = 30;
    button.disabledFill = kOffGrey;
    // "Authorize..." appears in stage 0 and "READY" in stage 1. The disabled fill marks READY
    // while the code is still missing.
    bt_Auth = MakeLabel(this, {QStringLiteral("Authorize..."), QStringLiteral("READY")}, button);
    button.fill = kMidGrey;
    button.disabledFill = std::nullopt;
    // Without askCode the stage-1 caption is empty, and SetStage takes that as the sign to hide
    // Cancel in stage 1.
    bt_Cancel = MakeLabel(
        this, {QStringLiteral("Cancel"), askCode ? QStringLiteral("Cancel") : QString()}, button);
    TKeyButtons::FitCaptions(*bt_Auth, 120);
    TKeyButtons::FitCaptions(*bt_Cancel, 120);
    FKeys->Add(bt_Auth);
    FKeys->Add(bt_Cancel);
    connect(bt_Auth, &TMyLabel::Click, this, &TFlickr_AuthDlg::bt_AuthClick);
    connect(bt_Cancel, &TMyLabel::Click, this, &TFlickr_AuthDlg::bt_CancelClick);

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);  // the window follows its content
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(10);
    column->addWidget(label_Top);
    column->addWidget(label_Middle);
    column->addWidget(box_Address);
    column->addWidget(label_Code);
    auto* code = new QHBoxLayout;
    code->addWidget(EB_Code);
    code->addStretch(1);
    column->addLayout(code);
    column->addWidget(label_Bottom);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bt_Auth);
    buttons->addWidget(bt_Cancel);
    column->addLayout(buttons);

    // Tab continues from the box's Copy button to the code, then READY, then Cancel.
    setTabOrder(bt_CopyAddress, EB_Code);
    setTabOrder(EB_Code, bt_Auth);
    setTabOrder(bt_Auth, bt_Cancel);
    // Stage 0 sets every caption, visibility and focus once, before the dialog is first shown.
    SetStage(0);
}

void TFlickr_AuthDlg::SetStage(int stage) {
    FStage = stage;
    // The stages used here are 0 and 1 only: the constructor passes 0, and bt_AuthClick passes 1 -
    // FStage. Each of these labels has two captions.
    for (TMyLabel* label : {label_Top, label_Middle, label_Bottom, bt_Auth, bt_Cancel}) {
        label->SetCaptionIndex(stage);
    }
    bt_Cancel->setVisible(!bt_Cancel->Caption().isEmpty());
    box_Address->setVisible(stage == 1);
    // For example, without askCode in stage 1 the code is hidden and focus goes to the button.
    // With askCode the cursor is placed in the code field.
    const bool codeShown = FAskCode && stage == 1;
    label_Code->setVisible(codeShown);
    EB_Code->setVisible(codeShown);
    (codeShown ? static_cast<QWidget*>(EB_Code) : bt_Auth)->setFocus();
    // Called after FStage changes, because the READY rule depends on the stage.
    UpdateReady();
}

void TFlickr_AuthDlg::SetAddress(const QString& url) {
    box_Address->SetAddress(url);
}

QString TFlickr_AuthDlg::Address() const {
    return box_Address->Address();
}

bool TFlickr_AuthDlg::OpenAddress() {
    return box_Address->OpenAddress();
}

QString TFlickr_AuthDlg::Code() const {
    return EB_Code->text().trimmed();
}

void TFlickr_AuthDlg::UpdateReady() {
    // READY is disabled only in stage 1 of a code-asking dialog while the trimmed code is empty; a
    // code of "   " keeps it disabled.
    bt_Auth->setEnabled(!(FAskCode && FStage == 1 && Code().isEmpty()));
}

void TFlickr_AuthDlg::bt_AuthClick() {
    // Enter reaches this method through keyPressEvent even when the button is disabled, so the
    // state is checked again here.
    if (!bt_Auth->isEnabled()) {
        return;
    }
    // "Authorize..." goes on to the browser; "READY" ends the wait. Either way the window
    // closes with OK, ready for its other stage.
    SetStage(1 - FStage);
    // Accepting after SetStage closes the dialog already in its next stage. Stage() then tells the
    // caller which click this was: 1 after "Authorize...", 0 after "READY".
    accept();
}

void TFlickr_AuthDlg::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere but on a button (which takes it itself) is the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        bt_AuthClick();
        return;
    }
    QDialog::keyPressEvent(event);  // Esc: Cancel
}

void TFlickr_AuthDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The frame is painted after the base painting, so it lies over the background.
    PaintDialogFrame(*this, kBlue);
}
