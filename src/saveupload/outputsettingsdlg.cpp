/*
 * A dialog that edits two sets of output settings, one for saving to disk and one for uploading,
 * plus one set of credits the two share. BuildDestination makes the same controls for each tab
 * into FSave and FUpload, and BuildCredits makes the credit fields below the tabs. The constructor
 * wires each tab's size choice and limit box to FollowChoices, fills the controls with Show and
 * ShowCredits, then sizes the dialog with FitScreen. Settings reads one tab's controls back, with
 * the shared credits added. FColumns gathers the box layouts that SetColumns turns between side by
 * side and stacked, from FitScreen and from resizeEvent.
 */
#include "saveupload/outputsettingsdlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/uistyle.h"
#include "watermark/engine/placeholders.h"

using namespace imaging;

namespace {

// The limit a photo starts with when the user first ticks "Limit file size".
constexpr int kFirstLimitKB = 500;

// Heading over each group of fields: bold at 13, coloured through the palette's WindowText.
QLabel* SectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Tahoma(13, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kAccent);
    label->setPalette(pal);
    return label;
}

// A field's name; its mnemonic moves the focus to the field.
QLabel* FieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    label->setPalette(pal);
    // Callers pass nullptr for labels that only show text; such a label has no field to focus.
    label->setBuddy(buddy);
    return label;
}

// An edit field: light yellow, light grey while it is off.
template <typename W>
W* Yellow(W* field) {
    QPalette pal = field->palette();
    // Active and Inactive are both yellow, so the field keeps its colour when the dialog loses
    // focus; the Disabled grey marks the fields FollowChoices turns off.
    pal.setColor(QPalette::Active, QPalette::Base, kFieldYellow);
    pal.setColor(QPalette::Inactive, QPalette::Base, kFieldYellow);
    pal.setColor(QPalette::Disabled, QPalette::Base, kLightGrey);
    field->setPalette(pal);
    return field;
}

QComboBox* Choice(QWidget* parent, const QStringList& items) {
    auto* combo = Yellow(new QComboBox(parent));
    combo->addItems(items);
    // Sized by a few letters rather than its longest item, so a narrow screen can take one
    // column without scrolling sideways; it widens with the room it is given.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(9);
    return combo;
}

QSpinBox* Number(QWidget* parent, int min, int max, const QString& suffix) {
    // Holding an arrow or key speeds the steps up, which helps across ranges as wide as the pixel
    // ones.
    auto* spin = Yellow(new QSpinBox(parent));
    spin->setRange(min, max);
    spin->setSuffix(suffix);
    spin->setAccelerated(true);
    return spin;
}

QLineEdit* CreditEdit(QWidget* parent, const QString& placeholder) {
    auto* edit = Yellow(new QLineEdit(parent));
    // The placeholder shows only while the field is empty; it is never read back as a value.
    edit->setMaxLength(kMaxCreditLength);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The stacked page that each size mode shows.
int SizeValuesPage(TSizeMode mode) {
    // The numbers are the indices of the pages in the order BuildSizeValues adds them: 0 text, 1
    // one edge, 2 width and height, 3 megapixels. Both edge modes share page 1, and so the same
    // spin box.
    switch (mode) {
        case TSizeMode::LongEdge:
        case TSizeMode::ShortEdge:
            return 1;
        case TSizeMode::FitInside:
            return 2;
        case TSizeMode::Megapixels:
            return 3;
        case TSizeMode::Original:
            break;
    }
    // Original lands here, and so does any value outside the cases above.
    return 0;
}

}  // namespace

