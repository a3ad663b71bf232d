/*
 * Builds a real Import/Edit page, with its settings, status bar and batch, to time two things:
 * adding files through the page, and one render of the thumbnail view's viewport. In each function
 * only the measured call sits between starting the timer and reading it, so setup is left out of
 * the figure.
 */
#include "viewbench.h"

#include <QElapsedTimer>
#include <QPainter>

#include "controls/ThumbsView.h"
#include "controls/frm_statbar.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "importedit/frm_importedit.h"

double AddFilesToPage(const QStringList& files, const QString& workFolder) {
    SetDataFolder(workFolder);
    TBTConfig config(workFolder + QStringLiteral("/brontail.ini"));
    TFrame_StatBar bar;
    TBatch batch;
    batch.BatchesFolder = workFolder + QStringLiteral("/batches/");
    TFrame_ImportEdit page(config, bar, batch);
    page.resize(900, 600);
    QElapsedTimer timer;
    timer.start();
    page.AddFiles(files);
    const double ms = timer.nsecsElapsed() / 1e6;
    // Any mismatch between the thumbnail count and the file count returns -1, which the caller
    // reports as a failure.
    return page.Thumbnails()->Count() == files.size() ? ms : -1;
}

double PaintFullViewport(int count) {
    TBTConfig config(QStringLiteral("/nonexistent/brontail.ini"));
    TFrame_StatBar bar;
    TBatch batch;
    TFrame_ImportEdit page(config, bar, batch);
    page.resize(1000, 700);
    page.SetImportMode(imFiles);
    TThumbsView* view = page.Thumbnails();
    view->resize(800, 600);
    QImage thumb(120, 90, QImage::Format_RGB888);
    thumb.fill(QColor(90, 140, 200));
    for (int i = 0; i < count; ++i) {
        // Thumbnail i gets id i, and each reports an original size of 6000 x 4000.
        view->SetImageId(view->AppendImage(thumb, QSize(6000, 4000)), i);
    }
    view->SelectAll();
    view->CenterOn(count / 2);  // somewhere in the middle of the list
    QImage target(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    // Only this render into the offscreen image is timed.
    view->viewport()->render(&target);
    return timer.nsecsElapsed() / 1e6;
}
