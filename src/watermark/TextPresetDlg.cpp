/*
 * Builds every control in groups, lays them out in one fixed-size frame, then wires each control's
 * change signal to NotifyChange, either directly or through the guards PresetChanged and
 * EB_NumChange. NotifyChange reads all controls into a fresh TTxtPreset with ReadControls and
 * hands it to OnPresetChanged, but only once showEvent has set FLive. Before that, showEvent loads
 * Source into the controls, so the signals fired by that loading are dropped. Saving reads the
 * controls again and writes them with SavePreset, accepting only on success. The numeric edits
 * pass their key presses through eventFilter first.
 */
#include "watermark/TextPresetDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controls/AlignSelector.h"
#include "controls/MyLabel.h"
#include "controls/digitsedit.h"
#include "controls/uistyle.h"
#include "watermark/CharPickerDlg.h"
#include "watermark/wtmlook.h"

namespace {

// A caption in grey ink, set through the palette's WindowText role that QLabel paints its text
// with.
QLabel* FieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    label->setPalette(pal);
    return label;
}

// A section heading in the accent colour, in the font Tahoma(13, true) gives.
QLabel* SectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Tahoma(13, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kAccent);
    label->setPalette(pal);
    return label;
}

// A 60-pixel-wide edit on the yellow field background; maxLength caps the characters the user can
// type, so 4 allows at most four.
QLineEdit* NumberEdit(QWidget* parent, int maxLength, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(60);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, kFieldYellow);
    edit->setPalette(pal);
    return edit;
}

// Runs 0 to 255, the scale the preset's opacities use and the canvas divides by 255. It starts
// full. A tick every 26 steps puts ten marks across the range, about one per ten percent.
QSlider* OpacitySlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, 255);
    slider->setValue(255);
    slider->setTickInterval(26);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The slider's value in percent, following it.
TMyLabel* OpacityValue(QWidget* parent, QSlider* slider) {
    // The lambda captures the maximum once, here (255), and passes each value with it to
    // wtmlook::OpacityPercent for the label to show.
    return wtmlook::SliderValue(parent, slider, [full = slider->maximum()](int value) {
        return wtmlook::OpacityPercent(value, full);
    });
}

// A slider with its value at its right.
QHBoxLayout* WithValue(QSlider* slider, TMyLabel* value) {
    // The slider takes stretch 1, so all spare width goes to it while the value label keeps its
    // own size.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(slider, 1);
    row->addWidget(value);
    return row;
}

// A colour to click: the chosen colour framed in grey.
const TLabelLook kSwatch = {
    .fill = Qt::white, .border = 1, .borderColour = kGrey, .width = 36, .height = 20, .hand = true};

// True only when the whole text parses as an int of zero or more. Empty text, "-3", "12a" or a
// number past int range all give false.
bool IsNonNegativeInteger(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v >= 0;
}

// The range is set before the value because QSpinBox clamps setValue to its range. With the
// default range of 0 to 99, a starting offset of -5 would otherwise become 0.
QSpinBox* SpinEdit(QWidget* parent, int min, int max, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setFixedWidth(60);
    QPalette pal = spin->palette();
    pal.setColor(QPalette::Base, kFieldYellow);
    spin->setPalette(pal);
    return spin;
}

// The parsed integer, negative ones included, or the fallback when the text does not parse; e.g.
// "" with 12 gives 12.
int IntegerOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// Its width sets the frame's smallest width through a spacer in LayOut, and its height sets the
// minimum height.
const QSize kDesignedSize(652, 384);

}  // namespace

// The default PickColor and ReportError are set before anything is built and can be replaced by
// the caller afterwards. The build order matters: BuildBottomBar copies EB_WTMText's palette,
// LayOut needs every control to exist, and ConnectControls comes last because it reads and sets
// the built controls.
TTxtPresetDlg::TTxtPresetDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit / add preset"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Opens the colour dialog at the swatch's current colour; a cancel gives an invalid colour,
    // which label_ColorClick ignores.
    PickColor = [this](const QColor& start) { return QColorDialog::getColor(start, this); };
    ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };
    BuildTextAndFont();
    BuildBackground();
    BuildAlignment();
    BuildShadowAndOutline();
    BuildBottomBar();
    LayOut();
    ConnectControls();
}

