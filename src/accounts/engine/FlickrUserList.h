#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "accounts/engine/secretstore.h"
#include "accounts/engine/tokenvault.h"

// One Flickr account remembered on this computer.
struct TFlickrUserInfo {
    int Index = 0;
    QString DisplayName;
    QString Token;
    QString Perms;
    QString FullName;
    QString NSID;
    // OAuth accounts only: the token's secret (stored protected like the token) and "oauth".
    // A record without a scheme holds a token of the frob era.
    QString TokenSecret;
    QString Scheme;
    bool IsOAuth() const { return Scheme == QLatin1String("oauth"); }
    // Token and TokenSecret are kept in the desktop keyring, not in the users file; they are
    // empty after Load until FetchSecrets fills them.
    bool SecretsInKeyring = false;
    QString BuddyIconUrl;  // the rest is filled at each sign-in, never stored
    QString ProfileUrl;
    bool IsPro = false;
};

// The remembered accounts and the last one signed in, kept in "users.ini". Each account's
// token and token secret live in the desktop keyring, or, where no keyring answered, in the
// users file protected by the token vault. One lock covers every operation, as the sign-in
// worker saves while the window may read.
//
// Open, Load, Save and the rest never touch the keyring and are quick enough for the window's
// thread. The secret calls below block on the keyring: call them from the sign-in worker.
class TFlickrUserList {
public:
    TFlickrUserList();  // the data folder's token vault and the desktop keyring
    explicit TFlickrUserList(std::unique_ptr<TTokenVault> vault,
                             std::unique_ptr<TSecretStore> keyring = nullptr);

    struct TEntry {
        QString Text;  // the DisplayName shown in lists
        std::unique_ptr<TFlickrUserInfo> Info;
    };

    bool Open(const QString& path);
    bool Load(const QString& path);
    bool Save(const QString& path);
    TFlickrUserInfo* FindByNSID(const QString& nsid);
    void Reindex();

    // Adding and removing as the account frame and the selection dialog do it.
    TFlickrUserInfo* Add(std::unique_ptr<TFlickrUserInfo> info);
    // Then Reindex and Save. Secrets of the account in the keyring are forgotten without
    // waiting for the keyring, so that the window's thread may remove accounts.
    void Remove(int index);

    int Count();
    TFlickrUserInfo* At(int index);
    QString LastUser();
    void SetLastUser(const QString& nsid);

    // Blocking, for the sign-in worker. `user` is a record of this list (or one about to be
    // added); its fields are read and set under the list's lock, never during the wait.
    //
    // Fills Token and TokenSecret from wherever the account keeps them. False, with a sentence
    // for the user, when there is no stored sign-in to use: the browser step is then needed.
    bool FetchSecrets(TFlickrUserInfo& user, QString* why);
    // After a sign-in: puts Token and TokenSecret into the keyring and marks the record, so the
    // next Save writes no secret into the users file; where no keyring takes them, they stay
    // protected in the users file (see TakeFallbackNotice). Older records move to the keyring
    // this way at their next sign-in. False only when they could be kept nowhere.
    bool StoreSecrets(TFlickrUserInfo& user, QString* why);
    // Takes the account's secrets out of the keyring (those in the file go with the record).
    bool ForgetSecrets(const TFlickrUserInfo& user);
    // Once a secret went to a file because no keyring answered: one sentence that says where
    // it is kept. Empty before that and every time after the first (remembered in the file).
    QString TakeFallbackNotice();

    // The Flickr API shared secret the user typed in: the keyring, or a protected file beside
    // the users file. Blocking, like the calls above; the users file must be open.
    bool StoreApiSecret(const QString& secret, QString* why);
    std::optional<QString> FetchApiSecret(QString* why = nullptr);

    std::recursive_mutex& Lock() { return FLock; }
    const QString& FileName() const { return FFileName; }

private:
    TFlickrUserInfo* FindLocked(const QString& nsid);
    bool WriteToKeyring(const QString& nsid, const QString& token, const QString& secret,
                        bool oauth, QString* why);
    void NoteFallback(const QString& where);

    std::recursive_mutex FLock;
    QString FFileName;  // the users file, once opened
    bool FOpen = false;
    std::vector<TEntry> FUsers;
    QString FLastUser;
    std::unique_ptr<TTokenVault> FVault;
    std::unique_ptr<TSecretStore> FKeyring;
    std::unique_ptr<TSecretStore> FFallback;  // for the API secret, beside the users file
    bool FFallbackTold = false;  // the user has been told once where the file keeps secrets
    QString FFallbackPending;    // a file that took secrets and the user has not heard of yet
};
