/*
 * Maps each uploaded file's SHA-256 in hex to its Flickr id. The map is loaded from the account's
 * text file of "hash id" lines and written back whole by Add.
 */
#include "saveupload/engine/uploadrecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/datafolder.h"
#include "core/fsutil.h"

QString TUploadRecord::FileFor(const QString& nsid) {
    // An NSID is digits, '@' and letters; anything else never reaches a path.
    QString name = nsid;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9@_-]")), QStringLiteral("_"));
    return DataFolder() + QStringLiteral("uploads/") + name + QStringLiteral(".txt");
}

TUploadRecord::TUploadRecord(const QString& fileName) : FFileName(fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!file.atEnd()) {
        // A line is kept only with exactly two space-separated fields and a 64-character first
        // field, so damaged lines are dropped silently.
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() == 2 && fields[0].size() == 64) {
            FIds.insert(QString::fromLatin1(fields[0]), QString::fromLatin1(fields[1]));
        }
    }
}

QString TUploadRecord::HashOf(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read gives an empty hash, which both Find and Add reject.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString TUploadRecord::Find(const QString& hash) const {
    return hash.isEmpty() ? QString() : FIds.value(hash);
}

bool TUploadRecord::Add(const QString& hash, const QString& photoId) {
    static const QRegularExpression id(QStringLiteral("^[0-9A-Za-z@_-]{1,64}$"));
    // A repeated hash overwrites its earlier id. An id outside the pattern is never written, so
    // each saved line keeps two fields.
    if (hash.isEmpty() || !id.match(photoId).hasMatch()) {
        return false;
    }
    FIds.insert(hash, photoId);
    // The uploads folder is made on the first write.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QByteArray text;
    for (auto it = FIds.cbegin(); it != FIds.cend(); ++it) {
        text += it.key().toLatin1() + ' ' + it.value().toLatin1() + '\n';
    }
    return WriteFileReplacing(FFileName, text);
}