TOutputSettingsDlg::TOutputSettingsDlg(const TOutputSettings& save, const TOutputSettings& upload,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Output settings"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Everything but the OK and Cancel row goes in this body, which scrolls; the buttons sit
    // outside the scroll area and stay in view.
    panel_Body = new QWidget;
    panel_Body->setAutoFillBackground(true);
    panel_Body->setPalette(pal);
    auto* body = new QVBoxLayout(panel_Body);
    body->setContentsMargins(12, 12, 12, 8);
    body->setSpacing(10);
    tab_For = new QTabWidget(panel_Body);
    // The save tab is added first and so has index 0, the upload tab index 1; ShowDestination and
    // ShownDestination count on that order.
    tab_For->addTab(BuildDestination(FSave), QStringLiteral("&Save to disk"));
    tab_For->addTab(BuildDestination(FUpload), QStringLiteral("&Upload to Flickr"));
    body->addWidget(tab_For);
    body->addWidget(BuildCredits());
    body->addStretch(1);

    panel_Scroll = new QScrollArea(this);
    panel_Scroll->setWidget(panel_Body);
    // The body is stretched to fill the area, and a scroll bar appears only when the area is
    // smaller than the body's minimum size.
    panel_Scroll->setWidgetResizable(true);
    panel_Scroll->setFrameShape(QFrame::NoFrame);
    panel_Scroll->setPalette(pal);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bt_OK = buttons->button(QDialogButtonBox::Ok);
    bt_Cancel = buttons->button(QDialogButtonBox::Cancel);
    bt_OK->setDefault(true);  // Enter in any field keeps the settings
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // This is the dialog's own layout, whose margins and spacing FitScreen adds into the height it
    // asks for.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    column->addWidget(panel_Scroll, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(buttons);
    column->addLayout(buttonRow);

    // Show ends with FollowChoices itself, so the enabled fields and the size page are right
    // whether or not the signals fire while it fills the controls.
    for (TOutputControls* c : {&FSave, &FUpload}) {
        ConnectDestination(*c);
    }
    Show(FSave, save);
    Show(FUpload, upload);
    // The credits are one for both destinations; the save's are the ones the page keeps.
    ShowCredits(save.Metadata);
    // Last, since it measures the body's size hint, which needs every widget built and filled.
    FitScreen();
}

// ---------------------------------------------------------------- building

QWidget* TOutputSettingsDlg::BuildDestination(TOutputControls& c) {
    // The page takes the dialog's white palette, so a tab's background matches the rest.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(palette());
    // Made in reading order, which is the order Tab walks them: down the first column, then
    // down the second, which goes under the first on a narrow screen.
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addLayout(BuildMetadata(page, c));
    left->addLayout(BuildColour(page, c));
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    right->addLayout(BuildSize(page, c));
    right->addLayout(BuildFileSize(page, c));
    right->addStretch(1);
    // A QBoxLayout rather than a row, so SetColumns can change its direction; it joins FColumns
    // below.
    auto* columns = new QBoxLayout(QBoxLayout::LeftToRight, page);
    columns->setContentsMargins(10, 10, 10, 12);
    columns->setSpacing(24);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    FColumns.push_back(columns);
    return page;
}

QLayout* TOutputSettingsDlg::BuildMetadata(QWidget* page, TOutputControls& c) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(SectionTitle(QStringLiteral("Metadata"), page));
    // Show and Settings cast the index to and from TMetadataKeep, so these items must follow that
    // enum's order.
    c.CB_Metadata =
        Choice(page, {QStringLiteral("All of it"), QStringLiteral("Copyright and contact only"),
                      QStringLiteral("None")});
    // Its longest choice is read whole.
    c.CB_Metadata->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c.CB_Metadata->setToolTip(
        QStringLiteral("What of the photo's own EXIF, XMP and IPTC goes out with it. Orientation "
                       "and pixel size always stay right."));
    auto* kept = new QHBoxLayout;
    kept->addWidget(FieldLabel(QStringLiteral("&Keep:"), c.CB_Metadata, page));
    kept->addWidget(c.CB_Metadata, 1);
    box->addLayout(kept);
    c.CB_RemoveLocation = new QCheckBox(QStringLiteral("Remove &location"), page);
    c.CB_RemoveLocation->setToolTip(
        QStringLiteral("GPS and the place's name are left out of EXIF, XMP and IPTC"));
    c.CB_RemoveSerials = new QCheckBox(QStringLiteral("Remove serial &numbers"), page);
    c.CB_RemoveSerials->setToolTip(QStringLiteral("The camera's and the lens' serial numbers"));
    box->addWidget(c.CB_RemoveLocation);
    box->addWidget(c.CB_RemoveSerials);
    return box;
}

QLayout* TOutputSettingsDlg::BuildColour(QWidget* page, TOutputControls& c) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(SectionTitle(QStringLiteral("Colour"), page));
    c.RB_ConvertSrgb = new QRadioButton(QStringLiteral("Convert to sRG&B"), page);
    c.RB_ConvertSrgb->setToolTip(
        QStringLiteral("Through the photo's own colour profile, so colours look right in every "
                       "browser; a photo without a profile is taken as sRGB"));
    c.RB_KeepProfile = new QRadioButton(QStringLiteral("Keep the photo's &profile"), page);
    auto* group = new QButtonGroup(page);  // one group per tab
    group->addButton(c.RB_ConvertSrgb);
    group->addButton(c.RB_KeepProfile);
    box->addWidget(c.RB_ConvertSrgb);
    box->addWidget(c.RB_KeepProfile);
    // Pushes the two buttons to the top when the size column beside it is taller.
    box->addStretch(1);
    return box;
}

