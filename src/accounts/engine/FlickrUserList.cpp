/*
 * Keeps the list of accounts, reads and writes it as an INI users file, and decides where each
 * account's token and token secret are stored. They go to the desktop keyring when it answers, and
 * otherwise into the users file, protected by the token vault. Load and Save call Open first; its
 * first successful call fixes the file path and the secrets.ini fallback store beside it. Keyring
 * reads and writes run outside the lock: the account's fields are copied under the lock first and
 * written back under it afterwards.
 */
#include "accounts/engine/FlickrUserList.h"

#include <QDir>
#include <QFileInfo>

#include "accounts/engine/keyringstore.h"
#include "accounts/engine/vaultfilestore.h"
#include "core/fsutil.h"
#include "core/inifile.h"

namespace {

const QString kCommon = QStringLiteral("COMMON");
const QString kLastUser = QStringLiteral("LastUser");
// Where an account's secrets are, when not in this file. Readers that do not know the key
// pass it by.
const QString kSecrets = QStringLiteral("Secrets");
// The value written under Secrets. Load compares it ignoring case.
const QString kInKeyring = QStringLiteral("keyring");
// Whether the user was told that secrets are kept in a file: its own section, so that the
// COMMON section keeps meaning "sign in as LastUser".
const QString kKeyringSection = QStringLiteral("KEYRING");
const QString kFallbackTold = QStringLiteral("FallbackTold");

// Names come from Flickr's answers: a line break in one would start a key or a section of
// its own, so control characters never reach the file.
QString Clean(QString value) {
    // Removes characters such as "\n" and "\r"; for example, "Ann\nB" becomes "AnnB".
    value.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return value;
}

}  // namespace

TFlickrUserList::TFlickrUserList() : TFlickrUserList(std::make_unique<TTokenVault>()) {}

TFlickrUserList::TFlickrUserList(std::unique_ptr<TTokenVault> vault,
                                 std::unique_ptr<TSecretStore> keyring)
    : FVault(std::move(vault)),
      FKeyring(keyring ? std::move(keyring) : std::make_unique<TKeyringStore>()) {}

// Only the first successful call counts. Later calls return true and ignore the path, so Load or
// Save with an empty path reuse the open file. An empty path before anything is open fails.
bool TFlickrUserList::Open(const QString& path) {
    const std::lock_guard lock(FLock);
    if (FOpen) {
        return true;
    }
    if (path.isEmpty()) {
        return false;
    }
    FFileName = path;
    // API secrets that the keyring cannot take go to secrets.ini in the users file's folder,
    // protected by the same vault.
    FFallback = std::make_unique<TVaultFileStore>(
        QFileInfo(path).dir().filePath(QStringLiteral("secrets.ini")), *FVault);
    FOpen = true;
    return true;
}

bool TFlickrUserList::Load(const QString& path) {
    const std::lock_guard lock(FLock);
    if (!Open(path)) {
        return false;
    }
    const TIniFile file(FFileName);
    FLastUser = file.ReadString(kCommon, kLastUser, QString());
    // Load replaces the list rather than adding to it.
    FUsers.clear();
    for (const QString& section : file.ReadSections()) {
        // A section whose name contains "USER" in capitals is an account, such as "USER12@N01".
        // COMMON and KEYRING are passed by.
        if (!section.contains(QLatin1String("USER"), Qt::CaseSensitive)) {
            continue;
        }
        auto info = std::make_unique<TFlickrUserInfo>();
        info->NSID = file.ReadString(section, QStringLiteral("NSID"), QString());
        info->DisplayName =
            file.ReadString(section, QStringLiteral("DisplayName"), QStringLiteral("-"));
        // For an account whose secrets are in the keyring, Token and TokenSecret are not read from
        // the file; they stay empty until FetchSecrets.
        info->SecretsInKeyring = file.ReadString(section, kSecrets, QString())
                                     .compare(kInKeyring, Qt::CaseInsensitive) == 0;
        info->FullName = file.ReadString(section, QStringLiteral("FullName"), QString());
        info->Perms = file.ReadString(section, QStringLiteral("Perms"), QStringLiteral("none"));
        info->Scheme = file.ReadString(section, QStringLiteral("Scheme"), QString()).toLower();
        if (!info->SecretsInKeyring) {
            // A token from an older file is in plain; it is protected on the next save.
            const QString stored = file.ReadString(section, QStringLiteral("Token"), QString());
            // Text that the vault cannot unprotect is kept exactly as it was read.
            info->Token = FVault->Unprotect(stored).value_or(stored);
            const QString secret =
                file.ReadString(section, QStringLiteral("TokenSecret"), QString());
            info->TokenSecret = FVault->Unprotect(secret).value_or(secret);
        }
        // Add numbers each account by its position, so Index follows the order of sections in the
        // file.
        Add(std::move(info));
    }
    // A LastUser that names no loaded account is dropped, so LastUser is either empty or the NSID
    // of a loaded account.
    if (!FindLocked(FLastUser)) {
        FLastUser.clear();
    }
    FFallbackTold = file.ReadBool(kKeyringSection, kFallbackTold, false);
    return true;
}

