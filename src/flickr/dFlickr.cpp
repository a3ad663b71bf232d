#include "flickr/dFlickr.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "flickr/Md5.h"
#include "flickr/MsMultiPartFormData.h"
#include "flickr/oauth1.h"

TFlickr::TFlickr(const QString& apiKey, const QString& sharedSecret, const TFlickrConfig& config)
    : ApiKey(apiKey),
      SharedSecret(sharedSecret),
      Config(config),
      Http(std::make_unique<THttpClient>()),
      Auth(std::make_unique<TFlickrAuth>(this)) {
    Http->OnWork = [this](int mode, qint64 count) { OnHTTPWorkHandler(mode, count); };
    // Flickr's answers are small; a big one is no answer of Flickr's.
    Http->MaxAnswerBytes = 8 << 20;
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
    const bool sign = authLevel == alSigned || authLevel == alRead || authLevel == alWrite ||
                      authLevel == alDelete || (authLevel == alOptionalRead && !Perms.isEmpty());
    if (!sign) {
        return PostParams(Config.RestUrl() + QStringLiteral("?method=") + method +
                              QStringLiteral("&api_key=") + ApiKey,
                          params);
    }
    CheckPermission(method, authLevel, Perms);
    return PostParams(UsesOAuth() ? OAuthAddress(method, params) : LegacyAddress(method, params),
                      params);
}

// The frob-era signature: the method, key, frob and token travel in the address with an MD5
// over them and every parameter.
QString TFlickr::LegacyAddress(const QString& method, const TFlickrParamArray& params) const {
    QString address = Config.RestUrl() + QStringLiteral("?method=") + method +
                      QStringLiteral("&api_key=") + ApiKey;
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
    return address;
}

// OAuth: the method and the protocol fields travel in the address, the parameters in the
// body as before; the signature covers both.
QString TFlickr::OAuthAddress(const QString& method, const TFlickrParamArray& params) const {
    const QString rest = Config.RestUrl();
    TFlickrParamArray fields{{QStringLiteral("method"), method}};
    const TFlickrParamArray oauth = OAuthFields(ApiKey, Token);
    fields.insert(fields.end(), oauth.begin(), oauth.end());
    OAuthSign("POST", rest, fields, params, SharedSecret, TokenSecret);
    return rest + QLatin1Char('?') + OAuthQuery(fields);
}

QString TFlickr::PostParams(const QString& url, const TFlickrParamArray& params) {
    TMsMultiPartFormDataStream body;
    for (const TFlickrParam& p : params) {
        body.AddFormField(p.Name, p.Value);
    }
    body.PrepareStreamForDispatch();
    Http->TimeoutSeconds = RestTimeoutSeconds;
    return PostForm(url, body.RequestContentType(), body.Data());
}

namespace {

// Flickr's problem word, kept to plain characters: it is shown to the person.
QString ProblemOf(const QByteArray& body) {
    QString problem = OAuthValue(OAuthParseForm(body), QStringLiteral("oauth_problem"));
    problem.removeIf([](QChar c) {
        return !(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(' '));
    });
    return problem.left(80);
}

// Under OAuth, Flickr refuses a call with HTTP 401 and its problem word instead of a failure
// answer; it becomes the failure answer the rest of the program knows, with the code Flickr
// gives the same refusal in its own envelope.
TFlickrError RefusalAsError(const QString& problem) {
    TFlickrError error;
    error.Response = QStringLiteral("oauth_problem=") + problem;
    if (problem.startsWith(QLatin1String("consumer_key"))) {
        error.Code = QStringLiteral("100");
        error.Message = QStringLiteral("Invalid API Key");
    } else if (problem == QLatin1String("permission_denied")) {
        error.Code = QStringLiteral("99");
        error.Message = QStringLiteral("Insufficient permissions");
    } else if (problem.startsWith(QLatin1String("token_"))) {
        error.Code = QStringLiteral("98");
        error.Message = QStringLiteral("Invalid auth token");
    } else {
        error.Code = QStringLiteral("96");
        error.Message = QStringLiteral("Invalid signature");
    }
    error.Message += QStringLiteral(" (") + problem + QLatin1Char(')');
    return error;
}

}  // namespace

