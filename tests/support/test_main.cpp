#include <gtest/gtest.h>

#include "window/application.h"

int main(int argc, char** argv) {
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
