// The peer's OAuth 1.0a side: the token endpoints, the approval page with its code, and the
// check every OAuth-signed call goes through.

#include <httplib.h>

#include <QDateTime>
#include <QMap>
#include <algorithm>

#include "fakeflickr.h"
#include "peeroauth.h"

namespace {

// Converts an httplib UTF-8 string to QString using the string's length, so the whole std::string
// is read and reading does not stop at a terminator.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Only these three permission levels pass; an empty value or a differently cased one such as
// "Write" is refused.
bool KnownPerms(const QString& perms) {
    return perms == QLatin1String("read") || perms == QLatin1String("write") ||
           perms == QLatin1String("delete");
}

// Returns the value of the first pair with that name, so a repeated parameter is read from its
// first occurrence. An absent name gives a null QString, which counts as isEmpty().
QString ValueOf(const peeroauth::TPairs& params, const char* name) {
    for (const auto& [n, v] : params) {
        if (n == QLatin1String(name)) {
            return v;
        }
    }
    return QString();
}

// Wraps a fragment in a complete UTF-8 HTML page. The body is inserted as it is, so callers must
// escape any text that came from the request.
std::string Page(const QString& body) {
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                           "<title>Flickr: authorize</title></head><body>") +
            body + QStringLiteral("</body></html>"))
        .toStdString();
}

}  // namespace

// Each token path gets one handler for both GET and POST, with the step chosen from the path text.
// The trailing "/?" lets a path match with or without a final slash. The authorize path splits by
// method: GET shows the approval page, and POST approves and shows the code.
void TFakeFlickr::OAuthRoutes() {
    httplib::Server& s = *FServer;
    for (const char* path : {"/services/oauth/request_token/?", "/services/oauth/access_token/?"}) {
        const TOAuthStep step = QByteArray(path).contains("request_token")
                                    ? TOAuthStep::RequestToken
                                    : TOAuthStep::AccessToken;
        auto handler = [this, step](const httplib::Request& req, httplib::Response& res) {
            OAuthTokenStep(req, res, step);
        };
        s.Get(path, handler);
        s.Post(path, handler);
    }
    s.Get("/services/oauth/authorize/?",
          [this](const auto& req, auto& res) { OAuthAuthorizePage(req, res); });
    s.Post("/services/oauth/authorize/?",
           [this](const auto& req, auto& res) { OAuthAuthorizeApprove(req, res); });
}

// Answers 401 with a form-encoded oauth_problem. For signature_invalid, FLastBaseString was just
// set by the failing CheckOAuth, so debug_sbs shows the string this request was checked against.
void TFakeFlickr::OAuthRefuse(httplib::Response& res, const QString& problem) {
    res.status = 401;
    peeroauth::TPairs answer{{QStringLiteral("oauth_problem"), problem}};
    // As Flickr does, a bad signature comes with the base string the server signed.
    if (problem == QLatin1String("signature_invalid")) {
        answer.emplace_back(QStringLiteral("debug_sbs"), QString::fromUtf8(FLastBaseString));
    }
    res.set_content(peeroauth::ToForm(answer), "text/plain; charset=utf-8");
}

