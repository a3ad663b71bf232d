/*
 * Fixture and file helpers for tests. Each test gets a temporary root holding data/ (with
 * batches/) as the program's data folder, and in/ as scratch space.
 */
#include "support/tempdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/datafolder.h"

void TTempDataTest::SetUp() {
    ASSERT_TRUE(FRoot.isValid());
    QDir().mkpath(FRoot.path() + QStringLiteral("/data/batches"));
    SetDataFolder(FRoot.path() + QStringLiteral("/data"));
}

void TTempDataTest::TearDown() {
    // Clears the data folder setting so that no later code keeps using a temporary folder that is
    // deleted with the fixture.
    SetDataFolder(QString());
}

QString TTempDataTest::Scratch(const QString& relative) const {
    const QString path = FRoot.path() + QStringLiteral("/in/") + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString TTempDataTest::Data() const {
    return DataFolder();
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // Waits up to two minutes, so a tool that takes longer fails the test instead of hanging it.
    const bool finished = process.waitForFinished(120000);
    EXPECT_TRUE(finished) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
