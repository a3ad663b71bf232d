#pragma once

#include <QString>
#include <memory>

#include "core/inifile.h"

// Keys of the settings file "brontail.ini"; all live in section "common".
inline const QString kCommonSection = QStringLiteral("common");
inline const QString kLastLoadPath = QStringLiteral("LastLoadPath");
inline const QString kLastSavePath = QStringLiteral("LastSavePath");
inline const QString kLastWTMPicPath = QStringLiteral("LastWTMPicPath");
// The watermark file last opened or saved on the Add Watermark page.
inline const QString kLastWatermark = QStringLiteral("LastWatermark");
// "0" stops the page from opening the last watermark when it shows with no layer; on when
// missing.
inline const QString kOfferLastWatermark = QStringLiteral("OfferLastWatermark");
// The main window's size and place when it last closed (Qt's saved geometry, base64).
inline const QString kWindowGeometry = QStringLiteral("WindowGeometry");
// The largest picture, in megapixels, the program reads or makes; not written by the program.
inline const QString kMaxMegapixels = QStringLiteral("MaxMegapixels");

// The Save panel: the three parts of the name template, whether it is used ("1") and the
// output format ("jpeg", "png" or "webp") with its quality (1..100).
inline const QString kSavePrefix = QStringLiteral("SavePrefix");
inline const QString kSaveFileName = QStringLiteral("SaveFileName");
inline const QString kSaveSuffix = QStringLiteral("SaveSuffix");
inline const QString kSaveRename = QStringLiteral("SaveRename");
inline const QString kSaveFormat = QStringLiteral("SaveFormat");
inline const QString kSaveQuality = QStringLiteral("SaveQuality");

// How many photos the runs work on at once; one per core when missing. Not written by the
// program.
inline const QString kWorkers = QStringLiteral("Workers");

// The program's settings: the folders the user last worked in. Every write goes to disk
// at once, so a crash loses nothing that was written.
class TBTConfig {
public:
    // An empty name means DataFolder() + "brontail.ini". A missing file is not an error.
    explicit TBTConfig(const QString& fileName = QString());
    ~TBTConfig();  // writes back anything not yet on disk

    TBTConfig(const TBTConfig&) = delete;
    TBTConfig& operator=(const TBTConfig&) = delete;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Stores the value in memory only: it reaches the file with the next WriteString(),
    // Flush() or at destruction. For values that change with every key the user types.
    void KeepString(const QString& section, const QString& key, const QString& value);
    // Writes whatever is kept in memory and not yet on disk.
    void Flush();

    // A remembered folder from section "common", or DefaultPictureFolder() when it is
    // not stored or no longer exists. For file dialogs that open on a remembered folder.
    QString ReadFolder(const QString& key) const;

    // "MaxMegapixels" from section "common" as a pixel count; 0 when it is missing or not a
    // positive number (the caller's default applies).
    qint64 MaxPixels() const;

    // "Workers" from section "common": 1 to 64, or 0 when it is missing or not a whole number
    // in that range (one worker per core then).
    int Workers() const;

    TIniFile& IniFile() { return *FIniFile; }

private:
    std::unique_ptr<TIniFile> FIniFile;
};