// The text line, the date format and the font group. EB_WTMText's yellow palette is reused for the
// date field here and for the name field later.
void TTxtPresetDlg::BuildTextAndFont() {
    EB_WTMText = new QLineEdit(this);
    QPalette yellow = EB_WTMText->palette();
    yellow.setColor(QPalette::Base, kFieldYellow);
    EB_WTMText->setPalette(yellow);
    TLabelLook link = kLink;
    link.pixels = 11;
    link.height = 21;
    link_AddSpecChars = MakeLabel(this, {QStringLiteral("add special characters")}, link);
    // Starts from a default TTxtPreset's DateFormat, so a new style shows the default pattern; 40
    // characters at most.
    EB_DateFormat = new QLineEdit(TTxtPreset().DateFormat, this);
    EB_DateFormat->setPalette(yellow);
    EB_DateFormat->setMaxLength(40);
    EB_DateFormat->setFixedWidth(100);
    EB_DateFormat->setToolTip(
        QStringLiteral("How {date} is written: yyyy year, MM month, dd day, HH:mm time"));

    CB_FontName = new QComboBox(this);
    // Installed families sorted case-insensitively, with "Default" at index 0 in front of them;
    // LoadControls looks names up in this list with findText.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    CB_FontName->addItem(QStringLiteral("Default"));
    CB_FontName->addItems(families);
    // Hidden until ShowFontInUse finds a loaded face that is not in the list.
    label_FontInUse =
        MakeLabel(this, {QString()}, {.pixels = 11, .ink = kGrey, .wrap = true, .autoSize = true});
    label_FontInUse->hide();
    CB_FontSize = new QComboBox(this);
    // Editable: the list offers common sizes, but any text of up to three characters can be typed.
    // PresetChanged passes it on only while it is a whole number.
    CB_FontSize->setEditable(true);
    CB_FontSize->addItems(
        {"8", "9", "10", "12", "14", "16", "18", "21", "24", "28", "32", "48", "72", "96"});
    CB_FontSize->setEditText(QStringLiteral("12"));
    CB_FontSize->lineEdit()->setMaxLength(3);
    CB_FontSize->setFixedWidth(64);
    // Each style toggle shows its letter in its own style.
    TLabelLook toggle = {.pixels = 13,
                         .bold = true,
                         .fill = Qt::white,
                         .border = 2,
                         .radius = 4,
                         .centred = true,
                         .width = 24,
                         .height = 24,
                         .hand = true};
    bt_Bold = MakeLabel(this, {QStringLiteral("B")}, toggle);
    toggle.italic = true;
    bt_Italic = MakeLabel(this, {QStringLiteral("I")}, toggle);
    toggle.italic = false;
    toggle.underline = true;
    bt_Underline = MakeLabel(this, {QStringLiteral("U")}, toggle);
    // Swatches start with the plain kSwatch look; their colours are set in ConnectControls.
    label_FontColor = MakeLabel(this, {}, kSwatch);
    CB_AutoContrast = new QCheckBox(QStringLiteral("Auto: black or white"), this);
    CB_AutoContrast->setToolTip(
        QStringLiteral("Per photo the letters take black or white, whichever reads better on "
                       "the photo under them, and the box and outline the other. Where either "
                       "would do, the colours set here lean the choice."));
    TB_FontOpacity = OpacitySlider(this);
    label_FontOpacityValue = OpacityValue(this, TB_FontOpacity);
}

// Starting texts are 200 wide, 34 high and roundness 0. CB_BWAuto stays hidden, but LoadControls
// and ReadControls still carry its state, so a loaded BackWidthAuto survives a save.
void TTxtPresetDlg::BuildBackground() {
    EB_BackWidth = NumberEdit(this, 4, QStringLiteral("200"));
    CB_StretchBackWidth = new QCheckBox(QStringLiteral("Stretch to photo width"), this);
    CB_BWAuto = new QCheckBox(QStringLiteral("Auto"), this);
    CB_BWAuto->hide();
    EB_BackHeight = NumberEdit(this, 4, QStringLiteral("34"));
    EB_BackRoundness = NumberEdit(this, 2, QStringLiteral("0"));
    label_BackColor = MakeLabel(this, {}, kSwatch);
    TB_BackOpacity = OpacitySlider(this);
    label_BackOpacityValue = OpacityValue(this, TB_BackOpacity);
}

