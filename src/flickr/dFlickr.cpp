#include "flickr/dFlickr.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "flickr/Md5.h"
#include "flickr/MsMultiPartFormData.h"

TFlickr::TFlickr(const QString& apiKey, const QString& sharedSecret, const TFlickrConfig& config)
    : ApiKey(apiKey),
      SharedSecret(sharedSecret),
      Config(config),
      Http(std::make_unique<THttpClient>()),
      Auth(std::make_unique<TFlickrAuth>(this)) {
    Http->OnWork = [this](int mode, qint64 count) { OnHTTPWorkHandler(mode, count); };
}

TFlickr::~TFlickr() = default;

void TFlickr::OnHTTPWorkHandler(int mode, qint64 count) {
    if (OnWork) {
        OnWork(this, mode, count);
    }
}

// ---------------------------------------------------------------- signing

namespace {

// The sort weight of one character: the underscore first, then digits, then letters
// without regard to case, then everything else by its code.
int Weight(QChar c) {
    if (c == QLatin1Char('_')) {
        return 0;
    }
    const QChar lower = c.toLower();
    if (lower >= QLatin1Char('0') && lower <= QLatin1Char('9')) {
        return 1 + (lower.unicode() - u'0');
    }
    if (lower >= QLatin1Char('a') && lower <= QLatin1Char('z')) {
        return 20 + (lower.unicode() - u'a');
    }
    return 100 + lower.unicode();
}

}  // namespace

bool TFlickr::EntryLess(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int wa = Weight(a[i]);
        const int wb = Weight(b[i]);
        if (wa != wb) {
            return wa < wb;
        }
    }
    return a.size() < b.size();
}

QString TFlickr::SignEntries(QStringList entries) const {
    std::stable_sort(entries.begin(), entries.end(), EntryLess);
    return Md5Hex((SharedSecret + entries.join(QString())).toUtf8());
}

// ---------------------------------------------------------------- the REST call

namespace {

void CheckPermission(const QString& method, TFlickrAuthLevel level, const QString& perms) {
    const QString prefix = QStringLiteral("Not enough permissions to run ") + method;
    if (level == alRead && perms.isEmpty()) {
        throw EFlickrBase(prefix + QStringLiteral(" (read required)"));
    }
    if (level == alDelete && (perms.isEmpty() || perms == QLatin1String("read"))) {
        throw EFlickrBase(prefix + QStringLiteral(" (write required)"));
    }
    if (level == alWrite &&
        (perms.isEmpty() || perms == QLatin1String("read") || perms == QLatin1String("write"))) {
        throw EFlickrBase(prefix + QStringLiteral(" (delete required)"));
    }
}

}  // namespace

QString TFlickr::DoRequest(const QString& method, const TFlickrParamArray& params,
                           TFlickrAuthLevel authLevel) {
    QString address = Config.RestUrl() + QStringLiteral("?method=") + method +
                      QStringLiteral("&api_key=") + ApiKey;
    const bool sign = authLevel == alSigned || authLevel == alRead || authLevel == alWrite ||
                      authLevel == alDelete || (authLevel == alOptionalRead && !Perms.isEmpty());
    if (sign) {
        CheckPermission(method, authLevel, Perms);
        const bool withFrob = method == QLatin1String("flickr.auth.getToken") && !Frob.isEmpty();
        QStringList entries{QStringLiteral("method") + method, QStringLiteral("api_key") + ApiKey};
        if (withFrob) {
            entries << QStringLiteral("frob") + Frob;
        }
        if (!Token.isEmpty()) {
            entries << QStringLiteral("auth_token") + Token;
        }
        for (const TFlickrParam& p : params) {
            entries << p.Name + p.Value;
        }
        address += QStringLiteral("&api_sig=") + SignEntries(entries);
        if (!Token.isEmpty()) {
            address += QStringLiteral("&auth_token=") + Token;
        }
        if (withFrob) {
            address += QStringLiteral("&frob=") + Frob;
        }
    }
    TMsMultiPartFormDataStream body;
    for (const TFlickrParam& p : params) {
        body.AddFormField(p.Name, p.Value);
    }
    body.PrepareStreamForDispatch();
    return PostForm(address, body.RequestContentType(), body.Data());
}

QString TFlickr::PostForm(const QString& url, const QString& contentType, const QByteArray& body) {
    return QString::fromUtf8(Http->Post(url, contentType, body));
}

void TFlickr::Evaluate(const QString& answer, TFlickrXml& target) {
    target.GenerateFromXML(answer, LastError);
}

// ---------------------------------------------------------------- sign-in

void TFlickrAuth::Parse() {
    while (Scanner->Scan()) {
        if (Scanner->IsTextOf(QStringLiteral("frob"))) {
            Owner->Frob = Scanner->Content();
        } else if (Scanner->IsTextOf(QStringLiteral("token"))) {
            Owner->Token = Scanner->Content();
        } else if (Scanner->IsTextOf(QStringLiteral("perms"))) {
            if (Owner->Perms.isEmpty() || IsNotLoaded(Owner->Perms)) {
                Owner->Perms = Scanner->Content();
            }
        } else if (Scanner->IsTagWithAttrs(QStringLiteral("user"))) {
            SetAttr(QStringLiteral("nsid"), Owner->NSID);
            SetAttr(QStringLiteral("username"), Owner->Username);
            SetAttr(QStringLiteral("fullname"), Owner->Fullname);
        }
    }
}

