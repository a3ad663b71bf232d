/*
 * Builds the status strip as one row of process caption, count, progress bar and Cancel button
 * inside a holder panel, and drives that row through the TProcessReport calls a run makes.
 * StartProcess resets the caption, count and bar, ShowBar shows the holder, SetProgress or
 * ShowProgress moves the bar and count, and EndProcess hides the holder at once or arms HideTimer
 * to hide it later. Cancelling goes through TRunGuard's static state: the button and Escape only
 * ask, and the run reads the request back through CancelRequested. ShowStopped and ShowNote put a
 * message in the count label and stop any pending hide.
 */
#include "controls/frm_statbar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/runguard.h"
#include "controls/uistyle.h"

TFrame_StatBar::TFrame_StatBar(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(24);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    panel_StatBarControlsHolder = new TMyPanel(this);
    outer->addWidget(panel_StatBarControlsHolder);

    // Index 0 is an empty caption, so StartProcess(0) shows no process name and StartProcess(4)
    // shows "Importing"; the order of this list is the meaning of every caption index passed in.
    label_ProcStat = MakeLabel(
        panel_StatBarControlsHolder,
        {QString(), QStringLiteral("Loading"), QStringLiteral("Saving"), QStringLiteral("Indexing"),
         QStringLiteral("Importing"), QStringLiteral("Uploading"), QStringLiteral("Rotating"),
         QStringLiteral("Resizing"), QStringLiteral("Updating"), QStringLiteral("Watermarking"),
         QStringLiteral("Reverting")},
        {.pixels = 12, .bold = true, .ink = kGrey, .margin = 8, .autoSize = true});
    label_ExStat =
        MakeLabel(panel_StatBarControlsHolder, {},
                  {.pixels = 12, .ink = kGrey, .margin = 4, .centred = true, .autoSize = true});
    PB1 = new QProgressBar(panel_StatBarControlsHolder);
    // A range of 1000 gives the bar steps of a tenth of a percent; ShowProgress scales n of total
    // onto it.
    PB1->setRange(0, 1000);
    PB1->setTextVisible(false);
    PB1->setMaximumHeight(14);

    bt_Cancel = new QPushButton(QStringLiteral("Cancel"), panel_StatBarControlsHolder);
    bt_Cancel->setToolTip(QStringLiteral("Stop after the current photo (Esc)"));
    bt_Cancel->setFont(Tahoma(11, false));
    bt_Cancel->hide();
    // The click only asks. RequestCancel does nothing when no cancellable run is active or a stop
    // was already asked. Disabling and relabelling the button keeps a second click from repeating
    // the request, and ShowCancel puts the "Cancel" text back for the next run.
    connect(bt_Cancel, &QPushButton::clicked, this, [this] {
        TRunGuard::RequestCancel();
        bt_Cancel->setEnabled(false);
        bt_Cancel->setText(QStringLiteral("Stopping..."));
    });

    auto* row = new QHBoxLayout(panel_StatBarControlsHolder);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(label_ProcStat);
    row->addWidget(label_ExStat);
    row->addWidget(PB1, 1);
    row->addWidget(bt_Cancel);
    // The holder stays hidden until ShowBar or ShowStopped shows it, so an idle strip shows
    // nothing.
    panel_StatBarControlsHolder->hide();

    // 1000 ms is the default delay between EndProcess(true) and the hide. The timer repeats, but
    // HideTimerTimer stops it on its first timeout, so it fires only once.
    HideTimer.setInterval(1000);
    HideTimer.setSingleShot(false);
    connect(&HideTimer, &QTimer::timeout, this, &TFrame_StatBar::HideTimerTimer);
}

// The holder is not shown here; ShowBar does that. PB1 is shown again because ShowStopped may have
// hidden it.
void TFrame_StatBar::StartProcess(int captionIndex) {
    label_ProcStat->SetCaptionIndex(captionIndex);
    label_ExStat->SetCaption(QString());
    PB1->setValue(0);
    PB1->show();
    HideTimer.stop();  // a pending hide from the last run must not hide this one
}

void TFrame_StatBar::ShowBar() {
    panel_StatBarControlsHolder->show();
    show();
    QPalette pal = PB1->palette();
    pal.setColor(QPalette::Highlight, kBlue);
    PB1->setPalette(pal);
}

void TFrame_StatBar::SetProgress(int n, int total) {
    ShowProgress(n, total);
    // Letting events through repaints the bar and lets a click on Cancel be handled in the middle
    // of a run on the GUI thread.
    QCoreApplication::processEvents();
}

void TFrame_StatBar::ShowProgress(int n, int total) {
    // Multiplied first: exact for whole numbers, so 3 of 10 is 300, not 299.
    PB1->setValue(total > 0 ? static_cast<int>(1000.0 * n / total) : 0);
    label_ExStat->SetCaption(QStringLiteral("%1(%2)").arg(n).arg(total));
}

void TFrame_StatBar::Idle() {
    QCoreApplication::processEvents();
}

// A delayed end restarts the timer, so the finished bar and count stay shown for HideDelay
// milliseconds before HideTimerTimer hides them.
void TFrame_StatBar::EndProcess(bool delayed) {
    if (delayed) {
        HideTimer.start();
    } else {
        panel_StatBarControlsHolder->hide();
    }
}

bool TFrame_StatBar::CancelRequested() const {
    return TRunGuard::CancelRequested();
}

// The text is reset because a click during the last run changed it to "Stopping...".
void TFrame_StatBar::ShowCancel(bool shown) {
    bt_Cancel->setText(QStringLiteral("Cancel"));
    bt_Cancel->setEnabled(shown);
    bt_Cancel->setVisible(shown);
}

// Unlike a click, Escape leaves the button's text unchanged and only disables it.
void TFrame_StatBar::CancelFromKeyboard() {
    TRunGuard::RequestCancel();
    bt_Cancel->setEnabled(false);
}

void TFrame_StatBar::ShowNote(const QString& text) {
    label_ProcStat->SetCaption(QString());  // the last run's caption is not what it is about
    ShowStopped(text);
}

// Stopping the timer keeps a delayed hide from the last run from removing this message.
void TFrame_StatBar::ShowStopped(const QString& text) {
    HideTimer.stop();
    label_ExStat->SetCaption(text);
    PB1->hide();  // a bar part-way would read as a run still going
    panel_StatBarControlsHolder->show();
    show();
}

int TFrame_StatBar::HideDelay() const {
    return HideTimer.interval();
}
void TFrame_StatBar::SetHideDelay(int ms) {
    HideTimer.setInterval(ms);
}
bool TFrame_StatBar::HidePending() const {
    return HideTimer.isActive();
}
// Runs the timer's own handler at once, so the result is the same as waiting out the delay.
void TFrame_StatBar::FinishPendingHide() {
    if (HidePending()) {
        HideTimerTimer();
    }
}

void TFrame_StatBar::HideTimerTimer() {
    HideTimer.stop();
    panel_StatBarControlsHolder->hide();
}

bool TFrame_StatBar::BarShown() const {
    // isHidden checks only the holder's own flag, so the answer holds even while the strip or the
    // window is not shown.
    return !panel_StatBarControlsHolder->isHidden();
}
int TFrame_StatBar::Position() const {
    return PB1->value();
}
QString TFrame_StatBar::CountText() const {
    return label_ExStat->Caption();
}
QString TFrame_StatBar::ProcessText() const {
    return label_ProcStat->Caption();
}