bool TFlickrUserList::Save(const QString& path) {
    const std::lock_guard lock(FLock);
    if (!Open(path)) {
        return false;
    }
    // The whole file is rebuilt from memory on every save; any key not written below is lost.
    QString text;
    for (const TEntry& entry : FUsers) {
        const TFlickrUserInfo& u = *entry.Info;
        // The section name is the NSID without control characters or "]", so a "]" cannot close
        // the header early. For NSID "a]b" this gives "[USERab]", while the NSID= line keeps "a]b"
        // for Load.
        text += QStringLiteral("[USER%1]\n").arg(Clean(u.NSID).remove(QLatin1Char(']')));
        text += QStringLiteral("DisplayName=") + Clean(u.DisplayName) + QLatin1Char('\n');
        // The keyring holds the secrets of such an account, whatever is in memory.
        const bool inFile = !u.SecretsInKeyring;
        if (inFile) {
            text += QStringLiteral("Token=") + FVault->Protect(u.Token) + QLatin1Char('\n');
        }
        text += QStringLiteral("FullName=") + Clean(u.FullName) + QLatin1Char('\n');
        text += QStringLiteral("NSID=") + Clean(u.NSID) + QLatin1Char('\n');
        text += QStringLiteral("Perms=") + Clean(u.Perms) + QLatin1Char('\n');
        // TokenSecret and Scheme are written only for OAuth accounts; any other account loads back
        // with an empty Scheme.
        if (u.IsOAuth()) {
            if (inFile) {
                text += QStringLiteral("TokenSecret=") + FVault->Protect(u.TokenSecret) +
                        QLatin1Char('\n');
            }
            text += QStringLiteral("Scheme=oauth\n");
        }
        if (!inFile) {
            text += kSecrets + QLatin1Char('=') + kInKeyring + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    // LastUser is written only while it names an account still in the list.
    if (!FLastUser.isEmpty() && FindLocked(FLastUser)) {
        text += QLatin1Char('[') + kCommon + QStringLiteral("]\n") + kLastUser + QLatin1Char('=') +
                Clean(FLastUser) + QStringLiteral("\n\n");
    }
    if (FFallbackTold) {
        text += QLatin1Char('[') + kKeyringSection + QStringLiteral("]\n") + kFallbackTold +
                QStringLiteral("=1\n\n");
    }
    // A short write (a full disk) must never leave a cut list of accounts behind.
    return WriteFileReplacing(FFileName, text.toUtf8(), nullptr, true);
}

// A linear search that returns the first match, so with duplicate NSIDs the earlier account wins.
// The caller holds the lock.
TFlickrUserInfo* TFlickrUserList::FindLocked(const QString& nsid) {
    for (const TEntry& entry : FUsers) {
        if (entry.Info->NSID == nsid) {
            return entry.Info.get();
        }
    }
    return nullptr;
}

TFlickrUserInfo* TFlickrUserList::FindByNSID(const QString& nsid) {
    const std::lock_guard lock(FLock);
    return FindLocked(nsid);
}

// After an erase, this makes each Index equal to its position again.
void TFlickrUserList::Reindex() {
    const std::lock_guard lock(FLock);
    for (size_t i = 0; i < FUsers.size(); ++i) {
        FUsers[i].Info->Index = static_cast<int>(i);
    }
}

// The entry keeps the display name as it was when added.
TFlickrUserInfo* TFlickrUserList::Add(std::unique_ptr<TFlickrUserInfo> info) {
    const std::lock_guard lock(FLock);
    info->Index = static_cast<int>(FUsers.size());
    const QString text = info->DisplayName;
    FUsers.push_back({text, std::move(info)});
    return FUsers.back().Info.get();
}

// An index out of range is ignored. The keyring copies are discarded before the erase, because
// `gone` refers to the element being erased.
void TFlickrUserList::Remove(int index) {
    const std::lock_guard lock(FLock);
    if (index < 0 || index >= static_cast<int>(FUsers.size())) {
        return;
    }
    const TFlickrUserInfo& gone = *FUsers[static_cast<size_t>(index)].Info;
    if (gone.SecretsInKeyring) {
        FKeyring->Discard(TSecretStore::TokenKey(gone.NSID));
        FKeyring->Discard(TSecretStore::TokenSecretKey(gone.NSID));
    }
    FUsers.erase(FUsers.begin() + index);
    Reindex();
    // An empty path writes to the file that is already open.
    Save(QString());
}

int TFlickrUserList::Count() {
    const std::lock_guard lock(FLock);
    return static_cast<int>(FUsers.size());
}

// Returns null for an index out of range.
TFlickrUserInfo* TFlickrUserList::At(int index) {
    const std::lock_guard lock(FLock);
    return index >= 0 && index < static_cast<int>(FUsers.size())
               ? FUsers[static_cast<size_t>(index)].Info.get()
               : nullptr;
}

QString TFlickrUserList::LastUser() {
    const std::lock_guard lock(FLock);
    return FLastUser;
}

// The NSID is not checked here; Save writes it only if it names an account in the list.
void TFlickrUserList::SetLastUser(const QString& nsid) {
    const std::lock_guard lock(FLock);
    FLastUser = nsid;
}

// An account whose secrets are in the file already holds them in memory; only an empty token
// counts as failure. `why` must not be null.
bool TFlickrUserList::FetchSecrets(TFlickrUserInfo& user, QString* why) {
    QString nsid;
    bool oauth = false;
    {
        const std::lock_guard lock(FLock);
        if (!user.SecretsInKeyring) {
            if (user.Token.isEmpty()) {
                *why = QStringLiteral("No sign-in is stored for this account.");
                return false;
            }
            return true;
        }
        nsid = user.NSID;
        oauth = user.IsOAuth();
    }
    // The keyring is read outside the lock, using the NSID and scheme copied above.
    const std::optional<QString> token = FKeyring->Read(TSecretStore::TokenKey(nsid), why);
    if (!token) {
        return false;
    }
    std::optional<QString> secret;
    // An account that is not OAuth has no secret, and its TokenSecret ends up empty.
    if (oauth) {
        secret = FKeyring->Read(TSecretStore::TokenSecretKey(nsid), why);
        if (!secret) {
            return false;
        }
    }
    const std::lock_guard lock(FLock);
    user.Token = *token;
    user.TokenSecret = secret.value_or(QString());
    return true;
}

// The keyring is tried first. A fallback only sets SecretsInKeyring to false; the next Save writes
// the secrets into the file.
bool TFlickrUserList::StoreSecrets(TFlickrUserInfo& user, QString* why) {
    QString nsid;
    QString token;
    QString secret;
    bool oauth = false;
    bool wasInKeyring = false;
    {
        const std::lock_guard lock(FLock);
        nsid = user.NSID;
        token = user.Token;
        secret = user.TokenSecret;
        oauth = user.IsOAuth();
        wasInKeyring = user.SecretsInKeyring;
    }
    if (token.isEmpty()) {
        *why = QStringLiteral("The sign-in gave no token to keep.");
        return false;
    }
    QString keyringWhy;
    // The reason for a keyring failure is dropped, because the file can still take the secrets.
    if (FKeyring->Answers() && WriteToKeyring(nsid, token, secret, oauth, &keyringWhy)) {
        const std::lock_guard lock(FLock);
        user.SecretsInKeyring = true;
        return true;
    }
    const std::lock_guard lock(FLock);
    if (!FOpen) {
        *why = QStringLiteral("No users file is open to keep the sign-in in.");
        return false;
    }
    // Save protects them the same way; a vault that cannot make a key now would lose them.
    if (FVault->Protect(token).isEmpty()) {
        *why = QStringLiteral(
                   "The sign-in could be kept neither in the desktop keyring nor in "
                   "%1: no key could be made in %2.")
                   .arg(FFileName, FVault->KeyFile());
        return false;
    }
    user.SecretsInKeyring = false;
    // When the secrets were in the keyring before and now go to the file, the keyring's copies are
    // discarded.
    if (wasInKeyring) {
        // The keyring's copies are older than these.
        FKeyring->Discard(TSecretStore::TokenKey(nsid));
        FKeyring->Discard(TSecretStore::TokenSecretKey(nsid));
    }
    // Records where the secrets went, so that TakeFallbackNotice can tell the user once.
    NoteFallback(FFileName);
    return true;
}

// Called without the lock.
bool TFlickrUserList::WriteToKeyring(const QString& nsid, const QString& token,
                                     const QString& secret, bool oauth, QString* why) {
    if (!FKeyring->Write(TSecretStore::TokenKey(nsid), token, why)) {
        return false;
    }
    // For an account that is not OAuth, any secret left under its key is removed; a failed removal
    // also counts as failure.
    const bool secretKept = oauth ? FKeyring->Write(TSecretStore::TokenSecretKey(nsid), secret, why)
                                  : FKeyring->Remove(TSecretStore::TokenSecretKey(nsid));
    if (!secretKept) {
        // Half an account in the keyring is no sign-in: the file keeps both instead.
        FKeyring->Remove(TSecretStore::TokenKey(nsid));
        return false;
    }
    return true;
}

// Returns true for an account whose secrets are in the file, since the keyring holds nothing for
// it. Both removals are always tried, and the result is true only when both succeed.
bool TFlickrUserList::ForgetSecrets(const TFlickrUserInfo& user) {
    QString nsid;
    {
        const std::lock_guard lock(FLock);
        if (!user.SecretsInKeyring) {
            return true;
        }
        nsid = user.NSID;
    }
    const bool token = FKeyring->Remove(TSecretStore::TokenKey(nsid));
    const bool secret = FKeyring->Remove(TSecretStore::TokenSecretKey(nsid));
    return token && secret;
}

// The first place noted is kept until the user has been told; after that nothing is noted again.
// The caller holds the lock.
void TFlickrUserList::NoteFallback(const QString& where) {
    if (!FFallbackTold && FFallbackPending.isEmpty()) {
        FFallbackPending = where;
    }
}

// Returns an empty string when nothing is pending or the notice was already given.
QString TFlickrUserList::TakeFallbackNotice() {
    const std::lock_guard lock(FLock);
    if (FFallbackTold || FFallbackPending.isEmpty()) {
        return QString();
    }
    // The account's tokens and the program's secret sit side by side: the folder names both.
    QString text = QStringLiteral(
                       "No desktop keyring answered, so your Flickr sign-in is kept encrypted "
                       "in the program's folder instead: %1")
                       .arg(QDir::toNativeSeparators(QFileInfo(FFallbackPending).absolutePath()));
    FFallbackTold = true;
    FFallbackPending.clear();
    // Saving FallbackTold keeps the notice from being repeated after a reload.
    Save(QString());
    return text;
}

bool TFlickrUserList::StoreApiSecret(const QString& secret, QString* why) {
    TSecretStore* fallback = nullptr;
    {
        const std::lock_guard lock(FLock);
        if (!FOpen) {
            *why = QStringLiteral("No users file is open to keep the key beside.");
            return false;
        }
        fallback = FFallback.get();
    }
    QString keyringWhy;
    if (FKeyring->Answers() && FKeyring->Write(TSecretStore::ApiSecretKey(), secret, &keyringWhy)) {
        // An older copy in the file would outlive the one the user now uses.
        fallback->Remove(TSecretStore::ApiSecretKey());
        return true;
    }
    // If the keyring did not answer or refused, the file copy is written instead.
    if (!fallback->Write(TSecretStore::ApiSecretKey(), secret, why)) {
        return false;
    }
    const std::lock_guard lock(FLock);
    NoteFallback(fallback->Where());
    return true;
}

// Unlike FetchSecrets, this accepts a null `why`.
std::optional<QString> TFlickrUserList::FetchApiSecret(QString* why) {
    QString ignored;
    QString* reason = why ? why : &ignored;
    TSecretStore* fallback = nullptr;
    {
        const std::lock_guard lock(FLock);
        if (!FOpen) {
            *reason = QStringLiteral("No users file is open.");
            return std::nullopt;
        }
        fallback = FFallback.get();
    }
    if (FKeyring->Answers()) {
        if (std::optional<QString> secret = FKeyring->Read(TSecretStore::ApiSecretKey(), reason)) {
            return secret;
        }
    }
    // Reached when the keyring does not answer or has no secret; the fallback's reason then
    // replaces the keyring's.
    return fallback->Read(TSecretStore::ApiSecretKey(), reason);
}
