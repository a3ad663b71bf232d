#pragma once

#include <QListWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "controls/TabList.h"
#include "controls/pageframe.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/txtpreset.h"
#include "watermark/engine/wtminfo.h"

class QAction;
class QCheckBox;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QUndoCommand;
class QUndoStack;
class QVariant;
class QVBoxLayout;
class TAlignSelector;
class TBatch;
class TBTConfig;
class TFrame_StatBar;
class TMyHintWnd;
class TMyLabel;
class TMyPanel;
class TPreviewView;
class TThumbsView;
class TWTMEngine;

// The layer list: a check box, the caption and a delete icon per row, drawn by the page's
// own rules. A press on a check box toggles it for that row; a click anywhere reports where.
class TLayerListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TLayerListBox(QWidget* parent = nullptr);

    static constexpr int kRowHeight = 24;
    static constexpr int kCheckWidth = 20;  // the check box column at the left
    static constexpr int kDeleteZone = 20;  // the delete icon's column at the right

    void AddRow(const QString& caption);
    bool Checked(int row) const;
    void SetChecked(int row, bool on);  // fires nothing
    // As a click on the delete icon of the current row.
    void ClickDeleteIcon();

Q_SIGNALS:
    void ClickCheck(int row);       // the user changed a row's check box
    void Clicked(QPoint position);  // a click in the client area (x < 0: from the keyboard)

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A small picture box: the picture fitted, its transparent parts over a chequer board.
class TPicThumb : public QWidget {
    Q_OBJECT
public:
    explicit TPicThumb(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    void Clear() { SetPicture(QImage()); }
    const QImage& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};

// What the tool area shows: the hint while no layer is chosen, the tools of one layer kind
// (the same numbers as the kinds), or the choice between a text and a picture tile.
enum class TToolMode : int32_t {
    Hint = 0,
    Text = wkText,
    Image = wkImage,
    TiledText = wkTiledText,
    TiledImage = wkTiledImage,
    TileChoice = 5,
};

// The widgets of the Add Watermark page.
struct TWTMControls {
    TMyLabel* label_WTMToolsTitle = nullptr;
    TMyPanel* panel_WTMToolsHeader = nullptr;
    TMyLabel* tab_WTMText = nullptr;
    TMyLabel* tab_WTMImage = nullptr;
    TMyLabel* tab_WTMTiled = nullptr;
    TMyPanel* panel_ToolPages = nullptr;
    TMyLabel* label_AddMoreWTM = nullptr;
    TMyPanel* panel_TextEditHolder = nullptr;
    QLineEdit* EB_WTMText = nullptr;
    TMyLabel* label_AddSpecChars = nullptr;
    TMyPanel* panel_TextPresetSelHolder = nullptr;
    QComboBox* CB_TextPreset = nullptr;
    TMyLabel* label_EditTextPreset = nullptr;
    TMyPanel* panel_PicSelectHolder = nullptr;
    TPicThumb* WTMPicThumb = nullptr;
    TMyLabel* label_SelWTMPic1 = nullptr;
    TMyLabel* bt_OpenPicDisk = nullptr;
    TMyLabel* label_SelWTMPic2 = nullptr;
    TMyLabel* bt_OpenTemplates = nullptr;
    TMyPanel* panel_TiledSelection = nullptr;
    TMyLabel* label_TextTileSel = nullptr;
    TMyLabel* label_OR = nullptr;
    TMyLabel* label_ImageTileSel = nullptr;
    TMyLabel* label_TileQuestWord = nullptr;
    TMyPanel* panel_WTMOpacityHolder = nullptr;
    QSlider* TB_Opacity = nullptr;
    TMyLabel* label_OpacityValue = nullptr;  // each slider's value, kept beside its caption
    TMyPanel* panel_WTMSizeHolder = nullptr;
    QSlider* TB_WTMSize = nullptr;
    TMyLabel* label_SizeValue = nullptr;
    TMyPanel* panel_WTMSizeByHolder = nullptr;
    QComboBox* CB_SizeBy = nullptr;  // what the size slider measures: area or long edge
    TMyPanel* panel_WTMRepeatHolder = nullptr;
    QSlider* TB_Repeat = nullptr;
    TMyLabel* label_RepeatValue = nullptr;
    TMyPanel* panel_WTMAlignHolder = nullptr;
    TAlignSelector* AlignSelector = nullptr;
    TMyPanel* panel_WTMHintHolder = nullptr;
    TMyHintWnd* box_Hint = nullptr;
    TMyLabel* label_WTMLayersTitle = nullptr;
    TMyPanel* panel_LayersHolder = nullptr;
    TLayerListBox* CLB_Layers = nullptr;
    // The layer commands: the list's keys and the menu of its rows.
    QAction* act_LayerUp = nullptr;
    QAction* act_LayerDown = nullptr;
    QAction* act_LayerDuplicate = nullptr;
    QAction* act_LayerDelete = nullptr;
    // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y, wherever the focus is on the page.
    QAction* act_Undo = nullptr;
    QAction* act_Redo = nullptr;
    TMyPanel* panel_WatermarkFile = nullptr;
    TMyLabel* label_OpenWatermark = nullptr;
    TMyLabel* label_SaveWatermark = nullptr;
    TMyPanel* panel_ApplyHolder = nullptr;
    QLabel* label_ApplyNote = nullptr;  // why a layer is left out
    TMyLabel* bt_WTMApply = nullptr;
    QCheckBox* CB_SaveOnDone = nullptr;
    TPreviewView* PView = nullptr;
    TMyPanel* panel_Zoom = nullptr;
    QSlider* TB_Zoom = nullptr;
    TMyLabel* label_ZoomPerc = nullptr;
    TMyLabel* bt_FitToWnd = nullptr;
    TMyPanel* panel_ActualPix = nullptr;
    TMyLabel* bt_ActualPix = nullptr;
    TMyPanel* panel_MViewHolder = nullptr;
};

// The Add Watermark page: watermark tools and the layer list at the left, the preview with
// its zoom and the batch's thumbnails at the right.
class TFrame_WTM : public TPageFrame, private TWTMControls {
    Q_OBJECT
public:
    TFrame_WTM(TBTConfig& config, TFrame_StatBar& statBar, TBatch& batch,
               QWidget* parent = nullptr);
    ~TFrame_WTM() override;

