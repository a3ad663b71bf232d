/*
 * Implements the Flickr client's transport and sign-in. DoRequest decides whether a REST call is
 * signed and checks the stored permission word. It then sends the call either the frob-era way (an
 * MD5 api_sig in the address and the parameters as multipart form fields) or the OAuth way through
 * OAuthRest. Every send goes through PostForm or GetAnswer, which turn an HTTP 401 that carries an
 * oauth_problem into an EFlickrError and record it in LastError. The sign-in methods fill Frob,
 * Token, TokenSecret, Perms and the account names, partly by evaluating answers through Auth,
 * whose Parse writes straight into this client; when they fail they call ForgetAccount. Send
 * builds a signed multipart upload with the photo as its last part.
 */
#include "flickr/dFlickr.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "flickr/Md5.h"
#include "flickr/MsMultiPartFormData.h"
#include "flickr/oauth1.h"

// Auth is given this client so that its Parse can write Frob, Token, Perms and the account names
// straight into these fields. The answer limit 8 << 20 is 8,388,608 bytes.
TFlickr::TFlickr(const QString& apiKey, const QString& sharedSecret, const TFlickrConfig& config)
    : ApiKey(apiKey),
      SharedSecret(sharedSecret),
      Config(config),
      Http(std::make_unique<THttpClient>()),
      Auth(std::make_unique<TFlickrAuth>(this)) {
    // Flickr's answers are small; a big one is no answer of Flickr's.
    Http->MaxAnswerBytes = 8 << 20;
}

TFlickr::~TFlickr() = default;

// ---------------------------------------------------------------- signing

