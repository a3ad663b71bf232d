#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/photostep.h"
#include "imaging/picture.h"
#include "watermark/engine/canvas.h"
#include "watermark/engine/contrast.h"
#include "watermark/engine/placeholders.h"
#include "watermark/engine/textbox.h"
#include "watermark/engine/wtminfo.h"

class TBatch;
struct TBatchItem;
struct TMarkRecipe;
class TProcessReport;
class TThumbStrip;

// The watermark pipeline behind the Add Watermark page: the layer list, the canvas that the
// preview shows, the rendering of each layer in photo pixels, and the apply run that burns
// the layers into working copies. The page only wires its controls to these operations.
class TWTMEngine {
public:
    // `logicalDpi`: the screen's logical pixels per inch, which turn point sizes into pixels.
    explicit TWTMEngine(TBatch& batch, double logicalDpi = 96.0);
    ~TWTMEngine();

    TWTMCanvas& Canvas() { return FCanvas; }
    const TWTMCanvas& Canvas() const { return FCanvas; }
    int PreviewItemId() const { return FPreviewItemId; }
    double Dpi() const { return FDpi; }

    // Called after every change the preview should repaint for.
    std::function<void()> OnChanged;

    // ---- the layer list
    int LayerCount() const { return static_cast<int>(FLayers.size()); }
    TWTMInfo& Layer(int row) { return *FLayers.at(static_cast<size_t>(row)).Info; }
    const QString& Caption(int row) const { return FLayers.at(static_cast<size_t>(row)).Caption; }
    int SelectedRow() const { return FSelectedRow; }
    void SelectRow(int row);
    TWTMInfo* SelectedLayer();

    // A new layer of `kind` (text kinds take `firstStyle`), checked and selected; text kinds
    // are rendered at once. Returns its row.
    int AddLayer(int32_t kind, const TTxtPreset& firstStyle);
    // Switches the layer off and removes it; row 0 is selected afterwards (-1 when none left).
    void DeleteLayer(int row);
    // A layer taken out of the list whole, so that it can be put back as it was: its
    // object and tiles stay on the canvas, hidden, and its placements on photos stay too.
    struct TDetachedLayer {
        QString Caption;
        std::unique_ptr<TWTMInfo> Info;
        bool WasEnabled = false;
    };
    // As DeleteLayer, handing the layer back; an empty one when `row` is no row.
    TDetachedLayer TakeLayer(int row);
    // Puts a taken layer back at `row` (clamped to the list), switched on or off as it was,
    // and selects it.
    void PutLayer(int row, TDetachedLayer layer);
    // The rows are the stack: row 0 is drawn first, the last row on top of all others.
    // Moves the layer of `row` to `to` and selects it there; false when either is no row.
    bool MoveLayer(int row, int to);
    // A copy of the layer right above it in the stack, with everything the layer has (its
    // own placements on photos too) and a caption of its own; the copy is selected. Returns
    // its row, or -1 when `row` is no row.
    int DuplicateLayer(int row);
    // The check box: takes part in preview and apply or not. Not re-rendered.
    void SetLayerEnabled(int row, bool enabled);
    bool AnyLayerEnabled() const;
    // A layer that has something to draw: a picture layer needs its picture.
    static bool HasContent(const TWTMInfo& layer);
    // Whether Apply has anything to draw: a switched-on layer with content.
    bool AnyLayerToApply() const;
    // The captions of switched-on layers that Apply leaves out, as they have nothing to draw.
    QStringList LayersLeftOut() const;

    // Edits from the page's controls, each re-rendering as the page does.
    void SetOpacity(int row, int opacity);
    void SetSize(int row, int size);
    void SetSizeBy(int row, int32_t sizeBy);
    void SetLongEdge(int row, int percent);
    void SetRepeat(int row, int repeat);
    void PickAlign(int row, int32_t align);  // also switches off the shown photo's own placement
    void SetText(int row, const QString& text);
    void SetStyle(int row, const TTxtPreset& style);
    // A picture chosen for a picture layer (format from content). False when it cannot be read.
    bool SetLayerPicture(int row, const QString& path, QString* error = nullptr);

