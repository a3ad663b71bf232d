/*
 * Runs the Add Watermark page: a fixed-width scrolling tool column beside a zoomable preview and a
 * strip of the batch's thumbnails, over a TWTMEngine that holds the layers. The list widget
 * mirrors the engine's rows and selection, and tool edits go to the engine, most of them as
 * undoable steps. FShowingLayer marks moments when widgets are only loaded with a layer's values.
 * FLayersAsKept holds the layers as last opened or saved, and FStopped holds a cancelled Apply so
 * the next one can offer the photos it never reached. Photos are shown and applied only after
 * PageShown has supplied the thumbnail view.
 */
#include "watermark/frm_WTM.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include "controls/AlignSelector.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/frm_statbar.h"
#include "controls/modalexec.h"
#include "controls/runguard.h"
#include "controls/scrollcolumn.h"
#include "controls/uistyle.h"
#include "core/appflags.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "imaging/formats.h"
#include "saveupload/engine/outputsettingsfile.h"
#include "watermark/CharPickerDlg.h"
#include "watermark/PreviewView.h"
#include "watermark/TextPresetDlg.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/wtmfile.h"
#include "watermark/layercommands.h"
#include "watermark/wtmlook.h"

using namespace wtmlook;

namespace {

// The selection wins over the total: 2 selected gives "Apply to 2 selected images", 0 selected of
// 5 gives "Apply to all 5 images", and an empty view gets the wording without a count.
QString ApplyCaption(int selected, int total) {
    if (selected > 0) {
        return selected == 1 ? QStringLiteral("Apply to 1 selected image")
                             : QStringLiteral("Apply to %1 selected images").arg(selected);
    }
    if (total == 1) {
        return QStringLiteral("Apply to the one image");
    }
    return total > 1 ? QStringLiteral("Apply to all %1 images").arg(total)
                     : QStringLiteral("Apply to all images");
}

// Each caption is quoted and joined with commas, e.g. Image 1 and Image 2 become "Image 1", "Image
// 2" in the plural sentence; an empty list yields an empty string, which hides the note.
QString LeftOutNote(const QStringList& captions) {
    if (captions.isEmpty()) {
        return QString();
    }
    const QString names =
        QLatin1Char('"') + captions.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    return captions.size() == 1 ? QStringLiteral(
                                      "%1 has no picture yet and is left out. Choose its picture "
                                      "from your disk.")
                                      .arg(names)
                                : QStringLiteral(
                                      "%1 have no picture yet and are left out. Choose their "
                                      "pictures from your disk.")
                                      .arg(names);
}

// Three wordings: a single photo, every target already marked, or only some of them (2 of 5 reads
// "2 of these 5 photos").
QString ReapplyQuestion(int already, int total) {
    if (total == 1) {
        return QStringLiteral(
            "This photo already carries a watermark you applied.\n\n"
            "Apply these layers on top of it?");
    }
    if (already == total) {
        return QStringLiteral(
                   "These %1 photos already carry a watermark you applied.\n\n"
                   "Apply these layers on top of it?")
            .arg(total);
    }
    return QStringLiteral(
               "%1 of these %2 photos already carry a watermark you applied.\n\n"
               "Apply these layers to all %2, on top of it where there is one?")
        .arg(already)
        .arg(total);
}

QString RemainingQuestion(int remaining, int total) {
    return QStringLiteral(
               "The last Apply was stopped: %1 of these %2 photos were not watermarked yet.\n\n"
               "Watermark only those, or all %2 again?")
        .arg(remaining)
        .arg(total);
}

}  // namespace

// The engine draws text at the primary screen's logical DPI, or at 96 when no screen is reported.
TFrame_WTM::TFrame_WTM(TBTConfig& config, TFrame_StatBar& statBar, TBatch& batch, QWidget* parent)
    : TPageFrame(parent),
      FConfig(config),
      FStatBar(statBar),
      FBatch(batch),
      FEngine(std::make_unique<TWTMEngine>(
          batch, QGuiApplication::primaryScreen()
                     ? QGuiApplication::primaryScreen()->logicalDotsPerInch()
                     : 96.0)),
      FPresets(std::make_unique<TTxtPresetList>()),
      FUndoStack(new QUndoStack(this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFont(Tahoma(kPageFontPx, false));
    PresetFile = PresetFilePath();

    // From here the page asks and reports only through these function members; several callers
    // test them for emptiness first, so an empty one skips its question.
    InstallFileDialogs();
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    // True only for Apply again; Cancel, Escape or closing the box stop the Apply.
    AskReapply = [this](int already, int total) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Add Watermark"),
                        ReapplyQuestion(already, total), QMessageBox::NoButton, this);
        QPushButton* again = box.addButton(QStringLiteral("Apply again"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(again);
        ExecModal(box);
        return box.clickedButton() == again;
    };
    // The three buttons map to TRestChoice; any other way out of the box counts as Cancel.
    AskRemaining = [this](int remaining, int total) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Add Watermark"),
                        RemainingQuestion(remaining, total), QMessageBox::NoButton, this);
        QPushButton* rest = box.addButton(
            remaining == 1 ? QStringLiteral("Watermark the remaining photo")
                           : QStringLiteral("Watermark the %1 remaining").arg(remaining),
            QMessageBox::AcceptRole);
        QPushButton* all =
            box.addButton(QStringLiteral("All %1 again").arg(total), QMessageBox::YesRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(rest);
        ExecModal(box);
        return box.clickedButton() == rest  ? TRestChoice::Remaining
               : box.clickedButton() == all ? TRestChoice::All
                                            : TRestChoice::Cancel;
    };
    ReportSkipped = [this](const QStringList& files) {
        QMessageBox::warning(
            this, QStringLiteral("Add Watermark"),
            QStringLiteral("These photos could not be watermarked and were left as they "
                           "were:\n\n") +
                files.join(QLatin1Char('\n')));
    };

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    auto* left = new QWidget(this);
    left->setFixedWidth(300);
    auto* right = new QWidget(this);
    // A short window scrolls the tools rather than squeezing them.
    columns->addWidget(new TScrollColumn(left, this));
    columns->addWidget(right, 1);
    BuildToolColumn(left);
    BuildPreviewColumn(right);

    // From now on each engine change repaints the preview; PreviewChanged drops them while
    // FPreviewFrozen is set.
    FEngine->OnChanged = [this] { PreviewChanged(); };
    InstallZoomKeys();
    InstallUndoKeys();
    connect(&FToolTabs, &TTabList::OnChange, this, &TFrame_WTM::ToolTabsChanged);
    // -1: no tab is active until a tab or a layer is chosen.
    FToolTabs.SetCurrent(-1);
    // The tools keep one height whatever kind of layer they show, so the layer list under
    // them stays put and a second click lands on the row it was aimed at.
    int tallest = 0;
    // Each layer mode is shown once, only to measure its height; which one is shown last does not
    // matter, as Hint follows.
    for (const TToolMode mode : {TToolMode::Text, TToolMode::Image, TToolMode::TiledText,
                                 TToolMode::TiledImage, TToolMode::TileChoice}) {
        SetToolMode(mode);
        // Nested layouts keep their measures until invalidated one by one.
        for (QLayout* nested : panel_ToolPages->findChildren<QLayout*>()) {
            nested->invalidate();
        }
        panel_ToolPages->layout()->invalidate();
        tallest = std::max(tallest, panel_ToolPages->layout()->sizeHint().height());
    }
    panel_ToolPages->setFixedHeight(tallest);
    // Hint also disables Apply; UpdateApplyButton below enables it again when the engine has a
    // layer to apply.
    SetToolMode(TToolMode::Hint);
    FillPresetBox();
    UpdateApplyButton();
}

