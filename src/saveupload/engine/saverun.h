#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/photostep.h"
#include "imaging/formats.h"
#include "imaging/outputsettings.h"

class TBatch;
class TProcessReport;
class TThumbStrip;

// The output name of one photo: the template with "%D" (date), "%C" (counter) and "%N" (the
// current file's name without its final extension) replaced, any letter case, in one pass
// from the left; every other "%" of the template is dropped, while what is put in stays as it
// is, and the final extension is appended again.
QString BuildOutputName(const QString& currentFileName, const QString& templateText,
                        const QString& counterText, const QString& dateText);

// What the save run asks when a copy fails, and the answers it understands.
struct TSaveQuestion {
    bool Exists = false;    // the destination exists; otherwise a copy error
    bool Original = false;  // ...and it is one of the batch's own source photos
    QString OutputName;
    QString SystemError;  // the system's reason for any other failure
};
enum class TSaveAnswer { Yes, No, YesToAll, Cancel };

struct TSaveRunSettings {
    QString Folder;  // where the photos go
    bool RenamePanelOpen = false;
    QString Template;  // prefix + file name field + suffix
    QDate Date = QDate::currentDate();
    // The format the photos are saved in: every file written is in it, a JPEG or WebP at
    // `Quality`. A photo whose current file already is a PNG, or a JPEG of that quality,
    // when that is asked for, is copied byte for byte; every other photo is read and written
    // anew, on the workers, its output name taking the format's extension when its file was
    // in another format. Unknown ("As is"): every photo's file is copied byte for byte.
    imaging::TPicFormat Format = imaging::TPicFormat::Unknown;
    int Quality = 90;  // of a JPEG or WebP written, 1..100
    // Metadata, colour, size, sharpening and size limit of every photo written anew. A photo
    // they change (an sRGB conversion of a photo with another profile, another size,
    // sharpening, a limit its file is over, metadata other than all of it) is written anew
    // even where its file is already in the run's format; "As is" copies every file and
    // takes none of them.
    imaging::TOutputSettings Output;
};

// Each photo reached is done (written), skipped (not overwritten, by the user's answer) or
// failed (could not be written, with the reason).
struct TSaveRunResult : TRunOutcomes {
    QStringList Written;  // destination paths, in the order they were written
    int Skipped() const { return Count(TOutcomeKind::Skipped); }
    int Failed() const { return Count(TOutcomeKind::Failed); }
};

// "Saved 3, skipped 1, failed 2" (the parts that are not zero; "Saved 0" when none are).
QString SaveSummary(const TSaveRunResult& result);

// Copies each selected photo's current file (all photos when none is selected; they stay
// selected) into the folder, in the order the user selected them, asking through `ask`
// before overwriting and after any other failure. A failure is asked about once per reason:
// "Yes" goes on and passes over every later photo that fails the same way, whichever file
// the reason names. A destination that
// is one of the batch's original photos is always asked about ("Yes to all" does not cover
// it). Photos are encoded anew only as settings.Format asks.
TSaveRunResult RunSave(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                       const TSaveRunSettings& settings,
                       const std::function<TSaveAnswer(const TSaveQuestion&)>& ask);