QLayout* TOutputSettingsDlg::BuildSize(QWidget* page, TOutputControls& c) {
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(SectionTitle(QStringLiteral("Size"), page));
    // The index is cast to TSizeMode in FollowChoices, Show and Settings, so these five items must
    // follow that enum's order.
    c.CB_Size = Choice(page, {QStringLiteral("Original size"), QStringLiteral("Long edge"),
                              QStringLiteral("Short edge"), QStringLiteral("Fit inside"),
                              QStringLiteral("Megapixels")});
    auto* mode = new QHBoxLayout;
    mode->addWidget(FieldLabel(QStringLiteral("S&ize:"), c.CB_Size, page));
    mode->addWidget(c.CB_Size, 1);
    box->addLayout(mode);
    box->addWidget(BuildSizeValues(page, c));
    // FollowChoices turns this off while the mode is Original, where there is nothing to enlarge
    // to.
    c.CB_DontEnlarge = new QCheckBox(QStringLiteral("Don't &enlarge"), page);
    c.CB_DontEnlarge->setToolTip(QStringLiteral("A photo smaller than this keeps its own size"));
    box->addWidget(c.CB_DontEnlarge);
    return box;
}

// Nothing for the original size, the edge's pixels, the box to fit in, or the megapixels.
QWidget* TOutputSettingsDlg::BuildSizeValues(QWidget* page, TOutputControls& c) {
    // The pages must be added in the order SizeValuesPage numbers them.
    c.panel_SizeValues = new QStackedWidget(page);
    c.panel_SizeValues->addWidget(
        FieldLabel(QStringLiteral("As the photo is in the batch"), nullptr, c.panel_SizeValues));

    auto* edge = new QWidget(c.panel_SizeValues);
    // One box for both long and short edge, so switching between those modes keeps the number.
    c.EB_Edge = Number(edge, kMinOutputEdge, kMaxOutputEdge, QStringLiteral(" px"));
    auto* edgeRow = new QHBoxLayout(edge);
    edgeRow->setContentsMargins(0, 0, 0, 0);
    edgeRow->addWidget(c.EB_Edge);
    edgeRow->addStretch(1);
    c.panel_SizeValues->addWidget(edge);

    auto* fit = new QWidget(c.panel_SizeValues);
    c.EB_Width = Number(fit, kMinOutputEdge, kMaxOutputEdge, QStringLiteral(" px"));
    c.EB_Height = Number(fit, kMinOutputEdge, kMaxOutputEdge, QStringLiteral(" px"));
    c.EB_Width->setToolTip(QStringLiteral("Width"));
    c.EB_Height->setToolTip(QStringLiteral("Height"));
    auto* fitRow = new QHBoxLayout(fit);
    fitRow->setContentsMargins(0, 0, 0, 0);
    fitRow->addWidget(c.EB_Width);
    // A multiplication sign between the two boxes; it has no field to focus.
    fitRow->addWidget(FieldLabel(QStringLiteral("\u00d7"), nullptr, fit));
    fitRow->addWidget(c.EB_Height);
    fitRow->addStretch(1);
    c.panel_SizeValues->addWidget(fit);

    auto* mp = new QWidget(c.panel_SizeValues);
    // One decimal and steps of 0.5, so the up arrow takes 12.0 MP to 12.5 MP; setRange keeps typed
    // values within the output limits.
    c.EB_Megapixels = Yellow(new QDoubleSpinBox(mp));
    c.EB_Megapixels->setRange(kMinOutputMegapixels, kMaxOutputMegapixels);
    c.EB_Megapixels->setDecimals(1);
    c.EB_Megapixels->setSingleStep(0.5);
    c.EB_Megapixels->setSuffix(QStringLiteral(" MP"));
    auto* mpRow = new QHBoxLayout(mp);
    mpRow->setContentsMargins(0, 0, 0, 0);
    mpRow->addWidget(c.EB_Megapixels);
    mpRow->addStretch(1);
    c.panel_SizeValues->addWidget(mp);
    return c.panel_SizeValues;
}

