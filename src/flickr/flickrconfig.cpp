/*
 * Builds the Flickr endpoints, the application key and secret, and the sign-in scheme by layering
 * built-in defaults, the [Flickr] section of an INI file and environment variables. One table ties
 * each INI key and variable to a member pointer of TFlickrConfig, and the same table lets AllAt
 * point every host field at one server. SaveKeys rewrites only the key and the secret in that
 * file, and the key checks say in words why a pasted value cannot be Flickr's.
 */
#include "flickr/flickrconfig.h"

#include <QFileInfo>
#include <optional>

#include "core/datafolder.h"
#include "core/fsutil.h"
#include "core/inifile.h"

namespace {

// A key ending in "Host" marks a host field; that decides how Load normalises the value and
// whether AllAt sets it.
struct TSetting {
    const char* Key;
    const char* Variable;
    QString TFlickrConfig::*Field;
};

const TSetting kSettings[] = {
    {"RestHost", "BRONTAIL_FLICKR_REST_HOST", &TFlickrConfig::RestHost},
    {"UploadHost", "BRONTAIL_FLICKR_UPLOAD_HOST", &TFlickrConfig::UploadHost},
    {"ReplaceHost", "BRONTAIL_FLICKR_REPLACE_HOST", &TFlickrConfig::ReplaceHost},
    {"AuthHost", "BRONTAIL_FLICKR_AUTH_HOST", &TFlickrConfig::AuthHost},
    {"WebHost", "BRONTAIL_FLICKR_WEB_HOST", &TFlickrConfig::WebHost},
    {"StaticHost", "BRONTAIL_FLICKR_STATIC_HOST", &TFlickrConfig::StaticHost},
    {"FarmHost", "BRONTAIL_FLICKR_FARM_HOST", &TFlickrConfig::FarmHost},
    {"ApiKey", "BRONTAIL_FLICKR_API_KEY", &TFlickrConfig::ApiKey},
    {"SharedSecret", "BRONTAIL_FLICKR_SHARED_SECRET", &TFlickrConfig::SharedSecret},
    {"AuthScheme", "BRONTAIL_FLICKR_AUTH_SCHEME", &TFlickrConfig::AuthScheme},
};

const QString kSection = QStringLiteral("Flickr");

// `what` ("key", "secret") of `length` hexadecimal characters, or why not.
QString HexProblem(const QString& value, int length, const QString& what) {
    for (const QChar c : value) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        if (!hex) {
            const QString shown =
                c.isSpace() ? QStringLiteral("a space") : QStringLiteral("\"%1\"").arg(c);
            return QStringLiteral(
                       "A %1 holds only the digits 0-9 and the letters a-f; %2 is "
                       "not one of them.")
                .arg(what, shown);
        }
    }
    if (value.size() != length) {
        return QStringLiteral("Flickr's %1s have %2 characters; this one has %3.")
            .arg(what)
            .arg(length)
            .arg(value.size());
    }
    return QString();
}

QString WithoutTrailingSlash(QString host) {
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    return host;
}

}  // namespace

TFlickrConfig TFlickrConfig::AllAt(const QString& host) {
    TFlickrConfig config;
    for (const TSetting& s : kSettings) {
        if (QByteArray(s.Key).endsWith("Host")) {
            config.*s.Field = host;
        }
    }
    return config;
}

TFlickrConfig TFlickrConfig::Load(const QString& fileName) {
    TFlickrConfig config;
    std::optional<TIniFile> file;
    if (QFileInfo(fileName).isFile()) {
        file.emplace(fileName);
    }
    // Each value starts from the member's default, the file's entry replaces it, and a set
    // environment variable replaces both, even when it is set to an empty string.
    for (const TSetting& s : kSettings) {
        QString value = config.*s.Field;
        if (file) {
            value = file->ReadString(kSection, QLatin1String(s.Key), value);
        }
        if (qEnvironmentVariableIsSet(s.Variable)) {
            value = qEnvironmentVariable(s.Variable);
        }
        config.*s.Field =
            QByteArray(s.Key).endsWith("Host") ? WithoutTrailingSlash(value) : value.trimmed();
    }
    // Matching ignores case, so "FROB" is stored as "frob"; anything else, including empty,
    // becomes "oauth".
    config.AuthScheme = config.AuthScheme.toLower() == QLatin1String("frob")
                            ? QStringLiteral("frob")
                            : QStringLiteral("oauth");
    return config;
}

TFlickrConfig TFlickrConfig::Load() {
    return Load(FileName());
}

QString TFlickrConfig::FileName() {
    return DataFolder() + QStringLiteral("flickr.ini");
}

bool TFlickrConfig::SaveKeys(const QString& fileName, const QString& apiKey,
                             const QString& sharedSecret, QString* error) {
    // A file that is there but cannot be read would be written over with the keys alone.
    QString text;
    if (PathExists(fileName)) {
        QFile old;
        if (!OpenForReading(old, fileName, error)) {
            return false;
        }
        text = QString::fromUtf8(old.readAll());
    }
    // The old text is handed to TIniFile so that its other sections and comments survive the
    // rewrite; a missing file starts from empty text.
    TIniFile file(fileName, text);
    file.WriteString(kSection, QStringLiteral("ApiKey"), apiKey);
    if (sharedSecret.isEmpty()) {
        file.DeleteKey(kSection, QStringLiteral("SharedSecret"));
    } else {
        file.WriteString(kSection, QStringLiteral("SharedSecret"), sharedSecret);
    }
    return WriteFileReplacing(fileName, file.ToText().toUtf8(), error, true);
}

QString TFlickrConfig::CleanKey(const QString& typed) {
    return typed.trimmed().toLower();
}

QString TFlickrConfig::ApiKeyProblem(const QString& key) {
    return HexProblem(key, 32, QStringLiteral("key"));
}

QString TFlickrConfig::SharedSecretProblem(const QString& secret) {
    return HexProblem(secret, 16, QStringLiteral("secret"));
}