QString TFlickr::PostForm(const QString& url, const QString& contentType, const QByteArray& body) {
    try {
        return QString::fromUtf8(Http->Post(url, contentType, body));
    } catch (const EHttpError& e) {
        const QString problem = ProblemOf(e.Body);
        if (e.Status != 401 || problem.isEmpty()) {
            throw;
        }
        LastError = RefusalAsError(problem);
        throw EFlickrError(LastError);
    }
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
            SetAttrs({{"nsid", Owner->NSID},
                      {"username", Owner->Username},
                      {"fullname", Owner->Fullname}});
        } else if (Scanner->IsTagWithAttrs(QStringLiteral("access_token"))) {
            SetAttrs({{"oauth_token", Owner->Token}, {"oauth_token_secret", Owner->TokenSecret}});
        }
    }
}

QString TFlickr::GenerateLoginURL(const QString& perms) {
    Frob.clear();
    LoginURL.clear();
    if (UsesOAuth()) {
        return OAuthLoginURL(perms);
    }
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
    f.TokenSecret.clear();
    f.Perms.clear();
    f.NSID.clear();
    f.Username.clear();
    f.Fullname.clear();
}

}  // namespace

QString TFlickr::GenerateToken(const QString& verifier) {
    if (UsesOAuth()) {
        return OAuthGenerateToken(verifier);
    }
    const QString answer = DoRequest(QStringLiteral("flickr.auth.getToken"), {}, alSigned);
    try {
        Evaluate(answer, *Auth);
    } catch (...) {
        SignOut(*this);
        throw;
    }
    return Token;
}

