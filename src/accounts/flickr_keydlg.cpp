/*
 * A dialog where the person types a Flickr application key and its secret. The constructor builds
 * the labels, an address box set to the App Garden, two fields and three buttons. It lays them out
 * in a column of fixed size and sets the tab order. Each edit of either field runs UpdateSave,
 * which shows each field's problem under it and enables Save only when both cleaned values pass.
 * Save, or Enter, then accepts the dialog, and ApiKey and SharedSecret return the cleaned values.
 */
#include "accounts/flickr_keydlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "accounts/addressbox.h"
#include "accounts/keybuttons.h"
#include "controls/MyLabel.h"
#include "controls/uistyle.h"
#include "flickr/flickrconfig.h"

namespace {

// As in the sign-in dialog: fixed widths, heights grown to the words.
constexpr int kTextWidth = 440;
constexpr int kCaptionWidth = 70;
constexpr int kFieldGap = 8;
// The field column gets the text width less the caption and the gap: 440 - 70 - 8 = 362 pixels, so
// captions and fields together span the text above.
constexpr int kFieldWidth = kTextWidth - kCaptionWidth - kFieldGap;

const TLabelLook kLead = {
    .pixels = 15, .bold = true, .ink = kBlue, .wrap = true, .autoSize = true, .width = kTextWidth};
const TLabelLook kWords = {
    .pixels = 12, .ink = kGrey, .wrap = true, .autoSize = true, .width = kTextWidth};
const TLabelLook kSmallPrint = {
    .pixels = 11, .ink = kGrey, .wrap = true, .autoSize = true, .width = kTextWidth};
const TLabelLook kFieldCaption = {
    .pixels = 12, .bold = true, .ink = kGrey, .width = kCaptionWidth, .height = 26};
// Wraps at the field's width, because it sits in the field column under its field.
const TLabelLook kProblem = {
    .pixels = 11, .ink = kAccent, .wrap = true, .autoSize = true, .width = kFieldWidth};

QLineEdit* MakeField(QWidget* parent, const QString& placeholder) {
    auto* field = new QLineEdit(parent);
    field->setFont(Tahoma(13, false));
    field->setPlaceholderText(placeholder);
    field->setMaxLength(200);  // room for a paste with stray spaces, not for a page of text
    field->setStyleSheet(QStringLiteral("background: rgb(255,255,203);"));
    return field;
}

// The problem with what was typed, shown under its field; nothing while the field is empty.
void ShowProblem(TMyLabel& label, const QString& typed, const QString& problem) {
    // A field holding only spaces counts as empty and shows no problem. Whether Save is enabled
    // depends only on the problem itself, not on this.
    const bool shown = !typed.trimmed().isEmpty() && !problem.isEmpty();
    if (shown) {
        label.SetCaption(problem);
    }
    // The caption is replaced only when the label is shown; a hidden label keeps its old text.
    label.setVisible(shown);
}

}  // namespace

