#pragma once

#include <QString>
#include <optional>

// A place that keeps secrets (tokens, token secrets, the API shared secret) by name. Every call
// may block on another process or the disk: call them from a worker, never from the window's
// thread.
class TSecretStore {
public:
    virtual ~TSecretStore() = default;

    // Whether this store can keep secrets at all right now.
    virtual bool Answers() = 0;
    // False, with a sentence for the user in `why`, when the secret was not kept.
    virtual bool Write(const QString& key, const QString& secret, QString* why) = 0;
    // Nothing when the store holds no such secret or could not be read; `why` then says which.
    virtual std::optional<QString> Read(const QString& key, QString* why) = 0;
    // True when the store no longer holds the secret (also when it never did).
    virtual bool Remove(const QString& key) = 0;
    // Forgets the secret without waiting for the store's answer; safe on any thread.
    virtual void Discard(const QString& key) { Remove(key); }
    // Where the secrets are kept, in words for the user.
    virtual QString Where() const = 0;

    // The names the account secrets are kept under.
    static QString TokenKey(const QString& nsid);
    static QString TokenSecretKey(const QString& nsid);
    static QString ApiSecretKey();
};