namespace {

// Returns the first chosen path, or an empty string when the dialog is cancelled; saving adds the
// btwm suffix to a name typed without one, and opening accepts only existing files.
QString RunFileDialog(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter, bool save) {
    QFileDialog dialog(parent, title, DialogStartFolder(folder));
    dialog.setNameFilter(filter);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        dialog.setDefaultSuffix(kWatermarkSuffix);
    } else {
        dialog.setOption(QFileDialog::ReadOnly, true);
    }
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

}  // namespace

void TFrame_WTM::InstallFileDialogs() {
    ChoosePicture = [this](const QString& folder) {
        // Every format a photo can be added in makes a logo too.
        return RunFileDialog(this, QStringLiteral("Select Watermark Image"), folder,
                             imaging::KnownPictureFilter(), false);
    };
    const QString filter = QStringLiteral("Watermarks (*.btwm)");
    ChooseWatermarkToOpen = [this, filter](const QString& folder) {
        return RunFileDialog(this, QStringLiteral("Open Watermark"), folder, filter, false);
    };
    ChooseWatermarkToSave = [this, filter](const QString& folder) {
        return RunFileDialog(this, QStringLiteral("Save Watermark"), folder, filter, true);
    };
    // Three outcomes: Yes copies the pictures, No saves them where they are, and Cancel or Escape
    // gives no value, which stops the save. Yes is the default button.
    AskCopyPictures = [this]() -> std::optional<bool> {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Save Watermark"),
            QStringLiteral("Copy the layers' pictures next to the watermark file?\n\n"
                           "Then the file and its pictures can be taken to another "
                           "computer together."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel) {
            return std::nullopt;  // Escape or Cancel: nothing is saved
        }
        return answer == QMessageBox::Yes;
    };
    ReportWatermarkError = [this](const QString& message) {
        QMessageBox::warning(this, QStringLiteral("Add Watermark"), message);
    };
    // No is the default, so Enter keeps the page's layers.
    AskReplaceLayers = [this](const QString& file) {
        return QMessageBox::question(
                   this, QStringLiteral("Open Watermark"),
                   QStringLiteral("Replace the layers on the page with those in %1?\n\n"
                                  "The layers were changed since they were last opened or "
                                  "saved; those changes will be lost.")
                       .arg(QFileInfo(file).fileName()),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
}

TFrame_WTM::~TFrame_WTM() {
    // The steps go while the page is whole: clearing the stack reports to the page.
    FUndoStack->disconnect(this);
    // The preview refers to the engine; it goes first.
    FEngine->OnChanged = nullptr;
    // Deleted by hand so it is gone before FEngine, whose unique_ptr is destroyed only after this
    // body; the null keeps PreviewChanged away from it.
    delete PView;
    PView = nullptr;
}

// ---------------------------------------------------------------- modes and tabs

void TFrame_WTM::SetToolMode(TToolMode mode) {
    using enum TToolMode;
    FToolMode = mode;
    const bool text = mode == Text || mode == TiledText;
    const bool picture = mode == Image || mode == TiledImage;
    const bool tiled = mode == TiledText || mode == TiledImage;
    const bool sliders = text || picture;
    panel_ToolPages->setVisible(mode != Hint);
    panel_WTMHintHolder->setVisible(mode == Hint);
    label_AddMoreWTM->setVisible(sliders);
    panel_TextEditHolder->setVisible(text);
    panel_TextPresetSelHolder->setVisible(text);
    panel_PicSelectHolder->setVisible(picture);
    panel_WTMOpacityHolder->setVisible(sliders);
    panel_WTMSizeHolder->setVisible(sliders);
    panel_WTMSizeByHolder->setVisible(sliders);
    panel_WTMRepeatHolder->setVisible(tiled);
    // A tiled layer shows Repeat in place of the alignment cells.
    panel_WTMAlignHolder->setVisible(sliders && !tiled);
    panel_TiledSelection->setVisible(mode == TileChoice);
    if (mode == TiledImage) {
        label_AddMoreWTM->SetCaptionIndex(2);
    }
    if (mode == Hint) {
        box_Hint->show();
        box_Hint->SetResIdIndex(0);  // the hint's text read again
        FToolTabs.SetCurrent(-1);
        bt_WTMApply->setEnabled(false);
    }
}

// The active tab is filled with the accent colour and carries white text without underline; the
// others are grey with blue underlined text.
void TFrame_WTM::ToolTabsChanged() {
    for (int i = 0; i < FToolTabs.Count(); ++i) {
        TTabInfo& info = FToolTabs.At(i);
        QFont font = info.Tab->font();
        font.setUnderline(!info.Active);
        info.Tab->setFont(font);
        info.Tab->SetColor(info.Active ? kAccent : kLightGrey);
        info.Tab->SetFontColor(info.Active ? QColor(Qt::white) : kBlue);
    }
}

void TFrame_WTM::SetToolTab(int index) {
    if (FToolTabs.CurrentIndex != index) {
        FToolTabs.SetCurrent(index);
    }
    // The add-more caption follows the tab: 0 text, 1 image, 2 tiled.
    label_AddMoreWTM->SetCaptionIndex(index);
}

void TFrame_WTM::tab_WTMXClick(TMyLabel* tab) {
    box_Hint->hide();
    panel_WTMHintHolder->hide();
    const int index = tab->Tag;
    // A click on the tab already current adds no second layer.
    if (FToolTabs.CurrentIndex == index) {
        return;
    }
    SetToolTab(index);
    switch (index) {
        case 0:
            SetToolMode(TToolMode::Text);
            AddLayer(wkText);
            break;
        case 1:
            SetToolMode(TToolMode::Image);
            AddLayer(wkImage);
            WTMPicThumb->Clear();
            break;
        default:
            SetToolMode(TToolMode::TileChoice);  // the user picks the tile kind first
            break;
    }
}

void TFrame_WTM::label_TextTileSelClick() {
    SetToolMode(TToolMode::TiledText);
    AddLayer(wkTiledText);
}

void TFrame_WTM::label_ImageTileSelClick() {
    SetToolMode(TToolMode::TiledImage);
    AddLayer(wkTiledImage);
}

// In a tiled mode the user picks the tile kind again; in Text or Image mode the mode doubles as
// the kind to add; in TileChoice and Hint nothing happens.
void TFrame_WTM::label_AddMoreWTMClick() {
    if (FToolMode == TToolMode::TiledText || FToolMode == TToolMode::TiledImage) {
        SetToolMode(TToolMode::TileChoice);
    } else if (FToolMode == TToolMode::Text || FToolMode == TToolMode::Image) {
        AddLayer(static_cast<int32_t>(FToolMode));
    }
}

// ---------------------------------------------------------------- layers

TWTMInfo* TFrame_WTM::SelectedLayer() {
    return FEngine->SelectedLayer();
}

int TFrame_WTM::SelectedRow() const {
    return FEngine->SelectedRow();
}

// Needs at least one preset: the first one is dereferenced as the style of a new text layer.
void TFrame_WTM::AddLayer(int32_t kind) {
    const TTxtPreset& first = *FPresets->At(0).Preset;
    PushLayerEdit(new TAddLayerCommand(*FEngine, kind, first));
    // The row is read back from the engine's selection after the step; the list takes it with
    // signals blocked, so no click or change handler runs.
    const int row = FEngine->SelectedRow();
    {
        const QSignalBlocker block(CLB_Layers);
        CLB_Layers->AddRow(FEngine->Caption(row));
        CLB_Layers->setCurrentRow(row);
    }
    // The selector shows where the layer was drawn: the centre, or the place its preset
    // gives (ShowLayer below).
    const TWTMInfo& layer = FEngine->Layer(row);
    if (IsTextKind(kind)) {
        const QSignalBlocker block(CB_TextPreset);
        // The combo shows the first preset, the one the new text layer copied.
        CB_TextPreset->setCurrentIndex(0);
    }
    ShowLayer(layer);
    AppFlags().LayersNotApplied = true;
    if (IsTextKind(kind)) {
        // The default text is selected, so typing replaces it.
        EB_WTMText->selectAll();
        EB_WTMText->setFocus();
    }
    UpdateApplyButton();
    UpdateLayerCommands();
}

void TFrame_WTM::ShowLayer(const TWTMInfo& layer) {
    {
        // The sliders take the layer's values; they already are the layer's, so nothing is
        // rendered again for them. Their value captions follow them all the same.
        const QScopedValueRollback showing(FShowingLayer, true);
        TB_Opacity->setValue(layer.Opacity);
        TB_Repeat->setValue(layer.Repeat);
    }
    ShowSizeSlider(layer);
    // No cell is lit while the engine reports an active placement for the layer.
    AlignSelector->SetSelectedAlign(FEngine->HasActivePlacement(layer) ? waNS : layer.Align);
    if (layer.Kind == wkImage || layer.Kind == wkTiledImage) {
        // The picture the layer was given is kept by its object; no need to read the file again.
        WTMPicThumb->Clear();
        if (!layer.ImageFile.isEmpty()) {
            WTMPicThumb->SetPicture(FEngine->Canvas().Object(layer.ObjectId).Bitmap);
        }
    } else {
        EB_WTMText->setText(layer.Text);
        // The combo shows this layer's preset, so the editor opens on what the layer wears.
        if (FPresets->IndexOf(layer.Style.Name) >= 0) {
            SelectPresetByName(layer.Style.Name);
        }
    }
}

// Positions in the view, not batch item ids: with 5 photos and positions 1 and 3 selected it gives
// {1, 3}, with none selected {0, 1, 2, 3, 4}. Empty until PageShown supplies a view.
QList<int> TFrame_WTM::ApplyTargets() const {
    QList<int> targets;
    if (!FView) {
        return targets;
    }
    const bool all = FView->SelectedCount() == 0;
    for (int k = 0; k < FView->Count(); ++k) {
        if (all || FView->IsSelected(k)) {
            targets << k;
        }
    }
    return targets;
}

void TFrame_WTM::UpdateApplyButton() {
    const int selected = FView ? FView->SelectedCount() : 0;
    const int total = FView ? FView->Count() : 0;
    bt_WTMApply->SetCaption(ApplyCaption(selected, total));
    // Enabled by the engine's layers alone; the photo count is only in the caption.
    bt_WTMApply->setEnabled(FEngine->AnyLayerToApply());
    QStringList notes;
    // The stopped-run note and the left-out note share one label, one per line, and it is hidden
    // when both are empty.
    if (FStopped) {
        notes << FStopped->Note + QLatin1Char('.');
    }
    if (const QString leftOut = LeftOutNote(FEngine->LayersLeftOut()); !leftOut.isEmpty()) {
        notes << leftOut;
    }
    const QString note = notes.join(QLatin1Char('\n'));
    label_ApplyNote->setText(note);
    label_ApplyNote->setVisible(!note.isEmpty());
}

void TFrame_WTM::CLB_LayersClick(QPoint position) {
    int row = CLB_Layers->currentRow();
    // The list has already moved its current row; the engine's selection follows it before
    // anything else.
    FEngine->SelectRow(row);
    // Only the selected row's own icon deletes: a click in the empty space under the rows
    // must not take a layer away.
    const bool onSelectedRow =
        row >= 0 && CLB_Layers->visualItemRect(CLB_Layers->item(row)).contains(position);
    if (onSelectedRow &&
        position.x() > CLB_Layers->viewport()->width() - TLayerListBox::kDeleteZone) {
        {
            const QSignalBlocker block(CLB_Layers);
            PushLayerEdit(new TDeleteLayerCommand(*FEngine, row));  // switched off first
            // The item leaves the list and is deleted at the end of this block; the first
            // remaining layer, or none, becomes current, not the deleted one's neighbour.
            const std::unique_ptr<QListWidgetItem> removed(CLB_Layers->takeItem(row));
            CLB_Layers->setCurrentRow(CLB_Layers->count() > 0 ? 0 : -1);
        }
        // The engine's selection is set again from the list, which now holds one row fewer.
        FEngine->SelectRow(CLB_Layers->currentRow());
        UpdateApplyButton();
        row = CLB_Layers->currentRow();
    }
    ShowLayerTools(row);
    UpdateLayerCommands();
    // The focus stays on the list, so that the arrow keys go on moving through the layers.
}

void TFrame_WTM::ShowLayerTools(int row) {
    // With no row the hint takes the place of the tools.
    if (row < 0) {
        SetToolMode(TToolMode::Hint);
        return;
    }
    const TWTMInfo& layer = FEngine->Layer(row);
    // Tool modes Text to TiledImage carry the kinds' numbers, so the kind is cast straight to its
    // mode, as label_AddMoreWTMClick casts the other way.
    SetToolMode(static_cast<TToolMode>(layer.Kind));
    // Tab index from kind: wkText 0, wkImage 1, both tiled kinds 2.
    SetToolTab(layer.Kind <= wkImage ? layer.Kind - 1 : 2);
    if (layer.Kind == wkTiledImage) {
        label_AddMoreWTM->SetCaptionIndex(2);
    }
    ShowLayer(layer);
}

void TFrame_WTM::CLB_LayersClickCheck(int row) {
    if (row < 0 || row >= FEngine->LayerCount()) {
        return;
    }
    // A step is pushed only when the box differs from the layer's Enabled, so a signal that
    // repeats the same state adds nothing to undo.
    if (CLB_Layers->Checked(row) != FEngine->Layer(row).Enabled) {
        PushLayerEdit(new TCheckLayerCommand(*FEngine, row, CLB_Layers->Checked(row)));
    }
    UpdateApplyButton();
}

// ---------------------------------------------------------------- the tools

void TFrame_WTM::TB_OpacityChange() {
    // FShowingLayer is set while ShowLayer only loads the layer's own value, which must not turn
    // into an edit.
    if (!FShowingLayer && SelectedRow() >= 0) {
        PushField(TEditLayerCommand::efOpacity, TB_Opacity->value());
    }
}

void TFrame_WTM::TB_WTMSizeChange() {
    const TWTMInfo* layer = SelectedLayer();
    if (FShowingLayer || !layer) {
        return;
    }
    // The slider holds whichever figure the layer's SizeBy rule uses.
    PushField(
        layer->SizeBy == sbLongEdge ? TEditLayerCommand::efLongEdge : TEditLayerCommand::efSize,
        TB_WTMSize->value());
}

void TFrame_WTM::CB_SizeByChange() {
    if (SelectedRow() < 0) {
        return;
    }
    FEngine->SetSizeBy(SelectedRow(), CB_SizeBy->currentData().toInt());
    // The slider then reloads with the other rule's range and its stored figure.
    ShowSizeSlider(FEngine->Layer(SelectedRow()));
}

void TFrame_WTM::ShowSizeSlider(const TWTMInfo& layer) {
    // Each rule keeps its own figure, so switching back finds the size as it was. The
    // slider's value caption follows; the layer is not drawn again for it.
    const QScopedValueRollback showing(FShowingLayer, true);
    // Blocked so that setting the combo does not re-enter CB_SizeByChange.
    const QSignalBlocker blockChoice(CB_SizeBy);
    const bool longEdge = layer.SizeBy == sbLongEdge;
    CB_SizeBy->setCurrentIndex(CB_SizeBy->findData(longEdge ? sbLongEdge : sbArea));
    // The range is set before the value, or a LongEdge of 5 would first be clamped to the area
    // minimum of 10.
    TB_WTMSize->setRange(longEdge ? 1 : 10, longEdge ? 100 : 200);
    TB_WTMSize->setValue(longEdge ? layer.LongEdge : layer.Size);
}

void TFrame_WTM::TB_RepeatChange() {
    if (!FShowingLayer && SelectedRow() >= 0) {
        // Repeat and alignment go to the engine directly rather than through PushField.
        FEngine->SetRepeat(SelectedRow(), TB_Repeat->value());
    }
}

void TFrame_WTM::AlignSelectorSelect() {
    if (SelectedRow() >= 0) {
        FEngine->PickAlign(SelectedRow(), AlignSelector->SelectedAlign());
    }
}

void TFrame_WTM::EB_WTMTextChange() {
    if (SelectedRow() >= 0) {
        PushField(TEditLayerCommand::efText, EB_WTMText->text());
    }
}

void TFrame_WTM::FillPresetBox() {
    // The list is rebuilt from the preset file and the combo refilled with signals blocked, so no
    // layer takes a style here.
    FPresets = std::make_unique<TTxtPresetList>();
    FPresets->LoadPresets(PresetFile);
    const QSignalBlocker block(CB_TextPreset);
    CB_TextPreset->clear();
    for (int i = 0; i < FPresets->Count(); ++i) {
        CB_TextPreset->addItem(FPresets->At(i).Name);
    }
    CB_TextPreset->setCurrentIndex(0);
}

void TFrame_WTM::CB_TextPresetChange() {
    const int index = CB_TextPreset->currentIndex();
    // An empty combo (-1) or an index past the list does nothing.
    if (SelectedRow() < 0 || index < 0 || index >= FPresets->Count()) {
        return;
    }
    FEngine->SetStyle(SelectedRow(), *FPresets->At(index).Preset);
    if (const TWTMInfo* layer = SelectedLayer()) {
        // A style with its own text or alignment shows it.
        EB_WTMText->setText(layer->Text);
        AlignSelector->SetSelectedAlign(FEngine->HasActivePlacement(*layer) ? waNS : layer->Align);
    }
}

void TFrame_WTM::SelectPresetByName(const QString& name) {
    const QSignalBlocker block(CB_TextPreset);
    // IndexOf gives -1 for an unknown name, which leaves the combo showing no entry.
    CB_TextPreset->setCurrentIndex(FPresets->IndexOf(name));
}

void TFrame_WTM::label_EditTextPresetClick() {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    TTxtPresetDlg editor(this);
    editor.PresetFile = PresetFile;
    // The editor starts from the selected layer's style, and each change it reports is applied at
    // once to that row, captured when the editor opens.
    editor.Source = &FEngine->Layer(row).Style;
    editor.OnPresetChanged = [this, row](const TTxtPreset& preset) {
        FEngine->SetStyle(row, preset);
        const TWTMInfo& layer = FEngine->Layer(row);
        EB_WTMText->setText(layer.Text);
        AlignSelector->SetSelectedAlign(FEngine->HasActivePlacement(layer) ? waNS : layer.Align);
    };
    CentreOnParentWindow(editor);
    if (ExecDialog(editor) == QDialog::Accepted) {
        const QString name = editor.EB_PresetName->text();
        // Re-reading the file changes the listed records in place and appends new names.
        FPresets->LoadPresets(PresetFile);
        const QSignalBlocker block(CB_TextPreset);
        // Entries already in the combo keep their text; only the names beyond its count are
        // appended.
        for (int i = CB_TextPreset->count(); i < FPresets->Count(); ++i) {
            CB_TextPreset->addItem(FPresets->At(i).Name);
        }
        SelectPresetByName(name);
    }
}

void TFrame_WTM::label_AddSpecCharsClick() {
    TSCForm picker(this, true);
    // The picker opens just below the label's top-left corner, two pixels to its left.
    picker.move(label_AddSpecChars->mapToGlobal(QPoint(0, 0)) + QPoint(-2, 4));
    if (ExecDialog(picker) == QDialog::Accepted && !picker.Chosen.isEmpty()) {
        InsertChar(EB_WTMText, picker.Chosen);
    }
}

void TFrame_WTM::bt_OpenPicDiskClick(int tag) {
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    QString folder;
    // Tag 0 browses from the last picture folder, or the default one when that folder is gone; any
    // other tag browses the templates under the data folder and does nothing when they are
    // missing.
    if (tag == 0) {
        folder = FConfig.ReadString(kCommonSection, kLastWTMPicPath, DefaultPictureFolder());
        if (!QFileInfo(folder).isDir()) {
            folder = DefaultPictureFolder();
        }
    } else {
        folder = DataFolder() + QStringLiteral("templates/");
        if (!QFileInfo(folder).isDir()) {
            return;
        }
    }
    const QString file = ChoosePicture(folder);
    if (file.isEmpty()) {
        return;
    }
    if (tag == 0) {
        // Remembered with a trailing delimiter, and before the picture is tried, so even a picture
        // that fails to load sets the next start folder.
        FConfig.WriteString(kCommonSection, kLastWTMPicPath,
                            IncludeTrailingPathDelimiter(QFileInfo(file).absolutePath()));
    }
    // A picture that cannot be read changes nothing.
    if (FEngine->SetLayerPicture(row, file)) {
        WTMPicThumb->SetPicture(FEngine->Canvas().Object(FEngine->Layer(row).ObjectId).Bitmap);
        UpdateApplyButton();
    }
}

// ---------------------------------------------------------------- watermark files

bool TFrame_WTM::OpenWatermarkFile(const QString& path) {
    // The question comes only when the page has layers that differ from FLayersAsKept; with no
    // AskReplaceLayers the layers are replaced without asking.
    if (FEngine->LayerCount() > 0 && WatermarkText(*FEngine) != FLayersAsKept && AskReplaceLayers &&
        !AskReplaceLayers(path)) {
        return false;
    }
    QString error;
    if (!OpenWatermark(*FEngine, path, &error)) {
        if (ReportWatermarkError) {
            ReportWatermarkError(error);
        }
        // On failure the page keeps its layers, its undo steps and its list.
        return false;
    }
    FConfig.WriteString(kCommonSection, kLastWatermark, QFileInfo(path).absoluteFilePath());
    // This snapshot is what a later open compares the page's layers with.
    FLayersAsKept = WatermarkText(*FEngine);
    FUndoStack->clear();  // the layers the steps refer to are gone
    RefillLayerList();
    ShowLayerTools(FEngine->SelectedRow());
    // An opened file with layers counts as not yet applied.
    AppFlags().LayersNotApplied = FEngine->LayerCount() > 0;
    UpdateApplyButton();
    UpdateLayerCommands();
    return true;
}

void TFrame_WTM::label_OpenWatermarkClick() {
    const QString last = FConfig.ReadString(kCommonSection, kLastWatermark, QString());
    const QString file = ChooseWatermarkToOpen(ExistingFolderOrDefault(QFileInfo(last).path()));
    if (!file.isEmpty() && OpenWatermarkFile(file)) {
        // The watermark's credits go into the photos with it; one that names nobody leaves
        // the user's own as they are. Only a watermark the user opens brings them: the one
        // opened again at start-up would undo what the user typed since.
        const imaging::TMetadataSettings credits = WatermarkCredits(file);
        // Compared with a default-constructed value: a file with no credits leaves the
        // configuration alone.
        if (!(credits == imaging::TMetadataSettings())) {
            WriteCredits(FConfig, credits, true);
        }
    }
}

void TFrame_WTM::label_SaveWatermarkClick() {
    if (FEngine->LayerCount() == 0) {
        if (ReportWatermarkError) {
            ReportWatermarkError(
                QStringLiteral("There is no layer to save yet: add a text or "
                               "a picture first."));
        }
        return;
    }
    const QString last = FConfig.ReadString(kCommonSection, kLastWatermark, QString());
    QString file = ChooseWatermarkToSave(ExistingFolderOrDefault(QFileInfo(last).path()));
    if (file.isEmpty()) {
        return;
    }
    // A name without a suffix gets one: "logo" becomes "logo.btwm", while "logo.txt" keeps its
    // own.
    if (QFileInfo(file).suffix().isEmpty()) {
        file += QLatin1Char('.') + kWatermarkSuffix;
    }
    bool pictures = false;
    // The copy question is asked only when some layer has a picture; without one the save goes on
    // with copying off.
    for (int row = 0; row < FEngine->LayerCount(); ++row) {
        pictures = pictures || !FEngine->Layer(row).ImageFile.isEmpty();
    }
    const std::optional<bool> copy =
        pictures && AskCopyPictures ? AskCopyPictures() : std::optional<bool>(false);
    if (!copy) {
        return;
    }
    QString error;
    // The credits saved are those read from the configuration.
    if (!SaveWatermark(*FEngine, file, *copy, &error, ReadCredits(FConfig))) {
        if (ReportWatermarkError) {
            ReportWatermarkError(error);
        }
        return;
    }
    FConfig.WriteString(kCommonSection, kLastWatermark, QFileInfo(file).absoluteFilePath());
    // The saved layers become the reference for the next open's question.
    FLayersAsKept = WatermarkText(*FEngine);
}

void TFrame_WTM::OfferLastWatermark() {
    // Runs only while the page has no layers, and then once; the flag is set before the checks, so
    // a switched-off or missing file is not looked at again.
    if (FOfferedLast || FEngine->LayerCount() > 0) {
        return;
    }
    FOfferedLast = true;
    const QString last = FConfig.ReadString(kCommonSection, kLastWatermark, QString());
    // Only the value 0, blanks trimmed, turns the offer off; a missing key means on.
    if (FConfig.ReadString(kCommonSection, kOfferLastWatermark, QStringLiteral("1")).trimmed() ==
            QLatin1String("0") ||
        last.isEmpty() || !QFileInfo(last).isFile()) {
        return;  // switched off, never saved, or gone: nothing to say
    }
    // Failures are shown through ReportWatermarkError; no credits are taken from this file.
    OpenWatermarkFile(last);
}

// ---------------------------------------------------------------- preview and zoom

void TFrame_WTM::PreviewChanged() {
    // While frozen, changes are not shown; bt_WTMApplyClick calls this again once the run ends.
    if (PView && !FPreviewFrozen) {
        PView->Refresh();
    }
}

void TFrame_WTM::PViewObjectMoveResize(int objectId, bool ofSelectedLayer) {
    if (ofSelectedLayer) {
        // Moving the selected layer's object by hand leaves no alignment cell lit.
        AlignSelector->SetSelectedAlign(waNS);
    }
    // FDragStart holds the state each object had when its drag started; an object not in it makes
    // no undo step.
    const auto start = FDragStart.find(objectId);
    if (start == FDragStart.end()) {
        return;
    }
    QString caption;
    // The caption names the step; if several rows share the object, the last one's caption is
    // used.
    for (int row = 0; row < FEngine->LayerCount(); ++row) {
        if (FEngine->Layer(row).ObjectId == objectId) {
            caption = FEngine->Caption(row);
        }
    }
    const TWTMEngine::TDragState after = FEngine->DragState(objectId);
    if (caption.isEmpty() || after == start->second) {
        return;
    }
    PushLayerEdit(new TDragLayerCommand(*FEngine, caption, start->second, after));
    // The start moves on to the state just recorded, so a later call pushes only the change since
    // this one.
    start->second = after;
}

void TFrame_WTM::TB_ZoomChange() {
    PView->SetZoom(TB_Zoom->value());
    label_ZoomPerc->SetCaption(QString::number(TB_Zoom->value()) + QLatin1Char('%'));
}

void TFrame_WTM::ZoomBy(int steps) {
    constexpr int kStep = 10;
    int zoom = TB_Zoom->value();
    // From a fitted zoom such as 87 %, the first step goes to 90 % or 80 %.
    zoom =
        steps > 0 ? (zoom / kStep + steps) * kStep : ((zoom + kStep - 1) / kStep + steps) * kStep;
    // Clamped to the slider's own range.
    TB_Zoom->setValue(std::clamp(zoom, TB_Zoom->minimum(), TB_Zoom->maximum()));
}

void TFrame_WTM::InstallZoomKeys() {
    // + (or = beside it, without Shift) and -, on the keypad too, wherever the focus is on
    // the page; a text field takes them as letters first.
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::Key_Plus), 1},           {QKeySequence(Qt::Key_Equal), 1},
        {QKeySequence(Qt::Key_Minus), -1},         {QKeySequence(QKeySequence::ZoomIn), 1},
        {QKeySequence(QKeySequence::ZoomOut), -1},
    };
    for (const auto& [sequence, steps] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // Active while the focus is anywhere in the page, not only in the preview.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Each shortcut captures its own step count by value.
        connect(shortcut, &QShortcut::activated, this, [this, s = steps] { ZoomBy(s); });
    }
}

