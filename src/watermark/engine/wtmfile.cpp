/*
 * Saves and opens a watermark as an INI file. The file has a head section with the format, the
 * layer count and the dpi, then a section per layer, each followed by its own ".Style" section
 * holding the full preset, then a Credits section. Opening reads every key strictly into
 * TStoredLayer records, decodes pictures and checks text box sizes before touching the engine.
 * Only then are the engine's layers replaced, so a file that fails leaves the engine as it was.
 * Saving builds the whole file in memory and writes it once, optionally copying pictures beside it
 * and storing their paths relative where it can.
 */
#include "watermark/engine/wtmfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/fsutil.h"
#include "core/inifile.h"
#include "imaging/picture.h"
#include "watermark/engine/engine.h"

namespace {

// A watermark file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 1 << 20;
// The head's Layers count runs from 0 to this; layer i lives in section Layer(i+1).
constexpr int kMaxLayers = 64;
constexpr int kMaxText = 1000;
constexpr int kMaxPath = 4096;
constexpr int kMaxPlace = 100000;  // photo pixels

const QString kHeadSection = QStringLiteral("Watermark");
const QString kFormatKey = QStringLiteral("Format");
const QString kLayersKey = QStringLiteral("Layers");
const QString kDpiKey = QStringLiteral("Dpi");
const QString kCreditsSection = QStringLiteral("Credits");

// Indexed by the kind's value: WriteLayer writes kKindWords[Kind] and KindFromWord searches the
// same table.
constexpr const char* kKindWords[] = {"", "Text", "Image", "TiledText", "TiledImage"};
// Indexed by sbArea and sbLongEdge in the same way.
constexpr const char* kSizeByWords[] = {"Area", "LongEdge"};

// The credits' keys, each with its field.
struct TCreditKey {
    const char* Key;
    QString imaging::TMetadataSettings::*Field;
};
// Member pointers let saving and loading walk all four credits with one loop each.
constexpr TCreditKey kCreditKeys[] = {{"Artist", &imaging::TMetadataSettings::Artist},
                                      {"Copyright", &imaging::TMetadataSettings::Copyright},
                                      {"Credit", &imaging::TMetadataSettings::Credit},
                                      {"Contact", &imaging::TMetadataSettings::Contact}};

// A credit as a line of the file: no line break or other control character, bounded.
QString CreditLine(const QString& text) {
    // Matches code points 0 to 31 and 127; "A\nB" becomes "A B" before trimming and cutting to
    // 1000 characters.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    return QString(text).replace(control, QStringLiteral(" ")).trimmed().left(kMaxText);
}

// The whole file as INI text, or nothing when it cannot be read or is far too large.
std::optional<TIniFile> ReadIni(const QString& fileName) {
    // Nothing is returned when the file cannot be opened or exceeds 1 MiB, so callers fall back to
    // empty values.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    return TIniFile(fileName, QString::fromUtf8(f.readAll()));
}

// Maps the zero-based index to a one-based name: layer 0 is "Layer1", and its style is
// "Layer1.Style".
QString LayerSection(int i) {
    return QStringLiteral("Layer%1").arg(i + 1);
}
QString StyleSection(int i) {
    return LayerSection(i) + QStringLiteral(".Style");
}

// One layer as the file holds it; the picture as an absolute path.
struct TStoredLayer {
    int32_t Kind = wkText;
    QString Text;
    QString Picture;
    QImage PictureImage;  // read before the engine is touched
    int Opacity = 77;
    int Size = 50;
    int SizeBy = sbArea;
    int LongEdge = 30;
    int Repeat = 50;
    int Align = waMC;
    QPoint Place;  // where a layer with no alignment stands, on every photo
    bool Enabled = true;
    TTxtPreset Style;
};

// Reads one section's keys strictly: the first bad key is remembered and every later read
// fails.
class TStrictReader {
public:
    // Holds a reference to `file`, so the reader must not outlive it.
    TStrictReader(const TIniFile& file, QString section) : F(file), S(std::move(section)) {}
    // Assigns `value` only when the key exists, parses and lies within min..max; the comma
    // expression leaves `value` unchanged on failure.
    bool Number(const QString& key, int min, int max, int& value) {
        bool ok = false;
        const int n = Raw(key).trimmed().toInt(&ok);
        return Check(key, ok && n >= min && n <= max) && (value = n, true);
    }
    bool Flag(const QString& key, bool& value) {
        const QString t = Raw(key).trimmed();
        return Check(key, t == QLatin1String("0") || t == QLatin1String("1")) &&
               (value = t == QLatin1String("1"), true);
    }
    // A key files before it lack: missing, `value` keeps its default.
    bool OptionalNumber(const QString& key, int min, int max, int& value) {
        return !F.ValueExists(S, key) || Number(key, min, max, value);
    }
    bool OptionalText(const QString& key, int maxLength, QString& value) {
        return !F.ValueExists(S, key) || Text(key, maxLength, value);
    }
    bool Text(const QString& key, int maxLength, QString& value) {
        const QString t = Raw(key);
        return Check(key, t.size() <= maxLength) && (value = t, true);
    }
    QString Bad;  // "section/key" of the first key that failed

private:
    // Once a key has failed, every later read fails without reading. Bad therefore keeps the first
    // bad key, and a caller can issue all its reads and check once at the end.
    QString Raw(const QString& key) {
        if (!Bad.isEmpty() || !F.ValueExists(S, key)) {
            Check(key, false);
            return QString();
        }
        return F.ReadString(S, key, QString());
    }
    // Records only the first failure; true only while nothing has failed.
    bool Check(const QString& key, bool ok) {
        if (!ok && Bad.isEmpty()) {
            Bad = S + QLatin1Char('/') + key;
        }
        return ok && Bad.isEmpty();
    }
    const TIniFile& F;
    QString S;
};

// Case and surrounding spaces are ignored, so " image " reads as Image; an unknown word gives
// wkNone.
int KindFromWord(const QString& word) {
    for (int kind = wkText; kind <= wkTiledImage; ++kind) {
        if (word.trimmed().compare(QLatin1String(kKindWords[kind]), Qt::CaseInsensitive) == 0) {
            return kind;
        }
    }
    return wkNone;
}

// sbArea or sbLongEdge; -1 for a word that names neither.
int SizeByFromWord(const QString& word) {
    for (int by : {sbArea, sbLongEdge}) {
        if (word.trimmed().compare(QLatin1String(kSizeByWords[by]), Qt::CaseInsensitive) == 0) {
            return by;
        }
    }
    return -1;
}

// The picture's path as stored: relative when it lies in or under `folder`.
QString StoredPath(const QDir& folder, const QString& path) {
    // With folder /a, /a/p/x.png is stored as "p/x.png", while /b/x.png, relative "../b/x.png", is
    // stored absolute; so is a path relativeFilePath cannot make relative.
    const QString relative = folder.relativeFilePath(QFileInfo(path).absoluteFilePath());
    return relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)
               ? QFileInfo(path).absoluteFilePath()
               : relative;
}

