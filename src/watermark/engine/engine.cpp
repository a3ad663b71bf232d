#include "watermark/engine/engine.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/batch.h"
#include "core/photopool.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"
#include "imaging/jpegblocks.h"
#include "imaging/jpegquality.h"
#include "imaging/thumbnail.h"
#include "imaging/vipsinit.h"
#include "watermark/engine/contrast.h"
#include "watermark/engine/marksource.h"
#include "watermark/engine/textbox.h"

TWTMEngine::TWTMEngine(TBatch& batch, double logicalDpi) : FBatch(batch), FDpi(logicalDpi) {}

TWTMEngine::~TWTMEngine() = default;

void TWTMEngine::Changed() {
    Restack();
    if (OnChanged) {
        OnChanged();
    }
}

// ---------------------------------------------------------------- layer list

TRasterLayer* TWTMEngine::TileOf(const TWTMInfo& layer) {
    if (layer.TileLayer < 1 || layer.TileLayer > FCanvas.RasterLayerCount()) {
        return nullptr;
    }
    return &FCanvas.Layer(layer.TileLayer);
}

void TWTMEngine::SelectRow(int row) {
    FSelectedRow = row >= 0 && row < LayerCount() ? row : -1;
}

TWTMInfo* TWTMEngine::SelectedLayer() {
    return FSelectedRow >= 0 ? &Layer(FSelectedRow) : nullptr;
}

int TWTMEngine::AddLayer(int32_t kind, const TTxtPreset& firstStyle) {
    QString caption;
    std::unique_ptr<TWTMInfo> info = NewLayer(kind, FCounters, firstStyle, &caption);
    info->ObjectId = FCanvas.AddNewObject();
    TCanvasObject& object = FCanvas.Object(info->ObjectId);
    object.Opacity = 254;
    const bool plain = !IsTiledKind(kind);
    object.Selectable = object.Movable = object.Sizable = object.Visible = plain;
    FLayers.push_back({caption, std::move(info)});
    FSelectedRow = LayerCount() - 1;
    if (IsTextKind(kind)) {
        RenderLayer(Layer(FSelectedRow));
    }
    Changed();
    return FSelectedRow;
}

void TWTMEngine::DeleteLayer(int row) {
    TakeLayer(row);
}

TWTMEngine::TDetachedLayer TWTMEngine::TakeLayer(int row) {
    if (row < 0 || row >= LayerCount()) {
        return {};
    }
    const bool wasEnabled = Layer(row).Enabled;
    SetLayerEnabled(row, false);
    TLayerItem taken = std::move(FLayers[static_cast<size_t>(row)]);
    FLayers.erase(FLayers.begin() + row);
    FSelectedRow = LayerCount() > 0 ? 0 : -1;
    Changed();
    return {taken.Caption, std::move(taken.Info), wasEnabled};
}

void TWTMEngine::PutLayer(int row, TDetachedLayer layer) {
    if (!layer.Info) {
        return;
    }
    const int at = std::clamp(row, 0, LayerCount());
    FLayers.insert(FLayers.begin() + at, {layer.Caption, std::move(layer.Info)});
    FSelectedRow = at;
    SetLayerEnabled(at, layer.WasEnabled);
}

void TWTMEngine::Restack() {
    for (int row = 0; row < LayerCount(); ++row) {
        const TWTMInfo& layer = Layer(row);
        ObjectOf(layer).Rank = row;
        if (TRasterLayer* tile = TileOf(layer)) {
            tile->Rank = row;
        }
    }
}

bool TWTMEngine::MoveLayer(int row, int to) {
    if (row < 0 || row >= LayerCount() || to < 0 || to >= LayerCount()) {
        return false;
    }
    TLayerItem moved = std::move(FLayers[static_cast<size_t>(row)]);
    FLayers.erase(FLayers.begin() + row);
    FLayers.insert(FLayers.begin() + to, std::move(moved));
    FSelectedRow = to;
    Changed();
    return true;
}

int TWTMEngine::DuplicateLayer(int row) {
    if (row < 0 || row >= LayerCount()) {
        return -1;
    }
    const TWTMInfo& source = Layer(row);
    auto copy = std::make_unique<TWTMInfo>(source);
    copy->ObjectId = FCanvas.AddNewObject();
    copy->TileLayer = -1;  // its own tiles are built when it is rendered
    copy->IsTileLayer = false;
    copy->Enabled = true;  // rendered once even when switched off, so it has its own pixels
    FCanvas.Object(copy->ObjectId) = ObjectOf(source);
    // Where the user dragged the layer on a photo, the copy lies too.
    for (int i = 0; i < FBatch.Count(); ++i) {
        TBatchItem* item = FBatch.Item(i);
        const TFloatWTM* placed =
            item && item->FloatWTM ? item->FloatWTM->Find(source.ObjectId) : nullptr;
        if (placed) {
            const TFloatWTM entry = *placed;
            item->FloatWTM->Add(copy->ObjectId, entry.Left, entry.Top)->Active = entry.Active;
        }
    }
    const int at = row + 1;
    const QString caption = FCounters.NextCaption(copy->Kind);
    FLayers.insert(FLayers.begin() + at, {caption, std::move(copy)});
    FSelectedRow = at;
    RenderLayer(Layer(at));
    SetLayerEnabled(at, source.Enabled);  // shows or hides the copy's object and tiles
    return at;
}

void TWTMEngine::SetLayerEnabled(int row, bool enabled) {
    TWTMInfo& layer = Layer(row);
    layer.Enabled = enabled;
    ObjectOf(layer).Visible = enabled && !layer.IsTileLayer;
    if (TRasterLayer* tile = layer.IsTileLayer ? TileOf(layer) : nullptr) {
        tile->Visible = enabled;
    }
    Changed();
}

bool TWTMEngine::AnyLayerEnabled() const {
    return std::any_of(FLayers.begin(), FLayers.end(),
                       [](const TLayerItem& item) { return item.Info->Enabled; });
}