    // The page becomes visible: takes over the thumbnails strip and shows its first photo.
    void PageShown(TSharedThumbs& thumbs) override;

    TWTMEngine& Engine() { return *FEngine; }
    TToolMode ToolMode() const { return FToolMode; }
    void SetToolMode(TToolMode mode);
    void AddLayer(int32_t kind);
    void ShowLayer(const TWTMInfo& layer);
    void UpdateApplyButton();
    void FillPresetBox();
    const TTxtPresetList& Presets() const { return *FPresets; }

    // Where presets are read from and saved to; the data folder's file unless set.
    QString PresetFile;
    // The picture dialog: returns the chosen file or "" (a file dialog unless replaced).
    std::function<QString(const QString& folder)> ChoosePicture;
    // Runs the preset editor modally (exec unless replaced, so tests can drive it).
    std::function<int(QDialog& dialog)> ExecDialog;
    // Tells the user which photos the apply run could not watermark (a message unless replaced).
    std::function<void(const QStringList& files)> ReportSkipped;
    // Asks once before photos that already carry an applied watermark get the layers again:
    // `already` of the `total` photos Apply is about to mark. True goes on (a question box
    // unless replaced).
    std::function<bool(int already, int total)> AskReapply;
    // After a run the user stopped, a new Apply over the same photos asks what to mark: the
    // `remaining` photos that run never came to, all `total` again, or nothing (a question
    // box unless replaced).
    enum class TRestChoice { Remaining, All, Cancel };
    std::function<TRestChoice(int remaining, int total)> AskRemaining;

    // The watermark file dialogs: return the chosen file or "" (file dialogs unless replaced).
    std::function<QString(const QString& folder)> ChooseWatermarkToOpen;
    std::function<QString(const QString& folder)> ChooseWatermarkToSave;
    // Whether the layers' pictures are copied beside the saved file, or nothing (the save
    // is called off). A question unless replaced; asked only when a layer has a picture.
    std::function<std::optional<bool>()> AskCopyPictures;
    // Tells why a watermark file was not opened or saved (a message unless replaced).
    std::function<void(const QString& message)> ReportWatermarkError;
    // Whether layers changed since the last open or save may give way to those of `file`
    // (a question unless replaced).
    std::function<bool(const QString& file)> AskReplaceLayers;

    // Replaces the layers with the file's and shows them; remembers the file. False (with
    // the reason told) when the file is refused.
    bool OpenWatermarkFile(const QString& path);

    // ---- handlers
    void label_OpenWatermarkClick();
    void label_SaveWatermarkClick();
    void tab_WTMXClick(TMyLabel* tab);
    void label_AddMoreWTMClick();
    void label_TextTileSelClick();
    void label_ImageTileSelClick();
    void CLB_LayersClick(QPoint position);
    void CLB_LayersClickCheck(int row);
    void TB_OpacityChange();
    void TB_WTMSizeChange();
    void CB_SizeByChange();
    void TB_RepeatChange();
    void AlignSelectorSelect();
    void EB_WTMTextChange();
    void CB_TextPresetChange();
    void label_EditTextPresetClick();
    void label_AddSpecCharsClick();
    void bt_OpenPicDiskClick(int tag);
    void TB_ZoomChange();
    // The zoom `steps` tens of percent in (above 0) or out, to whole tens and within the
    // slider's range: the + and - keys and Ctrl with the mouse wheel.
    void ZoomBy(int steps);
    // The selected layer one place down the list (drawn over the next one) or up, and a
    // copy of it; each does nothing where it cannot.
    void MoveSelectedLayer(int delta);
    void DuplicateSelectedLayer();
    // Takes back the last layer edit, or brings back the last one taken back, and says so
    // in the status bar. False when there is none or a run is under way.
    bool UndoLayerEdit();
    bool RedoLayerEdit();
    // The layer edits that can be taken back. Apply and opening a watermark file clear it:
    // the layers they leave are a new start.
    QUndoStack& UndoStack() { return *FUndoStack; }
    void bt_FitToWndClick();
    void bt_ActualPixClick();
    void bt_WTMApplyClick();
    void MViewClick(QMouseEvent* event);
    void ShowPhotoAt(int index);