// Copies `path` beside the watermark file, under its own name, or under a numbered one when
// another file holds that name. Returns the copy's path, or "" with `error` set.
QString CopyBeside(const QDir& folder, const QString& path, QString* error) {
    // A picture already in the folder is used where it is, without a copy.
    const QFileInfo source(path);
    if (source.absoluteDir() == folder) {
        return source.absoluteFilePath();
    }
    // The source is read once, to compare against files that hold the wanted names; an unreadable
    // source gives empty bytes, which match nothing.
    const QByteArray bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Tries the source's own name, then base-2.suffix up to base-999.suffix: if logo.png is taken
    // by other content, logo-2.png is tried next. The first free name gets a fresh copy, and a
    // name already holding identical bytes is reused.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? source.fileName()
                                    : QStringLiteral("%1-%2.%3")
                                          .arg(source.completeBaseName())
                                          .arg(n)
                                          .arg(source.suffix());
        QString target = folder.absoluteFilePath(name);
        if (!QFileInfo::exists(target)) {
            return CopyFileNew(path, target, error) ? target : QString();
        }
        QFile there(target);
        if (!bytes.isEmpty() && there.open(QIODevice::ReadOnly) && there.readAll() == bytes) {
            return target;  // the same picture is already there
        }
    }
    if (error) {
        *error = QStringLiteral("No free name for a copy of %1").arg(source.fileName());
    }
    return QString();
}

