#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>

// Keeps tokens unreadable at rest: AES-256-GCM under a key made from a random per-user secret
// (a file of mode 0600 in the data folder, created on first use) and this machine's id, so
// a copied users file is no use on another machine or to another user. Protected values are
// text: a version prefix and Base64 of nonce, cipher text and tag. Safe from any thread: the
// users file and the secrets file share one vault, and two first uses must not make two keys.
class TTokenVault {
public:
    TTokenVault(const QString& keyFile, const QString& machineIdFile);
    TTokenVault();  // "token.key" in the data folder, the system's machine id

    QString Protect(const QString& plain);
    // The token, or nothing when the value was not protected here (a plain token, another
    // machine's, or damaged).
    std::optional<QString> Unprotect(const QString& stored);

    const QString& KeyFile() const { return FKeyFile; }

private:
    std::optional<QByteArray> Key(bool create);

    QString FKeyFile;
    QString FMachineIdFile;
    std::mutex FLock;
};
