#include "accounts/authdialogbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

namespace {

// The window has a fixed width, so each text knows its width and grows to its lines.
const TLabelLook kLead = {
    .pixels = 15, .bold = true, .ink = kBlue, .wrap = true, .autoSize = true, .width = 412};
const TLabelLook kWords = {
    .pixels = 12, .ink = kGrey, .wrap = true, .autoSize = true, .width = 412};
const TLabelLook kSmallPrint = {
    .pixels = 11, .ink = kGrey, .wrap = true, .autoSize = true, .width = 412};

}  // namespace

TFlickr_AuthDlg::TFlickr_AuthDlg(QWidget* parent, bool askCode)
    : QDialog(parent), FAskCode(askCode) {
    setWindowTitle(QApplication::applicationName());
    setFixedSize(460, 250);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_Top =
        MakeLabel(this,
                  {QStringLiteral("Brontail requires your authorization \\nbefore it can read "
                                  "or modify your photos \\nand data on Flickr "),
                   QStringLiteral("After the authorization process on Flickr is finished "
                                  "return to this window.")},
                  kLead);
    label_Middle = MakeLabel(
        this,
        {QStringLiteral("Authorizing is a simple process which takes place in your web browser. "
                        "When you're finished, return to this window to complete authorization "
                        "and continue using Brontail."),
         QStringLiteral("Once you're done, click 'READY' button below \\nand you can start using "
                        "Brontail Pro with your Flickr account.")},
        kWords);
    label_Bottom =
        MakeLabel(this,
                  {QStringLiteral("(You must be connected to the internet in order to "
                                  "authorize Brontail)"),
                   QStringLiteral("(You can revoke Brontail authorization at any time on "
                                  "your Flickr account page)")},
                  kSmallPrint);
    TLabelLook button = kFlatButton;
    button.width = 120;
    button.height = 30;
    button.disabledFill = kOffGrey;
    bt_Auth = MakeLabel(this, {QStringLiteral("Authorize..."), QStringLiteral("READY")}, button);
    button.fill = kMidGrey;
    button.disabledFill = std::nullopt;
    bt_Cancel = MakeLabel(
        this, {QStringLiteral("Cancel"), askCode ? QStringLiteral("Cancel") : QString()}, button);
    connect(bt_Auth, &TMyLabel::Click, this, &TFlickr_AuthDlg::bt_AuthClick);
    connect(bt_Cancel, &TMyLabel::Click, this, &TFlickr_AuthDlg::bt_CancelClick);

    label_Code = new QLabel(QStringLiteral("Code shown by Flickr:"), this);
    label_Code->setFont(Tahoma(12, true));
    label_Code->setStyleSheet(QStringLiteral("color: rgb(100,100,100);"));
    EB_Code = new QLineEdit(this);
    EB_Code->setFont(Tahoma(14, false));
    EB_Code->setPlaceholderText(QStringLiteral("123-456-789"));
    EB_Code->setMaxLength(64);
    EB_Code->setStyleSheet(QStringLiteral("background: rgb(255,255,203);"));
    label_Code->setBuddy(EB_Code);
    connect(EB_Code, &QLineEdit::textChanged, this, &TFlickr_AuthDlg::UpdateReady);
    connect(EB_Code, &QLineEdit::returnPressed, this, [this] {
        if (bt_Auth->isEnabled()) {
            bt_AuthClick();
        }
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(10);
    column->addWidget(label_Top);
    column->addWidget(label_Middle);
    auto* code = new QHBoxLayout;
    code->addWidget(label_Code);
    code->addWidget(EB_Code, 1);
    column->addLayout(code);
    column->addWidget(label_Bottom);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bt_Auth);
    buttons->addWidget(bt_Cancel);
    column->addLayout(buttons);
    SetStage(0);
}

void TFlickr_AuthDlg::SetStage(int stage) {
    FStage = stage;
    for (TMyLabel* label : {label_Top, label_Middle, label_Bottom, bt_Auth, bt_Cancel}) {
        label->SetCaptionIndex(stage);
        label->AdjustBounds();
    }
    bt_Cancel->setVisible(!bt_Cancel->Caption().isEmpty());
    const bool codeShown = FAskCode && stage == 1;
    label_Code->setVisible(codeShown);
    EB_Code->setVisible(codeShown);
    setFixedSize(460, codeShown ? 290 : 250);
    if (codeShown) {
        EB_Code->setFocus();
    }
    UpdateReady();
}

QString TFlickr_AuthDlg::Code() const {
    return EB_Code->text().trimmed();
}

void TFlickr_AuthDlg::UpdateReady() {
    bt_Auth->setEnabled(!(FAskCode && FStage == 1 && Code().isEmpty()));
}

void TFlickr_AuthDlg::bt_AuthClick() {
    // "Authorize..." goes on to the browser; "READY" ends the wait. Either way the window
    // closes with OK, ready for its other stage.
    SetStage(1 - FStage);
    accept();
}

void TFlickr_AuthDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintDialogFrame(*this, kBlue);
}
