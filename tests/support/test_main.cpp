#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "window/application.h"

int main(int argc, char** argv) {
    // The tests never touch the keyring of the person running them: a bus that is not
    // there. The keyring tests run in a private session bus of their own.
    if (qEnvironmentVariableIsEmpty("BRONTAIL_KEYRING_SESSION")) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brontail-tests-no-bus");
    }
    // Nor the desktop's thumbnail cache: thumbnails of the tests' photos go to a folder of
    // the run's own.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The program's own application object, so events are delivered as they are there; an
    // exception that reaches the event loop fails the test that caused it.
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brontail Pro"));
    TApplication::ReportEscaped = [](const QString& what) {
        ADD_FAILURE() << "an exception reached the event loop: " << what.toStdString();
    };

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