void TFrame_WTM::bt_FitToWndClick() {
    const int fitted = PView->FitToWindow();
    TB_Zoom->setValue(fitted);  // a move of the slider sets the preview to that whole percent
}

void TFrame_WTM::bt_ActualPixClick() {
    TB_Zoom->setValue(100);
    // setValue(100) emits nothing when the slider already reads 100; the preview is then reset
    // directly when its zoom or transform is still off.
    if (PView->Zoom() != 100 || !PView->transform().isIdentity()) {
        TB_ZoomChange();
    }
}

void TFrame_WTM::MViewClick(QMouseEvent* event) {
    if (!FView) {
        return;
    }
    const int index = FView->ClickIndexAt(event->position().toPoint());
    // A click beside every thumbnail clears the selection and reports it as a deselection of -1,
    // which updates the Apply caption.
    if (index < 0) {
        FView->DeselectAll();
        if (FView->OnImageDeselect) {
            FView->OnImageDeselect(-1);
        }
        return;
    }
    ShowPhotoAt(index);
}

void TFrame_WTM::ShowPhotoAt(int index) {
    FEngine->ShowPhoto(*FView, index);
    // The tools reload the selected layer, so the alignment cells follow what the engine reports
    // for it on the photo now shown.
    if (const TWTMInfo* layer = SelectedLayer()) {
        ShowLayer(*layer);
    }
}