namespace {

// The sort weight of one character: the underscore first, then digits, then letters
// without regard to case, then everything else by its code.
int Weight(QChar c) {
    // Worked weights: '_' is 0, and '0' to '9' are 1 to 10. 'a' or 'A' is 20 and 'z' is 45.
    // Anything else is 100 plus its lower-case code, so '-' (45) weighs 145 and sorts after every
    // letter.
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

// Compares position by position on Weight; when one string is a prefix of the other, the shorter
// one comes first. Example: "api_key…" against "auth_token…": the 'a' ties, then 'p' (35) beats
// 'u' (40), so api_key sorts first.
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
    // stable_sort keeps entries that tie in every position, such as the same text in different
    // case, in the order given. The signature is the MD5 of the shared secret followed directly by
    // the sorted entries, with no separators.
    std::stable_sort(entries.begin(), entries.end(), EntryLess);
    return Md5Hex((SharedSecret + entries.join(QString())).toUtf8());
}

// ---------------------------------------------------------------- the REST call

namespace {

// Runs before anything is sent and throws EFlickrBase. Only alRead, alWrite and alDelete can be
// refused, each by comparing the stored word with a fixed list. An empty word refuses all three.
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
                           TFlickrAuthLevel authLevel, const TFlickrRequestOptions& options) {
    // alOptionalRead signs only when Perms is non-empty. alSigned and the three permission levels
    // always sign, and any other level goes unsigned.
    const bool sign = authLevel == alSigned || authLevel == alRead || authLevel == alWrite ||
                      authLevel == alDelete || (authLevel == alOptionalRead && !Perms.isEmpty());
    if (sign) {
        CheckPermission(method, authLevel, Perms);
    }
    if (UsesOAuth()) {
        return OAuthRest(method, params, sign, options);
    }
    // Frob-era path: the parameters never go in the address. They travel as POST form fields, and
    // only the signed address carries api_sig, auth_token and frob in its query.
    const QString address = sign ? LegacyAddress(method, params)
                                 : Config.RestUrl() + QStringLiteral("?method=") + method +
                                       QStringLiteral("&api_key=") + ApiKey;
    return PostParams(address, params, options);
}

// The frob-era signature: the method, key, frob and token travel in the address with an MD5
// over them and every parameter.
QString TFlickr::LegacyAddress(const QString& method, const TFlickrParamArray& params) const {
    QString address = Config.RestUrl() + QStringLiteral("?method=") + method +
                      QStringLiteral("&api_key=") + ApiKey;
    // The frob joins both the signature and the address only for flickr.auth.getToken, and only
    // while a frob is stored.
    const bool withFrob = method == QLatin1String("flickr.auth.getToken") && !Frob.isEmpty();
    QStringList entries{QStringLiteral("method") + method, QStringLiteral("api_key") + ApiKey};
    if (withFrob) {
        entries << QStringLiteral("frob") + Frob;
    }
    if (!Token.isEmpty()) {
        entries << QStringLiteral("auth_token") + Token;
    }
    // Each parameter is signed as its name directly followed by its value: per_page and 10 give
    // "per_page10". The values are not added to the address.
    for (const TFlickrParam& p : params) {
        entries << p.Name + p.Value;
    }
    // The order of the query fields does not affect the signature, which is computed from the
    // sorted entries.
    address += QStringLiteral("&api_sig=") + SignEntries(entries);
    if (!Token.isEmpty()) {
        address += QStringLiteral("&auth_token=") + Token;
    }
    if (withFrob) {
        address += QStringLiteral("&frob=") + Frob;
    }
    return address;
}

// OAuth: the call as Flickr's official JavaScript client makes it, a shape Flickr is known to
// accept. The parameters, the method and the protocol fields (or the key alone, unsigned)
// form one list, signed whole: a read sends it as the query of a GET, a write as the form
// fields of a multipart POST to the bare address, with nothing in its query.
QString TFlickr::OAuthRest(const QString& method, const TFlickrParamArray& params, bool sign,
                           const TFlickrRequestOptions& options) {
    const QString rest = Config.RestUrl();
    // IsWriteMethod chooses both the HTTP verb that enters the OAuth signature and the way the
    // fields are sent, so the two always agree.
    const bool write = IsWriteMethod(method);
    TFlickrParamArray fields = params;
    fields.push_back({QStringLiteral("method"), method});
    if (sign) {
        const TFlickrParamArray oauth = OAuthCallFields(ApiKey, Token);
        fields.insert(fields.end(), oauth.begin(), oauth.end());
        // The caller's parameters, the method and the OAuth fields are signed together with the
        // verb this call will use, the shared secret and TokenSecret. The fourth argument, empty
        // here, is where SendFile passes its own form fields.
        OAuthSign(write ? "POST" : "GET", rest, fields, {}, SharedSecret, TokenSecret);
    } else {
        // Unsigned calls carry only the key, with no OAuth fields.
        fields.push_back({QStringLiteral("api_key"), ApiKey});
    }
    if (write) {
        return PostParams(rest, fields, options);
    }
    // Reads go as a GET whose query is the whole field list, with the REST time limit from
    // RestOptions. Writes get the same limit inside PostParams.
    return GetAnswer(rest + QLatin1Char('?') + OAuthQuery(fields), RestOptions(options));
}

// A negative TimeoutSeconds is replaced by RestTimeoutSeconds (120 unless changed): -1 becomes
// 120, while 0 or 30 pass through unchanged.
TFlickrRequestOptions TFlickr::RestOptions(const TFlickrRequestOptions& options) const {
    TFlickrRequestOptions rest = options;
    if (rest.TimeoutSeconds < 0) {
        rest.TimeoutSeconds = RestTimeoutSeconds;
    }
    return rest;
}

QString TFlickr::PostParams(const QString& url, const TFlickrParamArray& params,
                            const TFlickrRequestOptions& options) {
    // Every parameter becomes a text form field, in the given order. PrepareStreamForDispatch must
    // run before RequestContentType and Data are read, because it can still change the boundary.
    TMsMultiPartFormDataStream body;
    for (const TFlickrParam& p : params) {
        body.AddFormField(p.Name, p.Value);
    }
    body.PrepareStreamForDispatch();
    return PostForm(url, body.RequestContentType(), body.Data(), RestOptions(options));
}

namespace {

// Flickr's problem word, kept to plain characters: it is shown to the person.
QString ProblemOf(const QByteArray& body) {
    // The body is parsed as form-encoded name=value pairs. Everything except letters, digits,
    // underscore and space is dropped, and the rest is cut to 80 characters: "token_rejected\r\n"
    // becomes "token_rejected". An empty result means the body held no usable problem word.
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
    // Example: "token_expired" gives Code "98", Message "Invalid auth token (token_expired)" and
    // Response "oauth_problem=token_expired". A word that matches none of the three tests gets
    // code 96.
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

// Flickr's refusal of a signed request (HTTP 401 with its problem word) becomes its failure
// answer; every other transport failure passes on as it is.
template <typename TSendFn>
QString AnswerOrRefusal(TFlickrError& lastError, TSendFn send) {
    // A successful body is decoded as UTF-8. A failure with a status other than 401, or a 401
    // whose body has no problem word, is rethrown unchanged. Only the recognised refusal is
    // recorded in lastError before EFlickrError is thrown.
    try {
        return QString::fromUtf8(send());
    } catch (const EHttpError& e) {
        const QString problem = ProblemOf(e.Body);
        if (e.Status != 401 || problem.isEmpty()) {
            throw;
        }
        lastError = RefusalAsError(problem);
        throw EFlickrError(lastError);
    }
}

}  // namespace

QString TFlickr::PostForm(const QString& url, const QString& contentType, const QByteArray& body,
                          const TFlickrRequestOptions& options) {
    // Both senders pass this client's LastError, so a refusal overwrites it; a successful answer
    // does not touch it here.
    return AnswerOrRefusal(LastError, [&] { return Http->Post(url, contentType, body, options); });
}

QString TFlickr::GetAnswer(const QString& url, const TFlickrRequestOptions& options) {
    return AnswerOrRefusal(LastError, [&] { return Http->Get(url, options); });
}

void TFlickr::Evaluate(const QString& answer, TFlickrXml& target) {
    // LastError is passed to the parse together with the answer, so each evaluated answer can
    // update it.
    target.GenerateFromXML(answer, LastError);
}

// ---------------------------------------------------------------- sign-in

void TFlickrAuth::Parse() {
    // Scans the answer element by element and writes straight into the owning client: the frob,
    // token and perms text, the user's attributes and the OAuth access_token pair. Perms is taken
    // only while it is empty or not loaded, so a caller that wants a fresh word clears Perms
    // first, as CheckToken does.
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
    // Both are cleared first, so a failed attempt leaves no address from an earlier one.
    Frob.clear();
    LoginURL.clear();
    if (UsesOAuth()) {
        return OAuthLoginURL(perms);
    }
    const QString answer = DoRequest(QStringLiteral("flickr.auth.getFrob"), {}, alSigned);
    try {
        Evaluate(answer, *Auth);
        // The login signature is computed here instead of through SignEntries, with its three
        // entries already in sorted order: secret, "api_key" and key, "frob" and frob, "perms" and
        // perms.
        const QString signature =
            Md5Hex((SharedSecret + QStringLiteral("api_key") + ApiKey + QStringLiteral("frob") +
                    Frob + QStringLiteral("perms") + perms)
                       .toUtf8());
        LoginURL = Config.AuthUrl() + QStringLiteral("?api_key=") + ApiKey +
                   QStringLiteral("&perms=") + perms + QStringLiteral("&frob=") + Frob +
                   QStringLiteral("&api_sig=") + signature;
    } catch (...) {
        // No login address survives a failure in parsing or signing.
        LoginURL.clear();
        throw;
    }
    return LoginURL;
}

void TFlickr::ForgetAccount() {
    Token.clear();
    TokenSecret.clear();
    Perms.clear();
    NSID.clear();
    Username.clear();
    Fullname.clear();
}

QString TFlickr::GenerateToken(const QString& verifier) {
    if (UsesOAuth()) {
        return OAuthGenerateToken(verifier);
    }
    // The verifier is not used in this scheme. Because the method is flickr.auth.getToken,
    // LegacyAddress adds the stored Frob to the signed call, and Parse fills Token, Perms and the
    // user's names.
    const QString answer = DoRequest(QStringLiteral("flickr.auth.getToken"), {}, alSigned);
    try {
        Evaluate(answer, *Auth);
    } catch (...) {
        // A failed or refused exchange clears every account field, so no half-filled account
        // remains.
        ForgetAccount();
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
    ForgetAccount();
    // Perms is restored before the call, so DoRequest with alOptionalRead signs the legacy check
    // only when a permission word was passed in.
    Perms = perms;
    QString answer;
    if (!token.isEmpty() && UsesOAuth()) {
        // The token checks itself: it signs the call with its own secret.
        Token = token;
        TokenSecret = tokenSecret;
        try {
            answer = DoRequest(QStringLiteral("flickr.auth.oauth.checkToken"), {}, alSigned);
        } catch (...) {
            // On a send failure only the token and its secret are cleared; Perms keeps the passed
            // word.
            Token.clear();
            TokenSecret.clear();
            throw;
        }
    } else if (!token.isEmpty()) {
        // Token is empty here because ForgetAccount ran. The token to check therefore travels as
        // an ordinary parameter and, when the call is signed, is covered through params instead of
        // auth_token.
        answer = DoRequest(QStringLiteral("flickr.auth.checkToken"),
                           {{QStringLiteral("auth_token"), token}}, alOptionalRead);
    }
    try {
        if (!token.isEmpty()) {
            // Cleared so that Parse takes the permission word from this answer. With an empty
            // token nothing was sent, and Perms keeps the passed word.
            Perms.clear();
            Evaluate(answer, *Auth);
        }
        // A token that grants less than the stored word is not taken.
        const bool downgraded =
            perms != Perms &&
            (((perms == QLatin1String("write") || perms == QLatin1String("delete")) &&
              Perms == QLatin1String("read")) ||
             (perms == QLatin1String("delete") && Perms == QLatin1String("write")));
        // Example: "delete" passed in and "write" answered makes downgraded true, so the account
        // is forgotten and the result is false. "read" passed in with "delete" answered is kept.
        if (downgraded) {
            ForgetAccount();
        }
        // Without a token, any pending frob and login address from an earlier attempt are dropped
        // as well.
        if (Token.isEmpty()) {
            Frob.clear();
            LoginURL.clear();
        }
    } catch (...) {
        ForgetAccount();
        throw;
    }
    return !Token.isEmpty();
}

// ---------------------------------------------------------------- OAuth sign-in

TFlickrParamArray TFlickr::TokenRequest(const QString& address, const TFlickrParamArray& fields) {
    QByteArray answer;
    try {
        // Always a GET with the signed fields as its query and the REST time limit.
        answer = Http->Get(address + QLatin1Char('?') + OAuthQuery(fields), RestOptions({}));
    } catch (const EHttpError& e) {
        const QString problem = ProblemOf(e.Body);
        if (problem.isEmpty()) {
            throw;
        }
        // An HTTP failure that carries an oauth_problem becomes EOAuthRefused with that word; any
        // other failure is rethrown unchanged.
        throw EOAuthRefused(problem);
    }
    // Only the first 16384 bytes of the answer are parsed.
    return OAuthParseForm(answer.left(16384));
}

QString TFlickr::OAuthLoginURL(const QString& perms) {
    // Any pending sign-in is dropped before a new request token is asked for.
    RequestToken.clear();
    RequestTokenSecret.clear();
    const QString address = Config.OAuthUrl("request_token");
    // "oob": Flickr shows the person a code instead of calling an address back.
    TFlickrParamArray fields =
        OAuthFields(ApiKey, QString(), {{QStringLiteral("oauth_callback"), QStringLiteral("oob")}});
    // Signed with the shared secret and an empty token secret, since no token exists yet.
    OAuthSign("GET", address, fields, {}, SharedSecret, QString());
    const TFlickrParamArray answer = TokenRequest(address, fields);
    RequestToken = OAuthValue(answer, QStringLiteral("oauth_token"));
    RequestTokenSecret = OAuthValue(answer, QStringLiteral("oauth_token_secret"));
    // An answer without a token counts as a refusal. Its secret is cleared too, so no half pair
    // stays pending.
    if (RequestToken.isEmpty()) {
        RequestTokenSecret.clear();
        throw EOAuthRefused(QStringLiteral("no request token"));
    }
    // The token and the permission word both pass through OAuthEncode before they enter the query.
    LoginURL = Config.OAuthUrl("authorize") + QStringLiteral("?oauth_token=") +
               QString::fromLatin1(OAuthEncode(RequestToken)) + QStringLiteral("&perms=") +
               QString::fromLatin1(OAuthEncode(perms));
    return LoginURL;
}

QString TFlickr::OAuthGenerateToken(const QString& verifier) {
    // Under OAuth, OAuthLoginURL must have stored a request token before the verifier can be
    // exchanged.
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
        // On a refusal the account is forgotten but the request token stays, so the same pending
        // sign-in can be tried again with another verifier. Other exceptions pass without clearing
        // anything.
        ForgetAccount();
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
        // Both the token and its secret are required; if either is missing the exchange counts as
        // a refusal and the account is cleared.
        if (Token.isEmpty() || TokenSecret.isEmpty()) {
            throw EOAuthRefused(QStringLiteral("no access token"));
        }
        // The permission word comes from the token check.
        Evaluate(DoRequest(QStringLiteral("flickr.auth.oauth.checkToken"), {}, alSigned), *Auth);
    } catch (...) {
        ForgetAccount();
        throw;
    }
    return Token;
}

void TFlickr::ExchangeLegacyToken(const QString& legacyToken) {
    // Starts from an empty account and signs the exchange the frob-era way, with the old token as
    // auth_token, even though the client otherwise uses OAuth.
    ForgetAccount();
    Token = legacyToken;
    try {
        const QString method = QStringLiteral("flickr.auth.oauth.getAccessToken");
        // No form fields: the method, key, token and signature all travel in the address built by
        // LegacyAddress.
        const QString answer = PostParams(LegacyAddress(method, {}), {}, {});
        // Token is cleared before parsing, so a Token present afterwards can only come from the
        // answer's access_token element.
        Token.clear();
        Evaluate(answer, *Auth);
        if (Token.isEmpty() || TokenSecret.isEmpty()) {
            throw EOAuthRefused(QStringLiteral("no access token"));
        }
    } catch (...) {
        ForgetAccount();
        throw;
    }
}

// ---------------------------------------------------------------- upload and replace

// `fields` are the form's own fields; the signing fields go before them, and the signature
// covers every field but the photo.
std::unique_ptr<TFlickrPhoto> TFlickr::SendFile(const QString& url, const TFlickrParamArray& fields,
                                                QIODevice& stream, const QString& fileName,
                                                const TFlickrRequestOptions& options) {
    TFlickrParamArray form;
    if (UsesOAuth()) {
        form = OAuthFields(ApiKey, Token);
        // OAuth: the signing fields start the form, and the form's own fields go in as the fourth
        // argument, so they are signed without being added here.
        OAuthSign("POST", url, form, fields, SharedSecret, TokenSecret);
    } else {
        // Frob era: the key and token are signed together with the form's own fields, and api_sig
        // is put first in the form.
        form = {{QStringLiteral("api_key"), ApiKey}, {QStringLiteral("auth_token"), Token}};
        QStringList entries;
        // std::as_const makes &form a pointer to const, so both pointers in the initializer list
        // have the same type.
        for (const TFlickrParamArray* list : {&std::as_const(form), &fields}) {
            for (const TFlickrParam& p : *list) {
                entries << p.Name + p.Value;
            }
        }
        form.insert(form.begin(), {QStringLiteral("api_sig"), SignEntries(entries)});
    }
    // The form's own fields always follow the signing fields.
    form.insert(form.end(), fields.begin(), fields.end());
    TMsMultiPartFormDataStream body;
    for (const TFlickrParam& p : form) {
        body.AddFormField(p.Name, p.Value);
    }
    // The photo goes last with an empty content type and is not part of any signature.
    body.AddFile(QStringLiteral("photo"), fileName, QString(), stream);
    body.PrepareStreamForDispatch();
    // A big photo on a slow line takes its time; only a stalled transfer is dropped.
    TFlickrRequestOptions sending = options;
    // A negative limit becomes 0 here instead of RestTimeoutSeconds, so uploads do not take the
    // REST limit.
    if (sending.TimeoutSeconds < 0) {
        sending.TimeoutSeconds = 0;
    }
    const QString answer = PostForm(url, body.RequestContentType(), body.Data(), sending);
    TFlickrXml check;
    // The answer is parsed into a throwaway object with LastError passed along, and the photo id
    // is then read from the same answer.
    check.GenerateFromXML(answer, LastError);
    auto photo = std::make_unique<TFlickrPhoto>(this);
    // Only Id is set; every other field of the photo stays as constructed.
    photo->Id = ParseUploadResult(answer);
    return photo;
}

namespace {

std::unique_ptr<QFile> OpenForSending(const QString& fileName) {
    // Returned through unique_ptr so the file stays open while SendFile reads it, and closes when
    // Send's pointer goes out of scope.
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        throw EFlickrBase(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file->errorString()));
    }
    return file;
}

// The form's own fields in Flickr's order: is_friend comes before is_public.
TFlickrParamArray FormFields(const TFlickrUploadRequest& r) {
    // A replace sends only photo_id, and every upload field is left out.
    if (r.IsReplace) {
        return {{QStringLiteral("photo_id"), r.PhotoId}};
    }
    TFlickrParamArray fields{{QStringLiteral("title"), r.Title},
                             {QStringLiteral("description"), r.Description},
                             {QStringLiteral("tags"), r.Tags},
                             {QStringLiteral("is_friend"), r.IsFriend},
                             {QStringLiteral("is_public"), r.IsPublic},
                             {QStringLiteral("is_family"), r.IsFamily},
                             {QStringLiteral("safety_level"), r.SafetyLevel},
                             {QStringLiteral("content_type"), r.ContentType},
                             {QStringLiteral("hidden"), r.Hidden}};
    // dedup_check is sent only when set, while the other fields go even when empty.
    if (!r.DedupCheck.isEmpty()) {
        fields.push_back({QStringLiteral("dedup_check"), r.DedupCheck});
    }
    return fields;
}

}  // namespace

std::unique_ptr<TFlickrPhoto> TFlickr::Send(const TFlickrUploadRequest& request,
                                            const TFlickrRequestOptions& options) {
    const QString url = request.IsReplace ? Config.ReplaceUrl() : Config.UploadUrl();
    // A caller's stream is sent under FileName as given. Otherwise the file is opened here and
    // only its last path component names the part: "photos/a.jpg" becomes "a.jpg".
    if (request.Stream) {
        return SendFile(url, FormFields(request), *request.Stream, request.FileName, options);
    }
    const std::unique_ptr<QFile> file = OpenForSending(request.FileName);
    return SendFile(url, FormFields(request), *file, QFileInfo(request.FileName).fileName(),
                    options);
}
