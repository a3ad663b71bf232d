#pragma once

// How a long run reports to the status bar: StartProcess, ShowBar, then SetProgress once per
// step (which also lets pending window events run), then EndProcess.
class TProcessReport {
public:
    virtual ~TProcessReport() = default;
    virtual void StartProcess(int captionIndex) = 0;
    virtual void ShowBar() = 0;
    virtual void SetProgress(int n, int total) = 0;
    virtual void EndProcess(bool delayed) = 0;
    // Called while a run waits for its workers: lets pending window events run.
    virtual void Idle() {}
    // Whether the user asked the run to stop; runs that can stop ask between photos.
    virtual bool CancelRequested() const { return false; }
};

// Process caption indexes used by the engines.
enum TProcessCaption : int {
    pcLoading = 1,
    pcSaving = 2,
    pcRotating = 6,
    pcResizing = 7,
    pcWatermarking = 9,
    pcReverting = 10,
};