void TFrame_WTM::PageShown(TSharedThumbs& thumbs) {
    // The shared thumbnail view moves into this page's holder; without one the page shows no
    // photos and Apply does nothing.
    TakeThumbs(thumbs, panel_MViewHolder);
    FView = thumbs.View;
    if (!FView) {
        return;
    }
    // A strip under the preview: one row of small cells, scrolled sideways.
    FView->SetHorizontal(true);
    FView->ThumbWidth = FView->ThumbHeight = 82;
    FView->HorizSpacing = 14;
    FView->VertSpacing = 6;
    TThumbsHandlers handlers;
    handlers.OnImageDraw = thumbs.Draw;
    handlers.OnClick = [this](QMouseEvent* event) { MViewClick(event); };
    handlers.OnKeySelect = [this](int index) { ShowPhotoAt(index); };
    // The Apply caption counts the photos it will mark.
    handlers.OnImageSelect = [this](int) { UpdateApplyButton(); };
    handlers.OnImageDeselect = [this](int) { UpdateApplyButton(); };
    handlers.OnKeyDown = [this](QKeyEvent* event) {
        // Ctrl+A selects every photo and recounts the Apply caption.
        if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
            FView->SelectAll();
            UpdateApplyButton();
        }
    };
    FView->SetHandlers(handlers);
    // A page starts with nothing selected: what another page selected is not what Apply
    // should work on.
    FView->DeselectAll();
    UpdateApplyButton();
    FEngine->ShowPhoto(*FView, 0);
    // The whole photo in sight, so that a new layer (centred by default) is seen where it
    // lands. Once more when the page has its final size, as it may not have it yet.
    bt_FitToWndClick();
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) {
            bt_FitToWndClick();
        }
    });
    OfferLastWatermark();
    if (const TWTMInfo* layer = SelectedLayer()) {
        ShowLayer(*layer);
    }
    if (FView->focusPolicy() != Qt::NoFocus) {
        FView->setFocus();
    }
}

