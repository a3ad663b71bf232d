#include "saveupload/engine/saverun.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/batch.h"
#include "core/datafolder.h"
#include "core/fsutil.h"
#include "core/photostep.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"

QString BuildOutputName(const QString& currentFileName, const QString& templateText,
                        const QString& counterText, const QString& dateText) {
    const qsizetype dot = currentFileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : currentFileName.mid(dot);
    const QString base = dot < 0 ? currentFileName : currentFileName.left(dot);
    QString name = templateText;
    name.replace(QStringLiteral("%D"), dateText, Qt::CaseInsensitive);
    name.replace(QStringLiteral("%C"), counterText, Qt::CaseInsensitive);
    name.replace(QStringLiteral("%N"), base, Qt::CaseInsensitive);
    name.remove(QLatin1Char('%'));
    return name + extension;
}

QString SaveSummary(const TSaveRunResult& result) {
    QStringList parts{QStringLiteral("Saved %1").arg(result.Written.size())};
    if (result.Skipped > 0) {
        parts << QStringLiteral("skipped %1").arg(result.Skipped);
    }
    if (result.Failed > 0) {
        parts << QStringLiteral("failed %1").arg(result.Failed);
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

enum class TCopyOutcome { Done, Exists, Failed };

TCopyOutcome CopyFile(const QString& from, const QString& to, bool failIfExists, QString* error) {
    if (QFileInfo::exists(to)) {
        if (failIfExists) {
            return TCopyOutcome::Exists;
        }
        // Overwriting: the new bytes go to a temporary file first, so a failed copy leaves
        // the old file as it was.
        return CopyFileReplacing(from, to, error) ? TCopyOutcome::Done : TCopyOutcome::Failed;
    }
    return CopyFileNew(from, to, error) ? TCopyOutcome::Done : TCopyOutcome::Failed;
}

}  // namespace

TSaveRunResult RunSave(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                       const TSaveRunSettings& settings,
                       const std::function<TSaveAnswer(const TSaveQuestion&)>& ask) {
    TSaveRunResult result;
    report.StartProcess(pcSaving);
    report.ShowBar();
    if (strip.SelectedCount() == 0) {
        strip.SelectAll();
    }
    const QString dateText = settings.Date.toString(QStringLiteral("yyyy-MM-dd"));
    int counter = 0;
    bool failIfExists = true;
    bool yesToAll = false;
    QSet<QString> passOver;  // failure reasons the user chose to go on past
    // The user's own photos: replacing one is never covered by "Yes to all".
    QSet<QString> originals;
    for (int i = 0; i < batch.Count(); ++i) {
        if (const TBatchItem* source = batch.Item(i)) {
            originals.insert(QFileInfo(source->SourcePath).absoluteFilePath());
        }
    }
    const std::vector<int> order = strip.SelectionOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        const TBatchItem* item = batch.Item(strip.ImageId(order[i]));
        if (!item) {
            continue;
        }
        ++counter;
        const QString fileName = QFileInfo(item->CurrentPath).fileName();
        const QString outputName =
            settings.RenamePanelOpen ? BuildOutputName(fileName, settings.Template,
                                                       QString::asprintf("%02d", counter), dateText)
                                     : fileName;
        const QString destination = IncludeTrailingPathDelimiter(settings.Folder) + outputName;
        const bool original = originals.contains(QFileInfo(destination).absoluteFilePath());
        bool replaceOriginal = false;
        for (;;) {
            QString error;
            TCopyOutcome outcome = TCopyOutcome::Failed;
            GuardedPhotoStep(
                [&](QString* why) {
                    const bool askFirst = failIfExists || (original && !replaceOriginal);
                    outcome = CopyFile(item->CurrentPath, destination, askFirst, why);
                    return outcome != TCopyOutcome::Failed;
                },
                &error);
            if (outcome == TCopyOutcome::Done) {
                result.Written << destination;
                break;
            }
            const bool exists = outcome == TCopyOutcome::Exists;
            if (!exists && passOver.contains(error)) {
                ++result.Failed;  // the user already chose to go on past this reason
                break;
            }
            const TSaveAnswer answer = ask({exists, exists && original, outputName, error});
            if (answer == TSaveAnswer::Cancel) {
                if (!exists) {
                    ++result.Failed;
                }
                result.Cancelled = true;
                break;
            }
            if (!exists) {
                ++result.Failed;
                passOver.insert(error);  // "Yes" goes on, past every failure of this kind
                break;
            }
            if (answer == TSaveAnswer::No) {
                ++result.Skipped;
                break;
            }
            failIfExists = false;
            yesToAll = yesToAll || answer == TSaveAnswer::YesToAll;
            replaceOriginal = original;  // this original, this once
        }
        if (result.Cancelled) {
            break;
        }
        if (!yesToAll) {
            failIfExists = true;
        }
        report.SetProgress(static_cast<int>(i) + 1, static_cast<int>(order.size()));
        if (report.CancelRequested() && i + 1 < order.size()) {
            result.Cancelled = true;  // stopped by the user after this photo
            break;
        }
    }
    report.EndProcess(true);
    return result;
}