// Starts at alignment 0 with both offsets "0"; the cell colours are the selector's own fields, set
// before it is shown.
void TTxtPresetDlg::BuildAlignment() {
    TxtAlignSelector = new TAlignSelector(this);
    TxtAlignSelector->CellBackGround = kLightGrey;
    TxtAlignSelector->CellBorderColor = kGrey;
    TxtAlignSelector->CellActiveBackColor = Qt::white;
    TxtAlignSelector->CellActiveBorderColor = kBlue;
    TxtAlignSelector->CellActivePointColor = kAccent;
    TxtAlignSelector->SetSelectedAlign(0);
    EB_OffsX = NumberEdit(this, 4, QStringLiteral("0"));
    EB_OffsY = NumberEdit(this, 4, QStringLiteral("0"));
}

void TTxtPresetDlg::BuildShadowAndOutline() {
    // A default TTxtPreset supplies the starting shadow opacity, offsets and blur and the outline
    // width. Its ShadowOpacity replaces the 255 that OpacitySlider starts with.
    const TTxtPreset defaults;
    CB_Shadow = new QCheckBox(QStringLiteral("Shadow under the letters"), this);
    label_ShadowColor = MakeLabel(this, {}, kSwatch);
    TB_ShadowOpacity = OpacitySlider(this);
    TB_ShadowOpacity->setValue(defaults.ShadowOpacity);
    label_ShadowOpacityValue = OpacityValue(this, TB_ShadowOpacity);
    // Shadows may fall any way: the offsets take a sign.
    SE_ShadowOffsX = SpinEdit(this, -100, 100, defaults.ShadowOffsX);
    SE_ShadowOffsY = SpinEdit(this, -100, 100, defaults.ShadowOffsY);
    // Blur runs 0 to 50 and the outline width 0 to 20; values outside these are clamped, loaded
    // ones included.
    SE_ShadowBlur = SpinEdit(this, 0, 50, defaults.ShadowBlur);
    SE_OutlineWidth = SpinEdit(this, 0, 20, defaults.OutlineWidth);
    label_OutlineColor = MakeLabel(this, {}, kSwatch);
}

// Shadow fills columns 0 to 3 and Outline columns 4 and 5. Column 1 stretches, so the opacity
// slider takes the spare width, and column 4 is at least 60 wide to space the two groups apart.
QLayout* TTxtPresetDlg::LayOutShadowAndOutline() {
    auto* row = new QGridLayout;
    row->setHorizontalSpacing(10);
    row->addWidget(SectionTitle(QStringLiteral("Shadow"), this), 0, 0, 1, 4);
    row->addWidget(CB_Shadow, 1, 0, 1, 2);
    row->addWidget(FieldLabel(QStringLiteral("Color"), this), 1, 2);
    row->addWidget(label_ShadowColor, 1, 3);
    row->addWidget(FieldLabel(QStringLiteral("Shadow opacity"), this), 2, 0);
    row->addLayout(WithValue(TB_ShadowOpacity, label_ShadowOpacityValue), 2, 1, 1, 3);
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(6);
    // Each caption and its spin box are followed by an 8-pixel gap; the stretch after the loop
    // keeps the row packed to the left.
    for (auto [caption, spin] : {std::pair{QStringLiteral("Offset X"), SE_ShadowOffsX},
                                 std::pair{QStringLiteral("Offset Y"), SE_ShadowOffsY},
                                 std::pair{QStringLiteral("Blur"), SE_ShadowBlur}}) {
        numbers->addWidget(FieldLabel(caption, this));
        numbers->addWidget(spin);
        numbers->addSpacing(8);
    }
    numbers->addStretch(1);
    row->addLayout(numbers, 3, 0, 1, 4);
    row->addWidget(SectionTitle(QStringLiteral("Outline"), this), 0, 4, 1, 2);
    row->addWidget(FieldLabel(QStringLiteral("Width"), this), 1, 4);
    row->addWidget(SE_OutlineWidth, 1, 5);
    row->addWidget(FieldLabel(QStringLiteral("Color"), this), 2, 4);
    row->addWidget(label_OutlineColor, 2, 5);
    row->setColumnStretch(1, 1);
    row->setColumnMinimumWidth(4, 60);
    return row;
}