// ---------------------------------------------------------------- apply

QList<int> TFrame_WTM::ItemsOf(const QList<int>& positions) const {
    // Maps view positions to batch item ids through ImageId; FStopped keeps ids, not positions.
    QList<int> items;
    for (const int k : positions) {
        items << FView->ImageId(k);
    }
    return items;
}

void TFrame_WTM::SelectItems(const QList<int>& itemIndexes) {
    // Selects by id; ids that no position of the view carries are passed over.
    FView->DeselectAll();
    for (int k = 0; k < FView->Count(); ++k) {
        if (itemIndexes.contains(FView->ImageId(k))) {
            FView->Select(k, true);
        }
    }
}

// Returns false only when the user cancels the question; *asked tells the caller that a choice
// between the rest and all was made.
bool TFrame_WTM::ChooseRest(const QList<int>& targets, bool* asked) {
    *asked = false;
    if (!FStopped) {
        return true;
    }
    // Only the photos still in the batch count; a new choice of photos starts afresh.
    const auto alive = [this](const QList<int>& items) {
        QList<int> kept;
        for (const int index : items) {
            if (FBatch.Item(index)) {
                kept << index;
            }
        }
        return kept;
    };
    // Example: a run over items {3, 5, 8} stopped before reaching {5, 8}; with 8 removed since,
    // items become {3, 5} and the rest {5}, and the question reads 1 of 2.
    const QList<int> items = alive(FStopped->Items);
    const QList<int> rest = alive(FStopped->Unreached);
    QList<int> chosen = ItemsOf(targets);
    std::sort(chosen.begin(), chosen.end());
    QList<int> sortedItems = items;
    std::sort(sortedItems.begin(), sortedItems.end());
    // The same run when nothing is selected, or when the selected items, sorted, are exactly the
    // stopped run's items.
    const bool sameRun = FView->SelectedCount() == 0 || chosen == sortedItems;
    // A different choice, nothing left, or no AskRemaining drops the stopped run, and the Apply
    // goes on as usual.
    if (!sameRun || rest.isEmpty() || !AskRemaining) {
        FStopped.reset();
        return true;
    }
    *asked = true;
    switch (AskRemaining(static_cast<int>(rest.size()), static_cast<int>(items.size()))) {
        case TRestChoice::Remaining:
            // FStopped is kept here; bt_WTMApplyClick still needs its items.
            SelectItems(rest);
            return true;
        case TRestChoice::All:
            SelectItems(items);
            return true;
        case TRestChoice::Cancel:
            break;
    }
    // Cancel keeps FStopped, so the next Apply asks again.
    return false;
}