QLayout* TOutputSettingsDlg::BuildFileSize(QWidget* page, TOutputControls& c) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Labels go in column 0, fields in column 1; the title spans both.
    grid->addWidget(SectionTitle(QStringLiteral("Sharpening and file size"), page), 0, 0, 1, 2);
    c.CB_Sharpen = Choice(page, {QStringLiteral("Off"), QStringLiteral("Low"),
                                 QStringLiteral("Standard"), QStringLiteral("High")});
    c.CB_Sharpen->setToolTip(QStringLiteral("Sharpened for the screen, after the resize"));
    grid->addWidget(FieldLabel(QStringLiteral("S&harpening:"), c.CB_Sharpen, page), 1, 0);
    grid->addWidget(c.CB_Sharpen, 1, 1);
    c.CB_LimitSize = new QCheckBox(QStringLiteral("Li&mit file size to"), page);
    c.CB_LimitSize->setToolTip(
        QStringLiteral("JPEG and WebP: the highest quality whose file fits. A photo that does "
                       "not fit even at the lowest quality below is reported, not written."));
    // Used only while the box is ticked; FollowChoices turns it off otherwise.
    c.EB_LimitKB = Number(page, kMinLimitKB, kMaxLimitKB, QStringLiteral(" KB"));
    grid->addWidget(c.CB_LimitSize, 2, 0);
    grid->addWidget(c.EB_LimitKB, 2, 1);
    // A JPEG-style quality from 1 to 100, with no suffix.
    c.EB_QualityFloor = Number(page, 1, 100, QString());
    c.label_QualityFloor =
        FieldLabel(QStringLiteral("never below &quality"), c.EB_QualityFloor, page);
    // Under the box's words: the floor belongs to the limit.
    c.label_QualityFloor->setIndent(page->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                    page->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    grid->addWidget(c.label_QualityFloor, 3, 0);
    grid->addWidget(c.EB_QualityFloor, 3, 1);
    c.CB_Progressive = Choice(
        page, {QStringLiteral("For web sizes"), QStringLiteral("Always"), QStringLiteral("Never")});
    c.CB_Progressive->setToolTip(
        QStringLiteral("Progressive JPEGs show whole at once while they load; \"For web sizes\" "
                       "makes them so up to a long edge of 2048 pixels"));
    grid->addWidget(FieldLabel(QStringLiteral("Pro&gressive JPEG:"), c.CB_Progressive, page), 4, 0);
    grid->addWidget(c.CB_Progressive, 4, 1);
    // Column 1 takes any extra width and the empty row 5 takes any extra height, which keeps the
    // rows packed at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return grid;
}

QWidget* TOutputSettingsDlg::BuildCredits() {
    // One set of four fields for both tabs, outside the tab widget, so switching tabs keeps them
    // in view.
    auto* credits = new QWidget(panel_Body);
    auto* column = new QVBoxLayout(credits);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(SectionTitle(QStringLiteral("Your credits in the photos"), credits));
    EB_Artist = CreditEdit(credits, QStringLiteral("Your name"));
    EB_Copyright = CreditEdit(credits, QStringLiteral("\u00a9 {date:yyyy} {artist}"));
    EB_Credit = CreditEdit(credits, QStringLiteral("How to credit you"));
    EB_Contact = CreditEdit(credits, QStringLiteral("E-mail or web address"));
    // Two pairs side by side, or one under the other on a narrow screen.
    auto* pairs = new QBoxLayout(QBoxLayout::LeftToRight);
    pairs->setSpacing(16);
    // Label text and field in Tab order; the ampersands mark each label's mnemonic.
    const struct {
        const char* Name;
        QLineEdit* Edit;
    } fields[] = {{"A&rtist:", EB_Artist},
                  {"Cop&yright:", EB_Copyright},
                  {"Cre&dit:", EB_Credit},
                  {"Con&tact:", EB_Contact}};
    for (int pair = 0; pair < 2; ++pair) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        for (int row = 0; row < 2; ++row) {
            const auto& f = fields[2 * pair + row];
            grid->addWidget(FieldLabel(QString::fromUtf8(f.Name), f.Edit, credits), row, 0);
            grid->addWidget(f.Edit, row, 1);
        }
        grid->setColumnStretch(1, 1);
        pairs->addLayout(grid, 1);
    }
    column->addLayout(pairs);
    // So that SetColumns stacks the two pairs along with the destination pages.
    FColumns.push_back(pairs);
    // The placeholder names are joined with ", " into %1, so the hint lists whatever
    // PlaceholderNames returns.
    label_CreditsHint = FieldLabel(
        QStringLiteral("Written into every photo saved or uploaded. Each may hold the "
                       "watermark's placeholders, %1, filled in per photo; an empty one leaves "
                       "the photo's own as it is.")
            .arg(PlaceholderNames().join(QStringLiteral(", "))),
        nullptr, credits);
    label_CreditsHint->setWordWrap(true);
    column->addWidget(label_CreditsHint);
    return credits;
}