QString TFlickr::GenerateLoginURL(const QString& perms) {
    Frob.clear();
    LoginURL.clear();
    const QString answer = DoRequest(QStringLiteral("flickr.auth.getFrob"), {}, alSigned);
    try {
        Evaluate(answer, *Auth);
        const QString signature =
            Md5Hex((SharedSecret + QStringLiteral("api_key") + ApiKey + QStringLiteral("frob") +
                    Frob + QStringLiteral("perms") + perms)
                       .toUtf8());
        LoginURL = Config.AuthUrl() + QStringLiteral("?api_key=") + ApiKey +
                   QStringLiteral("&perms=") + perms + QStringLiteral("&frob=") + Frob +
                   QStringLiteral("&api_sig=") + signature;
    } catch (...) {
        LoginURL.clear();
        throw;
    }
    return LoginURL;
}

namespace {

void SignOut(TFlickr& f) {
    f.Token.clear();
    f.Perms.clear();
    f.NSID.clear();
    f.Username.clear();
    f.Fullname.clear();
}

}  // namespace

QString TFlickr::GenerateToken() {
    const QString answer = DoRequest(QStringLiteral("flickr.auth.getToken"), {}, alSigned);
    try {
        Evaluate(answer, *Auth);
    } catch (...) {
        SignOut(*this);
        throw;
    }
    return Token;
}

bool TFlickr::CheckToken(const QString& token, const QString& perms) {
    Token.clear();
    Perms = perms;
    NSID.clear();
    Username.clear();
    Fullname.clear();
    QString answer;
    if (!token.isEmpty()) {
        answer = DoRequest(QStringLiteral("flickr.auth.checkToken"),
                           {{QStringLiteral("auth_token"), token}}, alOptionalRead);
    }
    try {
        if (!token.isEmpty()) {
            Perms.clear();
            Evaluate(answer, *Auth);
        }
        // A token that grants less than the stored word is not taken.
        const bool downgraded =
            perms != Perms &&
            (((perms == QLatin1String("write") || perms == QLatin1String("delete")) &&
              Perms == QLatin1String("read")) ||
             (perms == QLatin1String("delete") && Perms == QLatin1String("write")));
        if (downgraded) {
            SignOut(*this);
        }
        if (Token.isEmpty()) {
            Frob.clear();
            LoginURL.clear();
        }
    } catch (...) {
        SignOut(*this);
        throw;
    }
    return !Token.isEmpty();
}

// ---------------------------------------------------------------- upload and replace

std::unique_ptr<TFlickrPhoto> TFlickr::SendFile(const QString& url, TFlickrParamArray fields,
                                                QIODevice& stream, const QString& fileName) {
    QStringList entries;
    for (const TFlickrParam& p : fields) {
        entries << p.Name + p.Value;
    }
    fields.insert(fields.begin(), {QStringLiteral("api_sig"), SignEntries(entries)});
    TMsMultiPartFormDataStream body;
    for (const TFlickrParam& p : fields) {
        body.AddFormField(p.Name, p.Value);
    }
    body.AddFile(QStringLiteral("photo"), fileName, QString(), stream);
    body.PrepareStreamForDispatch();
    const QString answer = PostForm(url, body.RequestContentType(), body.Data());
    TFlickrXml check;
    check.GenerateFromXML(answer, LastError);
    auto photo = std::make_unique<TFlickrPhoto>(this);
    photo->Id = ParseUploadResult(answer);
    return photo;
}

std::unique_ptr<TFlickrPhoto> TFlickr::Upload(QIODevice& stream, const QString& fileName,
                                              const QString& title, const QString& description,
                                              const QString& tags, const QString& isPublic,
                                              const QString& isFriend, const QString& isFamily,
                                              const QString& safetyLevel,
                                              const QString& contentType, const QString& hidden) {
    return SendFile(Config.UploadUrl(),
                    {{QStringLiteral("api_key"), ApiKey},
                     {QStringLiteral("auth_token"), Token},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("description"), description},
                     {QStringLiteral("tags"), tags},
                     {QStringLiteral("is_friend"), isFriend},
                     {QStringLiteral("is_public"), isPublic},
                     {QStringLiteral("is_family"), isFamily},
                     {QStringLiteral("safety_level"), safetyLevel},
                     {QStringLiteral("content_type"), contentType},
                     {QStringLiteral("hidden"), hidden}},
                    stream, fileName);
}

namespace {

std::unique_ptr<QFile> OpenForSending(const QString& fileName) {
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        throw EFlickrBase(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file->errorString()));
    }
    return file;
}

}  // namespace

std::unique_ptr<TFlickrPhoto> TFlickr::Upload(const QString& fileName, const QString& title,
                                              const QString& description, const QString& tags,
                                              const QString& isPublic, const QString& isFriend,
                                              const QString& isFamily, const QString& safetyLevel,
                                              const QString& contentType, const QString& hidden) {
    const std::unique_ptr<QFile> file = OpenForSending(fileName);
    return Upload(*file, QFileInfo(fileName).fileName(), title, description, tags, isPublic,
                  isFriend, isFamily, safetyLevel, contentType, hidden);
}

std::unique_ptr<TFlickrPhoto> TFlickr::Replace(QIODevice& stream, const QString& fileName,
                                               const QString& photoId) {
    return SendFile(Config.ReplaceUrl(),
                    {{QStringLiteral("api_key"), ApiKey},
                     {QStringLiteral("auth_token"), Token},
                     {QStringLiteral("photo_id"), photoId}},
                    stream, fileName);
}

std::unique_ptr<TFlickrPhoto> TFlickr::Replace(const QString& fileName, const QString& photoId) {
    const std::unique_ptr<QFile> file = OpenForSending(fileName);
    return Replace(*file, QFileInfo(fileName).fileName(), photoId);
}
