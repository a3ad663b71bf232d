// The loopback Flickr peer as a program, for trying the application (or another Flickr
// client) without the real service; run `fakeflickr --help` for its options. It prints the
// settings that point the application at it.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QUrl>
#include <csignal>

#include "fakeflickr.h"

namespace {

const char kUsage[] =
    "usage: fakeflickr [--port N] [--scheme oauth|frob] [--public-url URL]\n"
    "                  [--public-rest-url URL] [--public-upload-url URL]\n"
    "                  [--public-auth-url URL]\n"
    "\n"
    "  --port N                 listen on 127.0.0.1:N (default: a free port)\n"
    "  --scheme oauth|frob      OAuth 1.0a as today's Flickr (default), or the frob scheme\n"
    "  --public-url URL         the address the peer stands for, as a server behind a\n"
    "                           proxy is told it (e.g. https://api.flickr.com): OAuth\n"
    "                           signatures are checked against URL and the request's path\n"
    "  --public-rest-url URL    the same for /services/rest only\n"
    "  --public-upload-url URL  the same for /services/upload and /services/replace\n"
    "  --public-auth-url URL    the same for /services/oauth (the token steps)\n"
    "Without a public address a signature covers http://127.0.0.1:PORT and the path.\n";

bool IsWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.hasQuery() && !url.hasFragment();
}

// An unset address is shown as "as called", meaning the signature covers whatever address the
// request arrived at.
QString Shown(const QString& address) {
    return address.isEmpty() ? QStringLiteral("as called") : address;
}

}  // namespace

int main(int argc, char** argv) {
    // Selects Qt's offscreen platform before the QGuiApplication is built, so the peer starts
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // 0 is the default; by the usage text it stands for a free port.
    int port = 0;
    QString scheme = QStringLiteral("oauth");
    QString publicUrl;
    QString publicRest;
    QString publicUpload;
    QString publicAuth;
    const QStringList args = app.arguments();
    // --help is checked before the value test, so it also works as the last argument. Every other
    // option takes the next argument as its value, so an unknown or value-less option in last
    // place is reported as a missing value.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--help")) {
            QTextStream(stdout) << kUsage;
            return 0;
        }
        if (!hasValue) {
            QTextStream(stderr) << "fakeflickr: unknown option or missing value: " << arg << "\n"
                                << kUsage;
            return 2;
        }
        if (arg == QLatin1String("--port")) {
            // A non-numeric port reads as 0, the same as giving none.
            port = args[++i].toInt();
        } else if (arg == QLatin1String("--scheme")) {
            scheme = args[++i];
        } else if (arg == QLatin1String("--public-url")) {
            publicUrl = args[++i];
        } else if (arg == QLatin1String("--public-rest-url")) {
            publicRest = args[++i];
        } else if (arg == QLatin1String("--public-upload-url")) {
            publicUpload = args[++i];
        } else if (arg == QLatin1String("--public-auth-url")) {
            publicAuth = args[++i];
        } else {
            QTextStream(stderr) << "fakeflickr: unknown option: " << arg << "\n" << kUsage;
            return 2;
        }
    }
    // The scheme is checked only after all arguments are read, so the last --scheme given decides.
    if (scheme != QLatin1String("oauth") && scheme != QLatin1String("frob")) {
        QTextStream(stderr) << "fakeflickr: the scheme is oauth or frob\n";
        return 2;
    }
    // An empty address means not set and is skipped; any other must pass IsWebAddress.
    for (const QString& address : {publicUrl, publicRest, publicUpload, publicAuth}) {
        if (!address.isEmpty() && !IsWebAddress(address)) {
            QTextStream(stderr) << "fakeflickr: not an http or https address: " << address << "\n";
            return 2;
        }
    }
    TFakeFlickr fake;
    fake.Scheme = scheme;
    // The common address is applied first, and the loop below overrides only the services given
    // their own address, so --public-url fills in the rest.
    fake.SetPublicUrl(publicUrl);
    // A service's own address wins over the common one.
    for (auto [own, target] : {std::pair{&publicRest, &fake.PublicRestUrl},
                               std::pair{&publicUpload, &fake.PublicUploadUrl},
                               std::pair{&publicAuth, &fake.PublicAuthUrl}}) {
        if (!own->isEmpty()) {
            *target = *own;
        }
    }
    // A listening failure exits with 1, which keeps it apart from the 2 used for bad arguments.
    if (!fake.Start(port)) {
        QTextStream(stderr) << "fakeflickr: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "fakeflickr listening on " << fake.BaseUrl() << "\n"
        << "Signatures are checked against these addresses:\n"
        << "  REST            " << Shown(fake.PublicRestUrl) << "\n"
        << "  upload, replace " << Shown(fake.PublicUploadUrl) << "\n"
        << "  OAuth tokens    " << Shown(fake.PublicAuthUrl) << "\n"
        << "Point Brontail Pro at it with:\n";
    // Every host setting points at the one listening address, because this single server answers
    // for all of them.
    for (const char* host : {"REST", "UPLOAD", "REPLACE", "AUTH", "WEB", "STATIC", "FARM"}) {
        out << "  export BRONTAIL_FLICKR_" << host << "_HOST=" << fake.BaseUrl() << "\n";
    }
    out << "  export BRONTAIL_FLICKR_API_KEY=" << fake.ApiKey << "\n"
        << "  export BRONTAIL_FLICKR_SHARED_SECRET=" << fake.SharedSecret << "\n"
        << "  export BRONTAIL_FLICKR_AUTH_SCHEME=" << fake.Scheme << "\n"
        << "Accounts: tester (pro), freebie (free); the authorization page signs in as tester"
        << (fake.UsesOAuth() ? " and shows the code to type into the program.\n" : ".\n");
    out.flush();
    // Either signal stops the event loop, so main returns app.exec()'s result and fake goes out of
    // scope.
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
