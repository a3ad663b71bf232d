#pragma once

#include <QString>

// A real, tiny file system (tmpfs of `bytes`) mounted on `folder` for the life of the object,
// to see what the program does when the disk is full. Mounting needs root; where it is not
// allowed, Mounted() is false and the test says so and skips.
class TSmallDisk {
public:
    TSmallDisk(const QString& folder, qint64 bytes);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    QString Folder() const { return FFolder; }  // with a trailing '/'

private:
    QString FFolder;
    bool FMounted = false;
};
