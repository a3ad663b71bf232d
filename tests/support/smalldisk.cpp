/*
 * Mounts a size-limited tmpfs on a folder for the object's lifetime, when the process is allowed
 * to mount.
 */
#include "support/smalldisk.h"

#include <sys/mount.h>

#include <QDir>
#include <QFile>

TSmallDisk::TSmallDisk(const QString& folder, qint64 bytes) : FFolder(folder) {
    if (!FFolder.endsWith(QLatin1Char('/'))) {
        FFolder += QLatin1Char('/');
    }
    QDir().mkpath(FFolder);
    const QByteArray target = QFile::encodeName(FFolder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // Only a mount that returned 0 is unmounted later. MNT_DETACH lets the unmount go through even
    // while files there are open.
    FMounted = ::mount("brontail-test", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
}

TSmallDisk::~TSmallDisk() {
    if (FMounted) {
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
    }
}
