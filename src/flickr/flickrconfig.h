#pragma once

#include <QString>

// Where the client finds Flickr and which application it speaks for. Every value comes from
// the section [Flickr] of "flickr.ini" in the data folder, and an environment variable
// overrides the file:
//
//   key          variable                      default
//   RestHost     BRONTAIL_FLICKR_REST_HOST     https://api.flickr.com
//   UploadHost   BRONTAIL_FLICKR_UPLOAD_HOST   https://up.flickr.com
//   ReplaceHost  BRONTAIL_FLICKR_REPLACE_HOST  https://up.flickr.com
//   AuthHost     BRONTAIL_FLICKR_AUTH_HOST     https://www.flickr.com
//   WebHost      BRONTAIL_FLICKR_WEB_HOST      https://www.flickr.com
//   StaticHost   BRONTAIL_FLICKR_STATIC_HOST   https://live.staticflickr.com
//   FarmHost     BRONTAIL_FLICKR_FARM_HOST     https://farm{farm}.staticflickr.com
//   ApiKey       BRONTAIL_FLICKR_API_KEY       (empty)
//   SharedSecret BRONTAIL_FLICKR_SHARED_SECRET (empty)
//   AuthScheme   BRONTAIL_FLICKR_AUTH_SCHEME   oauth
//
// AuthScheme is how users sign in and calls are signed: "oauth" (OAuth 1.0a, what Flickr
// takes today) or "frob" (the frob-and-token scheme Flickr retired in 2017, still spoken by
// the loopback peer). Any other value means "oauth".
//
// Hosts are a scheme and a host with an optional port, without a trailing slash; the paths
// are Flickr's own.
struct TFlickrConfig {
    QString RestHost = QStringLiteral("https://api.flickr.com");
    QString UploadHost = QStringLiteral("https://up.flickr.com");
    QString ReplaceHost = QStringLiteral("https://up.flickr.com");
    QString AuthHost = QStringLiteral("https://www.flickr.com");
    QString WebHost = QStringLiteral("https://www.flickr.com");
    QString StaticHost = QStringLiteral("https://live.staticflickr.com");
    QString FarmHost = QStringLiteral("https://farm{farm}.staticflickr.com");
    QString ApiKey;
    QString SharedSecret;
    QString AuthScheme = QStringLiteral("oauth");

    bool UsesOAuth() const { return AuthScheme != QLatin1String("frob"); }
    QString RestUrl() const { return RestHost + QStringLiteral("/services/rest/"); }
    QString UploadUrl() const { return UploadHost + QStringLiteral("/services/upload/"); }
    QString ReplaceUrl() const { return ReplaceHost + QStringLiteral("/services/replace/"); }
    QString AuthUrl() const { return AuthHost + QStringLiteral("/services/auth/"); }
    QString OAuthUrl(const char* step) const {
        return AuthHost + QStringLiteral("/services/oauth/") + QLatin1String(step);
    }
    QString FarmHostOf(int farm) const {
        QString host = FarmHost;
        return host.replace(QStringLiteral("{farm}"), QString::number(farm));
    }

    // Every host pointed at one server, as the loopback test peer serves them all.
    static TFlickrConfig AllAt(const QString& host);

    // The file (when it exists), then the environment.
    static TFlickrConfig Load(const QString& fileName);
    static TFlickrConfig Load();  // FileName()

    // "flickr.ini" in the data folder.
    static QString FileName();

    // Writes ApiKey and SharedSecret into the [Flickr] section of `fileName`, made when
    // missing; every other section, key and comment of the file stays as it was. The file is
    // written whole beside itself, renamed into place and readable by its owner only, as it
    // holds a secret. An empty `sharedSecret` removes the SharedSecret line: the secret is kept
    // elsewhere (the desktop's keyring) and no copy of it may stay in the clear. False with the
    // system's reason in `error` when the file cannot be written.
    static bool SaveKeys(const QString& fileName, const QString& apiKey,
                         const QString& sharedSecret, QString* error);

    // What a person pasted, as Flickr issues it: no spaces at the ends, lower case.
    static QString CleanKey(const QString& typed);
    // Why a (cleaned) value cannot be Flickr's: keys are 32 hexadecimal characters, secrets
    // 16. Empty when it looks right.
    static QString ApiKeyProblem(const QString& key);
    static QString SharedSecretProblem(const QString& secret);
};