void WriteLayer(TIniFile& file, int i, const TWTMInfo& layer, QPoint place,
                const QString& picture) {
    const QString s = LayerSection(i);
    // Kind and SizeBy are stored as words; any SizeBy other than sbLongEdge is written as Area.
    file.WriteString(s, QStringLiteral("Kind"), QLatin1String(kKindWords[layer.Kind]));
    file.WriteString(s, QStringLiteral("Text"), layer.Text);
    file.WriteString(s, QStringLiteral("Picture"), picture);
    file.WriteInteger(s, QStringLiteral("Opacity"), layer.Opacity);
    file.WriteInteger(s, QStringLiteral("Size"), layer.Size);
    file.WriteString(s, QStringLiteral("SizeBy"),
                     QLatin1String(kSizeByWords[layer.SizeBy == sbLongEdge ? sbLongEdge : sbArea]));
    file.WriteInteger(s, QStringLiteral("LongEdge"), layer.LongEdge);
    file.WriteInteger(s, QStringLiteral("Repeat"), layer.Repeat);
    file.WriteInteger(s, QStringLiteral("Align"), layer.Align);
    file.WriteBool(s, QStringLiteral("Enabled"), layer.Enabled);
    file.WriteString(s, QStringLiteral("Style"), layer.Style.Name);
    if (layer.Align == waNS) {
        // Not aligned: the layer stays where it was put, on every photo.
        file.WriteInteger(s, QStringLiteral("Left"), place.x());
        file.WriteInteger(s, QStringLiteral("Top"), place.y());
    }
    // The full style follows in its own section, so opening reads the style from this file rather
    // than from the preset list; the Style key above only names it.
    WritePresetKeys(file, StyleSection(i), layer.Style);
}

bool ReadLayer(const TIniFile& file, int i, const QDir& folder, TStoredLayer& layer,
               QString* error) {
    // Every read below runs even after one fails; the reader keeps the first bad key, which is
    // checked once further down.
    TStrictReader r(file, LayerSection(i));
    QString kind;
    QString picture;
    r.Text(QStringLiteral("Kind"), 20, kind);
    r.Text(QStringLiteral("Text"), kMaxText, layer.Text);
    r.Text(QStringLiteral("Picture"), kMaxPath, picture);
    // The ranges of the page's sliders.
    r.Number(QStringLiteral("Opacity"), 0, 254, layer.Opacity);
    r.Number(QStringLiteral("Size"), 10, 200, layer.Size);
    // SizeBy and LongEdge are optional, so a file without them reads as Area with LongEdge at its
    // default of 30.
    QString sizeBy = QLatin1String(kSizeByWords[sbArea]);
    r.OptionalText(QStringLiteral("SizeBy"), 20, sizeBy);
    r.OptionalNumber(QStringLiteral("LongEdge"), 1, 100, layer.LongEdge);
    r.Number(QStringLiteral("Repeat"), 0, 100, layer.Repeat);
    r.Number(QStringLiteral("Align"), waNS, waBR, layer.Align);
    r.Flag(QStringLiteral("Enabled"), layer.Enabled);
    r.Text(QStringLiteral("Style"), kMaxText, layer.Style.Name);
    // Where an unaligned layer stands; a file without it puts the layer at the top left.
    if (layer.Align == waNS && file.ValueExists(LayerSection(i), QStringLiteral("Left"))) {
        int left = 0;
        int top = 0;
        // Once Left exists, Top is required too.
        r.Number(QStringLiteral("Left"), -kMaxPlace, kMaxPlace, left);
        r.Number(QStringLiteral("Top"), -kMaxPlace, kMaxPlace, top);
        layer.Place = QPoint(left, top);
    }
    QString badKey;
    // The style is read strictly only when the layer's own keys passed, and a failure is reported
    // under the style section, e.g. Layer2.Style/FontSize.
    if (r.Bad.isEmpty() && !ReadPresetKeys(file, StyleSection(i), layer.Style, &badKey)) {
        r.Bad = StyleSection(i) + QLatin1Char('/') + badKey;
    }
    if (!r.Bad.isEmpty()) {
        *error = QStringLiteral("the key %1 is missing or invalid").arg(r.Bad);
        return false;
    }
    // The words are turned into values only after every key passed, each with its own message.
    layer.SizeBy = SizeByFromWord(sizeBy);
    if (layer.SizeBy < 0) {
        *error = QStringLiteral("%1 has an unknown size rule \"%2\"").arg(LayerSection(i), sizeBy);
        return false;
    }
    layer.Kind = KindFromWord(kind);
    if (layer.Kind == wkNone) {
        *error = QStringLiteral("%1 has an unknown kind \"%2\"").arg(LayerSection(i), kind);
        return false;
    }
    // Text layers, and image layers without a picture, need nothing more.
    if (picture.isEmpty() || IsTextKind(layer.Kind)) {
        return true;
    }
    // A relative path is the file's folder's; the picture is only ever read.
    layer.Picture = QDir::cleanPath(folder.absoluteFilePath(picture));
    // Decoded now, while nothing in the engine has changed, so an unreadable picture fails the
    // whole open.
    imaging::TPicture reader;
    QString why;
    if (reader.Load(layer.Picture, imaging::TLoadBy::Content, &why)) {
        layer.PictureImage = reader.ToQImage(&why);
    }
    if (layer.PictureImage.isNull()) {
        *error = QStringLiteral("the picture of %1 (%2) cannot be read: %3")
                     .arg(LayerSection(i), QDir::toNativeSeparators(layer.Picture), why);
        return false;
    }
    return true;
}

