#include "accounts/engine/FlickrUserList.h"

#include "core/fsutil.h"
#include "core/inifile.h"

namespace {

const QString kCommon = QStringLiteral("COMMON");
const QString kLastUser = QStringLiteral("LastUser");

// Names come from Flickr's answers: a line break in one would start a key or a section of
// its own, so control characters never reach the file.
QString Clean(QString value) {
    value.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return value;
}

}  // namespace

TFlickrUserList::TFlickrUserList() : TFlickrUserList(std::make_unique<TTokenVault>()) {}

TFlickrUserList::TFlickrUserList(std::unique_ptr<TTokenVault> vault) : FVault(std::move(vault)) {}

bool TFlickrUserList::Open(const QString& path) {
    const std::lock_guard lock(FLock);
    if (FOpen) {
        return true;
    }
    if (path.isEmpty()) {
        return false;
    }
    FFileName = path;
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
    FUsers.clear();
    for (const QString& section : file.ReadSections()) {
        if (!section.contains(QLatin1String("USER"), Qt::CaseSensitive)) {
            continue;
        }
        auto info = std::make_unique<TFlickrUserInfo>();
        info->NSID = file.ReadString(section, QStringLiteral("NSID"), QString());
        info->DisplayName =
            file.ReadString(section, QStringLiteral("DisplayName"), QStringLiteral("-"));
        const QString stored = file.ReadString(section, QStringLiteral("Token"), QString());
        // A token from an older file is in plain; it is protected on the next save.
        info->Token = FVault->Unprotect(stored).value_or(stored);
        info->FullName = file.ReadString(section, QStringLiteral("FullName"), QString());
        info->Perms = file.ReadString(section, QStringLiteral("Perms"), QStringLiteral("none"));
        info->Scheme = file.ReadString(section, QStringLiteral("Scheme"), QString()).toLower();
        const QString secret = file.ReadString(section, QStringLiteral("TokenSecret"), QString());
        info->TokenSecret = FVault->Unprotect(secret).value_or(secret);
        Add(std::move(info));
    }
    if (!FindLocked(FLastUser)) {
        FLastUser.clear();
    }
    return true;
}

bool TFlickrUserList::Save(const QString& path) {
    const std::lock_guard lock(FLock);
    if (!Open(path)) {
        return false;
    }
    QString text;
    for (const TEntry& entry : FUsers) {
        const TFlickrUserInfo& u = *entry.Info;
        text += QStringLiteral("[USER%1]\n").arg(Clean(u.NSID).remove(QLatin1Char(']')));
        text += QStringLiteral("DisplayName=") + Clean(u.DisplayName) + QLatin1Char('\n');
        text += QStringLiteral("Token=") + FVault->Protect(u.Token) + QLatin1Char('\n');
        text += QStringLiteral("FullName=") + Clean(u.FullName) + QLatin1Char('\n');
        text += QStringLiteral("NSID=") + Clean(u.NSID) + QLatin1Char('\n');
        text += QStringLiteral("Perms=") + Clean(u.Perms) + QLatin1Char('\n');
        if (u.IsOAuth()) {
            text +=
                QStringLiteral("TokenSecret=") + FVault->Protect(u.TokenSecret) + QLatin1Char('\n');
            text += QStringLiteral("Scheme=oauth\n");
        }
        text += QLatin1Char('\n');
    }
    if (!FLastUser.isEmpty() && FindLocked(FLastUser)) {
        text += QLatin1Char('[') + kCommon + QStringLiteral("]\n") + kLastUser + QLatin1Char('=') +
                Clean(FLastUser) + QStringLiteral("\n\n");
    }
    // A short write (a full disk) must never leave a cut list of accounts behind.
    return WriteFileReplacing(FFileName, text.toUtf8(), nullptr, true);
}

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

void TFlickrUserList::Reindex() {
    const std::lock_guard lock(FLock);
    for (size_t i = 0; i < FUsers.size(); ++i) {
        FUsers[i].Info->Index = static_cast<int>(i);
    }
}

TFlickrUserInfo* TFlickrUserList::Add(std::unique_ptr<TFlickrUserInfo> info) {
    const std::lock_guard lock(FLock);
    info->Index = static_cast<int>(FUsers.size());
    const QString text = info->DisplayName;
    FUsers.push_back({text, std::move(info)});
    return FUsers.back().Info.get();
}

void TFlickrUserList::Remove(int index) {
    const std::lock_guard lock(FLock);
    if (index < 0 || index >= static_cast<int>(FUsers.size())) {
        return;
    }
    FUsers.erase(FUsers.begin() + index);
    Reindex();
    Save(QString());
}

int TFlickrUserList::Count() {
    const std::lock_guard lock(FLock);
    return static_cast<int>(FUsers.size());
}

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

void TFlickrUserList::SetLastUser(const QString& nsid) {
    const std::lock_guard lock(FLock);
    FLastUser = nsid;
}
