/*
 * Gives each fuzz process a scratch folder named after its process id, under /dev/shm when that
 * exists and under the system's temporary folder otherwise, and writes inputs into it as files.
 * The folder is made on first use and removed with everything in it at exit.
 */
#include "fuzzsupport.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

namespace fuzz {

QString ScratchFolder() {
    // Never destroyed: the clean-up at exit still needs it.
    static const QString* folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        auto* path = new QString(QStringLiteral("%1/brontail-fuzz-%2/").arg(base).arg(getpid()));
        QDir().mkpath(*path);
        std::atexit([] { QDir(ScratchFolder()).removeRecursively(); });
        return path;
    }();
    return *folder;
}

QString WriteScratch(const QString& name, const uint8_t* data, size_t size) {
    const QString path = ScratchFolder() + name;
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file cannot be written");
    file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return path;
}

}  // namespace fuzz
