#pragma once

#include <QHash>
#include <QString>

// What this computer has uploaded to one Flickr account: each photo's content hash (SHA-256
// of the file sent) with the Flickr id it got. Kept in a file of the data folder, rewritten
// whole through a temporary file each time an id becomes known, so that a crash or a cancel
// never loses what Flickr already holds.
class TUploadRecord {
public:
    // The record of an account, in "uploads/" of the data folder.
    static QString FileFor(const QString& nsid);

    explicit TUploadRecord(const QString& fileName);

    static QString HashOf(const QString& path);  // empty when the file cannot be read
    QString Find(const QString& hash) const;
    bool Add(const QString& hash, const QString& photoId);

private:
    QString FFileName;
    QHash<QString, QString> FIds;
};