// The name field copies EB_WTMText's yellow palette, so BuildTextAndFont must run first. Close
// starts from Save's look and drops the bold, using black ink on light grey.
void TTxtPresetDlg::BuildBottomBar() {
    EB_PresetName = new QLineEdit(QStringLiteral("My preset"), this);
    EB_PresetName->setPalette(EB_WTMText->palette());
    TLabelLook save = kFlatButton;
    save.radius = 8;
    save.width = 110;
    save.height = 30;
    TLabelLook close = save;
    close.bold = false;
    close.ink = Qt::black;
    close.fill = kLightGrey;
    bt_Cancel = MakeLabel(this, {QStringLiteral("Close")}, close);
    bt_Save = MakeLabel(this, {QStringLiteral("Save preset")}, save);
}

// A four-column grid: text and font on the left, background and alignment on the right, with the
// shadow and outline row and the bottom bar below it.
void TTxtPresetDlg::LayOut() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(SectionTitle(QStringLiteral("Text for preset"), this), 0, 0, 1, 2);
    grid->addWidget(EB_WTMText, 1, 0, 1, 2);
    grid->addWidget(link_AddSpecChars, 2, 0, 1, 2);
    grid->addWidget(SectionTitle(QStringLiteral("Font settings"), this), 3, 0, 1, 2);
    auto* font = new QGridLayout;
    font->addWidget(FieldLabel(QStringLiteral("Name"), this), 0, 0);
    font->addWidget(CB_FontName, 0, 1, 1, 3);
    font->addWidget(label_FontInUse, 1, 1, 1, 3);
    font->addWidget(FieldLabel(QStringLiteral("Size"), this), 2, 0);
    font->addWidget(CB_FontSize, 2, 1);
    font->addWidget(FieldLabel(QStringLiteral("Style"), this), 3, 0);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(bt_Bold);
    toggles->addWidget(bt_Italic);
    toggles->addWidget(bt_Underline);
    toggles->addStretch(1);
    font->addLayout(toggles, 3, 1, 1, 3);
    font->addWidget(FieldLabel(QStringLiteral("Color"), this), 4, 0);
    font->addWidget(label_FontColor, 4, 1);
    font->addWidget(CB_AutoContrast, 4, 2, 1, 2);
    font->addWidget(FieldLabel(QStringLiteral("Font opacity"), this), 5, 0);
    font->addLayout(WithValue(TB_FontOpacity, label_FontOpacityValue), 5, 1, 1, 3);
    font->addWidget(FieldLabel(QStringLiteral("{date} as"), this), 6, 0);
    font->addWidget(EB_DateFormat, 6, 1, 1, 2);
    grid->addLayout(font, 4, 0, 1, 2);

    grid->addWidget(SectionTitle(QStringLiteral("Background settings"), this), 0, 2, 1, 2);
    auto* back = new QGridLayout;
    back->addWidget(FieldLabel(QStringLiteral("Width"), this), 0, 0);
    back->addWidget(EB_BackWidth, 0, 1);
    back->addWidget(CB_StretchBackWidth, 0, 2);
    back->addWidget(FieldLabel(QStringLiteral("Height"), this), 1, 0);
    back->addWidget(EB_BackHeight, 1, 1);
    back->addWidget(FieldLabel(QStringLiteral("Roundness"), this), 2, 0);
    back->addWidget(EB_BackRoundness, 2, 1);
    back->addWidget(FieldLabel(QStringLiteral("Color"), this), 3, 0);
    back->addWidget(label_BackColor, 3, 1);
    back->addWidget(FieldLabel(QStringLiteral("Background opacity"), this), 4, 0);
    back->addLayout(WithValue(TB_BackOpacity, label_BackOpacityValue), 4, 1, 1, 2);
    grid->addLayout(back, 1, 2, 2, 2);
    grid->addWidget(SectionTitle(QStringLiteral("Align and position"), this), 3, 2, 1, 2);
    auto* align = new QGridLayout;
    align->addWidget(TxtAlignSelector, 0, 0, 2, 1, Qt::AlignTop);
    align->setRowMinimumHeight(0, 34);
    align->setRowMinimumHeight(1, 34);
    align->addWidget(FieldLabel(QStringLiteral("Offset X"), this), 0, 1);
    align->addWidget(EB_OffsX, 0, 2);
    align->addWidget(FieldLabel(QStringLiteral("Offset Y"), this), 1, 1);
    align->addWidget(EB_OffsY, 1, 2);
    grid->addLayout(align, 4, 2, 1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FieldLabel(QStringLiteral("Preset name"), this));
    bottom->addWidget(EB_PresetName, 1);
    bottom->addWidget(bt_Cancel);
    bottom->addWidget(bt_Save);
    // Constructing the layout with this installs it as the dialog's layout.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(LayOutShadowAndOutline());
    layout->addLayout(bottom);
    // A fixed frame, of the designed size or of what its words need in the face in use,
    // whichever is larger; the line under the font name comes and goes with the face.
    const QMargins margins = layout->contentsMargins();
    // The spacer is the designed width less the layout's left and right margins, so the contents
    // plus margins come to at least 652; with 9-pixel margins the spacer is 634.
    layout->addSpacerItem(new QSpacerItem(kDesignedSize.width() - margins.left() - margins.right(),
                                          0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // SetFixedSize sizes the dialog to its layout's size hint and lets the user not resize it; it
    // regrows when label_FontInUse appears or hides.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumHeight(kDesignedSize.height());
}

// Text edits, checks, shadow controls and the alignment go straight to NotifyChange. Font name,
// font size and the two main opacity sliders go through PresetChanged, which waits while the size
// text is not a whole number.
void TTxtPresetDlg::ConnectControls() {
    connect(EB_WTMText, &QLineEdit::textChanged, this, &TTxtPresetDlg::NotifyChange);
    connect(EB_DateFormat, &QLineEdit::textEdited, this, &TTxtPresetDlg::NotifyChange);
    connect(CB_AutoContrast, &QCheckBox::toggled, this, &TTxtPresetDlg::NotifyChange);
    // Both slots run on each index change, in the order they are connected.
    connect(CB_FontName, &QComboBox::currentIndexChanged, this, &TTxtPresetDlg::PresetChanged);
    connect(CB_FontName, &QComboBox::currentIndexChanged, this, &TTxtPresetDlg::ShowFontInUse);
    connect(CB_FontSize, &QComboBox::currentTextChanged, this, &TTxtPresetDlg::PresetChanged);
    connect(TB_FontOpacity, &QSlider::valueChanged, this, &TTxtPresetDlg::PresetChanged);
    connect(TB_BackOpacity, &QSlider::valueChanged, this, &TTxtPresetDlg::PresetChanged);
    // Each of the five numeric edits sends its changes only through EB_NumChange, which checks the
    // text; textEdited fires for user edits and not for setText.
    for (QLineEdit* e : {EB_BackWidth, EB_BackHeight, EB_BackRoundness, EB_OffsX, EB_OffsY}) {
        KeepDigitsOnly(e);  // first, so the change handler sees the cleaned text
        connect(e, &QLineEdit::textEdited, this, &TTxtPresetDlg::EB_NumChange);
        // Key presses on the edit reach eventFilter before the edit gets them.
        e->installEventFilter(this);
    }
    // The size box's edit is filtered the same way, but its changes arrive through
    // currentTextChanged instead of EB_NumChange.
    CB_FontSize->lineEdit()->installEventFilter(this);
    KeepDigitsOnly(CB_FontSize->lineEdit());
    // The toggles start off; each click flips the one clicked.
    for (TMyLabel* t : {bt_Bold, bt_Italic, bt_Underline}) {
        SetToggle(t, false);
        connect(t, &TMyLabel::Click, this, [this, t] { bt_FontFlagClick(t); });
    }
    for (TMyLabel* s : {label_FontColor, label_BackColor, label_ShadowColor, label_OutlineColor}) {
        connect(s, &TMyLabel::Click, this, [this, s] { label_ColorClick(s); });
    }
    // Starting colours for a new style; LoadControls overwrites them when Source is set.
    SetSwatch(label_FontColor, Qt::black);
    SetSwatch(label_BackColor, Qt::white);
    SetSwatch(label_ShadowColor, Qt::black);
    SetSwatch(label_OutlineColor, Qt::black);
    connect(CB_Shadow, &QCheckBox::toggled, this, &TTxtPresetDlg::ShadowChanged);
    connect(TB_ShadowOpacity, &QSlider::valueChanged, this, &TTxtPresetDlg::NotifyChange);
    for (QSpinBox* spin : {SE_ShadowOffsX, SE_ShadowOffsY, SE_ShadowBlur, SE_OutlineWidth}) {
        connect(spin, &QSpinBox::valueChanged, this, &TTxtPresetDlg::NotifyChange);
    }
    // Sets the shadow controls' enabled state to match the unchecked box; its NotifyChange sends
    // nothing because FLive is still false.
    ShadowChanged();
    connect(CB_StretchBackWidth, &QCheckBox::toggled, this, &TTxtPresetDlg::StretchChanged);
    connect(TxtAlignSelector, &TAlignSelector::OnSelect, this, &TTxtPresetDlg::NotifyChange);
    connect(link_AddSpecChars, &TMyLabel::Click, this, &TTxtPresetDlg::link_AddSpecCharsClick);
    connect(bt_Save, &TMyLabel::Click, this, &TTxtPresetDlg::bt_SaveClick);
    // Close rejects without saving; previews already sent through OnPresetChanged are not taken
    // back here.
    connect(bt_Cancel, &TMyLabel::Click, this, &QDialog::reject);
}

// Source is loaded only on the first show, while FLive is false, so hiding and showing again keeps
// the user's edits. With Source null the controls keep their built-in starting values.
void TTxtPresetDlg::showEvent(QShowEvent* event) {
    // Loading the controls sends nothing to the page; only what the user changes after does.
    if (!FLive && Source) {
        LoadControls(*Source);
    }
    // Set only after loading, so every change signal fired by LoadControls reaches NotifyChange
    // while FLive is false and is dropped.
    FLive = true;
    QDialog::showEvent(event);
}

// Tag holds the state as 1 or 0 for ReadControls and bt_FontFlagClick to read; the border shows
// it, accent when on and off-grey when off.
void TTxtPresetDlg::SetToggle(TMyLabel* toggle, bool on) {
    toggle->Tag = on ? 1 : 0;
    toggle->SetBorderColor(on ? kAccent : kOffGrey);
    toggle->update();
}

void TTxtPresetDlg::SetSwatch(TMyLabel* swatch, const QColor& colour) {
    swatch->SetColor(colour);
}

// Missing means the box has no current item and a name was loaded. LoadControls produces this when
// findText finds no match.
void TTxtPresetDlg::ShowFontInUse() {
    const bool missing = CB_FontName->currentIndex() < 0 && !FOpenedFontName.isEmpty();
    if (missing) {
        // The face the system matches for the name, as the photo's text is drawn in it,
        // without the foundry that tells two faces of one name apart ("Nimbus Sans [UKWN]").
        QString used = QFontInfo(QFont(FOpenedFontName)).family();
        // Strips a trailing bracketed part and the spaces before it. For example, a loaded "Foo"
        // matched as "Bar [X]" yields "Foo, shown as Bar".
        used.remove(QRegularExpression(QStringLiteral("\\s*\\[[^\\]]*\\]$")));
        // When the matched family equals the loaded name ignoring case, the caption is emptied and
        // the line stays hidden.
        label_FontInUse->SetCaption(
            used.compare(FOpenedFontName, Qt::CaseInsensitive) == 0
                ? QString()
                : QStringLiteral("%1, shown as %2").arg(FOpenedFontName, used));
    }
    // A found name leaves the caption as it was, but the line is hidden all the same.
    label_FontInUse->setVisible(missing && !label_FontInUse->Caption().isEmpty());
}

// Every setter here fires its control's change signals. Only while FLive is false are they
// dropped, so a load after the first show sends a preview after each setter.
void TTxtPresetDlg::LoadControls(const TTxtPreset& p) {
    EB_PresetName->setText(p.Name);
    EB_WTMText->setText(p.Text);
    FOpenedFontName = p.FontName;
    // A face that is not installed stays named in the box, greyed, and the line under it
    // says which face stands in for it.
    CB_FontName->setPlaceholderText(p.FontName);
    // findText returns -1 for a name that is not in the list, which leaves no current item and
    // shows the name as the greyed placeholder.
    CB_FontName->setCurrentIndex(CB_FontName->findText(p.FontName));
    ShowFontInUse();
    // The size is written as edit text, so sizes that are not in the list still show.
    CB_FontSize->setEditText(QString::number(p.FontSize));
    SetToggle(bt_Bold, p.FontBold);
    SetToggle(bt_Italic, p.FontItalic);
    SetToggle(bt_Underline, p.FontUnderline);
    SetSwatch(label_FontColor, ColorFromBGR(p.FontColor));
    TB_FontOpacity->setValue(p.FontOpacity);
    CB_BWAuto->setChecked(p.BackWidthAuto);
    EB_BackWidth->setText(QString::number(p.BackWidth));
    CB_StretchBackWidth->setChecked(p.BackWidthStretch);
    EB_BackHeight->setText(QString::number(p.BackHeight));
    EB_BackRoundness->setText(QString::number(p.BackRoundness));
    SetSwatch(label_BackColor, ColorFromBGR(p.BackColor));
    TB_BackOpacity->setValue(p.BackOpacity);
    TxtAlignSelector->SetSelectedAlign(p.Align);
    EB_OffsX->setText(QString::number(p.OffsX));
    EB_OffsY->setText(QString::number(p.OffsY));
    // toggled, and so ShadowChanged, fires only when the checked state actually changes.
    CB_Shadow->setChecked(p.ShadowOn);
    SetSwatch(label_ShadowColor, ColorFromBGR(p.ShadowColor));
    TB_ShadowOpacity->setValue(p.ShadowOpacity);
    SE_ShadowOffsX->setValue(p.ShadowOffsX);
    SE_ShadowOffsY->setValue(p.ShadowOffsY);
    SE_ShadowBlur->setValue(p.ShadowBlur);
    SE_OutlineWidth->setValue(p.OutlineWidth);
    SetSwatch(label_OutlineColor, ColorFromBGR(p.OutlineColor));
    EB_DateFormat->setText(p.DateFormat);
    CB_AutoContrast->setChecked(p.AutoContrast);
}

// Builds a fresh preset from the controls alone; a field with no control keeps the TTxtPreset
// default.
TTxtPreset TTxtPresetDlg::ReadControls() const {
    TTxtPreset p;
    p.Name = EB_PresetName->text();
    p.Text = EB_WTMText->text();
    // A font that is not installed here keeps its name, so that a saved preset still names
    // it for a machine that has it.
    p.FontName = CB_FontName->currentIndex() >= 0 ? CB_FontName->currentText() : FOpenedFontName;
    // A size that does not parse, such as an emptied box, is saved as 12.
    p.FontSize = IntegerOr(CB_FontSize->currentText(), 12);
    p.FontBold = bt_Bold->Tag != 0;
    p.FontItalic = bt_Italic->Tag != 0;
    p.FontUnderline = bt_Underline->Tag != 0;
    p.FontColor = BGRFromColor(label_FontColor->Color());
    p.FontOpacity = TB_FontOpacity->value();
    p.BackWidthAuto = CB_BWAuto->isChecked();
    // Empty numeric edits read as 0; the width is read even while stretch is on.
    p.BackWidth = IntegerOr(EB_BackWidth->text(), 0);
    p.BackWidthStretch = CB_StretchBackWidth->isChecked();
    // Set true on every read, whatever the loaded preset held.
    p.BackHeightAuto = true;
    p.BackHeight = IntegerOr(EB_BackHeight->text(), 0);
    p.BackRoundness = IntegerOr(EB_BackRoundness->text(), 0);
    p.BackColor = BGRFromColor(label_BackColor->Color());
    p.BackOpacity = TB_BackOpacity->value();
    p.Align = TxtAlignSelector->SelectedAlign();
    p.OffsX = IntegerOr(EB_OffsX->text(), 0);
    p.OffsY = IntegerOr(EB_OffsY->text(), 0);
    p.ShadowOn = CB_Shadow->isChecked();
    p.ShadowColor = BGRFromColor(label_ShadowColor->Color());
    p.ShadowOpacity = TB_ShadowOpacity->value();
    p.ShadowOffsX = SE_ShadowOffsX->value();
    p.ShadowOffsY = SE_ShadowOffsY->value();
    p.ShadowBlur = SE_ShadowBlur->value();
    p.OutlineWidth = SE_OutlineWidth->value();
    p.OutlineColor = BGRFromColor(label_OutlineColor->Color());
    p.DateFormat = EB_DateFormat->text();
    p.AutoContrast = CB_AutoContrast->isChecked();
    return p;
}

// Sends the whole preset, not just the changed field, and only when a callback is set and the
// dialog is live.
void TTxtPresetDlg::NotifyChange() {
    if (OnPresetChanged && FLive) {
        OnPresetChanged(ReadControls());
    }
}

// The guard covers everything routed here. While the size box is emptied to type a new size, font
// name and opacity changes are held back too, until the size parses again.
void TTxtPresetDlg::PresetChanged() {
    if (IsNonNegativeInteger(CB_FontSize->currentText())) {
        NotifyChange();
    }
}

// sender() is the edit that emitted textEdited; a direct call has no such sender, so the cast
// gives null and nothing is sent.
void TTxtPresetDlg::EB_NumChange() {
    const auto* edit = qobject_cast<const QLineEdit*>(sender());
    if (edit && IsNonNegativeInteger(edit->text())) {
        NotifyChange();
    }
}

// Greys out and disables the width edit while the box spans the photo, then sends the change.
void TTxtPresetDlg::StretchChanged() {
    // The width stays as typed (and is saved) while the box spans the photo.
    const bool stretch = CB_StretchBackWidth->isChecked();
    EB_BackWidth->setEnabled(!stretch);
    QPalette pal = EB_BackWidth->palette();
    pal.setColor(QPalette::Base, stretch ? kOffGrey : kFieldYellow);
    EB_BackWidth->setPalette(pal);
    NotifyChange();
}

// The outline width and colour stay enabled, as they do not belong to the shadow.
void TTxtPresetDlg::ShadowChanged() {
    // The shadow's settings stay as set (and are saved) while it is off.
    const bool on = CB_Shadow->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             label_ShadowColor, TB_ShadowOpacity, SE_ShadowOffsX, SE_ShadowOffsY, SE_ShadowBlur}) {
        w->setEnabled(on);
    }
    NotifyChange();
}

