/*
 * Queues lists of photo files offered from outside the window and hands them to the Import/Edit
 * page once the window is free. Offer adds to the queue, raises the window and starts the
 * single-shot timer at zero. Deliver drains the queue in order and restarts the timer at 200 ms
 * whenever a run, a modal dialog or a popup is active. Take switches to the Import/Edit page,
 * refuses photos for a Flickr batch, asks unless the setting says not to, and adds the files. The
 * question and the refusal go through AskAdd and Refuse, which the constructor sets to message
 * boxes and which can be replaced.
 */
#include "window/fileinbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "controls/modalexec.h"
#include "controls/runguard.h"
#include "importedit/frm_importedit.h"
#include "window/iface.h"

namespace {

// How often photos that wait look again whether the window is free.
constexpr int kRetryMs = 200;

}  // namespace

TFileInbox::TFileInbox(TForm1& window) : QObject(&window), FWindow(window) {
    AskAdd = [this](int count) { return AskWithBox(count); };
    Refuse = [this](const QString& why) {
        QMessageBox box(QMessageBox::Information, TForm1::Caption(), why, QMessageBox::Ok,
                        &FWindow);
        box.setInformativeText(QStringLiteral(
            "Save or upload this batch and start a new one, then open the photos again."));
        ExecModal(box);
    };
    // One single-shot timer serves both the immediate start and the retry; each start resets its
    // countdown.
    FRetry.setSingleShot(true);
    FRetry.setInterval(kRetryMs);
    connect(&FRetry, &QTimer::timeout, this, &TFileInbox::Deliver);
}

QString TFileInbox::QuestionText(int count) {
    return count == 1 ? QStringLiteral("Add 1 photo to the batch?")
                      : QStringLiteral("Add %1 photos to the batch?").arg(count);
}

void TFileInbox::Offer(const QStringList& files, bool ask) {
    if (files.isEmpty()) {
        return;
    }
    // Photos handed over in several messages are asked about once.
    if (!FWaiting.empty() && FWaiting.back().Ask == ask) {
        FWaiting.back().Files << files;
    } else {
        FWaiting.push_back({files, ask});
    }
    BringWindowUp();
    // From the event loop, never from inside whatever handed the photos over.
    FRetry.start(0);
}

int TFileInbox::Waiting() const {
    int n = 0;
    for (const TOffer& offer : FWaiting) {
        // Files are not deduplicated, so a path offered twice counts twice.
        n += static_cast<int>(offer.Files.size());
    }
    return n;
}

bool TFileInbox::WindowBusy() const {
    return TRunGuard::Active() || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

void TFileInbox::Deliver() {
    while (!FWaiting.empty()) {
        // Checked before every offer, because the previous Take may have started a run or left a
        // dialog open.
        if (WindowBusy()) {
            FRetry.start(kRetryMs);
            return;
        }
        // The offer is copied and removed before Take, whose dialogs run a nested event loop in
        // which Offer can change FWaiting.
        const TOffer offer = FWaiting.front();
        FWaiting.erase(FWaiting.begin());
        Take(offer);
    }
}

void TFileInbox::Take(const TOffer& offer) {
    FWindow.GotoPage(TForm1::pgImportEdit);
    TFrame_ImportEdit& page = *FWindow.frm_ImportEdit;
    // Only an empty batch or one of computer files can take the photos.
    if (page.ImportMode() != imEmpty && page.ImportMode() != imFiles) {
        // Photos from Flickr and from the computer are not mixed in one batch.
        Refuse(QStringLiteral("Photos from your computer cannot join a batch from Flickr."));
        return;
    }
    const bool askFirst =
        offer.Ask && FWindow.Config().ReadString(kCommonSection, kAddOpenedWithoutAsking,
                                                 QString()) != QLatin1String("1");
    if (askFirst) {
        const TAnswer answer = AskAdd(static_cast<int>(offer.Files.size()));
        if (!answer.Add) {
            return;
        }
        // The choice is stored only when the user also chose Add.
        if (answer.DontAskAgain) {
            FWindow.Config().WriteString(kCommonSection, kAddOpenedWithoutAsking,
                                         QStringLiteral("1"));
        }
    }
    page.AddFiles(offer.Files);
}

void TFileInbox::BringWindowUp() {
    if (FWindow.isMinimized()) {
        // Only the minimised bit is cleared, so a maximised window comes back maximised.
        FWindow.setWindowState(FWindow.windowState() & ~Qt::WindowMinimized);
    }
    FWindow.show();
    FWindow.raise();
    FWindow.activateWindow();
}

TFileInbox::TAnswer TFileInbox::AskWithBox(int count) {
    QMessageBox box(QMessageBox::Question, TForm1::Caption(), QuestionText(count),
                    QMessageBox::NoButton, &FWindow);
    box.setInformativeText(
        QStringLiteral("They were opened from another program while this window runs."));
    QPushButton* add = box.addButton(QStringLiteral("Add"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(add);
    auto* noMore = new QCheckBox(QStringLiteral("Add opened photos without asking"), &box);
    box.setCheckBox(noMore);
    ExecModal(box);
    // Cancel or closing the box leaves clickedButton different from add, so Add is false; the
    // check box is read whichever button was used.
    return {box.clickedButton() == add, noMore->isChecked()};
}