bool TWTMEngine::HasContent(const TWTMInfo& layer) {
    return IsTextKind(layer.Kind) || !layer.ImageFile.isEmpty();
}

bool TWTMEngine::AnyLayerToApply() const {
    return std::any_of(FLayers.begin(), FLayers.end(), [](const TLayerItem& item) {
        return item.Info->Enabled && HasContent(*item.Info);
    });
}

QStringList TWTMEngine::LayersLeftOut() const {
    QStringList captions;
    for (const TLayerItem& item : FLayers) {
        if (item.Info->Enabled && !HasContent(*item.Info)) {
            captions << item.Caption;
        }
    }
    return captions;
}

void TWTMEngine::SetOpacity(int row, int opacity) {
    TWTMInfo& layer = Layer(row);
    layer.Opacity = opacity;
    if (layer.IsTileLayer) {
        if (TRasterLayer* tile = TileOf(layer)) {
            tile->Opacity = opacity;
        }
    } else {
        ObjectOf(layer).Opacity = opacity;
    }
    Changed();
}

void TWTMEngine::SetSize(int row, int size) {
    Layer(row).Size = size;
    RenderLayer(Layer(row));
}

void TWTMEngine::SetSizeBy(int row, int32_t sizeBy) {
    Layer(row).SizeBy = sizeBy == sbLongEdge ? sbLongEdge : sbArea;
    RenderLayer(Layer(row));
}

void TWTMEngine::SetLongEdge(int row, int percent) {
    Layer(row).LongEdge = std::clamp(percent, 1, 100);
    RenderLayer(Layer(row));
}

void TWTMEngine::SetRepeat(int row, int repeat) {
    TWTMInfo& layer = Layer(row);
    layer.Repeat = repeat;
    ScaleLayer(layer, true);
    BuildTiles(layer);
    Changed();
}

void TWTMEngine::PickAlign(int row, int32_t align) {
    TWTMInfo& layer = Layer(row);
    if (TBatchItem* item = FBatch.Item(FPreviewItemId); item && item->FloatWTM) {
        if (TFloatWTM* entry = item->FloatWTM->Find(layer.ObjectId)) {
            entry->Active = false;
            entry->Left = entry->Top = 0;
        }
    }
    layer.PickAlign(align);
    RenderLayer(layer);
}

void TWTMEngine::SetText(int row, const QString& text) {
    Layer(row).SetUserText(text);
    RenderLayer(Layer(row));
}

void TWTMEngine::SetStyle(int row, const TTxtPreset& style) {
    Layer(row).Style = style;
    RenderLayer(Layer(row));
}

bool TWTMEngine::SetLayerPicture(int row, const QString& path, QString* error) {
    imaging::TPicture picture;
    if (!picture.Load(path, imaging::TLoadBy::Content, error)) {
        return false;
    }
    const QImage image = picture.ToQImage(error);
    if (image.isNull()) {
        return false;
    }
    TWTMInfo& layer = Layer(row);
    layer.ImageFile = path;
    TCanvasObject& object = ObjectOf(layer);
    object.KeepAspect = true;
    object.Bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    object.Rect.setSize(object.Bitmap.size());
    RenderLayer(layer);
    return true;
}

bool TWTMEngine::HasActivePlacement(const TWTMInfo& layer) const {
    const TBatchItem* item = FBatch.Item(FPreviewItemId);
    if (!item || !item->FloatWTM) {
        return false;
    }
    const TFloatWTM* entry = item->FloatWTM->Find(layer.ObjectId);
    return entry && entry->Active;
}

// ---------------------------------------------------------------- rendering

bool TWTMEngine::ShowPhoto(const TThumbStrip& strip, int k) {
    if (k < 0 || k >= strip.Count()) {
        return false;
    }
    return ShowItem(strip.ImageId(k), strip.Picture(k));
}

bool TWTMEngine::ShowItem(int itemIndex, const QImage& shrunk) {
    const TBatchItem* item = FBatch.Item(itemIndex);
    if (!item) {
        return false;
    }
    FPreviewItemId = item->Index;
    // Let the previous photo go before the next is decoded: one full-size photo at a time.
    FCanvas.SetPhoto(QImage());
    FPhotoSource = imaging::TPicture();
    // Read as stored, top to bottom straight into the canvas.
    QImage photo;
    if (FPhotoSource.Load(item->CurrentPath, imaging::TLoadBy::Extension, nullptr,
                          imaging::TAccess::Sequential)) {
        photo = FPhotoSource.ToQImage();
    }
    if (photo.hasAlphaChannel()) {
        // Layer 0 is plain RGB. Transparency goes onto white, as it does when the photo is
        // saved, so the preview shows what the file will hold.
        QImage flat(photo.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, photo);
        painter.end();
        photo = flat;
    }
    FCanvas.SetPhoto(photo);
    FFacts = FactsOf(*item, FPhotoSource);
    UseShrunk(shrunk, item->CurrentPath);
    if (photo.isNull()) {
        FPhotoSource = imaging::TPicture();
        Changed();
        return false;
    }
    RenderAll();
    return true;
}

void TWTMEngine::RenderAll() {
    for (TLayerItem& item : FLayers) {
        RenderLayer(*item.Info);
    }
    Changed();
}

void TWTMEngine::RenderLayer(TWTMInfo& layer) {
    if (!layer.Enabled) {
        return;  // keeps its last rendering, hidden
    }
    const bool automatic = IsTextKind(layer.Kind) && layer.Style.AutoContrast;
    if (IsTextKind(layer.Kind)) {
        layer.ApplyStyleRules();
        // Automatic colours are drawn dark first; once the layer lies where it will lie, the
        // pixels under it tell which glyphs turn light.
        layer.AutoInk = !automatic ? aiNone : FForcedInk != aiNone ? FForcedInk : aiDarkText;
        DrawTextBox(layer, ObjectOf(layer).Bitmap);
    }
    ScaleLayer(layer, true);
    PlaceLayer(layer, true);
    StretchTextBox(layer);
    if (automatic) {
        PickAutoInk(layer);
    }
    BuildTiles(layer);
    if (layer.IsTileLayer) {
        if (TRasterLayer* tile = TileOf(layer)) {
            tile->Opacity = layer.Opacity;
        }
    } else {
        ObjectOf(layer).Opacity = layer.Opacity;
    }
    Changed();
}