// ---------------------------------------------------------------- values

void TOutputSettingsDlg::ConnectDestination(TOutputControls& c) {
    // The lambda holds a pointer to FSave or FUpload, members that live as long as the dialog; the
    // connection has the dialog as context, so it ends with it.
    TOutputControls* controls = &c;
    const auto follow = [controls] { FollowChoices(*controls); };
    connect(c.CB_Size, &QComboBox::currentIndexChanged, this, follow);
    connect(c.CB_LimitSize, &QCheckBox::toggled, this, follow);
}

// The fields that the choices make meaningful.
void TOutputSettingsDlg::FollowChoices(TOutputControls& c) {
    // The combo's index is taken as the mode, which is why its items follow TSizeMode's order.
    const auto mode = static_cast<TSizeMode>(c.CB_Size->currentIndex());
    c.panel_SizeValues->setCurrentIndex(SizeValuesPage(mode));
    c.CB_DontEnlarge->setEnabled(mode != TSizeMode::Original);
    // The limit, its floor and the floor's label follow the one checkbox together.
    c.EB_LimitKB->setEnabled(c.CB_LimitSize->isChecked());
    c.EB_QualityFloor->setEnabled(c.CB_LimitSize->isChecked());
    c.label_QualityFloor->setEnabled(c.CB_LimitSize->isChecked());
}

void TOutputSettingsDlg::Show(TOutputControls& c, const TOutputSettings& s) {
    c.CB_Metadata->setCurrentIndex(static_cast<int>(s.Metadata.Keep));
    c.CB_RemoveLocation->setChecked(s.Metadata.RemoveLocation);
    c.CB_RemoveSerials->setChecked(s.Metadata.RemoveSerials);
    (s.Colour == TColourMode::KeepProfile ? c.RB_KeepProfile : c.RB_ConvertSrgb)->setChecked(true);
    c.CB_Size->setCurrentIndex(static_cast<int>(s.Size.Mode));
    // Every size value is shown, not only the current mode's, so each mode keeps its own number
    // when the user switches between them.
    c.EB_Edge->setValue(s.Size.Edge);
    c.EB_Width->setValue(s.Size.Width);
    c.EB_Height->setValue(s.Size.Height);
    c.EB_Megapixels->setValue(s.Size.Megapixels);
    c.CB_DontEnlarge->setChecked(s.Size.DontEnlarge);
    c.CB_Sharpen->setCurrentIndex(static_cast<int>(s.Sharpen));
    // A limit of 0 or less means no limit, so the box is unticked.
    c.CB_LimitSize->setChecked(s.LimitKB > 0);
    // With no limit the box still shows kFirstLimitKB, so ticking it starts there: LimitKB 0 shows
    // unticked with 500 KB, LimitKB 800 shows ticked with 800 KB.
    c.EB_LimitKB->setValue(s.LimitKB > 0 ? s.LimitKB : kFirstLimitKB);
    c.EB_QualityFloor->setValue(s.QualityFloor);
    c.CB_Progressive->setCurrentIndex(static_cast<int>(s.Progressive));
    FollowChoices(c);
}

void TOutputSettingsDlg::ShowCredits(const TMetadataSettings& credits) {
    // Only ever given the save settings' credits, by the constructor.
    EB_Artist->setText(credits.Artist);
    EB_Copyright->setText(credits.Copyright);
    EB_Credit->setText(credits.Credit);
    EB_Contact->setText(credits.Contact);
}

