#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>

#include "imaging/sharedthumbs.h"
#include "imaging/thumbnail.h"

using namespace imaging;

namespace {

// Each test gets a cache of its own, as the desktop would name it.
class SharedThumbsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = Dir.filePath(QStringLiteral("cache"));
        Saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", Cache.toUtf8());
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", Saved); }

    QString Photo(const QString& name, QColor colour, QSize size = {1500, 1000}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 90));
        return path;
    }

    // A cache entry as any program of the desktop writes one, by the standard's own rules:
    // the MD5 of the URI names it, the URI and the time of last change are in its notes.
    void PutInCache(const QString& folder, const QByteArray& uri, qint64 mtime, QColor colour,
                    QSize size = {128, 85}, QByteArray nameFrom = QByteArray()) {
        QImage thumb(size, QImage::Format_RGB32);
        thumb.fill(colour);
        thumb.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(uri));
        thumb.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        const QString dir = Cache + QStringLiteral("/thumbnails/") + folder;
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash(nameFrom.isEmpty() ? uri : nameFrom, QCryptographicHash::Md5)
                .toHex());
        ASSERT_TRUE(thumb.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"));
    }

    static qint64 MTimeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mtime;
    }

    static void SetMTime(const QString& path, qint64 seconds) {
        const utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }

    static QRgb Middle(const TThumbnail& thumb) {
        return thumb.Image.pixel(thumb.Image.width() / 2, thumb.Image.height() / 2);
    }

    QTemporaryDir Dir;
    QString Cache;
    QByteArray Saved;
};

bool Reddish(QRgb c) {
    return qRed(c) > 200 && qBlue(c) < 60;
}
bool Bluish(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60;
}

}  // namespace

TEST_F(SharedThumbsTest, TheUriIsTheOneTheDesktopsLibrariesKeyBy) {
    // As GLib's g_filename_to_uri escapes: space, ';', '#', '%' and bytes past ASCII, not
    // the sub-delimiters a path may hold as they are.
    EXPECT_EQ(ThumbnailUri(QStringLiteral("/tmp/a b;c#%.jpg")),
              QByteArray("file:///tmp/a%20b%3Bc%23%25.jpg"));
    EXPECT_EQ(ThumbnailUri(QStringLiteral("/p/(1)+x,y=z&q@w~!'$*.jpg")),
              QByteArray("file:///p/(1)+x,y=z&q@w~!'$*.jpg"));
    EXPECT_EQ(ThumbnailUri(QStringLiteral("/p/é.jpg")), QByteArray("file:///p/%C3%A9.jpg"));
}

TEST_F(SharedThumbsTest, ACurrentThumbnailIsTakenAStaleOrForeignOneNever) {
    // A blue photo whose cached thumbnail is red: red shows that the cache was read.
    const QString path = Photo(QStringLiteral("blue.jpg"), Qt::blue);
    const QByteArray uri = ThumbnailUri(path);
    PutInCache(QStringLiteral("normal"), uri, MTimeOf(path), Qt::red);

    const auto cached = MakeBatchThumbnail(path, 120, 120, TThumbSource::SharedCache);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(Reddish(Middle(*cached)));
    EXPECT_EQ(cached->OriginalSize, QSize(1500, 1000));
    EXPECT_LE(std::max(cached->Image.width(), cached->Image.height()), 120);

    const auto decoded = MakeBatchThumbnail(path, 120, 120, TThumbSource::Decode);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(Bluish(Middle(*decoded)));

    // The file changed since the thumbnail was made: the cache's is stale.
    SetMTime(path, MTimeOf(path) - 3600);
    const auto stale = MakeBatchThumbnail(path, 120, 120, TThumbSource::SharedCache);
    ASSERT_TRUE(stale);
    EXPECT_TRUE(Bluish(Middle(*stale)));

    // Another file's thumbnail under this file's name.
    const QString other = Photo(QStringLiteral("other.jpg"), Qt::blue);
    PutInCache(QStringLiteral("normal"), uri, MTimeOf(other), Qt::red, {128, 85},
               ThumbnailUri(other));
    const auto foreign = MakeBatchThumbnail(other, 120, 120, TThumbSource::SharedCache);
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(Bluish(Middle(*foreign)));
}

TEST_F(SharedThumbsTest, ATooSmallThumbnailIsPassedOverForALargerSize) {
    const QString path = Photo(QStringLiteral("blue.jpg"), Qt::blue);
    PutInCache(QStringLiteral("normal"), ThumbnailUri(path), MTimeOf(path), Qt::green);
    PutInCache(QStringLiteral("large"), ThumbnailUri(path), MTimeOf(path), Qt::red, {256, 171});
    // 200 pixels: the 128 one is too small, the 256 one is taken.
    const auto thumb = MakeBatchThumbnail(path, 200, 200, TThumbSource::SharedCache);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(Reddish(Middle(*thumb)));
    EXPECT_EQ(thumb->Image.width(), 200);
}