// The whole file, or false with the reason; nothing else is touched.
bool ReadFile(const QString& fileName, std::vector<TStoredLayer>& layers, QString* error) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("it cannot be read (%1)").arg(f.errorString());
        return false;
    }
    // Checked after opening, from the file's size, before anything is read into memory.
    if (f.size() > kMaxFileBytes) {
        *error = QStringLiteral("it is far too large to be a watermark file");
        return false;
    }
    const TIniFile file(fileName, QString::fromUtf8(f.readAll()));
    int format = 0;
    int count = 0;
    TStrictReader head(file, kHeadSection);
    // Format must be a number from 1 up; without one the file is refused as no watermark file.
    if (!head.Number(kFormatKey, 1, 1000000, format)) {
        *error = QStringLiteral("it is not a watermark file, or it is damaged (no valid %1)")
                     .arg(head.Bad);
        return false;
    }
    if (format > kWatermarkFormat) {
        *error = QStringLiteral(
                     "it was written by a newer version of the program (format %1; this one "
                     "reads format %2)")
                     .arg(format)
                     .arg(kWatermarkFormat);
        return false;
    }
    if (!head.Number(kLayersKey, 0, kMaxLayers, count)) {
        *error = QStringLiteral("the key %1 is missing or invalid").arg(head.Bad);
        return false;
    }
    const QDir folder = QFileInfo(fileName).absoluteDir();
    // Layers are read in order and the first failure stops the loop; the records already filled
    // are discarded by the caller.
    layers.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!ReadLayer(file, i, folder, layers[static_cast<size_t>(i)], error)) {
            return false;
        }
    }
    if (format < 2) {
        // Format 1 drew every tiled layer under every other layer, whatever their order;
        // the tiled ones come first so such a file draws as it always did.
        std::stable_partition(layers.begin(), layers.end(),
                              [](const TStoredLayer& layer) { return IsTiledKind(layer.Kind); });
    }
    return true;
}

// Every text box can be drawn: a long text in a huge font would need gigabytes.
bool TextBoxesFit(const TWTMEngine& engine, const std::vector<TStoredLayer>& layers,
                  QString* error) {
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!IsTextKind(layers[i].Kind)) {
            continue;
        }
        TWTMInfo layer;
        layer.Kind = layers[i].Kind;
        layer.Text = layers[i].Text;
        layer.Style = layers[i].Style;
        layer.ApplyStyleRules();
        const QSize box = engine.TextBoxSize(layer);
        // Multiplied in 64 bits so a product beyond int's range is still compared correctly; the
        // limit is about 5657 pixels square.
        if (qint64{box.width()} * box.height() > kMaxTextBoxPixels) {
            *error = QStringLiteral("the text box of %1 would be %2x%3 pixels, far too large")
                         .arg(LayerSection(static_cast<int>(i)))
                         .arg(box.width())
                         .arg(box.height());
            return false;
        }
    }
    return true;
}

void AddStoredLayer(TWTMEngine& engine, const TStoredLayer& stored) {
    // The stored settings are copied over what AddLayer set up, then the layer is rendered once
    // with all of them.
    const int row = engine.AddLayer(stored.Kind, stored.Style);
    TWTMInfo& layer = engine.Layer(row);
    layer.Style = stored.Style;
    layer.Text = stored.Text;
    layer.SetAlign(stored.Align);
    layer.Size = stored.Size;
    layer.SizeBy = stored.SizeBy;
    layer.LongEdge = stored.LongEdge;
    layer.Repeat = stored.Repeat;
    layer.Opacity = stored.Opacity;
    TCanvasObject& object = engine.Canvas().Object(layer.ObjectId);
    // Place stays (0,0) unless the file stored Left and Top for an unaligned layer.
    object.Rect.moveTo(stored.Place);
    if (!stored.Picture.isEmpty()) {
        layer.ImageFile = stored.Picture;
        object.KeepAspect = true;
        // The picture becomes the object's bitmap in premultiplied ARGB32, and the rectangle takes
        // its pixel size.
        object.Bitmap = stored.PictureImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        object.Rect.setSize(object.Bitmap.size());
    }
    engine.RenderLayer(layer);
    // Disabled only after the layer is fully set up and rendered.
    if (!stored.Enabled) {
        engine.SetLayerEnabled(row, false);
    }
}

}  // namespace

