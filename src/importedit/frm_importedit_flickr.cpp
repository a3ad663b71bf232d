// Browsing the signed-in user's Flickr account on the Import/Edit page, and importing the
// photos marked there into the batch.

#include <QApplication>
#include <QFileInfo>

#include <optional>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/flickr_progressdlg.h"
#include "controls/frm_statbar.h"
#include "controls/messageids.h"
#include "controls/runguard.h"
#include "core/appflags.h"
#include "core/batch.h"
#include "flickr/dFlickr.h"
#include "imaging/formats.h"
#include "imaging/thumbnail.h"
#include "importedit/engine/flickrbrowse.h"
#include "importedit/frm_importedit.h"

namespace {

constexpr int kUpdating = 8;

}  // namespace

void TFrame_ImportEdit::menu_fromFlickrClick() {
    if (!FFlickr || !AppFlags().FlickrSignedIn || AppFlags().FlickrBusy) {
        return;
    }
    FBatch.Clear();
    FBatch.NewBatch();
    FBatch.FlickrBrowsing = true;
    FBatch.FromFlickr = true;
    SetImportMode(imFlickrBrowse);
    bt_Prev->setEnabled(false);
    bt_Next->setEnabled(false);
    EnableLoginLink(false);
    QApplication::processEvents();
    BrowsePage = 0;
    OpenSetItem = -1;
    bool fetched = true;
    try {
        const TFlickrBusyScope busy(this);
        flickrbrowse::FetchListing(*FFlickr, FBatch, FStatusBar, QString(), 0);
    } catch (const std::exception&) {
        fetched = false;
    }
    FStatusBar.EndProcess(false);
    if (!fetched) {
        ShowProblem(kMsgInteractionError);
        SetImportMode(imEmpty);
        EnableLoginLink(true);
    } else if (FBatch.IsEmpty()) {
        ShowProblem(kMsgStreamEmpty);
        SetImportMode(imEmpty);
        EnableLoginLink(true);
    } else {
        ShowListing(-1);
    }
    if (MView->focusPolicy() != Qt::NoFocus) {
        MView->setFocus();
    }
}

bool TFrame_ImportEdit::ShowListing(int itemIndex) {
    if (!FBatch.FlickrBrowsing) {
        return false;
    }
    for (TMyLabel* b : {bt_Prev, bt_Next, bt_Up}) {
        b->setEnabled(false);
    }
    bt_SelectAll->hide();
    MView->DeselectAll();
    MView->Clear();
    QString setId;
    bool up = false;
    label_FilesAndSets->SetCaptionIndex(1);
    if (const TBatchItem* set = FBatch.Item(itemIndex); set && set->IsSet) {
        setId = set->FlickrId;
        label_FilesAndSets->SetCaption(QStringLiteral("Set: ") + set->Title);
        up = true;
    }
    try {
        const TFlickrBusyScope busy(this);
        int start = FBatch.FindListingStart(BrowsePage, setId);
        if (start < 0) {
            start = std::max(
                flickrbrowse::FetchListing(*FFlickr, FBatch, FStatusBar, setId, BrowsePage), 0);
        }
        FStatusBar.StartProcess(kUpdating);
        FStatusBar.ShowBar();
        for (int k = start; k < FBatch.Count(); ++k) {
            FStatusBar.SetProgress(k + 1, FBatch.Count());
            TBatchItem* entry = FBatch.Item(k);
            if (!entry || entry->SetId != setId || entry->Page != BrowsePage) {
                continue;
            }
            LastPage = entry->PageCount - 1;
            if (!QFileInfo::exists(entry->CurrentPath)) {
                flickrbrowse::DownloadTo(entry->ThumbUrl, entry->CurrentPath, {});
            }
            const auto thumb =
                imaging::MakeThumbnail(entry->CurrentPath, TThumbsView::PictureBox().width(),
                                       TThumbsView::PictureBox().height());
            if (!thumb) {
                continue;
            }
            const int t = MView->AppendImage(thumb->Image, thumb->OriginalSize);
            MView->SetImageId(t, k);
            if (entry->Marked) {
                MView->Select(t, true);
            }
            TThumbsView::TThumb& shown = MView->Thumb(t);
            shown.TopText.clear();
            shown.BottomText = entry->IsSet ? entry->Title : QString();
            shown.InfoText = entry->IsSet ? entry->FlickrId : QString();
            MView->ShowCurrent(t);
        }
        FStatusBar.EndProcess(true);
    } catch (const std::exception&) {
        FStatusBar.EndProcess(false);
        ShowProblem(kMsgInteractionError);
        SetImportMode(imEmpty);
        EnableLoginLink(true);
        return false;
    }
    MView->ScrollToTop();
    bt_SelectAll->SetCaptionIndex(
        MView->Count() > 0 && MView->SelectedCount() == MView->Count() ? 1 : 0);
    bt_SelectAll->show();
    bt_Up->setEnabled(up);
    bt_Prev->setEnabled(BrowsePage > 0);
    bt_Next->setEnabled(BrowsePage < LastPage);
    UpdateImportButton();
    return true;
}

