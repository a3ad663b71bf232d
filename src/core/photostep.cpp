#include "core/photostep.h"

#include <QDir>

#include <exception>
#include <new>

QStringList SkippedLines(const TSkippedPhotos& skipped) {
    QStringList lines;
    for (const TSkippedPhoto& photo : skipped) {
        const QString file = QDir::toNativeSeparators(photo.File);
        // The imaging layer's own messages already name the file.
        lines << (photo.Reason.isEmpty()        ? file
                  : photo.Reason.contains(file) ? photo.Reason
                                                : file + QStringLiteral(" - ") + photo.Reason);
    }
    return lines;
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
    if (!ok && why.isEmpty()) {
        why = QStringLiteral("could not be processed");
    }
    if (reason) {
        *reason = ok ? QString() : why;
    }
    return ok;
}
