#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wiretap.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// A Flickr server for tests and local trials, on 127.0.0.1 only. It checks keys, signatures,
// tokens and permissions as Flickr's legacy API does and answers in its envelope with its
// codes; it keeps users, frobs, tokens, photos and sets; it serves the authorization page,
// photo files and buddy icons; a test can script faults and read back every request.
class TFakeFlickr {
public:
    struct TUser {
        QString Nsid;
        QString Username;
        QString Fullname;
        QString Location;
        bool Pro = false;
        int IconServer = 0;
        int IconFarm = 0;
        int SetsLimit = -1;  // -1: no limit ("lots")
        int SetsCreated = 0;
        qint64 BandwidthMaxKB = 2097152;
        qint64 BandwidthUsedKB = 0;
        qint64 FileMaxKB = 10240;
        int Privacy = 1;
        int SafetyLevel = 1;
        int ContentType = 1;
        int Hidden = 1;
    };
    struct TTag {
        QString Id;
        QString Raw;
    };
    struct TNote {
        QString Id;
        int X = 0, Y = 0, W = 0, H = 0;
        QString Text;
    };
    struct TPhoto {
        QString Id;
        QString Owner;
        QString Secret;
        QString OriginalSecret;
        QString Server = QStringLiteral("1");
        QString Format = QStringLiteral("jpg");
        QString Title;
        QString Description;
        std::vector<TTag> Tags;
        std::vector<TNote> Notes;
        QString IsPublic = QStringLiteral("1");
        QString IsFriend = QStringLiteral("0");
        QString IsFamily = QStringLiteral("0");
        QString SafetyLevel;
        QString ContentType;
        QString Hidden;
        qint64 Posted = 0;
        QString Taken;
        int Width = 0;
        int Height = 0;
        QByteArray File;  // the original as uploaded or made
        QByteArray Hash;  // SHA-256 of File, for the duplicate check
        int Replaced = 0;
        bool Favorite = false;
    };
    struct TSet {
        QString Id;
        QString Owner;
        QString Title;
        QString Description;
        QString Primary;
        QStringList Photos;
    };
    // What the next request to a path does instead of its normal answer.
    // Stall: no answer until ReleaseStalls() (or a minute); Huge: a REST answer of `value` MB;
    // TooMany: 429 with Retry-After `value`; LostAnswer: the upload is stored, then the
    // answer is lost (502).
    enum class TFault {
        None,
        Http500,
        Garbage,
        Slow,
        UploadFailure,
        Stall,
        Huge,
        TooMany,
        LostAnswer
    };
    // A request as the server read it: the API method (or the path) and its parameters.
    struct TSeen {
        std::string Path;
        QString Method;
        QMap<QString, QString> Params;
    };

    TFakeFlickr();
    ~TFakeFlickr();

    // Listens on a free loopback port (or `port`); `dataFolder` receives nothing but may
    // hold photo files for a standalone run. The demo accounts and photos are seeded.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return FTap.Port(); }
    QString BaseUrl() const;

    // "oauth" (the default): users sign in by OAuth 1.0a and every signed call is checked by
    // HMAC-SHA1, as on today's Flickr; a token of the frob era can only be traded in.
    // "frob": the retired frob-and-token scheme.
    QString Scheme = QStringLiteral("oauth");
    bool UsesOAuth() const { return Scheme != QLatin1String("frob"); }
    // How far a request's timestamp may be from the peer's clock, and how long a nonce is
    // remembered.
    int OAuthWindowSeconds = 600;
    // The public addresses the peer stands for, as a server behind a proxy is told them:
    // scheme, host and port (and a path prefix, if any) of the REST service, of upload and
    // replace, and of the OAuth token steps. A signature is checked against that address
    // followed by the request's path, as the client signed it. Empty: the address as called,
    // http:// and the Host header.
    QString PublicRestUrl;
    QString PublicUploadUrl;
    QString PublicAuthUrl;
    // Sets all three, as `--public-url` does.
    void SetPublicUrl(const QString& url) { PublicRestUrl = PublicUploadUrl = PublicAuthUrl = url; }

    QString ApiKey = QStringLiteral("3b2d5e1f0a9c4b7d8e6f1a2b3c4d5e6f");
    QString SharedSecret = QStringLiteral("5e4d3c2b1a0f9e8d");
    static QString ProNsid() { return QStringLiteral("12345678@N00"); }
    static QString FreeNsid() { return QStringLiteral("87654321@N01"); }

    // When set, changes the payload of REST answers (method, payload) -> payload, to make
    // answers Flickr might give but the seed does not.
    std::function<QString(const QString& method, const QString& payload)> RewriteAnswer;
    // Uploads after this many refuse with error 6, as a free account's limit; -1: none.
    int UploadLimit = -1;
    // When set, every size of every photo is said to be at this address (a hostile answer).
    QString SizeSourceOverride;

    // The user the authorization page acts for (the person in front of the browser).
    QString BrowserUser = ProNsid();
    // Approves a frob as the browser user would with one click.
    bool Approve(const QString& frob, const QString& nsid, const QString& perms);
    // A token for a user without the browser round trip.
    QString IssueToken(const QString& nsid, const QString& perms);

