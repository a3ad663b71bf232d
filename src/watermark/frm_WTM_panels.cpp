/*
 * Builds the watermark page's widgets: a tool column with tabs, per-kind tool pages, a hint, the
 * layer list, the watermark file row and the apply panel, and a preview column with the view, a
 * zoom bar and a fixed-height holder. Each Build method creates a holder panel, parents its
 * widgets to it, stores them in the frame's members and adds the panel to the layout it receives,
 * so the order of calls is the order on screen. Most signals are connected only after a widget has
 * its starting value, so building the page calls no handler.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "controls/AlignSelector.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/uistyle.h"
#include "watermark/PreviewView.h"
#include "watermark/frm_WTM.h"
#include "watermark/wtmlook.h"

// The page's panels, top to bottom: the tool column at the left, the preview column at the
// right.

using namespace wtmlook;

namespace {

// White on grey over a group of panels.
const TLabelLook kTitleBar = {
    .pixels = 12, .bold = true, .ink = Qt::white, .fill = kGrey, .margin = 8, .height = 24};
// A caption of the page's size.
const TLabelLook kWords = {.pixels = kPageFontPx, .bold = true, .ink = kGrey, .autoSize = true};
// A link of the page's size.
const TLabelLook kPageLink = [] {
    // Starts from the shared link look and changes only its size: the font is the page font, the
    // row height is that font plus 10 pixels, and autoSize is set as in kWords.
    TLabelLook look = kLink;
    look.pixels = kPageFontPx;
    look.height = kPageFontPx + 10;
    look.autoSize = true;
    return look;
}();

}  // namespace

// Call order is screen order: title bar, tabs, tool pages, hint, the layer list with its file row,
// then the apply panel. Zero margins and spacing put the panels edge to edge.
void TFrame_WTM::BuildToolColumn(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_WTMToolsTitle = MakeLabel(column, {QStringLiteral("Watermark tools")}, kTitleBar);
    layout->addWidget(label_WTMToolsTitle);
    BuildToolTabs(column, layout);
    BuildToolPages(column, layout);
    BuildHintPanel(column, layout);
    BuildLayerPanel(column, layout);
    BuildApplyPanel(column, layout);
}

// Puts three tab labels in a 34-pixel strip; each is added with stretch 1, so the three share the
// width equally.
void TFrame_WTM::BuildToolTabs(QWidget* column, QVBoxLayout* layout) {
    panel_WTMToolsHeader = Holder(column, kLightGrey);
    panel_WTMToolsHeader->setFixedHeight(34);
    auto* tabs = new QHBoxLayout(panel_WTMToolsHeader);
    tabs->setContentsMargins(6, 5, 6, 5);
    tabs->setSpacing(4);
    // tag counts 0, 1, 2 with the loop: it picks the caption and becomes the tab's Tag, so the
    // three pointers, the three captions and the FToolTabs entries must stay in the same order.
    int tag = 0;
    for (TMyLabel** tab : {&tab_WTMText, &tab_WTMImage, &tab_WTMTiled}) {
        static const char* const captions[] = {"Text", "Image", "Tiled"};
        *tab = MakeLabel(panel_WTMToolsHeader, {QString::fromLatin1(captions[tag])},
                         {.pixels = 12,
                          .bold = true,
                          .fill = Qt::white,
                          .radius = 4,
                          .centred = true,
                          .hand = true});
        (*tab)->Tag = tag;
        // One FToolTabs entry per tab, added in tag order, so entry i holds the tab whose Tag is
        // i.
        TTabInfo& info = FToolTabs.Add();
        info.Tab = *tab;
        tabs->addWidget(*tab, 1);
        // t is this tab's own label, captured now, so the one shared handler learns which of the
        // three was clicked.
        connect(*tab, &TMyLabel::Click, this, [this, t = *tab] { tab_WTMXClick(t); });
        ++tag;
    }
    layout->addWidget(panel_WTMToolsHeader);
}

// The tools of every layer kind; SetToolMode shows the ones of the kind at hand.
void TFrame_WTM::BuildToolPages(QWidget* column, QVBoxLayout* layout) {
    // This panel holds the widgets of every layer kind at once, stacked in a fixed order: the
    // add-more link, text editor, preset chooser, picture chooser and tile choice, then the
    // sliders with the side column.
    panel_ToolPages = Holder(column);
    auto* tools = new QVBoxLayout(panel_ToolPages);
    tools->setContentsMargins(6, 6, 6, 6);
    tools->setSpacing(6);

    TLabelLook addMore = kPageLink;
    addMore.margin = 17;  // room for the glyph
    addMore.glyphMargin = 0;
    // Three captions, one per layer kind, in the tabs' order: text, image, tiled.
    label_AddMoreWTM = MakeLabel(panel_ToolPages,
                                 {QStringLiteral("add one more text watermark"),
                                  QStringLiteral("add one more image watermark"),
                                  QStringLiteral("add one more tiled watermark")},
                                 addMore);
    label_AddMoreWTM->SetGlyph(PlusGlyph());
    connect(label_AddMoreWTM, &TMyLabel::Click, this, &TFrame_WTM::label_AddMoreWTMClick);
    // Left alignment lets the link keep its own width instead of spreading across the panel.
    tools->addWidget(label_AddMoreWTM, 0, Qt::AlignLeft);
    BuildTextEditor(tools);
    BuildPresetChooser(tools);
    BuildPictureChooser(tools);
    BuildTileChoice(tools);
    // Sliders at the left, alignment at the right.
    auto* settings = new QHBoxLayout;
    settings->setSpacing(8);
    // The sliders are added with stretch 1, so they take whatever width the side column leaves.
    BuildSliders(settings);
    // Beside the sliders: the alignment (not for tiles) and what the size slider measures.
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    BuildAlignPanel(side);
    BuildSizeByChoice(side);
    // The stretch keeps the align and size-by panels at the top of the side column, however tall
    // the sliders are.
    side->addStretch(1);
    settings->addLayout(side);
    tools->addLayout(settings);
    // When the panel is taller than its widgets need, the closing stretch takes the spare height
    // below them.
    tools->addStretch(1);
    layout->addWidget(panel_ToolPages, 0);
}

// A caption row with the special-characters link pushed right by a stretch, then the text field.
void TFrame_WTM::BuildTextEditor(QVBoxLayout* tools) {
    // Text and its special characters.
    panel_TextEditHolder = Holder(panel_ToolPages);
    {
        auto* box = new QVBoxLayout(panel_TextEditHolder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        auto* caption = new QHBoxLayout;
        caption->addWidget(
            MakeLabel(panel_TextEditHolder, {QStringLiteral("Watermark Text")}, kWords));
        caption->addStretch(1);
        label_AddSpecChars =
            MakeLabel(panel_TextEditHolder, {QStringLiteral("add special characters")}, kPageLink);
        connect(label_AddSpecChars, &TMyLabel::Click, this, &TFrame_WTM::label_AddSpecCharsClick);
        caption->addWidget(label_AddSpecChars);
        box->addLayout(caption);
        // The starting words are the field's real contents, not a placeholder, so they stay until
        // the user changes them.
        EB_WTMText =
            new QLineEdit(QStringLiteral("Enter watermark text here"), panel_TextEditHolder);
        // Only the Base role changes; the field keeps the rest of its palette.
        QPalette yellow = EB_WTMText->palette();
        yellow.setColor(QPalette::Base, kFieldYellow);
        EB_WTMText->setPalette(yellow);
        // textEdited fires for the user's typing but not for setText, so filling the field in code
        // does not call EB_WTMTextChange.
        connect(EB_WTMText, &QLineEdit::textEdited, this, &TFrame_WTM::EB_WTMTextChange);
        box->addWidget(EB_WTMText);
    }
    tools->addWidget(panel_TextEditHolder);
}

void TFrame_WTM::BuildPresetChooser(QVBoxLayout* tools) {
    // The preset box.
    panel_TextPresetSelHolder = Holder(panel_ToolPages);
    {
        auto* box = new QVBoxLayout(panel_TextPresetSelHolder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        auto* caption = new QHBoxLayout;
        caption->addWidget(
            MakeLabel(panel_TextPresetSelHolder, {QStringLiteral("Text Preset")}, kWords));
        caption->addStretch(1);
        label_EditTextPreset =
            MakeLabel(panel_TextPresetSelHolder, {QStringLiteral("edit/add preset")}, kPageLink);
        connect(label_EditTextPreset, &TMyLabel::Click, this,
                &TFrame_WTM::label_EditTextPresetClick);
        caption->addWidget(label_EditTextPreset);
        box->addLayout(caption);
        CB_TextPreset = new QComboBox(panel_TextPresetSelHolder);
        // Shows up to 16 presets before the drop-down list scrolls.
        CB_TextPreset->setMaxVisibleItems(16);
        QPalette yellow = CB_TextPreset->palette();
        yellow.setColor(QPalette::Base, kFieldYellow);
        yellow.setColor(QPalette::Button, kFieldYellow);
        CB_TextPreset->setPalette(yellow);
        // activated fires only when the user picks an item, so setting the current index in code
        // does not reach CB_TextPresetChange.
        connect(CB_TextPreset, &QComboBox::activated, this, &TFrame_WTM::CB_TextPresetChange);
        box->addWidget(CB_TextPreset);
    }
    tools->addWidget(panel_TextPresetSelHolder);
}

void TFrame_WTM::BuildPictureChooser(QVBoxLayout* tools) {
    // The picture chooser.
    panel_PicSelectHolder = Holder(panel_ToolPages);
    {
        // Thumbnail at the left, held to the top; the words beside it are added with stretch 1 and
        // take the rest of the width.
        auto* row = new QHBoxLayout(panel_PicSelectHolder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        WTMPicThumb = new TPicThumb(panel_PicSelectHolder);
        row->addWidget(WTMPicThumb, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        label_SelWTMPic1 = MakeLabel(panel_PicSelectHolder,
                                     {QStringLiteral("Select watermark image from")}, kWords);
        bt_OpenPicDisk = MakeLabel(panel_PicSelectHolder, {QStringLiteral("Your disk")}, kPageLink);
        // Disk has Tag 0 and Templates Tag 1; the lambdas below pass the same numbers to
        // bt_OpenPicDiskClick.
        bt_OpenPicDisk->Tag = 0;
        label_SelWTMPic2 = MakeLabel(panel_PicSelectHolder, {QStringLiteral("or from")}, kWords);
        bt_OpenTemplates =
            MakeLabel(panel_PicSelectHolder, {QStringLiteral("Templates")}, kPageLink);
        bt_OpenTemplates->Tag = 1;
        // The "or from" words and the Templates link start hidden, and the link disabled, so only
        // the disk link shows.
        label_SelWTMPic2->hide();
        bt_OpenTemplates->hide();
        bt_OpenTemplates->setEnabled(false);
        connect(bt_OpenPicDisk, &TMyLabel::Click, this, [this] { bt_OpenPicDiskClick(0); });
        connect(bt_OpenTemplates, &TMyLabel::Click, this, [this] { bt_OpenPicDiskClick(1); });
        // Added in reading order, each left aligned; the stretch after them keeps them at the top.
        for (TMyLabel* w : {label_SelWTMPic1, bt_OpenPicDisk, label_SelWTMPic2, bt_OpenTemplates}) {
            words->addWidget(w, 0, Qt::AlignLeft);
        }
        words->addStretch(1);
        row->addLayout(words, 1);
    }
    tools->addWidget(panel_PicSelectHolder);
}

void TFrame_WTM::BuildTileChoice(QVBoxLayout* tools) {
    // The tile kind: "Text or Image tile?"
    panel_TiledSelection = Holder(panel_ToolPages);
    {
        auto* row = new QHBoxLayout(panel_TiledSelection);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(4);
        // The two choices are 14-pixel links, 24 pixels high; the words between them use the same
        // size in grey bold.
        TLabelLook choice = kPageLink;
        choice.pixels = 14;
        choice.height = 24;
        const TLabelLook words = {.pixels = 14, .bold = true, .ink = kGrey, .autoSize = true};
        label_TextTileSel = MakeLabel(panel_TiledSelection, {QStringLiteral("Text")}, choice);
        label_OR = MakeLabel(panel_TiledSelection, {QStringLiteral("or")}, words);
        label_ImageTileSel = MakeLabel(panel_TiledSelection, {QStringLiteral("Image")}, choice);
        label_TileQuestWord = MakeLabel(panel_TiledSelection, {QStringLiteral("tile?")}, words);
        // The plain words carry Tag 0, the same tag as the Text tab, and a click on them is handed
        // to tab_WTMXClick, the tool tabs' handler, with that label.
        label_OR->Tag = 0;
        label_TileQuestWord->Tag = 0;
        connect(label_TextTileSel, &TMyLabel::Click, this, &TFrame_WTM::label_TextTileSelClick);
        connect(label_ImageTileSel, &TMyLabel::Click, this, &TFrame_WTM::label_ImageTileSelClick);
        connect(label_OR, &TMyLabel::Click, this, [this] { tab_WTMXClick(label_OR); });
        connect(label_TileQuestWord, &TMyLabel::Click, this,
                [this] { tab_WTMXClick(label_TileQuestWord); });
        // Stretches on both sides centre the four words in the row.
        row->addStretch(1);
        for (TMyLabel* w : {label_TextTileSel, label_OR, label_ImageTileSel, label_TileQuestWord}) {
            row->addWidget(w);
        }
        row->addStretch(1);
    }
    tools->addWidget(panel_TiledSelection);
}

// Three sliders, each in its own holder, stacked with a stretch below them; handlers are connected
// last.
void TFrame_WTM::BuildSliders(QHBoxLayout* settings) {
    auto* sliders = new QVBoxLayout;
    sliders->setSpacing(4);
    // The caption with the slider's value at its right, over the slider between its ends.
    auto sliderHolder = [](const QString& caption, QSlider*& slider, int min, int max, int position,
                           int ticks, QWidget* leftEnd, QWidget* rightEnd, TMyPanel* holder) {
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        auto* top = new QHBoxLayout;
        top->addWidget(MakeLabel(holder, {caption}, kWords));
        top->addStretch(1);
        box->addLayout(top);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        slider = Slider(holder, min, max, position, ticks);
        // The end widgets are made without a parent; setParent hands them to the holder, which
        // then owns and deletes them.
        leftEnd->setParent(holder);
        rightEnd->setParent(holder);
        row->addWidget(leftEnd);
        row->addWidget(slider, 1);
        row->addWidget(rightEnd);
        box->addLayout(row);
        return top;
    };
    // Small grey words for a slider end, made without a parent for sliderHolder to adopt.
    auto endWords = [](const QString& text) {
        return MakeLabel(nullptr, {text}, {.pixels = 10, .ink = kGrey, .autoSize = true});
    };
    // The fixed 16-pixel width makes both ends equally wide, so the 8 and 15 glyphs don't change
    // the slider's length.
    auto endGlyph = [](int side) {
        auto* label = new QLabel;
        label->setPixmap(SizeGlyph(side));
        label->setFixedWidth(16);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    // Shows the raw value as a whole percent, e.g. 150 becomes "150%"; used for size and repeat.
    const auto percent = [](int value) { return QString::number(value) + QLatin1Char('%'); };
    panel_WTMOpacityHolder = Holder(panel_ToolPages);
    // Opacity runs 0 to 254 and starts at the top, 254; its label goes through OpacityPercent with
    // 254 as the range's top instead of showing the raw value.
    QHBoxLayout* top = sliderHolder(QStringLiteral("Watermark Opacity"), TB_Opacity, 0, 254, 254,
                                    26, endWords(QStringLiteral("0")),
                                    endWords(QStringLiteral("100")), panel_WTMOpacityHolder);
    label_OpacityValue = SliderValue(panel_WTMOpacityHolder, TB_Opacity,
                                     [](int value) { return OpacityPercent(value, 254); });
    top->addWidget(label_OpacityValue);
    panel_WTMSizeHolder = Holder(panel_ToolPages);
    // Size runs 10 to 200 and starts at 100, which its label shows as "100%".
    top = sliderHolder(QStringLiteral("Watermark Size"), TB_WTMSize, 10, 200, 100, 10, endGlyph(8),
                       endGlyph(15), panel_WTMSizeHolder);
    label_SizeValue = SliderValue(panel_WTMSizeHolder, TB_WTMSize, percent);
    top->addWidget(label_SizeValue);
    panel_WTMRepeatHolder = Holder(panel_ToolPages);
    // Repeat runs 0 to 100 and starts at 50.
    top = sliderHolder(QStringLiteral("Watermark Repeat"), TB_Repeat, 0, 100, 50, 10,
                       endWords(QStringLiteral("0")), endWords(QStringLiteral("100")),
                       panel_WTMRepeatHolder);
    label_RepeatValue = SliderValue(panel_WTMRepeatHolder, TB_Repeat, percent);
    top->addWidget(label_RepeatValue);
    // The repeat panel starts hidden but is built with the others, so its slider and label exist
    // whichever mode is shown.
    panel_WTMRepeatHolder->hide();
    for (TMyPanel* holder : {panel_WTMOpacityHolder, panel_WTMSizeHolder, panel_WTMRepeatHolder}) {
        sliders->addWidget(holder);
    }
    sliders->addStretch(1);
    // Connected only after every slider has its starting position, so building the sliders runs
    // none of these handlers.
    connect(TB_Opacity, &QSlider::valueChanged, this, &TFrame_WTM::TB_OpacityChange);
    connect(TB_WTMSize, &QSlider::valueChanged, this, &TFrame_WTM::TB_WTMSizeChange);
    connect(TB_Repeat, &QSlider::valueChanged, this, &TFrame_WTM::TB_RepeatChange);
    settings->addLayout(sliders, 1);
}

void TFrame_WTM::BuildSizeByChoice(QBoxLayout* side) {
    // What the size slider measures. By area one size fits photos of every shape; by long
    // edge the layer spans the same share of a panorama as of a square.
    panel_WTMSizeByHolder = Holder(panel_ToolPages);
    auto* box = new QVBoxLayout(panel_WTMSizeByHolder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(MakeLabel(panel_WTMSizeByHolder, {QStringLiteral("Size by")}, kWords));
    // Each item carries its sbArea or sbLongEdge value as item data beside its text.
    CB_SizeBy = new QComboBox(panel_WTMSizeByHolder);
    CB_SizeBy->addItem(QStringLiteral("area"), sbArea);
    CB_SizeBy->addItem(QStringLiteral("long edge"), sbLongEdge);
    CB_SizeBy->setToolTip(
        QStringLiteral("Area: the layer covers a share of the photo's area.\nLong edge: its long "
                       "side is a share of the photo's long side (1 to 100 %)."));
    box->addWidget(CB_SizeBy);
    side->addWidget(panel_WTMSizeByHolder);
    // currentIndexChanged also fires for changes made in code, unlike activated above. It is
    // connected after the items are added, so adding the first item, which makes it current, does
    // not call CB_SizeByChange.
    connect(CB_SizeBy, &QComboBox::currentIndexChanged, this, &TFrame_WTM::CB_SizeByChange);
}

void TFrame_WTM::BuildAlignPanel(QBoxLayout* side) {
    panel_WTMAlignHolder = Holder(panel_ToolPages);
    {
        auto* box = new QVBoxLayout(panel_WTMAlignHolder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);
        box->addWidget(
            MakeLabel(panel_WTMAlignHolder, {QStringLiteral("Watermark Align")}, kWords));
        AlignSelector = new TAlignSelector(panel_WTMAlignHolder);
        AlignSelector->CellSpace = 4;
        // Three cells and two 4-pixel gaps must fit in 64: (64 - 8) / 3 = 18 by integer division,
        // so the grid takes 3 × 18 + 8 = 62 pixels.
        AlignSelector->CellSize = (64 - 2 * AlignSelector->CellSpace) / 3;
        AlignSelector->setFixedSize(64, 64);
        AlignSelector->CellBackGround = kLightGrey;
        AlignSelector->CellBorderColor = kGrey;
        AlignSelector->CellActiveBackColor = Qt::white;
        AlignSelector->CellActiveBorderColor = kBlue;
        AlignSelector->CellActivePointColor = kAccent;
        // Starts at waMC and is connected only afterwards, so this first selection does not call
        // AlignSelectorSelect.
        AlignSelector->SetSelectedAlign(waMC);
        connect(AlignSelector, &TAlignSelector::OnSelect, this, &TFrame_WTM::AlignSelectorSelect);
        box->addWidget(AlignSelector, 0, Qt::AlignHCenter);
        box->addStretch(1);
    }
    side->addWidget(panel_WTMAlignHolder);
}

void TFrame_WTM::BuildHintPanel(QWidget* column, QVBoxLayout* layout) {
    // The hint, in place of the tool pages while no layer is selected
    panel_WTMHintHolder = Holder(column);
    {
        auto* box = new QVBoxLayout(panel_WTMHintHolder);
        box->setContentsMargins(6, 8, 6, 8);
        // The hint box sizes itself to its content (SetAutoSize), the stretch below holds it at
        // the top, and BGRFromColor passes its link colour in BGR order.
        box_Hint = new TMyHintWnd(panel_WTMHintHolder);
        StyleHintBox(*box_Hint);
        box_Hint->SetLinkColor(BGRFromColor(kBlue));
        box_Hint->SetAutoSize(true);
        // The hint's content is named by a resource id, not given as text.
        box_Hint->SetResIdList({QStringLiteral("HINT_P21")});
        box->addWidget(box_Hint);
        box->addStretch(1);
    }
    layout->addWidget(panel_WTMHintHolder, 0);
}

void TFrame_WTM::BuildLayerPanel(QWidget* column, QVBoxLayout* layout) {
    // Five captions: a general title, then one per layer kind.
    label_WTMLayersTitle = MakeLabel(
        column,
        {QStringLiteral("Watermark layers"), QStringLiteral("Text"), QStringLiteral("Image"),
         QStringLiteral("Tiled Text"), QStringLiteral("Tiled Image")},
        kTitleBar);
    layout->addWidget(label_WTMLayersTitle);
    panel_LayersHolder = Holder(column, kLightGrey);
    // With ClickFocus, a click on the panel gives it keyboard focus, taking focus from the widget
    // that had it.
    panel_LayersHolder->setFocusPolicy(Qt::ClickFocus);
    {
        auto* box = new QVBoxLayout(panel_LayersHolder);
        box->setContentsMargins(0, 0, 0, 0);
        CLB_Layers = new TLayerListBox(panel_LayersHolder);
        // Room for at least three rows, plus 2 pixels.
        CLB_Layers->setMinimumHeight(3 * TLayerListBox::kRowHeight + 2);
        connect(CLB_Layers, &TLayerListBox::Clicked, this, &TFrame_WTM::CLB_LayersClick);
        connect(CLB_Layers, &TLayerListBox::ClickCheck, this, &TFrame_WTM::CLB_LayersClickCheck);
        box->addWidget(CLB_Layers);
        BuildLayerCommands();
    }
    layout->addWidget(panel_LayersHolder, 1);  // the rows take what the tools leave
    // Added right after the layer list, so the file row sits below it and above the apply panel,
    // which BuildToolColumn adds next.
    BuildWatermarkFileRow(column, layout);
}

// Under the layers, what keeps them: the whole stack to a watermark file and back.
void TFrame_WTM::BuildWatermarkFileRow(QWidget* column, QVBoxLayout* layout) {
    panel_WatermarkFile = Holder(column, kLightGrey);
    panel_WatermarkFile->setFocusPolicy(Qt::ClickFocus);
    auto* row = new QHBoxLayout(panel_WatermarkFile);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(16);
    // A low row, so that the list keeps its room for rows.
    TLabelLook link = kPageLink;
    // Four pixels lower than the page link's font-plus-10 height.
    link.height = kPageFontPx + 6;
    label_OpenWatermark =
        MakeLabel(panel_WatermarkFile, {QStringLiteral("Open watermark\u2026")}, link);
    label_SaveWatermark =
        MakeLabel(panel_WatermarkFile, {QStringLiteral("Save watermark\u2026")}, link);
    label_OpenWatermark->setToolTip(
        QStringLiteral("Replace these layers with a saved watermark (.btwm)"));
    label_SaveWatermark->setToolTip(
        QStringLiteral("Keep these layers in a watermark file (.btwm), for later or for "
                       "brontail-batch"));
    connect(label_OpenWatermark, &TMyLabel::Click, this, &TFrame_WTM::label_OpenWatermarkClick);
    connect(label_SaveWatermark, &TMyLabel::Click, this, &TFrame_WTM::label_SaveWatermarkClick);
    row->addWidget(label_OpenWatermark);
    row->addWidget(label_SaveWatermark);
    row->addStretch(1);
    layout->addWidget(panel_WatermarkFile);
}

// Stacks a hidden accent note, the apply button and the save-on-done check box.
void TFrame_WTM::BuildApplyPanel(QWidget* column, QVBoxLayout* layout) {
    panel_ApplyHolder = Holder(column, kLightGrey);
    panel_ApplyHolder->setFocusPolicy(Qt::ClickFocus);
    {
        auto* box = new QVBoxLayout(panel_ApplyHolder);
        box->setContentsMargins(8, 2, 8, 1);
        box->setSpacing(2);
        label_ApplyNote = new QLabel(panel_ApplyHolder);
        label_ApplyNote->setFont(Tahoma(11, false));
        label_ApplyNote->setWordWrap(true);
        QPalette accent = label_ApplyNote->palette();
        accent.setColor(QPalette::WindowText, kAccent);
        label_ApplyNote->setPalette(accent);
        // Starts hidden; word wrap lets it break across lines within the column once shown.
        label_ApplyNote->hide();
        box->addWidget(label_ApplyNote);
        TLabelLook apply = kFlatButton;
        apply.height = 30;
        apply.disabledFill = kOffGrey;
        // Two captions, one for the selected images and one for all of them; the disabled fill
        // sets the button's colour while disabled.
        bt_WTMApply = MakeLabel(
            panel_ApplyHolder,
            {QStringLiteral("Apply to selected images"), QStringLiteral("Apply to all images")},
            apply);
        connect(bt_WTMApply, &TMyLabel::Click, this, &TFrame_WTM::bt_WTMApplyClick);
        box->addWidget(bt_WTMApply);
        CB_SaveOnDone = new QCheckBox(QStringLiteral("save/upload when ready"), panel_ApplyHolder);
        QPalette grey = CB_SaveOnDone->palette();
        grey.setColor(QPalette::WindowText, kGrey);
        CB_SaveOnDone->setPalette(grey);
        box->addWidget(CB_SaveOnDone);
    }
    layout->addWidget(panel_ApplyHolder);
}

// Builds the preview column: the view, a 30-pixel zoom bar under it and a fixed holder at the
// foot.
void TFrame_WTM::BuildPreviewColumn(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // FEngine must already point to the engine here, since the view is built on it.
    PView = new TPreviewView(*FEngine, column);
    PView->setBackgroundBrush(Wallpaper());
    PView->setFrameShape(QFrame::NoFrame);
    // Flat 12-pixel scroll bars with rounded handles; zero-sized add-line and sub-line remove the
    // arrow buttons.
    PView->setStyleSheet(QStringLiteral(
        "QScrollBar { background: #ebebeb; border: none; } "
        "QScrollBar:horizontal { height: 12px; } QScrollBar:vertical { width: 12px; } "
        "QScrollBar::handle { background: #c8c8c8; border-radius: 4px; margin: 2px; } "
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"));
    connect(PView, &TPreviewView::OnObjectMoveResize, this, &TFrame_WTM::PViewObjectMoveResize);
    PView->viewport()->installEventFilter(this);  // where each drag starts, for its undo
    // Zoom steps reported by the view go to ZoomBy.
    connect(PView, &TPreviewView::OnZoomSteps, this, &TFrame_WTM::ZoomBy);
    layout->addWidget(PView, 1);

    panel_Zoom = Holder(column, kLightGrey);
    panel_Zoom->setFixedHeight(30);
    panel_Zoom->setFocusPolicy(Qt::ClickFocus);
    {
        auto* row = new QHBoxLayout(panel_Zoom);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        row->addWidget(MakeLabel(panel_Zoom, {QStringLiteral("Zoom picture")}, kWords));
        // Zoom runs 10 to 200 from 100; the label below is made showing "100%" to match, since
        // TB_ZoomChange is connected after the slider is built and does not run for the start
        // value.
        TB_Zoom = Slider(panel_Zoom, 10, 200, 100, 10);
        TB_Zoom->setFixedWidth(180);
        connect(TB_Zoom, &QSlider::valueChanged, this, &TFrame_WTM::TB_ZoomChange);
        row->addWidget(TB_Zoom);
        TLabelLook percent = kWords;
        // A fixed 40-pixel width instead of autoSize, so the label keeps one width for "10%" and
        // "200%" alike.
        percent.autoSize = false;
        percent.width = 40;
        label_ZoomPerc = MakeLabel(panel_Zoom, {QStringLiteral("100%")}, percent);
        row->addWidget(label_ZoomPerc);
        row->addStretch(1);
        bt_FitToWnd = MakeLabel(panel_Zoom, {QStringLiteral("Fit to window")}, kPageLink);
        connect(bt_FitToWnd, &TMyLabel::Click, this, &TFrame_WTM::bt_FitToWndClick);
        row->addWidget(bt_FitToWnd);
        panel_ActualPix = Holder(panel_Zoom, kLightGrey);
        auto* actual = new QHBoxLayout(panel_ActualPix);
        actual->setContentsMargins(8, 0, 0, 0);
        bt_ActualPix = MakeLabel(panel_ActualPix, {QStringLiteral("Actual Pixels")}, kPageLink);
        connect(bt_ActualPix, &TMyLabel::Click, this, &TFrame_WTM::bt_ActualPixClick);
        actual->addWidget(bt_ActualPix);
        row->addWidget(panel_ActualPix);
    }
    layout->addWidget(panel_Zoom);

    panel_MViewHolder = Holder(column);
    // A holder fixed at 130 pixels high; nothing is placed in it here.
    panel_MViewHolder->setFixedHeight(130);
    layout->addWidget(panel_MViewHolder);
}