void TWTMEngine::DrawTextBox(const TWTMInfo& layer, QImage& bitmap) const {
    bitmap =
        DrawTextBoxImage(layer.Style, DrawnText(layer), FDpi, InkFor(layer.AutoInk, layer.Style));
}

void TWTMEngine::UseShrunk(const QImage& shrunk, const QString& path) {
    // The strip's thumbnail is already such a copy: no second read of the photo.
    FShrunk = shrunk;
    FShrunkPath = shrunk.isNull() ? path : QString();
}

const QImage& TWTMEngine::ShrunkPhoto() {
    if (FShrunk.isNull() && !FShrunkPath.isEmpty()) {
        // A few hundred pixels tell the brightness of any region a layer covers; the
        // decoder skips the rest.
        if (const auto thumb = imaging::MakeThumbnail(FShrunkPath, kInkSampleBox, kInkSampleBox)) {
            FShrunk = thumb->Image;
        }
        FShrunkPath.clear();  // read once, even when it cannot be
    }
    return FShrunk;
}

namespace {

// Where a box narrower than the band it is widened to sits in it: at the left, at the right,
// or in the middle.
int BandOffset(int32_t hAlignIdx, int band, int box) {
    return hAlignIdx == 0 ? 0 : hAlignIdx == 2 ? band - box : (band - box) / 2;
}

}  // namespace

TInkCells TWTMEngine::InkCellsOf(TWTMInfo& layer) {
    // The region under the layer as it lies: a stretched box spans the photo's width, a
    // tiled layer covers it all and is judged as one.
    const QRect photo(0, 0, FCanvas.PhotoWidth(), FCanvas.PhotoHeight());
    const TCanvasObject& object = ObjectOf(layer);
    TInkCells cells;
    cells.StyleFontColor = layer.Style.FontColor;
    cells.Region = IsTiledKind(layer.Kind) ? photo : object.Rect & photo;
    if (!IsTiledKind(layer.Kind) && !object.Bitmap.isNull() && object.Rect.width() > 0) {
        const QSize box = TextBoxSize(layer);
        const int offset = BandOffset(layer.HAlignIdx, object.Bitmap.width(), box.width());
        const double perPixel = static_cast<double>(object.Rect.width()) / object.Bitmap.width();
        for (const int x : GlyphEdges(layer.Style, DrawnText(layer), FDpi)) {
            cells.Edges.push_back(object.Rect.left() +
                                  static_cast<int>(std::lround((x + offset) * perPixel)));
        }
    }
    layer.AutoRegion = cells.Region;
    layer.AutoEdges = cells.Edges;
    return cells;
}

QImage TWTMEngine::DrawnBox(TWTMInfo& layer, int32_t ink) const {
    const int32_t was = layer.AutoInk;
    layer.AutoInk = ink;
    QImage box;
    DrawTextBox(layer, box);
    box = Widened(layer, box);
    layer.AutoInk = was;
    return box;
}

void TWTMEngine::PickAutoInk(TWTMInfo& layer) {
    const TInkCells cells = InkCellsOf(layer);
    if (FForcedInk != aiNone) {
        return;  // drawn in the colours the apply run asks for
    }
    const std::vector<int32_t> picks =
        DecideInks(ShrunkPhoto(), QSize(FCanvas.PhotoWidth(), FCanvas.PhotoHeight()), cells);
    layer.AutoInk = OverallInk(picks);
    TCanvasObject& object = ObjectOf(layer);
    if (layer.AutoInk == aiLightText) {
        object.Bitmap = DrawnBox(layer, aiLightText);
    } else if (layer.AutoInk == aiMixedText) {
        object.Bitmap =
            MixInks(object.Bitmap, DrawnBox(layer, aiLightText), object.Rect, cells.Edges, picks);
    }
}

QString TWTMEngine::TextTooLarge() const {
    for (const TLayerItem& item : FLayers) {
        TWTMInfo layer = *item.Info;
        layer.ApplyStyleRules();  // the text a render draws
        if (!layer.Enabled || !IsTextKind(layer.Kind)) {
            continue;
        }
        const QSize box = TextBoxSize(layer);
        if (qint64{box.width()} * box.height() > kMaxTextBoxPixels) {
            return QStringLiteral(
                       "the text of the layer \"%1\" would be %2x%3 pixels with this "
                       "photo's details filled in, too large to draw")
                .arg(item.Caption)
                .arg(box.width())
                .arg(box.height());
        }
    }
    return {};
}

QSize TWTMEngine::TextBoxSize(const TWTMInfo& layer) const {
    return TextBoxImageSize(layer.Style, DrawnText(layer), FDpi);
}

QString TWTMEngine::DrawnText(const TWTMInfo& layer) const {
    return ResolvePlaceholders(layer.Text, FFacts, layer.Style.DateFormat);
}

TPhotoFacts TWTMEngine::FactsOf(const TBatchItem& item, const imaging::TPicture& picture) const {
    // The photo's place among the photos the batch holds now, as the strip shows them and as
    // the save run counts them: a removed photo leaves an empty slot until the batch is
    // packed, and that slot is no place.
    int position = 0;
    for (const auto& slot : FBatch.Items) {
        if (slot) {
            ++position;
        }
        if (slot.get() == &item) {
            return ReadPhotoFacts(item.SourcePath, picture.ExifBlock(), position);
        }
    }
    return ReadPhotoFacts(item.SourcePath, picture.ExifBlock(), 0);
}