    // OAuth: an access token and its secret without the browser round trip.
    struct TOAuthPair {
        QString Token;
        QString Secret;
    };
    TOAuthPair IssueOAuthToken(const QString& nsid, const QString& perms);
    // Approves a request token as `nsid` would with the OK button; returns the code shown
    // (empty when the request token is unknown or used).
    QString ApproveRequestToken(const QString& requestToken, const QString& nsid,
                                const QString& perms);
    // The code the approval page showed last.
    QString LastVerifier() const;
    // Whether a token of the frob era is still good (it is spent once traded for OAuth).
    bool LegacyTokenKnown(const QString& token) const;

    void ScriptFault(const std::string& pathPrefix, TFault fault, int value = 0);
    void ReleaseStalls();
    int Stalled() const { return FStalled; }  // requests held by a stall right now

    std::vector<std::string> RawRequests() const { return FTap.Requests(); }
    std::vector<TSeen> Requests() const;
    int CountMethod(const QString& method) const;
    void ClearLog();

    // State, for tests to look at under Lock().
    std::recursive_mutex& Lock() const { return FLock; }
    TPhoto* Photo(const QString& id);
    TSet* Set(const QString& id);
    TUser* User(const QString& nsid);
    std::vector<TPhoto>& Photos() { return FPhotos; }
    std::vector<TSet>& Sets() { return FSets; }

private:
    struct TToken {
        QString Token;
        QString Nsid;
        QString Perms;
    };
    struct TFrob {
        QString Frob;
        QString Nsid;
        QString Perms;
        bool Used = false;
    };
    struct TOAuthToken {
        QString Token;
        QString Secret;
        QString Nsid;
        QString Perms;
        bool Access = false;  // false: a request token
        QString Callback;
        QString Verifier;  // set when approved
        bool Used = false;
    };
    enum class TOAuthStep { RequestToken, AccessToken, Call };
    struct TScripted {
        std::string Prefix;
        TFault Fault = TFault::None;
        int Value = 0;
    };
    struct TCall;
    struct TApi;  // the REST methods, a handler each

    void Seed();
    void Routes();
    void Rest(const httplib::Request& req, httplib::Response& res);
    void Transfer(const httplib::Request& req, httplib::Response& res, bool replace);
    void AuthPage(const httplib::Request& req, httplib::Response& res);
    void AuthApprove(const httplib::Request& req, httplib::Response& res);
    void OAuthRoutes();
    void OAuthTokenStep(const httplib::Request& req, httplib::Response& res, TOAuthStep step);
    void OAuthAuthorizePage(const httplib::Request& req, httplib::Response& res);
    void OAuthAuthorizeApprove(const httplib::Request& req, httplib::Response& res);
    // Checks an OAuth-signed request (all its parameters but the photo); returns Flickr's
    // problem word, or empty with `token` set to the token the request used.
    QString CheckOAuth(const httplib::Request& req,
                       const std::vector<std::pair<QString, QString>>& params, TOAuthStep step,
                       TOAuthToken** token);
    void OAuthRefuse(httplib::Response& res, const QString& problem);
    // A request's parameters from wherever they travel: the query, a form-encoded or a
    // multipart body (its photo file apart), and the Authorization header.
    struct TForm {
        std::vector<std::pair<QString, QString>> Params;
        bool HasPhoto = false;
        QByteArray Photo;
        bool Valid = true;  // false: a multipart body that does not parse
    };
    TForm ReadForm(const httplib::Request& req) const;
    // The address a request's signature covers: the public address of its service, or this
    // server as it was called, followed by the path.
    QString SignedAddress(const httplib::Request& req) const;
    void PhotoFile(const httplib::Request& req, httplib::Response& res);
    bool ApplyFault(const std::string& path, httplib::Response& res);
    QString Dispatch(TCall& call);
    void CheckLegacySignature(TCall& call, bool mustSign);

    QString NewId();
    QString NewSecret();
    QByteArray MakePicture(const TPhoto& photo, int longSide) const;
    QString PhotoListXml(const QString& container, const std::vector<const TPhoto*>& photos,
                         int perPage, int page, const QString& extraAttrs) const;
    QString SizesXml(const TPhoto& photo) const;
    QString InfoXml(const TPhoto& photo) const;

    mutable std::recursive_mutex FLock;
    std::mutex FStallLock;
    std::condition_variable FStallRelease;
    bool FStallsReleased = false;
    std::atomic<int> FStalled{0};
    std::unique_ptr<httplib::Server> FServer;
    std::thread FServerThread;
    int FServerPort = 0;
    TWireTap FTap;
    std::vector<TUser> FUsers;
    std::vector<TToken> FTokens;
    std::vector<TFrob> FFrobs;
    std::vector<TOAuthToken> FOAuthTokens;
    std::vector<std::pair<QString, qint64>> FNonces;  // nonce, when it was seen
    QString FLastVerifier;
    QByteArray FLastBaseString;
    bool FLoseAnswer = false;
    int FUploads = 0;
    std::vector<TPhoto> FPhotos;
    std::vector<TSet> FSets;
    std::vector<TScripted> FFaults;
    std::vector<TSeen> FSeen;
    qint64 FNextId = 5504567800;
    // Fixed while the demo is seeded, so that its photos look alike at every start; drawn
    // from the system afterwards, so that tokens, secrets and codes differ at every start.
    quint64 FRandom = 0x9e3779b97f4a7c15ULL;
};
