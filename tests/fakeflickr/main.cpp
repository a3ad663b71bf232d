// The loopback Flickr peer as a program, for trying the application without the real service:
//   fakeflickr [--port N]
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
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
            port = args[++i].toInt();
        } else if (args[i] == QLatin1String("--help")) {
            QTextStream(stdout) << "usage: fakeflickr [--port N]\n";
            return 0;
        }
    }
    TFakeFlickr fake;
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
        << "Accounts: tester (pro), freebie (free); the authorization page signs in as tester.\n";
    out.flush();
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
