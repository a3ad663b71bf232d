#include "core/btconfig.h"

#include "core/datafolder.h"

#include <algorithm>

TBTConfig::TBTConfig(const QString& fileName)
    : FIniFile(std::make_unique<TIniFile>(
          fileName.isEmpty() ? DataFolder() + QStringLiteral("brontail.ini") : fileName)) {}

TBTConfig::~TBTConfig() {
    // Nothing to write unless a write failed earlier: then this is the second chance.
    // A file nobody wrote to is not created at exit.
    if (FIniFile->Modified()) {
        FIniFile->UpdateFile();
    }
}

QString TBTConfig::ReadString(const QString& section, const QString& key,
                              const QString& def) const {
    return FIniFile->ReadString(section, key, def);
}

void TBTConfig::WriteString(const QString& section, const QString& key, const QString& value) {
    FIniFile->WriteString(section, key, value);
    FIniFile->UpdateFile();
}

void TBTConfig::KeepString(const QString& section, const QString& key, const QString& value) {
    FIniFile->WriteString(section, key, value);
}

void TBTConfig::Flush() {
    if (FIniFile->Modified()) {
        FIniFile->UpdateFile();
    }
}

QString TBTConfig::ReadFolder(const QString& key) const {
    return ExistingFolderOrDefault(ReadString(kCommonSection, key, QString()));
}

qint64 TBTConfig::MaxPixels() const {
    bool ok = false;
    const double megapixels =
        ReadString(kCommonSection, kMaxMegapixels, QString()).trimmed().toDouble(&ok);
    // Bounded so the product cannot overflow: a million megapixels is far past any photo.
    if (!ok || !(megapixels > 0) || megapixels > 1e6) {
        return 0;
    }
    return std::max<qint64>(1, static_cast<qint64>(megapixels * 1e6));
}

int TBTConfig::Workers() const {
    bool ok = false;
    const int workers = ReadString(kCommonSection, kWorkers, QString()).trimmed().toInt(&ok);
    return ok && workers >= 1 && workers <= 64 ? workers : 0;
}