    // Whether the photo shown has its own active placement for the layer.
    bool HasActivePlacement(const TWTMInfo& layer) const;

    // ---- rendering
    // Shows the photo of thumbnail k and renders every layer on it. False when the photo
    // cannot be read; the canvas then holds no photo.
    bool ShowPhoto(const TThumbStrip& strip, int k);
    // `shrunk`: a small copy of the item's current file if one is at hand (the strip's
    // thumbnail); without one, automatic colours read the file again when they need it.
    bool ShowItem(int itemIndex, const QImage& shrunk = QImage());
    void RenderAll();
    void RenderLayer(TWTMInfo& layer);
    void DrawTextBox(const TWTMInfo& layer, QImage& bitmap) const;
    // The layer's text as drawn on the photo shown: its placeholders filled in.
    QString DrawnText(const TWTMInfo& layer) const;
    const TPhotoFacts& ShownFacts() const { return FFacts; }
    // A small copy of the photo shown, read with shrink-on-load on first use; automatic
    // colours read the brightness under a layer from it.
    const QImage& ShrunkPhoto();
    void UseShrunk(const QImage& shrunk, const QString& path);
    // The text box's size in bitmap pixels, before any scaling. A box of more than
    // kMaxTextBoxPixels is not drawn: no photo needs one, and it would take gigabytes.
    QSize TextBoxSize(const TWTMInfo& layer) const;
    // Why the layers cannot be drawn on the photo whose details the texts quote (a text box
    // over kMaxTextBoxPixels), or "".
    QString TextTooLarge() const;
    void ScaleLayer(TWTMInfo& layer, bool move);
    void PlaceLayer(TWTMInfo& layer, bool move);
    void StretchTextBox(TWTMInfo& layer);
    void BuildTiles(TWTMInfo& layer);

    // Flattens every visible layer and object into the photo (LayersMergeAll); the tile
    // layers are gone afterwards, so every layer's TileLayer is -1 again.
    void MergeAll(bool smooth);

    // The user moved or resized an object by (dx, dy): records the shown photo's own
    // placement. Returns true when the object belongs to the selected layer (the page's
    // alignment selector then shows "not set").
    bool RecordDrag(int objectId, int dx, int dy);
    // An object's rectangle and the placement one photo keeps for it, as a drag found or
    // left them.
    struct TDragState {
        int ItemIndex = -1;
        int ObjectId = -1;
        QRect Rect;
        bool Placed = false;  // the photo has an active placement for the object
        int Left = 0;
        int Top = 0;
        bool operator==(const TDragState&) const = default;
    };
    // The object as it stands on the photo shown.
    TDragState DragState(int objectId) const;
    // Gives the photo's placement back; the rectangle too when that photo is the one shown.
    void RestoreDrag(const TDragState& state);

    // ---- the apply run
    // Burns the switched-on layers with content into the selected photos (all photos when
    // none is selected). After a run that went through, those layers are switched off; layers
    // left out stay on. A run the user stopped leaves them on, so the rest can follow.
    struct TApplyResult : TRunOutcomes {
        int FirstProcessed = -1;  // thumbnail position, or -1
        QList<int> Unreached;     // item Indexes of the photos a stopped run never came to
        int Processed() const { return Count(TOutcomeKind::Done); }
        // The photos that could not be read, drawn or saved, and why.
        TSkippedPhotos Skipped() const { return NotDone(); }
    };
    TApplyResult ApplyWatermark(TThumbStrip& strip, TProcessReport& report);
    // The window's way: a JPEG photo's working copy is a JPEG at about its own quality, every
    // other photo's a PNG, so its marked pixels wait without loss for the quality the user
    // saves at. A run whose working copies are its output asks instead for JPEG copies of
    // every photo at `quality` (1 to 100; 0: a JPEG's own, 75 for other formats).
    void SetApplyJpeg(int quality) {
        FApplyJpeg = true;
        FApplyQuality = quality;
    }
    // Whether Apply ends by showing the first photo it marked (the window's preview); a run
    // without a preview to show spares that photo's full decode.
    void SetShowResult(bool show) { FShowResult = show; }
    struct TApplyPhoto;  // one photo of the run, between the window's thread and a worker