void TFrame_ImportEdit::MarkThumbnails() {
    for (int t = 0; t < MView->Count(); ++t) {
        TBatchItem* entry = FBatch.Item(MView->ImageId(t));
        if (!entry) {
            continue;
        }
        if (entry->IsSet) {
            if (MView->IsSelected(t)) {
                MView->Thumb(t).Selected = false;  // sets are opened, never marked
            }
            continue;
        }
        entry->Marked = MView->IsSelected(t);
    }
    MView->viewport()->update();
    UpdateImportButton();
}

void TFrame_ImportEdit::UpdateImportButton() {
    const int marked = FBatch.MarkedCount();
    label_ImgSelAmount->SetCaption(QStringLiteral("Images selected: ") + QString::number(marked));
    bt_BeginImport->setEnabled(FBatch.FlickrBrowsing && marked > 0);
}

void TFrame_ImportEdit::SetEntryClick(int thumbnail) {
    BrowsePage = 0;
    OpenSetItem = MView->ImageId(thumbnail);
    ShowListing(OpenSetItem);
}

void TFrame_ImportEdit::bt_PrevClick() {
    BrowsePage = std::max(0, BrowsePage - 1);
    ShowListing(OpenSetItem);
}

void TFrame_ImportEdit::bt_NextClick() {
    BrowsePage = std::min(LastPage, BrowsePage + 1);
    ShowListing(OpenSetItem);
}

void TFrame_ImportEdit::bt_UpClick() {
    OpenSetItem = -1;
    BrowsePage = 0;
    ShowListing(-1);
}

void TFrame_ImportEdit::bt_BeginImportClick() {
    if (AppFlags().FlickrBusy || !FFlickr) {
        return;
    }
    std::optional<TFlickrBusyScope> busy(std::in_place, this);
    SetImportMode(imFlickrImporting);
    QApplication::processEvents();
    auto progress = std::make_unique<TFlickrProgressDlg>(window(), 0);
    progress->Start();
    progress->CentreOver(panel_PicHolder);
    FPDlg = progress.get();
    QApplication::processEvents();

    flickrbrowse::TImportHooks hooks;
    hooks.ProcessEvents = [] { QApplication::processEvents(); };
    hooks.FileProgress = [&progress](qint64 p, qint64 t) { progress->SetFileProgress(p, t); };
    hooks.TotalProgress = [&progress](qint64 p, qint64 t) { progress->SetTotalProgress(p, t); };
    hooks.Cancelled = [&progress] { return progress->ModalResult == TFlickrProgressDlg::mrCancel; };
    const flickrbrowse::TImportResult result = flickrbrowse::ImportMarked(*FFlickr, FBatch, hooks);
    FPDlg = nullptr;
    progress.reset();
    if (result.Failed || result.Cancelled) {
        // Back to browsing with every mark kept.
        busy.reset();
        if (result.Failed) {
            ShowProblem(kMsgInteractionError);
        }
        SetImportMode(imFlickrBrowse);
        ShowListing(OpenSetItem);
        return;
    }
    FBatch.FlickrBrowsing = false;
    SetImportMode(imFlickrImported);
    EnableLoginLink(true);
    QApplication::processEvents();
    FStatusBar.StartProcess(kUpdating);
    FStatusBar.ShowBar();
    MView->Clear();
    flickrbrowse::KeepMarkedOnly(FBatch);
    for (int i = 0; i < FBatch.Count(); ++i) {
        const TBatchItem* entry = FBatch.Item(i);
        if (!entry || !imaging::IsKnownPicture(entry->CurrentPath)) {
            continue;
        }
        if (const auto thumb =
                imaging::MakeThumbnail(entry->CurrentPath, TThumbsView::PictureBox().width(),
                                       TThumbsView::PictureBox().height())) {
            const int t = MView->AppendImage(thumb->Image, thumb->OriginalSize);
            MView->SetImageId(t, entry->Index);
            FStatusBar.SetProgress(i + 1, FBatch.Count());
            MView->ShowCurrent(t);
        }
    }
    MView->DeselectAll();
    FStatusBar.EndProcess(true);
    busy.reset();
    MView->setFocus();
}

void TFrame_ImportEdit::resizeEvent(QResizeEvent* event) {
    TPageFrame::resizeEvent(event);
    if (FPDlg) {
        FPDlg->CentreOver(panel_PicHolder);
    }
}
