/*
 * Keeps secrets as entries in one section of an ini file. Each value is protected by the vault
 * before it is written and unprotected after it is read. Write and Remove both go through Store,
 * which rewrites the whole file. Each public call holds the store's lock for its whole read, or
 * its whole read, change and write.
 */
#include "accounts/engine/vaultfilestore.h"

#include <QUrl>

#include "accounts/engine/tokenvault.h"
#include "core/fsutil.h"
#include "core/inifile.h"

namespace {

const QString kSection = QStringLiteral("SECRETS");

// Names hold account ids from Flickr: escaped, they can never end a key or start a section.
QString KeyName(const QString& key) {
    // Example: a name such as flickr-token:12345@N01 stays as it is, while a space, an equals sign
    // or a bracket would be percent-encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(key, ":@-_."));
}

}  // namespace

TVaultFileStore::TVaultFileStore(QString fileName, TTokenVault& vault)
    : FFileName(std::move(fileName)), FVault(vault) {}

bool TVaultFileStore::Write(const QString& key, const QString& secret, QString* why) {
    const std::lock_guard guard(FLock);
    const QString value = FVault.Protect(secret);
    // Protect returns empty on any failure, including when no key can be made; nothing is written
    // then, so any old value stays.
    if (value.isEmpty()) {
        *why = QStringLiteral("No key could be made to protect it in %1.").arg(FVault.KeyFile());
        return false;
    }
    return Store(key, value, why);
}

std::optional<QString> TVaultFileStore::Read(const QString& key, QString* why) {
    const std::lock_guard guard(FLock);
    const TIniFile file(FFileName);
    const QString stored = file.ReadString(kSection, KeyName(key), QString());
    // A missing entry and an empty one read the same, which matches Store deleting the entry
    // rather than writing an empty value.
    if (stored.isEmpty()) {
        *why = QStringLiteral("%1 holds no such entry.").arg(FFileName);
        return std::nullopt;
    }
    std::optional<QString> secret = FVault.Unprotect(stored);
    if (!secret) {
        *why = QStringLiteral("The entry in %1 was protected for another user or machine.")
                   .arg(FFileName);
    }
    return secret;
}

bool TVaultFileStore::Remove(const QString& key) {
    const std::lock_guard guard(FLock);
    QString why;
    return Store(key, QString(), &why);
}

bool TVaultFileStore::Store(const QString& key, const QString& value, QString* why) {
    TIniFile file(FFileName);
    if (value.isEmpty()) {
        // Removing an absent entry skips the rewrite and counts as success.
        if (!file.ValueExists(kSection, KeyName(key))) {
            return true;
        }
        file.DeleteKey(kSection, KeyName(key));
    } else {
        file.WriteString(kSection, KeyName(key), value);
    }
    QString error;
    // The whole file is written again from the parsed text, even when only one entry changed.
    if (!WriteFileReplacing(FFileName, file.ToText().toUtf8(), &error, true)) {
        *why = QStringLiteral("%1 could not be written: %2").arg(FFileName, error);
        return false;
    }
    return true;
}