TOutputSettings TOutputSettingsDlg::Settings(TOutputFor destination) const {
    // Any destination other than Save reads the upload tab.
    const TOutputControls& c = destination == TOutputFor::Save ? FSave : FUpload;
    TOutputSettings s;
    s.Metadata.Keep = static_cast<TMetadataKeep>(c.CB_Metadata->currentIndex());
    s.Metadata.RemoveLocation = c.CB_RemoveLocation->isChecked();
    s.Metadata.RemoveSerials = c.CB_RemoveSerials->isChecked();
    // The credits come from the shared fields whichever destination is asked for, so both get the
    // same text, passed through CleanCredit.
    s.Metadata.Artist = CleanCredit(EB_Artist->text());
    s.Metadata.Copyright = CleanCredit(EB_Copyright->text());
    s.Metadata.Credit = CleanCredit(EB_Credit->text());
    s.Metadata.Contact = CleanCredit(EB_Contact->text());
    s.Colour =
        c.RB_KeepProfile->isChecked() ? TColourMode::KeepProfile : TColourMode::ConvertToSrgb;
    s.Size.Mode = static_cast<TSizeMode>(c.CB_Size->currentIndex());
    // All the size values are read whatever the mode, the reverse of Show, so unused ones
    // round-trip unchanged.
    s.Size.Edge = c.EB_Edge->value();
    s.Size.Width = c.EB_Width->value();
    s.Size.Height = c.EB_Height->value();
    s.Size.Megapixels = c.EB_Megapixels->value();
    s.Size.DontEnlarge = c.CB_DontEnlarge->isChecked();
    s.Sharpen = static_cast<TSharpen>(c.CB_Sharpen->currentIndex());
    // An unticked box gives 0, which Show reads back as no limit; the number in the spin box is
    // then dropped.
    s.LimitKB = c.CB_LimitSize->isChecked() ? c.EB_LimitKB->value() : 0;
    // The floor is kept even with no limit, so it returns when the box is ticked again.
    s.QualityFloor = c.EB_QualityFloor->value();
    s.Progressive = static_cast<TProgressive>(c.CB_Progressive->currentIndex());
    return s;
}

void TOutputSettingsDlg::ShowDestination(TOutputFor destination) {
    tab_For->setCurrentIndex(destination == TOutputFor::Save ? 0 : 1);
}

TOutputFor TOutputSettingsDlg::ShownDestination() const {
    // Any index but 1, including -1 for no tab, reads as Save.
    return tab_For->currentIndex() == 1 ? TOutputFor::Upload : TOutputFor::Save;
}

// ---------------------------------------------------------------- size on screen

void TOutputSettingsDlg::SetColumns(bool wide) {
    // Turns both destination pages and the credit pairs together, so the dialog is either all
    // two-column or all stacked.
    for (QBoxLayout* columns : FColumns) {
        columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
}

// The whole of the dialog when the screen has room for it, in one column when it is too
// narrow for two; otherwise as much as the screen holds, the rest a scroll away. The room for
// a scroll bar is kept either way, so that the fields never go under one.
void TOutputSettingsDlg::FitScreen() {
    // The screen of the parent's window, or the primary screen when there is no parent.
    const QWidget* near = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = near ? near->screen() : QApplication::primaryScreen();
    // Nine tenths of the free area, e.g. 1920×1040 gives 1728×936; with no screen at all,
    // 1280×720.
    const QSize room = screen ? screen->availableGeometry().size() * 9 / 10 : QSize(1280, 720);
    const QMargins margins = layout()->contentsMargins();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The body's hint plus a scroll bar's width; the height adds the layout's spacing, the OK
    // button's height and the layout's top and bottom margins.
    const auto wanted = [&] {
        const QSize body = panel_Body->sizeHint();
        return QSize(body.width() + bar, body.height() + layout()->spacing() +
                                             bt_OK->sizeHint().height() + margins.top() +
                                             margins.bottom());
    };
    // Measured two-column first; FWideWidth keeps that width for resizeEvent to compare against.
    SetColumns(true);
    QSize size = wanted();
    FWideWidth = size.width();
    // Too wide for the room: stack the columns and measure again.
    if (size.width() > room.width()) {
        SetColumns(false);
        size = wanted();
    }
    // Each side is cut to the room on its own, e.g. a stacked 700×1100 with room 1728×936 becomes
    // 700×936, the rest reached by scrolling.
    resize(size.boundedTo(room));
}

void TOutputSettingsDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Resized by the person: two columns while they fit side by side.
    if (FWideWidth > 0) {
        // With FWideWidth at 1100, a width of 1099 stacks the columns and 1100 puts them side by
        // side again.
        SetColumns(width() >= FWideWidth);
    }
}
