#include "window/startup.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <unistd.h>
#include <climits>
#include <exception>
#include <vector>

#include "core/datafolder.h"
#include "core/fsutil.h"
#include "imaging/vipsinit.h"
#include "window/application.h"
#include "window/fileinbox.h"
#include "window/iface.h"
#include "window/singleinstance.h"

QString DataFolderFailureText(const QString& dataFolder) {
    return QStringLiteral("Failed to use/create Application Data folder of it's subfolders:\n") +
           QDir::toNativeSeparators(dataFolder);
}

namespace {

// The current folder by its own bytes.
QString CurrentFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    return getcwd(buffer.data(), buffer.size()) ? PathFromNative(QByteArray(buffer.data()))
                                                : QDir::currentPath();
}

}  // namespace

QStringList OpenedFiles(const QStringList& arguments) {
    QStringList files;
    bool filesOnly = false;
    for (const QString& arg : arguments) {
        if (!filesOnly && arg == QLatin1String("--")) {
            filesOnly = true;
        } else if (filesOnly || !arg.startsWith(QLatin1Char('-'))) {
            if (!arg.isEmpty()) {
                files << QDir::cleanPath(arg.startsWith(QLatin1Char('/'))
                                             ? arg
                                             : CurrentFolder() + QLatin1Char('/') + arg);
            }
        }
    }
    return files;
}

int RunApplication(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);

    // By their own bytes, from what Qt left of argv once it took its own options: a file
    // name need not be UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << PathFromNative(QByteArray(argv[i]));
    }
    const QStringList files = OpenedFiles(arguments);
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