TEST_F(SharedThumbsTest, WhatWeMakeGoesIntoTheCacheAsAnotherReaderExpectsIt) {
    const QString path = Photo(QStringLiteral("photo one.jpg"), Qt::blue);
    ASSERT_TRUE(MakeBatchThumbnail(path, 160, 160, TThumbSource::SharedCache));
    const QString name =
        QString::fromLatin1(
            QCryptographicHash::hash(ThumbnailUri(path), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    const QString normal = Cache + QStringLiteral("/thumbnails/normal/") + name;
    ASSERT_TRUE(QFile::exists(normal));
    // Too small for "large": nothing is scaled up into it.
    EXPECT_FALSE(QFile::exists(Cache + QStringLiteral("/thumbnails/large/") + name));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(normal).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(
        ::stat(QFile::encodeName(Cache + QStringLiteral("/thumbnails/normal")).constData(), &st),
        0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(
        QDir(Cache + QStringLiteral("/thumbnails/normal"))
            .entryList(QStringList{QStringLiteral(".brontail-*")}, QDir::Files | QDir::Hidden)
            .isEmpty());

    // GLib's reader of the standard finds it and finds it valid for the file as it is.
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) {
        GTEST_SKIP() << "gio is not installed";
    }
    QProcess gio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Cache);
    gio.setProcessEnvironment(env);
    gio.start(QStringLiteral("gio"),
              {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("thumbnail::*"), path});
    ASSERT_TRUE(gio.waitForFinished(30000));
    const QString out = QString::fromUtf8(gio.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("thumbnail::path: ") + normal)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("thumbnail::is-valid: TRUE"))) << out.toStdString();

    // Our own reader takes it back.
    const auto again = ReadSharedThumbnail(path, 128);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::max(again->width(), again->height()), 128);
}

TEST_F(SharedThumbsTest, APhotoThatCannotBeReadIsNotedInFailAndTheNoteIsHonoured) {
    // A JPEG cut short: its picture data does not end.
    const QString path = Photo(QStringLiteral("broken.jpg"), Qt::blue);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();

    QString first;
    EXPECT_FALSE(MakeBatchThumbnail(path, 120, 120, TThumbSource::SharedCache, &first));
    ASSERT_FALSE(first.isEmpty());
    const std::optional<QString> noted = ThumbnailFailure(path);
    ASSERT_TRUE(noted);
    EXPECT_EQ(*noted, first);

    // A note for a good photo as it is now is believed: the photo is refused with its reason
    // without being read. Once the photo changes, the note no longer holds.
    const QString good = Photo(QStringLiteral("good.jpg"), Qt::blue);
    WriteThumbnailFailure(good, QStringLiteral("Cannot read good.jpg: noted before"));
    QString why;
    EXPECT_FALSE(MakeBatchThumbnail(good, 120, 120, TThumbSource::SharedCache, &why));
    EXPECT_EQ(why, QStringLiteral("Cannot read good.jpg: noted before"));
    SetMTime(good, MTimeOf(good) + 10);
    EXPECT_TRUE(MakeBatchThumbnail(good, 120, 120, TThumbSource::SharedCache));
    // Reading every pixel ignores the notes.
    SetMTime(good, MTimeOf(good) - 10);
    EXPECT_TRUE(MakeBatchThumbnail(good, 120, 120, TThumbSource::Decode));
}

TEST_F(SharedThumbsTest, AJpegsOwnPreviewIsTakenWhenItShowsTheWholePhotoUpright) {
    struct TCase {
        const char* Name;
        QSize Preview;
        int Orientation;
        bool Taken;
    };
    // The photo is 1500 x 1000 as stored; orientation 6 shows it 1000 x 1500.
    const TCase cases[] = {
        {"same proportions", {180, 120}, 1, true},
        {"letterboxed 4:3", {160, 120}, 1, false},
        {"too small for the box", {90, 60}, 1, false},
        {"turned by its orientation", {180, 120}, 6, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Photo(QStringLiteral("%1.jpg").arg(c.Name), Qt::blue);
        QImage preview(c.Preview, QImage::Format_RGB32);
        preview.fill(Qt::red);
        // A mark in the stored top-left corner tells which way the preview was turned.
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                preview.setPixel(x, y, qRgb(0, 255, 0));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(preview.save(&buffer, "JPEG", 95));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(c.Orientation);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                                jpeg.size());
        image->setExifData(exif);
        image->writeMetadata();

        const auto thumb = MakeBatchThumbnail(path, 120, 120, TThumbSource::SharedCache);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(Reddish(Middle(*thumb)), c.Taken);
        if (c.Taken && c.Orientation == 6) {
            // Upright: 80 x 120, and the stored top-left corner is now the top-right.
            EXPECT_EQ(thumb->Image.size(), QSize(80, 120));
            EXPECT_GT(qGreen(thumb->Image.pixel(thumb->Image.width() - 3, 2)), 200);
        }
    }
}
