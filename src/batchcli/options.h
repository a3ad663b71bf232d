#pragma once

#include <QString>
#include <QStringList>

#include "imaging/outputsettings.h"

// What brontail-batch was asked to do.
struct TBatchOptions {
    QString Watermark;
    QString OutDir;
    QString Template = QStringLiteral("%N");
    int Rotate = 0;       // 0, 90 (counter-clockwise), -90 (clockwise) or 180
    int ResizeWidth = 0;  // --resize: exactly this size, before the watermark
    int ResizeHeight = 0;
    int Quality = 0;  // 0: each photo keeps its own JPEG quality
    // What each photo takes on its way out: metadata, colour, size, sharpening, file size.
    imaging::TOutputSettings Output;
    // The output settings' options given, by name ("--metadata", "--fit"), in order.
    QStringList OutputOptionsGiven;
    bool Overwrite = false;
    bool Help = false;
    bool Version = false;
    QStringList Files;
};

// The program's usage text.
QString UsageText();

// Reads the arguments (without the program's name). False, with `error` saying what is
// wrong, on an unknown option, a missing or bad value, or a missing --watermark, --out or
// file; --help and --version need nothing else.
bool ParseOptions(const QStringList& args, TBatchOptions& options, QString* error);
