#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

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
    QString BuddyIconUrl;  // the rest is filled at each sign-in, never stored
    QString ProfileUrl;
    bool IsPro = false;
};

// The remembered accounts and the last one signed in, kept in "users.ini" with every token
// protected by the token vault. One lock covers every operation, as the sign-in worker saves
// while the window may read.
class TFlickrUserList {
public:
    TFlickrUserList();
    explicit TFlickrUserList(std::unique_ptr<TTokenVault> vault);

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
    void Remove(int index);  // then Reindex and Save

    int Count();
    TFlickrUserInfo* At(int index);
    QString LastUser();
    void SetLastUser(const QString& nsid);

    std::recursive_mutex& Lock() { return FLock; }
    const QString& FileName() const { return FFileName; }

private:
    TFlickrUserInfo* FindLocked(const QString& nsid);

    std::recursive_mutex FLock;
    QString FFileName;  // the users file, once opened
    bool FOpen = false;
    std::vector<TEntry> FUsers;
    QString FLastUser;
    std::unique_ptr<TTokenVault> FVault;
};
