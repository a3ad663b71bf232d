#include "flickr/flickrconfig.h"

#include <QFileInfo>
#include <optional>

#include "core/datafolder.h"
#include "core/inifile.h"

namespace {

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
    for (const TSetting& s : kSettings) {
        QString value = config.*s.Field;
        if (file) {
            value = file->ReadString(QStringLiteral("Flickr"), QLatin1String(s.Key), value);
        }
        if (qEnvironmentVariableIsSet(s.Variable)) {
            value = qEnvironmentVariable(s.Variable);
        }
        config.*s.Field =
            QByteArray(s.Key).endsWith("Host") ? WithoutTrailingSlash(value) : value.trimmed();
    }
    config.AuthScheme = config.AuthScheme.toLower() == QLatin1String("frob")
                            ? QStringLiteral("frob")
                            : QStringLiteral("oauth");
    return config;
}

TFlickrConfig TFlickrConfig::Load() {
    return Load(DataFolder() + QStringLiteral("flickr.ini"));
}