// Returns an empty string on success, with *token set to the matched token (null when none was
// given), or else the name of the first problem found. The checks run in a fixed order: consumer
// key, signature method, version, callback, token, signature, timestamp, nonce, verifier.
QString TFakeFlickr::CheckOAuth(const httplib::Request& req,
                                const std::vector<std::pair<QString, QString>>& params,
                                TOAuthStep step, TOAuthToken** token) {
    *token = nullptr;
    if (ValueOf(params, "oauth_consumer_key") != ApiKey) {
        return QStringLiteral("consumer_key_unknown");
    }
    if (ValueOf(params, "oauth_signature_method") != QLatin1String("HMAC-SHA1")) {
        return QStringLiteral("signature_method_rejected");
    }
    const QString version = ValueOf(params, "oauth_version");
    // A missing oauth_version is accepted; one that is present must be exactly "1.0".
    if (!version.isEmpty() && version != QLatin1String("1.0")) {
        return QStringLiteral("version_rejected");
    }
    if (step == TOAuthStep::RequestToken && ValueOf(params, "oauth_callback").isEmpty()) {
        return QStringLiteral("parameter_absent");
    }
    const QString given = ValueOf(params, "oauth_token");
    TOAuthToken* t = nullptr;
    // The access step looks among request tokens (Access false), and signed calls look among
    // access tokens. A token already exchanged (Used) matches neither. A signed call without
    // oauth_token goes on with t null.
    if (step != TOAuthStep::RequestToken && !given.isEmpty()) {
        const bool access = step == TOAuthStep::Call;
        auto it = std::find_if(FOAuthTokens.begin(), FOAuthTokens.end(), [&](const TOAuthToken& x) {
            return x.Token == given && x.Access == access && !x.Used;
        });
        if (it == FOAuthTokens.end()) {
            return QStringLiteral("token_rejected");
        }
        t = &*it;
    }
    // Exchanging for an access token needs a request token, so when none is given the problem is a
    // missing parameter, not a rejected token.
    if (step == TOAuthStep::AccessToken && !t) {
        return QStringLiteral("parameter_absent");
    }
    // The base string is stored before the comparison, so it is available to OAuthRefuse when the
    // signature fails.
    const QByteArray base = peeroauth::BaseString(req.method, SignedAddress(req), params);
    FLastBaseString = base;
    // The key is the consumer secret and the token secret joined by '&'; with no token, the token
    // part is empty.
    if (peeroauth::Sign(base, SharedSecret, t ? t->Secret : QString()) !=
        ValueOf(params, "oauth_signature")) {
        return QStringLiteral("signature_invalid");
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    bool numeric = false;
    const qint64 stamp = ValueOf(params, "oauth_timestamp").toLongLong(&numeric);
    // A missing or non-numeric timestamp fails toLongLong and is refused. Otherwise the stamp may
    // differ from this clock by up to OAuthWindowSeconds in either direction.
    if (!numeric || std::abs(now - stamp) > OAuthWindowSeconds) {
        return QStringLiteral("timestamp_refused");
    }
    const QString nonce = ValueOf(params, "oauth_nonce");
    // Entries seen more than OAuthWindowSeconds ago are dropped first, so a nonce counts as reused
    // only within that span. An empty nonce is always refused.
    std::erase_if(FNonces, [&](const auto& n) { return now - n.second > OAuthWindowSeconds; });
    if (nonce.isEmpty() || std::any_of(FNonces.begin(), FNonces.end(),
                                       [&](const auto& n) { return n.first == nonce; })) {
        return QStringLiteral("nonce_used");
    }
    // The nonce is recorded only after the signature and timestamp have passed, so a request
    // refused earlier does not use up its nonce.
    FNonces.emplace_back(nonce, now);
    // An unapproved request token has an empty Verifier, so the exchange fails until
    // ApproveRequestToken has run for that token and the client sends that exact code.
    if (step == TOAuthStep::AccessToken &&
        (t->Verifier.isEmpty() || ValueOf(params, "oauth_verifier") != t->Verifier)) {
        return QStringLiteral("verifier_invalid");
    }
    *token = t;
    return QString();
}

// Fault injection runs before the body is read or the request is logged. The request is logged in
// FSeen even under the frob scheme, where these endpoints then answer 404.
void TFakeFlickr::OAuthTokenStep(const httplib::Request& req, httplib::Response& res,
                                 TOAuthStep step) {
    if (ApplyFault(req.path, res)) {
        return;
    }
    const TForm form = ReadForm(req);
    if (!form.Valid) {
        res.status = 400;
        res.set_content("Bad form body", "text/plain");
        return;
    }
    const peeroauth::TPairs& params = form.Params;
    const std::lock_guard lock(FLock);
    // Flattening into a QMap keeps one value per name for the log, namely the last one given.
    QMap<QString, QString> seen;
    for (const auto& [name, value] : params) {
        seen.insert(name, value);
    }
    FSeen.push_back({req.path, QString(), seen});
    if (!UsesOAuth()) {
        res.status = 404;
        return;
    }
    TOAuthToken* t = nullptr;
    const QString problem = CheckOAuth(req, params, step, &t);
    if (!problem.isEmpty()) {
        OAuthRefuse(res, problem);
        return;
    }
    peeroauth::TPairs answer;
    if (step == TOAuthStep::RequestToken) {
        // A new request token starts with Access and Used false and keeps its callback, so it can
        // be shown on the authorize page and exchanged once.
        TOAuthToken request;
        request.Token =
            QStringLiteral("72157%1-%2").arg(NewId(), NewSecret() + NewSecret().left(6));
        request.Secret = NewSecret() + NewSecret().left(6);
        request.Callback = ValueOf(params, "oauth_callback");
        FOAuthTokens.push_back(request);
        answer = {{QStringLiteral("oauth_callback_confirmed"), QStringLiteral("true")},
                  {QStringLiteral("oauth_token"), request.Token},
                  {QStringLiteral("oauth_token_secret"), request.Secret}};
    } else {
        // Marking the request token used makes a second exchange with it, or a later visit to the
        // authorize page, fail.
        t->Used = true;
        const QString nsid = t->Nsid;
        // The access token carries the account and perms that were set at approval.
        const TOAuthPair pair = IssueOAuthToken(nsid, t->Perms);
        const TUser* u = User(nsid);
        answer = {{QStringLiteral("fullname"), u->Fullname},
                  {QStringLiteral("oauth_token"), pair.Token},
                  {QStringLiteral("oauth_token_secret"), pair.Secret},
                  {QStringLiteral("user_nsid"), nsid},
                  {QStringLiteral("username"), u->Username}};
    }
    res.set_content(peeroauth::ToForm(answer), "text/plain; charset=utf-8");
}

// Token and perms come from the query string and are logged under the lock before any check.
void TFakeFlickr::OAuthAuthorizePage(const httplib::Request& req, httplib::Response& res) {
    const QString token = Q(req.get_param_value("oauth_token"));
    const QString perms = Q(req.get_param_value("perms"));
    const std::lock_guard lock(FLock);
    FSeen.push_back({req.path,
                     QString(),
                     {{QStringLiteral("oauth_token"), token}, {QStringLiteral("perms"), perms}}});
    // Only an unused request token qualifies; an access token given here counts as unknown.
    const bool known = std::any_of(FOAuthTokens.begin(), FOAuthTokens.end(), [&](const auto& t) {
        return t.Token == token && !t.Access && !t.Used;
    });
    // The frob scheme, an unknown token and unknown perms all get the same 400 page.
    if (!UsesOAuth() || !known || !KnownPerms(perms)) {
        res.status = 400;
        res.set_content(Page(QStringLiteral("<p>Oops! This application's request is not "
                                            "valid.</p>")),
                        "text/html");
        return;
    }
    // The page is shown for BrowserUser, with an empty name if that account is missing. Every
    // value placed in the page is HTML-escaped, and the hidden fields carry the token and perms
    // back to the POST handler.
    const TUser* u = User(BrowserUser);
    res.set_content(
        Page(QStringLiteral("<p>You are signed in as <b>%1</b>.</p><p>Brontail Pro wants %2 "
                            "access to your account.</p><form method=\"post\" "
                            "action=\"/services/oauth/authorize\">"
                            "<input type=\"hidden\" name=\"oauth_token\" value=\"%3\">"
                            "<input type=\"hidden\" name=\"perms\" value=\"%2\">"
                            "<button type=\"submit\">OK, I'll authorize it</button></form>")
                 .arg((u ? u->Username : QString()).toHtmlEscaped(), perms.toHtmlEscaped(),
                      token.toHtmlEscaped())),
        "text/html");
}

// The form sends only oauth_token and perms. An extra user parameter approves as another account,
// and a missing perms defaults to write. Locking is left to ApproveRequestToken.
void TFakeFlickr::OAuthAuthorizeApprove(const httplib::Request& req, httplib::Response& res) {
    const QString user =
        req.has_param("user") ? Q(req.get_param_value("user")) : QString(BrowserUser);
    const QString perms =
        req.has_param("perms") ? Q(req.get_param_value("perms")) : QStringLiteral("write");
    const QString code = ApproveRequestToken(Q(req.get_param_value("oauth_token")), user, perms);
    // An empty code means no unused request token matched, or the account or the perms were not
    // accepted.
    if (code.isEmpty()) {
        res.status = 400;
        res.set_content(Page(QStringLiteral("<p>That request is not valid any more.</p>")),
                        "text/html");
        return;
    }
    res.set_content(Page(QStringLiteral("<p>You have successfully authorized the application. "
                                        "To complete the process, enter this code:</p>"
                                        "<p><b id=\"code\">%1</b></p>")
                             .arg(code)),
                    "text/html");
}

// Creates a fresh access token (Access true) bound to the account and perms, and returns only its
// token and secret.
TFakeFlickr::TOAuthPair TFakeFlickr::IssueOAuthToken(const QString& nsid, const QString& perms) {
    const std::lock_guard lock(FLock);
    TOAuthToken t;
    t.Token = QStringLiteral("72157%1-%2").arg(NewId(), NewSecret() + NewSecret().left(6));
    t.Secret = NewSecret() + NewSecret().left(6);
    t.Nsid = nsid;
    t.Perms = perms;
    t.Access = true;
    FOAuthTokens.push_back(t);
    return {t.Token, t.Secret};
}

// Binds the first unused request token with this value to the account and perms, and returns its
// new verifier. It returns an empty string when the token, the account or the perms fail.
// Approving the same token again replaces its verifier.
QString TFakeFlickr::ApproveRequestToken(const QString& requestToken, const QString& nsid,
                                         const QString& perms) {
    const std::lock_guard lock(FLock);
    for (TOAuthToken& t : FOAuthTokens) {
        if (t.Token == requestToken && !t.Access && !t.Used && User(nsid) && KnownPerms(perms)) {
            t.Nsid = nsid;
            t.Perms = perms;
            // The first eight characters of a new secret are read as hex, written in decimal,
            // padded to nine digits and cut to the last nine. For example, "ffffffff" gives
            // 4294967295, which becomes "294-967-295", and "0000002a" gives "000-000-042". Text
            // that is not hex reads as 0.
            const QString digits = QString::number(NewSecret().left(8).toULongLong(nullptr, 16))
                                       .rightJustified(9, QLatin1Char('0'))
                                       .right(9);
            t.Verifier = digits.left(3) + QLatin1Char('-') + digits.mid(3, 3) + QLatin1Char('-') +
                         digits.right(3);
            // Kept so a caller can read the latest code without parsing the page.
            FLastVerifier = t.Verifier;
            return t.Verifier;
        }
    }
    return QString();
}

QString TFakeFlickr::LastVerifier() const {
    const std::lock_guard lock(FLock);
    return FLastVerifier;
}

// Searches FTokens, a list separate from FOAuthTokens, for an exact token match.
bool TFakeFlickr::LegacyTokenKnown(const QString& token) const {
    const std::lock_guard lock(FLock);
    return std::any_of(FTokens.begin(), FTokens.end(),
                       [&](const TToken& t) { return t.Token == token; });
}
