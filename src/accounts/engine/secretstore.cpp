/*
 * Builds the entry names secrets are kept under; token names end in the account's id, so each
 * account gets its own entries.
 */
#include "accounts/engine/secretstore.h"

QString TSecretStore::TokenKey(const QString& nsid) {
    return QStringLiteral("flickr-token:") + nsid;
}

QString TSecretStore::TokenSecretKey(const QString& nsid) {
    return QStringLiteral("flickr-token-secret:") + nsid;
}

QString TSecretStore::ApiSecretKey() {
    return QStringLiteral("flickr-api-secret");
}
