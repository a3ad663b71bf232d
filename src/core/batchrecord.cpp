/*
 * Turns a TBatch into a JSON record and back. BatchRecordBytes writes one object per photo through
 * PhotoRecord, and LoadBatchRecord reads them back into items. Both go through the same three
 * field tables, so each key is written and read under one name. ReadRecord checks the record's
 * size, JSON form and version first. WorkPathIn keeps a recorded working copy inside the batch
 * folder.
 */
#include "core/batchrecord.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "core/batch.h"
#include "core/batchfolder.h"
#include "core/fsutil.h"
#include "core/photostep.h"

namespace {

// A record with another version, or with none (read as 0), is refused as damaged.
constexpr int kRecordVersion = 1;
// Far above any real batch (a photo takes a few hundred bytes); a larger file is not ours.
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// The text fields of a photo's Flickr origin and upload options, by their record keys.
struct TTextField {
    const char* Key;
    // A pointer to a member of TBatchItem, so that one loop can read or write that field on any
    // item.
    QString TBatchItem::*Field;
};
// Missing keys read back as empty strings, so leaving out empty fields when writing loses nothing.
constexpr TTextField kTextFields[] = {
    {"flickrId", &TBatchItem::FlickrId},
    {"title", &TBatchItem::Title},
    {"description", &TBatchItem::Description},
    {"tags", &TBatchItem::Tags},
    {"sets", &TBatchItem::Sets},
    {"setId", &TBatchItem::SetId},
    {"setTitle", &TBatchItem::SetTitle},
    {"downloadUrl", &TBatchItem::DownloadUrl},
    {"thumbUrl", &TBatchItem::ThumbUrl},
    {"ownTitle", &TBatchItem::OwnTitle},
    {"ownDescription", &TBatchItem::OwnDescription},
};
constexpr char kOwnKeywordsKey[] = "ownKeywords";
struct TIntField {
    const char* Key;
    int TBatchItem::*Field;
};
// Ints and bools are always written; a missing key reads back as 0 or false.
constexpr TIntField kIntFields[] = {
    {"turns", &TBatchItem::Turns},
    {"contentType", &TBatchItem::ContentType},
    {"safetyLevel", &TBatchItem::SafetyLevel},
    {"privacy", &TBatchItem::Privacy},
    {"hidden", &TBatchItem::Hidden},
};
struct TBoolField {
    const char* Key;
    bool TBatchItem::*Field;
};
constexpr TBoolField kBoolFields[] = {
    {"watermarked", &TBatchItem::Watermarked},
    {"changed", &TBatchItem::Changed},
    {"uploaded", &TBatchItem::Uploaded},
    {"ownOptions", &TBatchItem::HasOwnOptions},
};

QJsonObject PhotoRecord(const QString& folder, const TBatchItem& item) {
    QJsonObject photo;
    photo[QLatin1String("source")] = item.SourcePath;
    if (!item.WorkPath.isEmpty()) {
        // Stored relative to the folder; WorkPathIn turns it back into a path inside the folder on
        // reading.
        photo[QLatin1String("work")] = QDir(folder).relativeFilePath(item.WorkPath);
    }
    // The value is "work" only when the current path is a non-empty working copy. Every other case
    // is recorded as "source".
    photo[QLatin1String("current")] = item.CurrentPath == item.WorkPath && !item.WorkPath.isEmpty()
                                          ? QStringLiteral("work")
                                          : QStringLiteral("source");
    for (const TTextField& f : kTextFields) {
        if (!(item.*f.Field).isEmpty()) {
            photo[QLatin1String(f.Key)] = item.*f.Field;
        }
    }
    for (const TIntField& f : kIntFields) {
        photo[QLatin1String(f.Key)] = item.*f.Field;
    }
    for (const TBoolField& f : kBoolFields) {
        photo[QLatin1String(f.Key)] = item.*f.Field;
    }
    if (!item.OwnKeywords.isEmpty()) {
        photo[QLatin1String(kOwnKeywordsKey)] = QJsonArray::fromStringList(item.OwnKeywords);
    }
    return photo;
}

std::optional<QJsonObject> ReadRecord(const QString& folder, QString* why) {
    QFile file(folder + QString::fromLatin1(kBatchRecordName));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("the batch record cannot be read: %1").arg(file.errorString());
        return std::nullopt;
    }
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > kMaxRecordBytes) {
        *why = QStringLiteral("the batch record is too large");
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse failure yields a document that is not an object, so it gets the same "damaged"
    // reason as a wrong version.
    if (!doc.isObject() || doc.object().value(QLatin1String("version")).toInt() != kRecordVersion) {
        *why = QStringLiteral("the batch record is damaged");
        return std::nullopt;
    }
    return doc.object();
}