    // The page's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    TWTMControls& Controls() { return *this; }
    const TWTMControls& Controls() const { return *this; }

Q_SIGNALS:
    void OnGotoPage(int index);

private:
    void BuildToolColumn(QWidget* column);
    void BuildToolTabs(QWidget* column, QVBoxLayout* layout);
    void BuildToolPages(QWidget* column, QVBoxLayout* layout);
    void BuildTextEditor(QVBoxLayout* tools);
    void BuildPresetChooser(QVBoxLayout* tools);
    void BuildPictureChooser(QVBoxLayout* tools);
    void BuildTileChoice(QVBoxLayout* tools);
    void BuildSliders(QHBoxLayout* settings);
    void BuildSizeByChoice(QBoxLayout* side);
    void ShowSizeSlider(const TWTMInfo& layer);  // range and position of the layer's rule
    void BuildAlignPanel(QBoxLayout* side);
    void BuildHintPanel(QWidget* column, QVBoxLayout* layout);
    void BuildLayerPanel(QWidget* column, QVBoxLayout* layout);
    void BuildWatermarkFileRow(QWidget* column, QVBoxLayout* layout);
    void BuildApplyPanel(QWidget* column, QVBoxLayout* layout);
    void BuildLayerCommands();
    void BuildPreviewColumn(QWidget* column);
    void InstallZoomKeys();
    void InstallUndoKeys();
    // Runs the edit and keeps it for Ctrl+Z.
    void PushLayerEdit(QUndoCommand* command);
    // A figure or the text of the selected layer, as a step; `field` is a
    // TEditLayerCommand::TField.
    void PushField(int field, const QVariant& value);
    void UpdateUndoActions();
    // The list, tools and Apply shown again after an undo or a redo.
    void LayersRestored();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RefillLayerList();  // the rows again from the engine, its selection current
    void UpdateLayerCommands();
    void ToolTabsChanged();
    void InstallFileDialogs();
    void ShowLayerTools(int row);  // the tools of the layer in `row` (-1: the hint)
    void OfferLastWatermark();
    void SetToolTab(int index);  // current tab without adding a layer
    void PreviewChanged();
    void PViewObjectMoveResize(int objectId, bool ofSelectedLayer);
    TWTMInfo* SelectedLayer();
    int SelectedRow() const;
    void SelectPresetByName(const QString& name);
    // The photos Apply will mark: the selected ones, or all when none is selected.
    QList<int> ApplyTargets() const;
    // For a new Apply after a stopped one: selects the photos the user chose to mark (the
    // rest, or all again). False when the user called it off.
    bool ChooseRest(const QList<int>& targets, bool* asked);
    void SelectItems(const QList<int>& itemIndexes);
    QList<int> ItemsOf(const QList<int>& positions) const;

    // The run the user stopped last, while a new Apply may still finish it.
    struct TStoppedRun {
        QList<int> Items;      // item Indexes the run was given
        QList<int> Unreached;  // ...and those it never came to
        QString Note;          // "Stopped after 7 of 40 photos"
    };
    std::optional<TStoppedRun> FStopped;

    TBTConfig& FConfig;
    TFrame_StatBar& FStatBar;
    TBatch& FBatch;
    std::unique_ptr<TWTMEngine> FEngine;
    std::unique_ptr<TTxtPresetList> FPresets;
    TTabList FToolTabs;
    TToolMode FToolMode = TToolMode::Hint;
    TThumbsView* FView = nullptr;
    QUndoStack* FUndoStack = nullptr;
    // Each object as it lay when the mouse was pressed on the preview, by object id: a drag
    // is one step from there to where it is let go.
    std::map<int, TWTMEngine::TDragState> FDragStart;
    bool FOfferedLast = false;    // the last watermark is offered once per run
    bool FPreviewFrozen = false;  // while Apply runs, the preview keeps what it shows
    QString FLayersAsKept;        // the layers as last opened or saved, as the file holds them
    bool FShowingLayer = false;   // the sliders are taking a layer's values, not the user's
};
