#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A photo a run left as it was, and why.
struct TSkippedPhoto {
    QString File;    // the photo's current file
    QString Reason;  // what went wrong, in words a user can act on
};
using TSkippedPhotos = QList<TSkippedPhoto>;

// One line per photo, "file - reason" (or the reason alone when it names the file), for the
// message that ends a run.
QStringList SkippedLines(const TSkippedPhotos& skipped);

// A reason in words a user can act on: a decoder's own message ("VipsJpeg: Not a JPEG file:
// starts with 0x74 0x68") becomes a sentence about the file; any other reason is kept.
QString ReasonSentence(const QString& reason);

// What became of one photo a run was given.
enum class TOutcomeKind { Done, Skipped, Failed };

struct TPhotoOutcome {
    TOutcomeKind Kind = TOutcomeKind::Done;
    QString File;        // the photo's file as the run took it
    QString Reason;      // why it was skipped or failed; empty when done
    int ItemIndex = -1;  // its batch item's Index; -1 when it had none
};

// Every photo a run reached, in the order it reached them, with the run's size and whether
// the user stopped it. Pages and summaries read what a run did from this one list.
struct TRunOutcomes {
    QList<TPhotoOutcome> Photos;
    int Total = 0;  // photos the run was given; a stopped run reached fewer
    bool Cancelled = false;

    void Add(TOutcomeKind kind, const QString& file, const QString& reason = QString(),
             int itemIndex = -1);
    int Count(TOutcomeKind kind) const;
    int Reached() const { return static_cast<int>(Photos.size()); }
    // The photos skipped or failed, with their reasons, in the run's order.
    TSkippedPhotos NotDone() const;
    // "Stopped after 7 of 40 photos" for a run the user stopped; empty otherwise.
    QString StoppedText() const;
};

// Runs one photo's share of a run. `step` returns false with a reason when the photo cannot be
// done; an exception from anywhere below it is caught here and becomes that photo's reason, so
// one bad file never ends the run, let alone the program.
bool GuardedPhotoStep(const std::function<bool(QString* reason)>& step, QString* reason) noexcept;