bool TFlickr::CheckToken(const QString& tokenArg, const QString& permsArg,
                         const QString& tokenSecretArg) {
    // Copies: the caller may pass this client's own fields, which are cleared first.
    // NOLINTBEGIN(performance-unnecessary-copy-initialization)
    const QString token = tokenArg;
    const QString perms = permsArg;
    const QString tokenSecret = tokenSecretArg;
    // NOLINTEND(performance-unnecessary-copy-initialization)
    SignOut(*this);
    Perms = perms;
    QString answer;
    if (!token.isEmpty() && UsesOAuth()) {
        // The token checks itself: it signs the call with its own secret.
        Token = token;
        TokenSecret = tokenSecret;
        try {
            answer = DoRequest(QStringLiteral("flickr.auth.oauth.checkToken"), {}, alSigned);
        } catch (...) {
            Token.clear();
            TokenSecret.clear();
            throw;
        }
    } else if (!token.isEmpty()) {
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

// ---------------------------------------------------------------- OAuth sign-in

TFlickrParamArray TFlickr::TokenRequest(const QString& address, const TFlickrParamArray& fields) {
    QByteArray answer;
    try {
        Http->TimeoutSeconds = RestTimeoutSeconds;
        answer = Http->Get(address + QLatin1Char('?') + OAuthQuery(fields));
    } catch (const EHttpError& e) {
        const QString problem = ProblemOf(e.Body);
        if (problem.isEmpty()) {
            throw;
        }
        throw EOAuthRefused(problem);
    }
    return OAuthParseForm(answer.left(16384));
}

QString TFlickr::OAuthLoginURL(const QString& perms) {
    RequestToken.clear();
    RequestTokenSecret.clear();
    const QString address = Config.OAuthUrl("request_token");
    // "oob": Flickr shows the person a code instead of calling an address back.
    TFlickrParamArray fields =
        OAuthFields(ApiKey, QString(), {{QStringLiteral("oauth_callback"), QStringLiteral("oob")}});
    OAuthSign("GET", address, fields, {}, SharedSecret, QString());
    const TFlickrParamArray answer = TokenRequest(address, fields);
    RequestToken = OAuthValue(answer, QStringLiteral("oauth_token"));
    RequestTokenSecret = OAuthValue(answer, QStringLiteral("oauth_token_secret"));
    if (RequestToken.isEmpty()) {
        RequestTokenSecret.clear();
        throw EOAuthRefused(QStringLiteral("no request token"));
    }
    LoginURL = Config.OAuthUrl("authorize") + QStringLiteral("?oauth_token=") +
               QString::fromLatin1(OAuthEncode(RequestToken)) + QStringLiteral("&perms=") +
               QString::fromLatin1(OAuthEncode(perms));
    return LoginURL;
}

QString TFlickr::OAuthGenerateToken(const QString& verifier) {
    if (RequestToken.isEmpty()) {
        throw EOAuthRefused(QStringLiteral("no sign-in is pending"));
    }
    const QString address = Config.OAuthUrl("access_token");
    TFlickrParamArray fields =
        OAuthFields(ApiKey, RequestToken, {{QStringLiteral("oauth_verifier"), verifier.trimmed()}});
    OAuthSign("GET", address, fields, {}, SharedSecret, RequestTokenSecret);
    TFlickrParamArray answer;
    try {
        answer = TokenRequest(address, fields);
    } catch (const EOAuthRefused&) {
        SignOut(*this);
        throw;
    }
    // A request token buys one access token.
    RequestToken.clear();
    RequestTokenSecret.clear();
    Token = OAuthValue(answer, QStringLiteral("oauth_token"));
    TokenSecret = OAuthValue(answer, QStringLiteral("oauth_token_secret"));
    NSID = OAuthValue(answer, QStringLiteral("user_nsid"));
    Username = OAuthValue(answer, QStringLiteral("username"));
    Fullname = OAuthValue(answer, QStringLiteral("fullname"));
    try {
        if (Token.isEmpty() || TokenSecret.isEmpty()) {
            throw EOAuthRefused(QStringLiteral("no access token"));
        }
        // The permission word comes from the token check.
        Evaluate(DoRequest(QStringLiteral("flickr.auth.oauth.checkToken"), {}, alSigned), *Auth);
    } catch (...) {
        SignOut(*this);
        throw;
    }
    return Token;
}

void TFlickr::ExchangeLegacyToken(const QString& legacyToken) {
    SignOut(*this);
    Token = legacyToken;
    try {
        const QString method = QStringLiteral("flickr.auth.oauth.getAccessToken");
        const QString answer = PostParams(LegacyAddress(method, {}), {});
        Token.clear();
        Evaluate(answer, *Auth);
        if (Token.isEmpty() || TokenSecret.isEmpty()) {
            throw EOAuthRefused(QStringLiteral("no access token"));
        }
    } catch (...) {
        SignOut(*this);
        throw;
    }
}

// ---------------------------------------------------------------- upload and replace

// `fields` are the form's own fields; the signing fields go before them, and the signature
// covers every field but the photo.
std::unique_ptr<TFlickrPhoto> TFlickr::SendFile(const QString& url, const TFlickrParamArray& fields,
                                                QIODevice& stream, const QString& fileName) {
    TFlickrParamArray form;
    if (UsesOAuth()) {
        form = OAuthFields(ApiKey, Token);
        OAuthSign("POST", url, form, fields, SharedSecret, TokenSecret);
    } else {
        form = {{QStringLiteral("api_key"), ApiKey}, {QStringLiteral("auth_token"), Token}};
        QStringList entries;
        for (const TFlickrParamArray* list : {&std::as_const(form), &fields}) {
            for (const TFlickrParam& p : *list) {
                entries << p.Name + p.Value;
            }
        }
        form.insert(form.begin(), {QStringLiteral("api_sig"), SignEntries(entries)});
    }
    form.insert(form.end(), fields.begin(), fields.end());
    TMsMultiPartFormDataStream body;
    for (const TFlickrParam& p : form) {
        body.AddFormField(p.Name, p.Value);
    }
    body.AddFile(QStringLiteral("photo"), fileName, QString(), stream);
    body.PrepareStreamForDispatch();
    // A big photo on a slow line takes its time; only a stalled transfer is dropped.
    Http->TimeoutSeconds = 0;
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
    TFlickrParamArray fields{{QStringLiteral("title"), title},
                             {QStringLiteral("description"), description},
                             {QStringLiteral("tags"), tags},
                             {QStringLiteral("is_friend"), isFriend},
                             {QStringLiteral("is_public"), isPublic},
                             {QStringLiteral("is_family"), isFamily},
                             {QStringLiteral("safety_level"), safetyLevel},
                             {QStringLiteral("content_type"), contentType},
                             {QStringLiteral("hidden"), hidden}};
    if (!DedupCheck.isEmpty()) {
        fields.push_back({QStringLiteral("dedup_check"), DedupCheck});
    }
    return SendFile(Config.UploadUrl(), fields, stream, fileName);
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
    return SendFile(Config.ReplaceUrl(), {{QStringLiteral("photo_id"), photoId}}, stream, fileName);
}

std::unique_ptr<TFlickrPhoto> TFlickr::Replace(const QString& fileName, const QString& photoId) {
    const std::unique_ptr<QFile> file = OpenForSending(fileName);
    return Replace(*file, QFileInfo(fileName).fileName(), photoId);
}
