#pragma once

#include <QTimer>
#include <QWidget>

#include "core/processreport.h"

class QProgressBar;
class QPushButton;
class TMyLabel;
class TMyPanel;

// The widgets of the status bar.
struct TStatBarControls {
    TMyPanel* panel_StatBarControlsHolder = nullptr;
    TMyLabel* label_ProcStat = nullptr;
    TMyLabel* label_ExStat = nullptr;
    QProgressBar* PB1 = nullptr;
    QPushButton* bt_Cancel = nullptr;
};

// The strip along the bottom of the main window: what a long run is doing, its count
// ("3(10)") and a progress bar. Hidden while nothing runs; a finished run stays visible for
// one more second.
class TFrame_StatBar : public QWidget, public TProcessReport, private TStatBarControls {
    Q_OBJECT
public:
    explicit TFrame_StatBar(QWidget* parent = nullptr);

    void StartProcess(int captionIndex) override;
    void ShowBar() override;
    void SetProgress(int n, int total) override;
    // The same for a run on a worker, whose reports arrive as queued calls: no events are
    // let through from inside it.
    void ShowProgress(int n, int total);
    void Idle() override;
    void EndProcess(bool delayed) override;
    // True once the user asked a cancellable run to stop.
    bool CancelRequested() const override;

    // Shows the Cancel button for a run that can stop part-way; hides it otherwise.
    void ShowCancel(bool shown);
    // Escape during a cancellable run: asks the run to stop; the button offers it no more.
    void CancelFromKeyboard();
    // A run the user stopped says how far it got ("Stopped after 7 of 40 photos"); the
    // words stay until the next run starts.
    void ShowStopped(const QString& text);
    // A short note on what the user just did ("Undone: Delete layer ..."), kept as the
    // words of a stopped run are.
    void ShowNote(const QString& text);

    // How long a run ended with EndProcess(true) stays shown: a second, unless a test asks
    // for less.
    int HideDelay() const;
    void SetHideDelay(int ms);
    // Whether a finished run still waits to be hidden, and hiding it now as the delay would.
    bool HidePending() const;
    void FinishPendingHide();

    bool BarShown() const;
    int Position() const;
    QString CountText() const;
    QString ProcessText() const;

    // The bar's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    TStatBarControls& Controls() { return *this; }
    const TStatBarControls& Controls() const { return *this; }
    QTimer HideTimer;

private:
    void HideTimerTimer();
};
