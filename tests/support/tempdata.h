#pragma once

#include <gtest/gtest.h>
#include <QString>
#include <QTemporaryDir>

// Gives each test its own empty data folder (DataFolder() points at it) and a scratch
// folder for input files; both vanish after the test.
class TTempDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the scratch folder (parents are created).
    QString Scratch(const QString& relative) const;
    QString Data() const;

    QTemporaryDir FRoot;
};

// Runs a program and returns its standard output; fails the test on a non-zero exit.
QString RunTool(const QString& program, const QStringList& args);

// Writes `bytes` to `path`.
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);
