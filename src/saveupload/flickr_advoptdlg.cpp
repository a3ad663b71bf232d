/*
 * A frameless dialog that edits a caller's TFlickrUploadOptions in place through `Values` and
 * marks the choices equal to `Defaults` with a " (default)" suffix. The constructor builds and
 * lays out the controls. Each showEvent runs FormShow, which loads `Values` into the controls.
 * Picking from a combo, or clicking "Anyone", writes into `Values` at once. The privacy value is
 * only worked out from the radio buttons and boxes when Apply is clicked, which then accepts the
 * dialog; Cancel rejects it.
 */
#include "saveupload/flickr_advoptdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

namespace {

// The questions, in bold grey.
const TLabelLook kQuestion = {.pixels = 12, .bold = true, .ink = kGrey, .autoSize = true};

// Combos start with no selection (index -1), so an option that is not set shows blank rather than
// the first entry.
QComboBox* Choice(QWidget* parent, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setMinimumWidth(170);
    return combo;
}

}  // namespace

// `Values` is held by reference, so every write in this dialog lands in the caller's options
// object.
TFlickrAdvOptDialog::TFlickrAdvOptDialog(const TFlickrUploadOptions& defaults,
                                         TFlickrUploadOptions& values, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), Values(values), Defaults(defaults) {
    setWindowTitle(QApplication::applicationName());
    setFixedSize(450, 330);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_Top = MakeLabel(this, {QStringLiteral("More Flickr options")},
                          {.pixels = 16, .bold = true, .ink = kBlue, .autoSize = true});
    label_WhoSeePhoto = MakeLabel(
        this,
        {QStringLiteral("Who can see this photo?"), QStringLiteral("Who can see the photos?")},
        kQuestion);
    RB_OnlyYou = new QRadioButton(QStringLiteral("Only You"), this);
    CB_Friends = new QCheckBox(QStringLiteral("Your friends"), this);
    CB_Family = new QCheckBox(QStringLiteral("Your family"), this);
    RB_Anyone = new QRadioButton(QStringLiteral("Anyone"), this);
    label_SafetyLevel = MakeLabel(this, {QStringLiteral("Safety level:")}, kQuestion);
    CB_SafetyLevel = Choice(
        this, {QStringLiteral("Safety"), QStringLiteral("Moderate"), QStringLiteral("Restricted")});
    label_ContentType = MakeLabel(this, {QStringLiteral("Content type:")}, kQuestion);
    CB_ContentType = Choice(
        this, {QStringLiteral("Photo"), QStringLiteral("Screenshot"), QStringLiteral("Other")});
    label_HidePublic = MakeLabel(this, {QStringLiteral("Hide from public site areas?")}, kQuestion);
    CB_HidePublic = Choice(this, {QStringLiteral("No, don't hide"), QStringLiteral("Yes, hide")});
    // Hidden and never laid out; it is kept only so FormShow can read the marker text from its
    // caption.
    label_Default = MakeLabel(this, {QStringLiteral(" (default)")},
                              {.pixels = 12, .ink = kGrey, .autoSize = true});
    label_Default->hide();
    TLabelLook button = kFlatButton;
    button.width = 110;
    button.height = 30;
    bt_Apply = MakeLabel(this, {QStringLiteral("Apply")}, button);
    button.fill = kMidGrey;
    bt_Cancel = MakeLabel(this, {QStringLiteral("Cancel")}, button);

    connect(RB_Anyone, &QRadioButton::clicked, this, &TFlickrAdvOptDialog::RB_AnyoneClick);
    connect(RB_OnlyYou, &QRadioButton::clicked, this, &TFlickrAdvOptDialog::RB_OnlyYouClick);
    // Options are 1-based while combo indexes are 0-based: picking "Moderate" (index 1) stores 2.
    connect(CB_SafetyLevel, &QComboBox::activated, this,
            [this](int n) { Values.SafetyLevel = n + 1; });
    connect(CB_ContentType, &QComboBox::activated, this,
            [this](int n) { Values.ContentType = n + 1; });
    connect(CB_HidePublic, &QComboBox::activated, this, [this](int n) { Values.Hidden = n + 1; });
    connect(bt_Apply, &TMyLabel::Click, this, &TFlickrAdvOptDialog::bt_ApplyClick);
    connect(bt_Cancel, &TMyLabel::Click, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 16, 22, 16);
    column->setSpacing(8);
    column->addWidget(label_Top);
    column->addWidget(label_WhoSeePhoto);
    auto* who = new QGridLayout;
    who->setContentsMargins(8, 0, 0, 0);
    who->addWidget(RB_OnlyYou, 0, 0, 1, 2);
    who->addWidget(CB_Friends, 1, 1);
    who->addWidget(CB_Family, 2, 1);
    who->addWidget(RB_Anyone, 3, 0, 1, 2);
    // The empty first column indents the two boxes under "Only You", since they span only column
    // 1.
    who->setColumnMinimumWidth(0, 16);
    column->addLayout(who);
    auto* choices = new QGridLayout;
    choices->addWidget(label_SafetyLevel, 0, 0);
    choices->addWidget(CB_SafetyLevel, 0, 1);
    choices->addWidget(label_ContentType, 1, 0);
    choices->addWidget(CB_ContentType, 1, 1);
    choices->addWidget(label_HidePublic, 2, 0);
    choices->addWidget(CB_HidePublic, 2, 1);
    column->addLayout(choices);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bt_Apply);
    buttons->addWidget(bt_Cancel);
    column->addLayout(buttons);
}

void TFlickrAdvOptDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Option value v selects combo index v - 1; a value of 0 or one past the item count leaves the
// combo blank. With Defaults.SafetyLevel = 2, for example, item 1 becomes "Moderate (default)".
void TFlickrAdvOptDialog::FormShow() {
    const QString marker = label_Default->Caption();
    const struct {
        QComboBox* Combo;
        int Default;
        int Value;
    } combos[] = {{CB_SafetyLevel, Defaults.SafetyLevel, Values.SafetyLevel},
                  {CB_ContentType, Defaults.ContentType, Values.ContentType},
                  {CB_HidePublic, Defaults.Hidden, Values.Hidden}};
    for (const auto& c : combos) {
        if (c.Default >= 1 && c.Default <= c.Combo->count()) {
            c.Combo->setItemText(c.Default - 1, c.Combo->itemText(c.Default - 1) + marker);
        }
        c.Combo->setCurrentIndex(c.Value >= 1 && c.Value <= c.Combo->count() ? c.Value - 1 : -1);
    }
    auto mark = [&](QAbstractButton* b) { b->setText(b->text() + marker); };
    // Privacy 1 means Anyone, so any other default marks "Only You".
    mark(Defaults.Privacy == 1 ? static_cast<QAbstractButton*>(RB_Anyone) : RB_OnlyYou);
    // Privacy 4 stands for friends and family together, so it marks both boxes.
    if (Defaults.Privacy == 2 || Defaults.Privacy == 4) {
        mark(CB_Friends);
    }
    if (Defaults.Privacy == 3 || Defaults.Privacy == 4) {
        mark(CB_Family);
    }
    // setChecked does not emit `clicked`, so each branch calls its click handler directly to set
    // the boxes' enabled state to match.
    if (Values.Privacy == 1) {
        RB_Anyone->setChecked(true);
        RB_AnyoneClick();
    } else {
        RB_OnlyYou->setChecked(true);
        RB_OnlyYouClick();
        CB_Friends->setChecked(Values.Privacy == 2 || Values.Privacy == 4);
        CB_Family->setChecked(Values.Privacy == 3 || Values.Privacy == 4);
    }
    CB_SafetyLevel->setFocus();
}

// Clearing and disabling both boxes keeps them from carrying a friends or family choice into Apply
// while "Anyone" is chosen.
void TFlickrAdvOptDialog::RB_AnyoneClick() {
    CB_Friends->setChecked(false);
    CB_Family->setChecked(false);
    CB_Friends->setEnabled(false);
    CB_Family->setEnabled(false);
    Values.Privacy = 1;
}

// Only re-enables the boxes; it leaves `Values.Privacy` alone until Apply reads the boxes.
void TFlickrAdvOptDialog::RB_OnlyYouClick() {
    CB_Friends->setEnabled(true);
    CB_Family->setEnabled(true);
}

void TFlickrAdvOptDialog::bt_ApplyClick() {
    // Privacy is worked out only here from all three controls. This is why ticking a box alone
    // does not change `Values`.
    Values.Privacy =
        PrivacyFromChoice(RB_Anyone->isChecked(), CB_Friends->isChecked(), CB_Family->isChecked());
    accept();
}

// The window has no system frame, so the border is painted over the default painting after it.
void TFlickrAdvOptDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    PaintDialogFrame(*this, kAccent);
}
