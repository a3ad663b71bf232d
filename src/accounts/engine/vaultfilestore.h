#pragma once

#include <mutex>

#include "accounts/engine/secretstore.h"

class TTokenVault;

// Where secrets go when no keyring answers: a file only this user may read, each value
// protected by the token vault, so that the file is no use to another user or on another
// machine. Calls are serialised; two stores on one file must not be used at once.
class TVaultFileStore : public TSecretStore {
public:
    // The vault is borrowed: it must outlive the store.
    TVaultFileStore(QString fileName, TTokenVault& vault);

    bool Answers() override { return true; }
    bool Write(const QString& key, const QString& secret, QString* why) override;
    std::optional<QString> Read(const QString& key, QString* why) override;
    bool Remove(const QString& key) override;
    QString Where() const override { return FFileName; }

private:
    bool Store(const QString& key, const QString& value, QString* why);

    QString FFileName;
    TTokenVault& FVault;
    std::mutex FLock;
};
