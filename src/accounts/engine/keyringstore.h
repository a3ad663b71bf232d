#pragma once

#include <chrono>

#include "accounts/engine/secretstore.h"

// Secrets in the desktop's keyring (the Secret Service of GNOME Keyring, KWallet and the like):
// one entry per name under one service name. Each call blocks until the keyring answers or
// its time limit passes, so call them from a worker, never from the window's thread: a
// keyring may first ask the user to unlock it. Callers may be any thread, with or without an
// event loop of their own; the keyring's work itself runs on one thread kept for it.
class TKeyringStore : public TSecretStore {
public:
    explicit TKeyringStore(QString service = QStringLiteral("Brontail Pro"),
                           std::chrono::milliseconds probeLimit = ProbeLimit);

    // Asked once per process and session bus. Without a session bus the answer is "no" at
    // once; a bus without a keyring says so within milliseconds; a keyring that does not answer
    // within the probe's limit counts as none, and so does one that lets a later call run out
    // of time: its jobs would queue behind the one it never finished.
    bool Answers() override;
    bool Write(const QString& key, const QString& secret, QString* why) override;
    std::optional<QString> Read(const QString& key, QString* why) override;
    bool Remove(const QString& key) override;
    void Discard(const QString& key) override;
    QString Where() const override;

    static constexpr std::chrono::seconds ProbeLimit{15};
    // Longer than the probe: the desktop may be asking the user to unlock the keyring.
    static constexpr std::chrono::seconds CallLimit{180};

private:
    QString FService;
    std::chrono::milliseconds FProbeLimit;
};