// A working copy named by the record, kept inside the batch folder whatever the record says.
QString WorkPathIn(const QString& folder, const QString& relative) {
    if (relative.isEmpty()) {
        return QString();
    }
    const QString path = QDir::cleanPath(folder + relative);
    // cleanPath resolves ".." first. With folder "/b/x/", the path "../y/a.jpg" becomes
    // "/b/y/a.jpg" and is rejected, and "." becomes "/b/x" and is rejected too. This relies on
    // folder ending with '/'.
    return path.startsWith(folder) ? path : QString();
}

}  // namespace

QByteArray BatchRecordBytes(const TBatch& batch, const QDateTime& saved) {
    QJsonObject record;
    record[QLatin1String("version")] = kRecordVersion;
    // SaveRecord passes a null QDateTime to build its comparison copy, which gives an empty
    // "saved" value.
    record[QLatin1String("saved")] = saved.toString(Qt::ISODateWithMs);
    record[QLatin1String("fromFlickr")] = batch.FromFlickr;
    record[QLatin1String("flickrOwner")] = batch.FlickrOwnerId;
    QJsonArray photos;
    // While browsing, the photos list stays empty but the Flickr fields are still recorded. Sets
    // and removed slots are skipped in every case.
    if (!batch.FlickrBrowsing) {
        for (const auto& item : batch.Items) {
            if (item && !item->IsSet) {
                photos.append(PhotoRecord(batch.BatchFolder, *item));
            }
        }
    }
    record[QLatin1String("photos")] = photos;
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

TBatchRecordSummary ReadBatchRecordSummary(const QString& folder) {
    TBatchRecordSummary summary;
    QString why;
    const std::optional<QJsonObject> record = ReadRecord(folder, &why);
    if (!record) {
        return summary;
    }
    summary.Ok = true;
    // Saved stays invalid when "saved" is missing or not in this form.
    summary.Saved =
        QDateTime::fromString(record->value(QLatin1String("saved")).toString(), Qt::ISODateWithMs);
    const QJsonArray photos = record->value(QLatin1String("photos")).toArray();
    summary.Photos = static_cast<int>(photos.size());
    for (const QJsonValue& photo : photos) {
        summary.Watermarked += photo.toObject().value(QLatin1String("watermarked")).toBool();
    }
    return summary;
}

bool LoadBatchRecord(TBatch& batch, TSkippedPhotos* lost, QString* why) {
    const std::optional<QJsonObject> record = ReadRecord(batch.BatchFolder, why);
    if (!record) {
        return false;
    }
    // Cleared only after the record has been read, so a failed read leaves the batch as it was.
    batch.Clear();
    batch.FromFlickr = record->value(QLatin1String("fromFlickr")).toBool();
    batch.FlickrOwnerId = record->value(QLatin1String("flickrOwner")).toString();
    for (const QJsonValue& value : record->value(QLatin1String("photos")).toArray()) {
        const QJsonObject photo = value.toObject();
        const QString source = photo.value(QLatin1String("source")).toString();
        const QString work =
            WorkPathIn(batch.BatchFolder, photo.value(QLatin1String("work")).toString());
        // A kept working copy must resolve inside the folder and be a file there.
        const bool workKept = !work.isEmpty() && PathKind(work) == TPathKind::File;
        // With neither file, the photo is dropped and named in lost by its source, or by its work
        // path when it has no source.
        if (!workKept && PathKind(source) != TPathKind::File) {
            *lost << TSkippedPhoto{source.isEmpty() ? work : source,
                                   QStringLiteral("its working copy and its original are gone")};
            continue;
        }
        // A photo with only a working copy becomes a download item. The path AddDownload gives it
        // is replaced by work below.
        TBatchItem* item =
            workKept && source.isEmpty() ? batch.AddDownload(QString()) : batch.AddFile(source);
        for (const TTextField& f : kTextFields) {
            item->*f.Field = photo.value(QLatin1String(f.Key)).toString();
        }
        for (const TIntField& f : kIntFields) {
            item->*f.Field = photo.value(QLatin1String(f.Key)).toInt();
        }
        for (const TBoolField& f : kBoolFields) {
            item->*f.Field = photo.value(QLatin1String(f.Key)).toBool();
        }
        for (const QJsonValue& keyword : photo.value(QLatin1String(kOwnKeywordsKey)).toArray()) {
            item->OwnKeywords << keyword.toString();
        }
        if (workKept) {
            item->WorkPath = work;
            item->CurrentPath =
                photo.value(QLatin1String("current")).toString() == QLatin1String("source")
                    ? item->SourcePath
                    : work;
        } else if (photo.contains(QLatin1String("work"))) {
            // The edits went with the working copy: the photo is back to its source.
            item->Turns = 0;
            item->Watermarked = false;
            item->Changed = false;
            *lost << TSkippedPhoto{source, QStringLiteral("its edits are lost, the original is "
                                                          "back in the batch")};
        }
    }
    return true;
}