namespace {

// Size 100 makes the layer cover 16 % of the photo's area, whatever their shapes.
float AreaScale(const TWTMInfo& layer, int32_t bw, int32_t bh, int32_t pw, int32_t ph) {
    // 64-bit products: the same figures as 32-bit ones for any photo that fits them, and no
    // overflow for the very large ones.
    const int64_t boxArea = int64_t{bw} * bh;
    const int64_t photoArea = int64_t{pw} * ph;
    const float d =
        photoArea > 0 ? static_cast<float>(boxArea) / static_cast<float>(photoArea) : 0.0f;
    if (d > 0) {
        return static_cast<float>(std::sqrt(1.0 / d) * 0.4 * (layer.Size * 0.01));
    }
    return 0.0f;
}

// The layer's long side is LongEdge % of the photo's long side: the same share on a
// panorama as on a square.
double LongEdgeScale(const TWTMInfo& layer, int32_t bw, int32_t bh, int32_t pw, int32_t ph) {
    const int32_t layerLong = std::max(bw, bh);
    const int32_t photoLong = std::max(pw, ph);
    if (layerLong <= 0 || photoLong <= 0) {
        return 0.0;
    }
    const int percent = std::clamp(layer.LongEdge, 1, 100);
    return static_cast<double>(photoLong) * percent / 100.0 / layerLong;
}

}  // namespace

void TWTMEngine::ScaleLayer(TWTMInfo& layer, bool move) {
    TCanvasObject& object = ObjectOf(layer);
    const int32_t bw = object.Bitmap.width();
    const int32_t bh = object.Bitmap.height();
    const int32_t pw = FCanvas.PhotoWidth();
    const int32_t ph = FCanvas.PhotoHeight();
    if (layer.SizeBy == sbLongEdge) {
        // The long side comes out at its share exactly, not a pixel short by rounding.
        const double s = LongEdgeScale(layer, bw, bh, pw, ph);
        layer.Width = static_cast<int32_t>(std::floor(bw * s + 1e-6));
        layer.Height = static_cast<int32_t>(std::floor(bh * s + 1e-6));
        layer.Scale = static_cast<float>(s);
    } else {
        const float s = AreaScale(layer, bw, bh, pw, ph);
        layer.Width = static_cast<int32_t>(std::trunc(static_cast<float>(bw) * s));
        layer.Height = static_cast<int32_t>(std::trunc(static_cast<float>(bh) * s));
        layer.Scale = s;
    }
    if (move) {
        object.Rect.setSize(QSize(layer.Width, layer.Height));
    }
}

void TWTMEngine::PlaceLayer(TWTMInfo& layer, bool move) {
    if (IsTiledKind(layer.Kind) || layer.Align == waNS) {
        return;
    }
    TCanvasObject& object = ObjectOf(layer);
    const int pw = FCanvas.PhotoWidth();
    const int ph = FCanvas.PhotoHeight();
    const int w = object.Rect.width();
    const int h = object.Rect.height();
    const bool text = layer.Kind == wkText;
    const int mx = text ? layer.Style.OffsX : pw / 100;
    const int my = text ? layer.Style.OffsY : ph / 100;
    int left = object.Rect.left();
    int top = object.Rect.top();
    switch (layer.HAlignIdx) {
        case 0:
            left = mx;
            break;
        case 1:
            left = (pw - w) / 2;
            break;
        case 2:
            left = pw - mx - w;
            break;
        default:
            break;
    }
    switch (layer.VAlignIdx) {
        case 0:
            top = my;
            break;
        case 1:
            top = (ph - h) / 2;
            break;
        case 2:
            top = ph - my - h;
            break;
        default:
            break;
    }
    if (const TBatchItem* item = FBatch.Item(FPreviewItemId); item && item->FloatWTM) {
        if (const TFloatWTM* entry = item->FloatWTM->Find(layer.ObjectId); entry && entry->Active) {
            left = entry->Left;
            top = entry->Top;
        }
    }
    if (move) {
        object.Rect.moveTo(left, top);
    }
    layer.Left = left;
    layer.Top = top;
    layer.Width = w;
    layer.Height = h;
}

int TWTMEngine::BandWidth(const TWTMInfo& layer) const {
    if (layer.Kind != wkText || !layer.Style.BackWidthStretch || layer.Scale <= 0) {
        return 0;
    }
    return static_cast<int>(std::trunc(static_cast<float>(FCanvas.PhotoWidth()) / layer.Scale));
}

QImage TWTMEngine::Widened(const TWTMInfo& layer, const QImage& box) const {
    const int b = BandWidth(layer);
    if (b <= 0 || box.isNull()) {
        return box;
    }
    QColor fill = ColorFromBGR(InkFor(layer.AutoInk, layer.Style).Back);
    fill.setAlpha(std::clamp(layer.Style.BackOpacity, 0, 255));
    QImage wide(b, box.height(), QImage::Format_ARGB32_Premultiplied);
    wide.fill(fill);
    QPainter painter(&wide);
    painter.setCompositionMode(QPainter::CompositionMode_Source);  // the old box keeps its alpha
    painter.drawImage(BandOffset(layer.HAlignIdx, b, box.width()), 0, box);
    painter.end();
    return wide;
}

void TWTMEngine::StretchTextBox(TWTMInfo& layer) {
    TCanvasObject& object = ObjectOf(layer);
    if (BandWidth(layer) <= 0 || object.Bitmap.isNull()) {
        return;
    }
    object.Bitmap = Widened(layer, object.Bitmap);
    object.Rect.setLeft(0);
    object.Rect.setWidth(FCanvas.PhotoWidth());
    layer.Left = object.Rect.left();
    layer.Width = object.Rect.width();
}

