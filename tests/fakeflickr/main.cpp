// The loopback Flickr peer as a program, for trying the application without the real service:
//   fakeflickr [--port N] [--scheme oauth|frob]
// It prints the settings that point the application at it.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <csignal>

#include "fakeflickr.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int port = 0;
    QString scheme = QStringLiteral("oauth");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            port = args[++i].toInt();
        } else if (args[i] == QLatin1String("--scheme") && i + 1 < args.size()) {
            scheme = args[++i];
        } else if (args[i] == QLatin1String("--help")) {
            QTextStream(stdout) << "usage: fakeflickr [--port N] [--scheme oauth|frob]\n";
            return 0;
        }
    }
    if (scheme != QLatin1String("oauth") && scheme != QLatin1String("frob")) {
        QTextStream(stderr) << "fakeflickr: the scheme is oauth or frob\n";
        return 2;
    }
    TFakeFlickr fake;
    fake.Scheme = scheme;
    if (!fake.Start(port)) {
        QTextStream(stderr) << "fakeflickr: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "fakeflickr listening on " << fake.BaseUrl() << "\n"
        << "Point Brontail Pro at it with:\n";
    for (const char* host : {"REST", "UPLOAD", "REPLACE", "AUTH", "WEB", "STATIC", "FARM"}) {
        out << "  export BRONTAIL_FLICKR_" << host << "_HOST=" << fake.BaseUrl() << "\n";
    }
    out << "  export BRONTAIL_FLICKR_API_KEY=" << fake.ApiKey << "\n"
        << "  export BRONTAIL_FLICKR_SHARED_SECRET=" << fake.SharedSecret << "\n"
        << "  export BRONTAIL_FLICKR_AUTH_SCHEME=" << fake.Scheme << "\n"
        << "Accounts: tester (pro), freebie (free); the authorization page signs in as tester"
        << (fake.UsesOAuth() ? " and shows the code to type into the program.\n" : ".\n");
    out.flush();
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
