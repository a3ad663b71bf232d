#pragma once

#include <QString>
#include <cstdio>
#include <vector>

#include "core/processreport.h"
#include "core/thumbstrip.h"

// The batch's photos as the runs see them, without a view: photo k is batch item k, and the
// selection is whatever the program sets.
class TTermStrip : public TThumbStrip {
public:
    explicit TTermStrip(int count) : FSelected(static_cast<size_t>(count), false) {}
    int Count() const override { return static_cast<int>(FSelected.size()); }
    int ImageId(int k) const override { return k; }
    bool IsSelected(int k) const override { return FSelected.at(static_cast<size_t>(k)); }
    int SelectedCount() const override;
    void SelectAll() override { Fill(true); }
    void ClearSelection() override { Fill(false); }
    void ReloadThumbnail(int, const QString&) override {}
    void Select(int k, bool on) { FSelected.at(static_cast<size_t>(k)) = on; }

private:
    void Fill(bool on) { FSelected.assign(FSelected.size(), on); }
    std::vector<bool> FSelected;
};

// Progress on standard error: a bar redrawn in place on a terminal, one line per photo
// otherwise (a log or a pipe).
class TTermReport : public TProcessReport {
public:
    explicit TTermReport(FILE* out);
    void StartProcess(int captionIndex) override;
    void ShowBar() override {}
    void SetProgress(int n, int total) override;
    void EndProcess(bool delayed) override;

private:
    FILE* FOut;
    bool FTerminal;
    QString FCaption;
    bool FOpenLine = false;
};
