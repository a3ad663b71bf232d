#include "window/startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

#include "core/datafolder.h"
#include "imaging/vipsinit.h"
#include "window/application.h"
#include "window/fileinbox.h"
#include "window/iface.h"
#include "window/singleinstance.h"

QString DataFolderFailureText(const QString& dataFolder) {
    return QStringLiteral("Failed to use/create Application Data folder of it's subfolders:\n") +
           QDir::toNativeSeparators(dataFolder);
}

QStringList OpenedFiles(const QStringList& arguments) {
    QStringList files;
    bool filesOnly = false;
    for (const QString& arg : arguments) {
        if (!filesOnly && arg == QLatin1String("--")) {
            filesOnly = true;
        } else if (filesOnly || !arg.startsWith(QLatin1Char('-'))) {
            if (!arg.isEmpty()) {
                files << QFileInfo(arg).absoluteFilePath();
            }
        }
    }
    return files;
}

int RunApplication(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);

    const QStringList files = OpenedFiles(QApplication::arguments().mid(1));
    const QString handOff = HandOffSocketName();
    if (!files.isEmpty() && HandFilesToRunningWindow(handOff, files)) {
        return 0;  // the window that runs has them
    }

    if (!PrepareDataFolder()) {
        QMessageBox::critical(nullptr, kApplicationTitle, DataFolderFailureText(DataFolder()));
        return 1;
    }
    imaging::SetTempFolder(DataFolder());

    try {
        TForm1 window;
        auto* inbox = new TFileInbox(window);
        // Without the socket this window still works; opened photos then start windows of
        // their own.
        TInstanceServer server(handOff);
        server.Listen();
        QObject::connect(&server, &TInstanceServer::FilesReceived, inbox,
                         [inbox](const QStringList& received) { inbox->Offer(received, true); });
        window.show();
        inbox->Offer(files, false);
        return QApplication::exec();
    } catch (const std::exception& e) {
        // Only building or closing the window can end up here; the event loop stops its own.
        QMessageBox::critical(nullptr, kApplicationTitle, QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