// Flips the Tag: 0 becomes on, anything else becomes off.
void TTxtPresetDlg::bt_FontFlagClick(TMyLabel* toggle) {
    SetToggle(toggle, toggle->Tag == 0);
    NotifyChange();
}

// The cancelled colour dialog's invalid colour leaves the swatch unchanged and sends nothing.
void TTxtPresetDlg::label_ColorClick(TMyLabel* swatch) {
    const QColor picked = PickColor(swatch->Color());
    if (picked.isValid()) {
        SetSwatch(swatch, picked);
        NotifyChange();
    }
}

// The picker opens at the link's point (-10, -3) mapped to screen coordinates, just above and left
// of the link. Only an accepted pick is passed to InsertChar for EB_WTMText.
void TTxtPresetDlg::link_AddSpecCharsClick() {
    TSCForm picker(this, true);
    picker.move(link_AddSpecChars->mapToGlobal(QPoint(-10, -3)));
    if (picker.exec() == QDialog::Accepted) {
        InsertChar(EB_WTMText, picker.Chosen);
    }
}

// An empty name returns quietly, with the dialog left open and nothing saved.
void TTxtPresetDlg::bt_SaveClick() {
    const TTxtPreset preset = ReadControls();
    if (preset.Name.isEmpty()) {
        return;
    }
    QString error;
    // An empty PresetFile calls the overload without a path; a set one is passed through.
    const bool saved =
        PresetFile.isEmpty() ? SavePreset(preset, &error) : SavePreset(preset, &error, PresetFile);
    if (!saved) {
        ReportError(error);  // the window stays open
        return;
    }
    accept();
}

// Escape closes the dialog the way Close does, through reject, without saving.
void TTxtPresetDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Acts only on key presses sent to line edits, which here are the five numeric edits and the size
// box's edit. Returning true swallows the key.
bool TTxtPresetDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsRefusedNumberKey(*key) || PasteDigits(static_cast<QLineEdit*>(watched), key)) {
            return true;  // no letters, signs or minus; a paste gives its digits
        }
    }
    return QDialog::eventFilter(watched, event);
}