TFlickr_KeyDlg::TFlickr_KeyDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QApplication::applicationName());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // A replaceable member: the address box reaches it through the lambda below at each use, so
    // replacing it later still takes effect.
    OpenUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    FKeys = new TKeyButtons(this);

    label_Top = MakeLabel(this, {QStringLiteral("Brontail needs a Flickr application key")}, kLead);
    label_Middle = MakeLabel(
        this,
        {QStringLiteral("Flickr lets a program work with your photos only when it names "
                        "itself with an application key and the secret that goes with it. "
                        "Flickr gives them away for free in its App Garden: sign in there, "
                        "apply for a non-commercial key, and Flickr shows you the key and its "
                        "secret. Copy both into the fields below.")},
        kWords);
    // An empty OpenUrl makes the lambda report failure instead of calling it.
    box_Address =
        new TAddressBox(this, QStringLiteral("Get a key on Flickr's App Garden:"), kTextWidth,
                        *FKeys, [this](const QString& url) { return OpenUrl && OpenUrl(url); });
    box_Address->SetAddress(kAppGardenUrl);
    // Copies the box's parts into this dialog's members so the tab order below can name them.
    EB_Address = box_Address->EB_Address;
    bt_OpenBrowser = box_Address->bt_OpenBrowser;
    bt_CopyAddress = box_Address->bt_CopyAddress;
    label_NoBrowser = box_Address->label_NoBrowser;

    label_ApiKey = MakeLabel(this, {QStringLiteral("Key:")}, kFieldCaption);
    EB_ApiKey = MakeField(this, QStringLiteral("32 characters, 0-9 and a-f"));
    label_ApiKeyProblem = MakeLabel(this, {QString()}, kProblem);
    label_SharedSecret = MakeLabel(this, {QStringLiteral("Secret:")}, kFieldCaption);
    EB_SharedSecret = MakeField(this, QStringLiteral("16 characters, 0-9 and a-f"));
    // The secret starts hidden; the Show button switches the echo mode.
    EB_SharedSecret->setEchoMode(QLineEdit::Password);
    label_SharedSecretProblem = MakeLabel(this, {QString()}, kProblem);
    // The problem labels start hidden; the UpdateSave call at the end of the constructor decides
    // which ones show.
    label_ApiKeyProblem->hide();
    label_SharedSecretProblem->hide();
    // Each change to either field checks both again, so Save's state follows what is typed.
    connect(EB_ApiKey, &QLineEdit::textChanged, this, &TFlickr_KeyDlg::UpdateSave);
    connect(EB_SharedSecret, &QLineEdit::textChanged, this, &TFlickr_KeyDlg::UpdateSave);

    TLabelLook button = kFlatButton;
    button.pixels = 12;
    button.height = 26;
    // Two captions, index 0 "Show" and index 1 "Hide", switched by bt_ShowSecretClick.
    bt_ShowSecret = MakeLabel(this, {QStringLiteral("Show"), QStringLiteral("Hide")}, button);
    TKeyButtons::FitCaptions(*bt_ShowSecret, 60);
    connect(bt_ShowSecret, &TMyLabel::Click, this, &TFlickr_KeyDlg::bt_ShowSecretClick);

    label_Bottom = MakeLabel(this,
                             {QStringLiteral("(Brontail keeps them for your next starts, "
                                             "where only you can read the secret)")},
                             kSmallPrint);

    // Starts again from the flat look, so the secret button's smaller font and height do not carry
    // over.
    button = kFlatButton;
    button.height = 30;
    button.disabledFill = kOffGrey;
    bt_Save = MakeLabel(this, {QStringLiteral("Save")}, button);
    // Cancel gets its own fill and no disabled fill, since nothing here disables it.
    button.fill = kMidGrey;
    button.disabledFill = std::nullopt;
    bt_Cancel = MakeLabel(this, {QStringLiteral("Cancel")}, button);
    TKeyButtons::FitCaptions(*bt_Save, 120);
    TKeyButtons::FitCaptions(*bt_Cancel, 120);
    connect(bt_Save, &TMyLabel::Click, this, &TFlickr_KeyDlg::bt_SaveClick);
    connect(bt_Cancel, &TMyLabel::Click, this, &TFlickr_KeyDlg::bt_CancelClick);
    for (TMyLabel* b : {bt_ShowSecret, bt_Save, bt_Cancel}) {
        FKeys->Add(b);
    }

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(kFieldGap);
    fields->setVerticalSpacing(4);
    fields->addWidget(label_ApiKey, 0, 0);
    fields->addWidget(EB_ApiKey, 0, 1);
    fields->addWidget(label_ApiKeyProblem, 1, 1);
    auto* secret = new QHBoxLayout;
    secret->setSpacing(kFieldGap);
    secret->addWidget(EB_SharedSecret, 1);
    secret->addWidget(bt_ShowSecret);
    fields->addWidget(label_SharedSecret, 2, 0);
    fields->addLayout(secret, 2, 1);
    fields->addWidget(label_SharedSecretProblem, 3, 1);

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);  // the window follows its content
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(10);
    column->addWidget(label_Top);
    column->addWidget(label_Middle);
    column->addWidget(box_Address);
    column->addLayout(fields);
    column->addWidget(label_Bottom);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bt_Save);
    buttons->addWidget(bt_Cancel);
    column->addLayout(buttons);

    // Tab goes from the address box's last button into the key field, then through the secret,
    // Show, Save and Cancel.
    setTabOrder(bt_CopyAddress, EB_ApiKey);
    setTabOrder(EB_ApiKey, EB_SharedSecret);
    setTabOrder(EB_SharedSecret, bt_ShowSecret);
    setTabOrder(bt_ShowSecret, bt_Save);
    setTabOrder(bt_Save, bt_Cancel);
    EB_ApiKey->setFocus();
    // Sets Save's state and the problem labels for the empty fields before the first keystroke.
    UpdateSave();
}

QString TFlickr_KeyDlg::ApiKey() const {
    return TFlickrConfig::CleanKey(EB_ApiKey->text());
}

QString TFlickr_KeyDlg::SharedSecret() const {
    return TFlickrConfig::CleanKey(EB_SharedSecret->text());
}

void TFlickr_KeyDlg::UpdateSave() {
    const QString keyProblem = TFlickrConfig::ApiKeyProblem(ApiKey());
    const QString secretProblem = TFlickrConfig::SharedSecretProblem(SharedSecret());
    ShowProblem(*label_ApiKeyProblem, EB_ApiKey->text(), keyProblem);
    ShowProblem(*label_SharedSecretProblem, EB_SharedSecret->text(), secretProblem);
    // Enabled only when neither cleaned value has a problem.
    bt_Save->setEnabled(keyProblem.isEmpty() && secretProblem.isEmpty());
}

void TFlickr_KeyDlg::bt_SaveClick() {
    // Checked again because Enter reaches this through keyPressEvent whether or not Save is
    // enabled.
    if (bt_Save->isEnabled()) {
        accept();
    }
}

void TFlickr_KeyDlg::bt_ShowSecretClick() {
    // The echo mode decides: Normal means the secret is shown, so it goes back to Password and the
    // caption back to "Show".
    const bool shown = EB_SharedSecret->echoMode() == QLineEdit::Normal;
    EB_SharedSecret->setEchoMode(shown ? QLineEdit::Password : QLineEdit::Normal);
    bt_ShowSecret->SetCaptionIndex(shown ? 0 : 1);
}

void TFlickr_KeyDlg::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere but on a button (which takes it itself) is "Save".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        bt_SaveClick();
        return;
    }
    QDialog::keyPressEvent(event);  // Esc: Cancel
}

void TFlickr_KeyDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Drawn after the dialog's own painting, so the frame lies on top of it.
    PaintDialogFrame(*this, kBlue);
}