void TFrame_WTM::bt_WTMApplyClick() {
    if (!FView || !FEngine->AnyLayerToApply()) {
        return;
    }
    bool askedRest = false;
    if (!ChooseRest(ApplyTargets(), &askedRest)) {
        return;
    }
    // Read again: ChooseRest may have changed the selection.
    const QList<int> targets = ApplyTargets();
    // Counts the targets whose batch item is already marked; an item that is gone counts as
    // unmarked.
    const auto already = std::count_if(targets.begin(), targets.end(), [this](int k) {
        const TBatchItem* item = FBatch.Item(FView->ImageId(k));
        return item && item->Watermarked;
    });
    // After a stopped run the user has just chosen between the rest and all again.
    if (!askedRest && already > 0 && AskReapply &&
        !AskReapply(static_cast<int>(already), static_cast<int>(targets.size()))) {
        return;
    }
    // "All again" and "the rest" both belong to the run that was stopped.
    const QList<int> runItems = askedRest ? FStopped->Items : ItemsOf(targets);
    // Cleared before the run, so a run that completes leaves no stopped state behind.
    FStopped.reset();
    TWTMEngine::TApplyResult result;
    {
        const TRunGuard guard(this, true);
        // The run draws each photo's layers on the canvas without its pixels: the preview
        // keeps showing the photo it showed until the run has shown its result.
        const QScopedValueRollback frozen(FPreviewFrozen, true);
        result = FEngine->ApplyWatermark(*FView, FStatBar);
    }
    // The preview refresh held back during the run happens now.
    PreviewChanged();
    if (result.Cancelled) {
        // The layers stay on, so a new Apply can do the photos this run never came to.
        FStopped = TStoppedRun{runItems, result.Unreached, result.StoppedText()};
        FStatBar.ShowStopped(result.StoppedText());
    } else {
        // Only a completed run clears the not-applied flag.
        AppFlags().LayersNotApplied = false;
    }
    {
        // After a full run every applied layer is switched off, the last one left selected.
        const QSignalBlocker block(CLB_Layers);
        for (int row = 0; row < CLB_Layers->count(); ++row) {
            // The checkboxes are reloaded from the engine, as the run changed the layers' Enabled
            // state.
            CLB_Layers->SetChecked(row, FEngine->Layer(row).Enabled);
        }
        CLB_Layers->setCurrentRow(FEngine->SelectedRow());
        CLB_Layers->viewport()->update();
    }
    // The photos now carry the layers; a step back over the run would leave them marked
    // with layers the page no longer shows.
    FUndoStack->clear();
    UpdateApplyButton();
    UpdateLayerCommands();
    // Photos left unmarked are listed after the run, whether it completed or was cancelled.
    if (const TSkippedPhotos notDone = result.NotDone(); !notDone.isEmpty() && ReportSkipped) {
        ReportSkipped(SkippedLines(notDone));
    }
    // Only a completed run with the box ticked moves on to page 2.
    if (!result.Cancelled && CB_SaveOnDone->isChecked()) {
        Q_EMIT OnGotoPage(2);
    }
}
