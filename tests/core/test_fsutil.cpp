#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "core/fsutil.h"
#include "support/tempdata.h"

namespace {
// Every entry of `folder`, hidden ones too, by name.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Holds the folder the way a writer of the program at work there does.
class TOtherWriter {
public:
    explicit TOtherWriter(const QString& folder)
        : FFd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(flock(FFd, LOCK_SH), 0);
    }
    ~TOtherWriter() { close(FFd); }

private:
    int FFd;
};
}  // namespace

class FsUtilTest : public TTempDataTest {};

// A temporary file left by a writer that was killed goes with the next write into its folder,
// but only once no writer is at work there: a living writer's temporary file stays.
TEST_F(FsUtilTest, TemporaryFilesOfKilledWritersGoWithTheNextWrite) {
    const QString folder = Scratch(QStringLiteral("out/x")).chopped(2);
    WriteBytes(folder + QStringLiteral("/.p09.jpg.Z63NNt"), "the user's own hidden file");
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral(".brontail-part-folder")));
    const struct {
        const char* name;
        std::function<bool(const QString& to, QString* error)> write;
    } writers[] = {
        {"new bytes", [](const QString& to, QString* e) { return WriteFileNew(to, "new", e); }},
        {"replacing bytes",
         [](const QString& to, QString* e) { return WriteFileReplacing(to, "again", e); }},
        {"new copy",
         [&](const QString& to, QString* e) {
             return CopyFileNew(folder + QStringLiteral("/.p09.jpg.Z63NNt"), to, e);
         }},
        {"replacing copy",
         [&](const QString& to, QString* e) {
             return CopyFileReplacing(folder + QStringLiteral("/.p09.jpg.Z63NNt"), to, e);
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const QString part = folder + QStringLiteral("/.brontail-part-Q2w8rT0x");
        WriteBytes(part, QByteArray(1000, 'p'));
        const QString target = folder + QStringLiteral("/a.jpg");
        QFile::remove(target);
        QString error;
        {
            const TOtherWriter other(folder);
            ASSERT_TRUE(w.write(target, &error)) << error.toStdString();
            EXPECT_TRUE(QFile::exists(part)) << "another writer may still be filling it";
        }
        QFile::remove(target);
        ASSERT_TRUE(w.write(target, &error)) << error.toStdString();
        EXPECT_EQ(Entries(folder).join(QLatin1Char(' ')),
                  QStringLiteral(".brontail-part-folder .p09.jpg.Z63NNt a.jpg"))
            << "only files of that name go, and only once no writer holds the folder";
    }
}