namespace {

// Every layer into `file`; false with `why` said when a picture could not be copied.
bool WriteLayers(TIniFile& file, TWTMEngine& engine, const QDir& folder, bool copyPictures,
                 QString* why) {
    // The head comes first: format, layer count, and the engine's dpi, which WatermarkDpi reads
    // back.
    file.WriteInteger(kHeadSection, kFormatKey, kWatermarkFormat);
    file.WriteInteger(kHeadSection, kLayersKey, engine.LayerCount());
    file.WriteString(kHeadSection, kDpiKey, QString::number(engine.Dpi()));
    for (int i = 0; i < engine.LayerCount(); ++i) {
        const TWTMInfo& layer = engine.Layer(i);
        QString picture;
        if (!IsTextKind(layer.Kind) && !layer.ImageFile.isEmpty()) {
            // With copyPictures the stored path is the copy's; a failed copy stops the write with
            // `why` set, and the later layers are not written.
            const QString path =
                copyPictures ? CopyBeside(folder, layer.ImageFile, why) : layer.ImageFile;
            if (path.isEmpty()) {
                return false;
            }
            picture = StoredPath(folder, path);
        }
        // The object's top-left is passed for every layer, but WriteLayer stores it only for
        // unaligned ones.
        WriteLayer(file, i, layer, engine.Canvas().Object(layer.ObjectId).Rect.topLeft(), picture);
    }
    return true;
}

}  // namespace

bool SaveWatermark(TWTMEngine& engine, const QString& fileName, bool copyPictures, QString* error,
                   const imaging::TMetadataSettings& credits) {
    QString why;
    const QDir folder = QFileInfo(fileName).absoluteDir();
    // Starts as an empty in-memory file, so nothing from an earlier file of this name survives,
    // and the disk is written once, by UpdateFile.
    TIniFile file(fileName, QString());
    const bool layers = WriteLayers(file, engine, folder, copyPictures, &why);
    for (const TCreditKey& c : kCreditKeys) {
        file.WriteString(kCreditsSection, QLatin1String(c.Key), CreditLine(credits.*c.Field));
    }
    // A failed picture copy skips the disk write; the reason then comes from WriteLayers,
    // otherwise from UpdateFile.
    if (layers && file.UpdateFile(&why)) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("The watermark could not be saved to %1: %2")
                     .arg(QDir::toNativeSeparators(fileName), why);
    }
    return false;
}

QString WatermarkText(TWTMEngine& engine) {
    // Nameless and never written. Pictures are stored relative to the root folder and nothing is
    // copied, so WriteLayers cannot fail here.
    TIniFile file{QString(), QString()};
    WriteLayers(file, engine, QDir::root(), false, nullptr);
    return file.ToText();
}

// 0 means no usable dpi: the file cannot be read, exceeds 1 MiB, has no number, or its number lies
// outside 24 to 1200.
double WatermarkDpi(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) {
        return 0;
    }
    const TIniFile file(fileName, QString::fromUtf8(f.readAll()));
    bool ok = false;
    const double dpi = file.ReadString(kHeadSection, kDpiKey, QString()).trimmed().toDouble(&ok);
    return ok && dpi >= 24 && dpi <= 1200 ? dpi : 0;  // screens run from about 72 to 400
}

imaging::TMetadataSettings WatermarkCredits(const QString& fileName) {
    imaging::TMetadataSettings credits;
    // A missing or oversized file gives empty credits; each credit read is cleaned as on saving.
    if (const std::optional<TIniFile> file = ReadIni(fileName)) {
        for (const TCreditKey& c : kCreditKeys) {
            credits.*c.Field =
                CreditLine(file->ReadString(kCreditsSection, QLatin1String(c.Key), QString()));
        }
    }
    return credits;
}

bool OpenWatermark(TWTMEngine& engine, const QString& fileName, QString* error) {
    std::vector<TStoredLayer> layers;
    QString why;
    // Everything is read and checked before the engine is touched, so a failed open leaves the
    // current layers as they were.
    if (!ReadFile(fileName, layers, &why) || !TextBoxesFit(engine, layers, &why)) {
        if (error) {
            *error = QStringLiteral("The watermark %1 was not opened: %2.")
                         .arg(QDir::toNativeSeparators(fileName), why);
        }
        return false;
    }
    // Deleted from the last one down, so each index stays valid.
    while (engine.LayerCount() > 0) {
        engine.DeleteLayer(engine.LayerCount() - 1);
    }
    for (const TStoredLayer& stored : layers) {
        AddStoredLayer(engine, stored);
    }
    // The first layer is selected, or none for a file without layers.
    engine.SelectRow(engine.LayerCount() > 0 ? 0 : -1);
    return true;
}
