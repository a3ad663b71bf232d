#include "window/startup.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <exception>

#include "core/datafolder.h"
#include "imaging/vipsinit.h"
#include "window/application.h"
#include "window/iface.h"

QString DataFolderFailureText(const QString& dataFolder) {
    return QStringLiteral("Failed to use/create Application Data folder of it's subfolders:\n") +
           QDir::toNativeSeparators(dataFolder);
}

int RunApplication(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);

    if (!PrepareDataFolder()) {
        QMessageBox::critical(nullptr, kApplicationTitle, DataFolderFailureText(DataFolder()));
        return 1;
    }
    imaging::SetTempFolder(DataFolder());

    try {
        TForm1 window;
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        // Only building or closing the window can end up here; the event loop stops its own.
        QMessageBox::critical(nullptr, kApplicationTitle, QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