void TWTMEngine::BuildTiles(TWTMInfo& layer) {
    if (!IsTiledKind(layer.Kind) || (layer.Kind == wkTiledImage && layer.ImageFile.isEmpty())) {
        return;
    }
    const int pw = FCanvas.PhotoWidth();
    const int ph = FCanvas.PhotoHeight();
    const float r = static_cast<float>(layer.Repeat) * 0.01f;
    const int w = layer.Width;
    const int h = layer.Height;
    if (!TileOf(layer)) {
        layer.TileLayer = FCanvas.LayersAdd();
        layer.IsTileLayer = true;
    }
    TRasterLayer& raster = *TileOf(layer);
    const int cw = static_cast<int>(std::trunc((1 + r) * static_cast<float>(w)));
    const int ch = static_cast<int>(std::trunc((1 + r) * static_cast<float>(h)));
    const int nx = cw == 0 ? 1 : pw / cw + 1;
    const int ny = ch == 0 ? 1 : ph / ch + 1;

    const QImage& tileSource = ObjectOf(layer).Bitmap;
    if (w <= 0 || h <= 0 || tileSource.isNull()) {
        raster.Block = QImage();
    } else {
        // Repeats of two cells by two, the tile in the top-left and bottom-right cell: the
        // tiles stand on a diagonal grid. The cells between are empty, so only the tile is
        // kept, drawn twice per repeat.
        raster.Block = tileSource.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    raster.Step = QSize(std::max(2 * cw, 1), std::max(2 * ch, 1));
    raster.Stagger = QPoint(cw, ch);
    raster.RepeatX = nx / 2 + 1;
    raster.RepeatY = ny / 2 + 1;
    raster.Pos = QPoint(-(w / 2), -(h / 2));
    raster.Visible = layer.Enabled;
    Changed();
}

void TWTMEngine::MergeAll(bool smooth) {
    FCanvas.LayersMergeAll(smooth);
    for (TLayerItem& layer : FLayers) {
        layer.Info->TileLayer = -1;
    }
    Changed();
}

bool TWTMEngine::RecordDrag(int objectId, int dx, int dy) {
    if (FPreviewItemId == -1) {
        return false;
    }
    TBatchItem* item = FBatch.Item(FPreviewItemId);
    if (!item || objectId < 0 || objectId >= FCanvas.ObjectCount()) {
        return false;
    }
    if (!item->FloatWTM) {
        item->FloatWTM = std::make_unique<TFloatWTMList>();
    }
    const QRect rect = FCanvas.Object(objectId).Rect;
    const int left = rect.left() + dx;
    const int top = rect.top() + dy;
    if (TFloatWTM* entry = item->FloatWTM->Find(objectId)) {
        entry->Left = left;
        entry->Top = top;
        entry->Active = true;
    } else {
        item->FloatWTM->Add(objectId, left, top);
    }
    if (dx != 0 || dy != 0) {
        FCanvas.Object(objectId).Rect.moveTo(left, top);
        // Automatic colours are read from under the layer where it now lies, as Apply will
        // read them. Only a move: a resize lasts until the next render.
        for (TLayerItem& layer : FLayers) {
            TWTMInfo& info = *layer.Info;
            if (info.ObjectId == objectId && IsTextKind(info.Kind) && info.Style.AutoContrast) {
                RenderLayer(info);
            }
        }
    }
    const TWTMInfo* selected = FSelectedRow >= 0 ? &Layer(FSelectedRow) : nullptr;
    return selected && selected->ObjectId == objectId;
}

TWTMEngine::TDragState TWTMEngine::DragState(int objectId) const {
    TDragState state;
    state.ItemIndex = FPreviewItemId;
    state.ObjectId = objectId;
    if (objectId >= 0 && objectId < FCanvas.ObjectCount()) {
        state.Rect = FCanvas.Object(objectId).Rect;
    }
    const TBatchItem* item = FBatch.Item(FPreviewItemId);
    if (const TFloatWTM* entry = item && item->FloatWTM ? item->FloatWTM->Find(objectId) : nullptr;
        entry && entry->Active) {
        state.Placed = true;
        state.Left = entry->Left;
        state.Top = entry->Top;
    }
    return state;
}

void TWTMEngine::RestoreDrag(const TDragState& state) {
    TBatchItem* item = FBatch.Item(state.ItemIndex);
    if (!item || state.ObjectId < 0 || state.ObjectId >= FCanvas.ObjectCount()) {
        return;  // the photo has left the batch since
    }
    if (!item->FloatWTM) {
        item->FloatWTM = std::make_unique<TFloatWTMList>();
    }
    TFloatWTM* entry = item->FloatWTM->Find(state.ObjectId);
    if (!entry && state.Placed) {
        entry = item->FloatWTM->Add(state.ObjectId, state.Left, state.Top);
    }
    if (entry) {
        // An entry is never removed: one without a placement is switched off and zeroed.
        entry->Active = state.Placed;
        entry->Left = state.Placed ? state.Left : 0;
        entry->Top = state.Placed ? state.Top : 0;
    }
    if (state.ItemIndex == FPreviewItemId) {
        FCanvas.Object(state.ObjectId).Rect = state.Rect;
    }
    Changed();
}

// ---------------------------------------------------------------- apply

// One photo of the apply run: what the window's thread prepared, and what the job left.
struct TWTMEngine::TApplyPhoto {
    int Position = -1;  // in the strip
    TBatchItem* Item = nullptr;
    QString Source;  // the photo as it was before the run
    QString Target;  // its new working copy
    QString OldWork;
    QString OldCurrent;
    imaging::TPicture Picture;  // opened, not yet decoded
    QImage Shrunk;              // the strip's small picture of it, if it keeps one
    QSize Box;                  // of the strip's thumbnails, made on the worker once written
    imaging::TThumbnail Thumb;
    std::vector<TPhotoOverlay> Overlays;
    std::vector<TInkChoice> Choices;  // layers whose colours the photo picks for itself
    int Quality = 0;                  // JPEG quality of the result; 0: the source's own
    // How the working copy is made, kept so that a save can start from the pixels before its
    // encode, or from the photo without its marks at another size; none when the copy
    // replaces the file it is read from.
    std::shared_ptr<TMarkedFrom> Marks;
    bool Ok = false;
    TOutcomeKind Kind = TOutcomeKind::Failed;  // when not Ok
    QString Reason;
};

namespace {

// On a worker: automatic colours from the brightness under each layer, judged from the
// strip's small picture of the photo, as the preview judges it. A photo the strip keeps no
// picture of (the command line) is read small here, beside the other workers' photos,
// rather than on the thread that hands them out.
void PickInks(TWTMEngine::TApplyPhoto& photo) {
    if (photo.Choices.empty()) {
        return;
    }
    QImage shrunk = photo.Shrunk;
    if (shrunk.isNull()) {
        if (const auto thumb = imaging::MakeThumbnail(photo.Source, kInkSampleBox, kInkSampleBox)) {
            shrunk = thumb->Image;
        }
    }
    PickOverlays(photo.Overlays, photo.Choices, shrunk, photo.Picture.Size());
}

// On a worker: the photo is decoded once, the layers drawn over its rows as they stream, and
// the result encoded into the working copy. Touches nothing but `photo`.
void BurnIn(TWTMEngine::TApplyPhoto& photo) {
    photo.Ok = GuardedPhotoStep(
        [&](QString* error) {
            imaging::TEncoding encoding;
            encoding.Fast = true;
            if (photo.Quality > 0) {
                encoding.Quality = photo.Quality;
            } else if (photo.Picture.SourceFormat() == imaging::TPicFormat::Jpeg) {
                const int estimate = imaging::EstimateJpegQuality(photo.Source);
                encoding.Quality = estimate > 0 ? estimate : 75;
            }
            PickInks(photo);
            if (photo.Marks) {
                photo.Marks->Overlays.insert(photo.Marks->Overlays.end(), photo.Overlays.begin(),
                                             photo.Overlays.end());
            }
            // A JPEG kept at its own quality changes only under its marks: the blocks there
            // are coded again and every other one is carried as it was.
            const bool ownQuality =
                photo.Quality == 0 && photo.Picture.SourceFormat() == imaging::TPicFormat::Jpeg &&
                imaging::FormatFromExtension(photo.Target) == imaging::TPicFormat::Jpeg;
            QString blockError;
            const bool byBlocks =
                ownQuality && imaging::MarkJpegFileBlocks(photo.Source, photo.Target,
                                                          photo.Overlays, &blockError);
            if (!blockError.isEmpty()) {
                *error = blockError;
                return false;
            }
            if (!byBlocks && (!photo.Picture.ComposeOver(std::move(photo.Overlays), error) ||
                              !photo.Picture.SaveWorkCopy(photo.Target, encoding, error))) {
                return false;
            }
            if (photo.Marks) {
                photo.Marks->CopyStamp = StampOf(photo.Target);
            }
            return true;
        },
        &photo.Reason);
    photo.Picture = imaging::TPicture();  // the decoder's buffers go with the worker's turn
    if (photo.Ok && !photo.Box.isEmpty()) {
        // Here rather than on the window's thread, which has the next photo to hand out.
        photo.Thumb = imaging::MakeThumbnail(photo.Target, photo.Box.width(), photo.Box.height())
                          .value_or(imaging::TThumbnail{});
    }
}

// What the photo's new working copy is drawn from: the file the apply reads, or, when that
// is a copy marked before and unchanged since, the file that copy was drawn from, with the
// earlier marks below the new ones. None when the copy will replace the file it reads.
// `recipe` draws the new marks again at another size; over earlier marks it can only when
// those can be drawn again too.
std::shared_ptr<TMarkedFrom> MarksOf(const TWTMEngine::TApplyPhoto& photo, TMarkRecipe recipe) {
    auto marks = std::make_shared<TMarkedFrom>();
    const std::shared_ptr<const TMarkedFrom>& before = photo.Item->MarkedFrom;
    if (before && before->HoldsFor(photo.Source)) {
        *marks = *before;
        marks->Source = before->Source ? std::make_shared<const TWTMMarkSource>(std::move(recipe),
                                                                                before->Source)
                                       : nullptr;
    } else {
        marks->Base = photo.Source;
        marks->BaseStamp = StampOf(photo.Source);
        marks->Source = std::make_shared<const TWTMMarkSource>(std::move(recipe), nullptr);
    }
    if (marks->Base == photo.Target) {
        return nullptr;
    }
    marks->Copy = photo.Target;  // the new overlays follow once the worker has picked them
    marks->CopyStamp = {};
    return marks;
}

}  // namespace

TWTMEngine::TOverlayKey TWTMEngine::OverlayKey(QSize size) const {
    TOverlayKey key{size, {}};
    for (const TLayerItem& item : FLayers) {
        // The text a render will draw: the style's own wins (the style text rule).
        TWTMInfo layer = *item.Info;
        layer.ApplyStyleRules();
        if (layer.Enabled && IsTextKind(layer.Kind) && HasPlaceholders(layer.Text)) {
            key.Texts << DrawnText(layer);
        }
    }
    return key;
}

std::vector<TWTMInfo*> TWTMEngine::AutoInkLayers() {
    std::vector<TWTMInfo*> layers;
    for (TLayerItem& item : FLayers) {
        if (item.Info->Enabled && IsTextKind(item.Info->Kind) && item.Info->Style.AutoContrast) {
            layers.push_back(item.Info.get());
        }
    }
    return layers;
}

TWTMEngine::TCachedOverlays TWTMEngine::DrawBothInks() {
    TCachedOverlays drawn;
    const std::vector<TWTMInfo*> automatic = AutoInkLayers();
    FForcedInk = automatic.empty() ? aiNone : aiDarkText;
    RenderAll();
    std::vector<TStackEntry> from;
    drawn.Overlays = FCanvas.Overlays(&from);
    if (!automatic.empty()) {
        std::vector<TInkChoice> made;
        for (TWTMInfo* layer : automatic) {
            TInkChoice choice;
            choice.Cells = {layer->AutoRegion, layer->AutoEdges, layer->Style.FontColor};
            if (!layer->IsTileLayer) {
                choice.DarkBox = ObjectOf(*layer).Bitmap;
                choice.Placed = ObjectOf(*layer).Rect;
            }
            made.push_back(std::move(choice));
        }
        // Only the colours change: the same layers in the same places, in the same order.
        FForcedInk = aiLightText;
        RenderAll();
        std::vector<TStackEntry> lightFrom;
        const std::vector<TPhotoOverlay> light = FCanvas.Overlays(&lightFrom);
        for (size_t i = 0; i < automatic.size(); ++i) {
            const TWTMInfo& layer = *automatic[i];
            const TStackEntry own = layer.IsTileLayer ? TStackEntry{false, layer.TileLayer}
                                                      : TStackEntry{true, layer.ObjectId};
            const auto at = [&own](const std::vector<TStackEntry>& entries) {
                return std::find_if(entries.begin(), entries.end(),
                                    [&own](const TStackEntry& e) {
                                        return e.IsObject == own.IsObject && e.Index == own.Index;
                                    }) -
                       entries.begin();
            };
            const auto dark = static_cast<size_t>(at(from));
            const auto lit = static_cast<size_t>(at(lightFrom));
            if (dark < from.size() && lit < lightFrom.size()) {
                TInkChoice& choice = made[i];
                choice.Index = dark;
                choice.Light = light[lit];
                if (!layer.IsTileLayer) {
                    choice.LightBox = ObjectOf(layer).Bitmap;
                }
                drawn.Choices.push_back(std::move(choice));
            }
        }
    }
    FForcedInk = aiNone;
    return drawn;
}

TWTMEngine::TCachedOverlays TWTMEngine::OverlaysFor(QSize size, TOverlayCache& cache,
                                                    bool placedByHand) {
    // The layers come out the same on every photo of one size (with the same texts quoted
    // from it), unless the user placed one on this photo by hand: such photos take the
    // overlays already drawn. Automatic colours are picked later, photo by photo.
    TOverlayKey key = OverlayKey(size);
    if (!placedByHand) {
        const auto found = std::find_if(cache.begin(), cache.end(),
                                        [&key](const TCachedOverlays& e) { return e.Key == key; });
        if (found != cache.end()) {
            return *found;
        }
    }
    FCanvas.SetPhotoSize(size);
    TCachedOverlays drawn = DrawBothInks();
    drawn.Key = std::move(key);
    // As after a flattening, the tile layers are gone.
    FCanvas.RemoveRasterLayers();
    for (TLayerItem& layer : FLayers) {
        layer.Info->TileLayer = -1;
    }
    if (!placedByHand) {
        if (cache.size() >= 8) {  // a few sizes at most
            cache.erase(cache.begin());
        }
        cache.push_back(drawn);
    }
    return drawn;
}

bool TWTMEngine::PrepareApply(TApplyPhoto& photo, TOverlayCache& cache) {
    // Only the photo's size is read here, which is all the layers need: the photo itself is
    // read once, on a worker, with the layers drawn over its rows as they stream.
    TBatchItem* item = photo.Item;
    photo.Source = item->CurrentPath;
    photo.OldWork = item->WorkPath;
    photo.OldCurrent = item->CurrentPath;
    FPreviewItemId = item->Index;
    FCanvas.SetPhoto(QImage());
    FPhotoSource = imaging::TPicture();
    if (!photo.Picture.Load(photo.Source, imaging::TLoadBy::Extension, &photo.Reason,
                            imaging::TAccess::Sequential)) {
        FCanvas.SetPhotoSize(QSize(0, 0));
        return false;  // unreadable: its working copy is left as it was
    }
    FFacts = FactsOf(*item, photo.Picture);
    photo.Reason = TextTooLarge();
    if (!photo.Reason.isEmpty()) {
        photo.Kind = TOutcomeKind::Skipped;
        photo.Picture = imaging::TPicture();
        return false;  // left as it was: a photo is never passed as marked without its text
    }
    UseShrunk(photo.Shrunk, photo.Source);
    // A layer the user placed by hand on this photo sits elsewhere than on the others.
    const bool placedByHand =
        item->FloatWTM && std::any_of(FLayers.begin(), FLayers.end(), [&](const TLayerItem& l) {
            const TFloatWTM* entry = item->FloatWTM->Find(l.Info->ObjectId);
            return entry && entry->Active;
        });
    TCachedOverlays drawn = OverlaysFor(photo.Picture.Size(), cache, placedByHand);
    photo.Overlays = std::move(drawn.Overlays);
    photo.Choices = std::move(drawn.Choices);
    // The working copy is chosen here, so two photos done at once never pick the same file.
    const imaging::TPicFormat format =
        FApplyJpeg ? imaging::TPicFormat::Jpeg
                   : imaging::WatermarkCopyFormat(photo.Picture.SourceFormat());
    const bool reserved = FBatch.EnsureWorkCopy(item->Index, false) &&
                          FBatch.ChangeWorkExtension(item->Index, imaging::FormatExtension(format));
    photo.Target = item->WorkPath;
    item->CurrentPath = photo.OldCurrent;  // until the new picture is written
    photo.Marks = MarksOf(photo, RecipeOf(photo));
    if (!reserved) {
        item->WorkPath = photo.OldWork;
        photo.Reason = QStringLiteral("its working copy could not be made");
        photo.Picture = imaging::TPicture();
        return false;
    }
    return true;
}

TMarkRecipe TWTMEngine::RecipeOf(const TApplyPhoto& photo) const {
    TMarkRecipe recipe;
    recipe.Size = photo.Picture.Size();
    recipe.Facts = FFacts;
    recipe.Dpi = FDpi;
    if (!photo.Shrunk.isNull()) {
        // The strip's small picture of a photo of another size would fit the same box.
        recipe.InkBox = photo.Box.isEmpty() ? photo.Shrunk.size() : photo.Box;
    }
    TFloatWTMList* placements = photo.Item->FloatWTM.get();
    for (const TLayerItem& item : FLayers) {
        const TWTMInfo& layer = *item.Info;
        if (!layer.Enabled || !HasContent(layer)) {
            continue;
        }
        TMarkRecipe::TLayer& taken = recipe.Layers.emplace_back();
        taken.Caption = item.Caption;
        taken.Info = layer;
        const TCanvasObject& object = FCanvas.Object(layer.ObjectId);
        if (!IsTextKind(layer.Kind)) {
            taken.Picture = object.Bitmap;  // shared, never written: texts are drawn anew
        }
        taken.KeptAt = object.Rect.topLeft();
        if (const TFloatWTM* entry = placements ? placements->Find(layer.ObjectId) : nullptr;
            entry && entry->Active) {
            taken.PlacedAt = QPoint(entry->Left, entry->Top);
        }
    }
    return recipe;
}

namespace {

// A place by hand `at` on a side of `from` pixels, at the same share of a side of `to`.
int SamePlace(int at, int to, int from) {
    return from > 0 ? qRound(static_cast<double>(at) * to / from) : at;
}

}  // namespace

TWTMEngine::TDrawnMarks TWTMEngine::DrawRecipe(const TMarkRecipe& recipe, QSize size,
                                               QString* error) {
    // A batch of the one photo, holding its placements by hand at the new size.
    TBatch batch;
    TBatchItem& photo = *batch.Items.emplace_back(std::make_unique<TBatchItem>());
    photo.FloatWTM = std::make_unique<TFloatWTMList>();
    TWTMEngine engine(batch, recipe.Dpi);
    engine.FPreviewItemId = photo.Index;
    engine.FFacts = recipe.Facts;
    for (const TMarkRecipe::TLayer& taken : recipe.Layers) {
        auto layer = std::make_unique<TWTMInfo>(taken.Info);
        layer->ObjectId = engine.FCanvas.AddNewObject();
        layer->TileLayer = -1;
        TCanvasObject& object = engine.FCanvas.Object(layer->ObjectId);
        object.Bitmap = taken.Picture;
        object.Rect = QRect(taken.KeptAt, taken.Picture.size());
        object.Visible = !IsTiledKind(layer->Kind);
        if (taken.PlacedAt) {
            photo.FloatWTM->Add(
                layer->ObjectId, SamePlace(taken.PlacedAt->x(), size.width(), recipe.Size.width()),
                SamePlace(taken.PlacedAt->y(), size.height(), recipe.Size.height()));
        }
        engine.FLayers.push_back({taken.Caption, std::move(layer)});
    }
    engine.FCanvas.SetPhotoSize(size);
    if (const QString why = engine.TextTooLarge(); !why.isEmpty()) {
        if (error) {
            *error = why;
        }
        return {};
    }
    TCachedOverlays drawn = engine.DrawBothInks();
    return {std::move(drawn.Overlays), std::move(drawn.Choices)};
}

void TWTMEngine::FinishApply(TApplyPhoto& photo, TThumbStrip& strip, TApplyResult& result) {
    TBatchItem* item = photo.Item;
    if (!item) {
        return;
    }
    if (!photo.Ok) {
        // Nothing was written: the item keeps showing the picture it had.
        item->WorkPath = photo.OldWork;
        item->CurrentPath = photo.OldCurrent;
        result.Add(photo.Kind, photo.Source, photo.Reason, item->Index);
        return;
    }
    item->CurrentPath = photo.Target;
    item->MarkedFrom = photo.Marks;
    strip.ShowThumbnail(photo.Position, photo.Target, photo.Thumb.Image, photo.Thumb.OriginalSize);
    item->Watermarked = true;
    item->Changed = true;
    result.Add(TOutcomeKind::Done, photo.Source, QString(), item->Index);
    if (result.FirstProcessed < 0) {
        result.FirstProcessed = photo.Position;
    }
}

TWTMEngine::TApplyResult TWTMEngine::ApplyWatermark(TThumbStrip& strip, TProcessReport& report) {
    TApplyResult result;
    if (!AnyLayerToApply()) {
        return result;
    }
    report.StartProcess(pcWatermarking);
    report.ShowBar();
    if (strip.SelectedCount() == 0) {
        strip.SelectAll();
    }
    std::vector<TApplyPhoto> photos;
    for (int k = 0; k < strip.Count(); ++k) {
        if (strip.IsSelected(k)) {
            photos.emplace_back();
            photos.back().Position = k;
            photos.back().Item = FBatch.Item(strip.ImageId(k));
            photos.back().Quality = FApplyJpeg ? FApplyQuality : 0;
        }
    }
    const int total = static_cast<int>(photos.size());
    result.Total = total;
    const TPhotoPool pool(PhotoWorkers());
    const imaging::TPipelineThreads threads(pool.Workers());
    TOverlayCache cache;
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        TApplyPhoto& photo = photos[static_cast<size_t>(i)];
        photo.Shrunk = strip.Picture(photo.Position);
        photo.Box = strip.ThumbnailBox();
        if (!photo.Item || !PrepareApply(photo, cache)) {
            return {};
        }
        return [&photo] { BurnIn(photo); };
    };
    hooks.Finish = [&](int i) {
        FinishApply(photos[static_cast<size_t>(i)], strip, result);
        report.SetProgress(i + 1, total);
    };
    hooks.Stop = [&report] { return report.CancelRequested(); };
    hooks.Idle = [&report] { report.Idle(); };
    const int handed = pool.Run(total, hooks);
    // Stopped by the user: the photos done so far keep their watermark, and the layers stay
    // on for the photos it never came to.
    result.Cancelled = handed < total;
    for (int i = handed; i < total; ++i) {
        if (const TBatchItem* item = photos[static_cast<size_t>(i)].Item) {
            result.Unreached << item->Index;
        }
    }
    FPhotoSource = imaging::TPicture();
    report.EndProcess(true);
    if (result.FirstProcessed >= 0 && FShowResult) {
        ShowPhoto(strip, result.FirstProcessed);
    }
    strip.ClearSelection();
    if (!result.Cancelled) {
        for (int row = 0; row < LayerCount(); ++row) {
            FSelectedRow = row;
            if (HasContent(Layer(row))) {
                SetLayerEnabled(row, false);
            }
        }
    }
    Changed();
    return result;
}