    // The layers as Apply draws them on a photo of one size: layers in automatic colours in
    // dark letters, each with its light letters beside it for the photo to pick by its own
    // pixels (PickOverlays).
    struct TDrawnMarks {
        std::vector<TPhotoOverlay> Overlays;  // bottom to top
        std::vector<TInkChoice> Choices;
    };
    // A recipe's layers drawn on a photo of `size`, on an engine of its own made for the
    // call: nothing is shared, so any number of these run at once. Empty, with `error`
    // said, when a text is too large to draw.
    static TDrawnMarks DrawRecipe(const TMarkRecipe& recipe, QSize size, QString* error);

private:
    struct TLayerItem {
        QString Caption;
        std::unique_ptr<TWTMInfo> Info;
    };
    void Changed();
    // The canvas draws the layers in the order of the rows.
    void Restack();
    TCanvasObject& ObjectOf(const TWTMInfo& layer) { return FCanvas.Object(layer.ObjectId); }
    TRasterLayer* TileOf(const TWTMInfo& layer);
    // The overlays already drawn in an apply run, by what they depend on: the photo's size
    // and, for texts that quote the photo, the texts as drawn on it. Layers in automatic
    // colours are drawn both ways; each photo picks for itself.
    struct TOverlayKey {
        QSize Size;
        QStringList Texts;
        bool operator==(const TOverlayKey&) const = default;
    };
    struct TCachedOverlays : TDrawnMarks {
        TOverlayKey Key;
    };
    using TOverlayCache = std::vector<TCachedOverlays>;
    TOverlayKey OverlayKey(QSize size) const;
    std::vector<TWTMInfo*> AutoInkLayers();
    TCachedOverlays OverlaysFor(QSize size, TOverlayCache& cache, bool placedByHand);
    // The layers drawn on a photo of the canvas' size, automatic colours both ways.
    TCachedOverlays DrawBothInks();
    // Automatic colours for a layer where it lies: the cells it splits into, each glyph's pick
    // from the pixels under it, and the box drawn in them.
    void PickAutoInk(TWTMInfo& layer);
    TInkCells InkCellsOf(TWTMInfo& layer);
    // The layer's box in `ink`, widened to its band when its style stretches it.
    QImage DrawnBox(TWTMInfo& layer, int32_t ink) const;
    // The width of the band a stretched box is widened to, in box pixels; 0 when it is not.
    int BandWidth(const TWTMInfo& layer) const;
    QImage Widened(const TWTMInfo& layer, const QImage& box) const;
    bool PrepareApply(TApplyPhoto& photo, TOverlayCache& cache);
    // What the photo's layers are drawn from, as they stand for the photo being prepared.
    TMarkRecipe RecipeOf(const TApplyPhoto& photo) const;
    void FinishApply(TApplyPhoto& photo, TThumbStrip& strip, TApplyResult& result);
    TPhotoFacts FactsOf(const TBatchItem& item, const imaging::TPicture& picture) const;

    TBatch& FBatch;
    double FDpi;
    TWTMCanvas FCanvas;
    imaging::TPicture FPhotoSource;  // the shown photo as read, with its metadata
    int FPreviewItemId = -1;
    TPhotoFacts FFacts;   // what the texts quote of the photo shown
    QString FShrunkPath;  // the photo ShrunkPhoto() reads
    QImage FShrunk;
    // While the apply run draws its overlays: the colours automatic layers take, in place of
    // those the shown photo would pick.
    int32_t FForcedInk = aiNone;
    std::vector<TLayerItem> FLayers;
    int FSelectedRow = -1;
    TLayerCounters FCounters;
    bool FApplyJpeg = false;
    int FApplyQuality = 0;
    bool FShowResult = true;
};
