/*
 * Turns the reasons a photo failed into sentences a user can act on, and keeps the record of what
 * a run did with each photo. It also runs one photo's step so that any exception from the step
 * becomes that photo's reason. The run records each photo through TRunOutcomes::Add. NotDone and
 * SkippedLines then produce the end-of-run message from that record.
 */
#include "core/photostep.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <new>

QString ReasonSentence(const QString& reason) {
    // The image library's messages start with the name of the part that failed.
    static const QRegularExpression decoder(
        QStringLiteral("^(Vips\\w*|vips_\\w*|gif\\w*|png\\w*|tiff\\w*|heif\\w*|webp\\w*)\\s*:"),
        QRegularExpression::CaseInsensitiveOption);
    // A reason that does not start with a decoder name followed by ':' is returned unchanged.
    if (!decoder.match(reason).hasMatch()) {
        return reason;
    }
    static const QRegularExpression cut(
        QStringLiteral("premature end|truncated|out of data|unexpected end|short read|corrupt|"
                       "read error|out of order"),
        QRegularExpression::CaseInsensitiveOption);
    // For example, "VipsJpeg: premature end of data" becomes the cut-short sentence, and any other
    // decoder message becomes the generic one.
    return cut.match(reason).hasMatch()
               ? QStringLiteral("the picture in it is cut short or damaged")
               : QStringLiteral("it is not a picture this program reads, or it is damaged");
}

QStringList SkippedLines(const TSkippedPhotos& skipped) {
    QStringList lines;
    for (const TSkippedPhoto& photo : skipped) {
        const QString file = QDir::toNativeSeparators(photo.File);
        const QString reason = ReasonSentence(photo.Reason);
        // The imaging layer's own messages already name the file.
        lines << (reason.isEmpty()        ? file
                  : reason.contains(file) ? reason
                                          : file + QStringLiteral(" - ") + reason);
    }
    return lines;
}

void TRunOutcomes::Add(TOutcomeKind kind, const QString& file, const QString& reason,
                       int itemIndex) {
    // A done photo keeps no reason, even if one was passed.
    Photos << TPhotoOutcome{kind, file, kind == TOutcomeKind::Done ? QString() : reason, itemIndex};
}

int TRunOutcomes::Count(TOutcomeKind kind) const {
    return static_cast<int>(std::count_if(
        Photos.begin(), Photos.end(), [kind](const TPhotoOutcome& p) { return p.Kind == kind; }));
}

TSkippedPhotos TRunOutcomes::NotDone() const {
    TSkippedPhotos notDone;
    for (const TPhotoOutcome& photo : Photos) {
        if (photo.Kind != TOutcomeKind::Done) {
            notDone << TSkippedPhoto{photo.File, photo.Reason};
        }
    }
    return notDone;
}

QString TRunOutcomes::StoppedText() const {
    if (!Cancelled) {
        return QString();
    }
    // Reached counts the photos added so far: 7 added out of a Total of 40 gives "Stopped after 7
    // of 40 photos".
    return Total == 1 ? QStringLiteral("Stopped after %1 of 1 photo").arg(Reached())
                      : QStringLiteral("Stopped after %1 of %2 photos").arg(Reached()).arg(Total);
}

bool GuardedPhotoStep(const std::function<bool(QString* reason)>& step, QString* reason) noexcept {
    QString why;
    bool ok = false;
    try {
        ok = step(&why);
    } catch (const std::bad_alloc&) {
        ok = false;
        why = QStringLiteral("not enough memory for this photo");
    } catch (const std::exception& e) {
        ok = false;
        why = QStringLiteral("unexpected error: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ok = false;
        why = QStringLiteral("unexpected error");
    }
    // A step that returns false without saying why still gets a reason, so every photo that is not
    // done has one.
    if (!ok && why.isEmpty()) {
        why = QStringLiteral("could not be processed");
    }
    if (reason) {
        *reason = ok ? QString() : why;
    }
    return ok;
}
