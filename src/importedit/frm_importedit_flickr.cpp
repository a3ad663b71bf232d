// Browsing the signed-in user's Flickr account on the Import/Edit page, and importing the
// photos marked there into the batch.

#include <QFileInfo>
#include <memory>

#include "accounts/engine/flickrsession.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/flickr_progressdlg.h"
#include "controls/frm_statbar.h"
#include "controls/messageids.h"
#include "controls/runguard.h"
#include "core/batch.h"
#include "flickr/dFlickr.h"
#include "flickr/failuretext.h"
#include "imaging/formats.h"
#include "importedit/engine/flickrbrowse.h"
#include "importedit/frm_importedit.h"

namespace {

// Process numbers handed to FStatusBar.StartProcess: kIndexing while a listing is read, kUpdating
// while its thumbnails are fetched.
constexpr int kIndexing = 3;
constexpr int kUpdating = 8;

}  // namespace

// ---------------------------------------------------------------- the run

TFrame_ImportEdit::~TFrame_ImportEdit() = default;

// Null without a session. This is the session's own client, not the per-run client the worker
// uses; ListingArrived reads the account's NSID from it.
TFlickr* TFrame_ImportEdit::FlickrClient() const {
    return FSession ? &FSession->Client() : nullptr;
}

// Both checks are false without a session, so the click handlers refuse to start anything then.
bool TFrame_ImportEdit::FlickrBusy() const {
    return FSession && FSession->Busy();
}

bool TFrame_ImportEdit::FlickrSignedIn() const {
    return FSession && FSession->SignedIn();
}

// True only while a job exists and its worker is still running; after StopFlickrWork it is false
// until a new run starts.
bool TFrame_ImportEdit::FlickrRunning() const {
    return FFlickrJob && FFlickrJob->Running();
}

// The order matters: the worker holds a raw pointer to FRunClient's TFlickr, so the job is
// deleted, and its worker joined, before the run client is freed.
void TFrame_ImportEdit::StopFlickrWork() {
    // Deleting the job stops and joins its worker, and drops what it still had to report.
    delete FFlickrJob;
    // Nulled so FlickrRunning answers false and the next StartFlickrRun creates a fresh job.
    FFlickrJob = nullptr;
    FFlickrRun.reset();
    FRunClient.reset();
}

// The guard holds the window as a scope would, for as long as the worker runs; Cancel (the
// status bar's, or Escape) abandons the request the worker waits on.
void TFrame_ImportEdit::StartFlickrRun(bool cancellable) {
    // One job, parented to the page, serves every listing, thumbnail pass and import in turn.
    if (!FFlickrJob) {
        FFlickrJob = new TWorkerJob(this);
    }
    // A client of the run's own: its Cancel ends this run's request and nothing else.
    FRunClient = FSession->RunClient();
    // The raw pointer stays valid because EndFlickrRun keeps FRunClient while the worker still
    // runs.
    TFlickr* flickr = FRunClient.get();
    // Stopping the job aborts the HTTP request the worker is blocked on, so Cancel takes effect at
    // once instead of after the download.
    FFlickrJob->OnStop = [flickr] { flickr->Http->Abort(); };
    // The scope's cancel callback checks FFlickrJob because StopFlickrWork may already have
    // deleted it; imports pass cancellable=false and cancel through their progress dialog instead.
    FFlickrRun = std::make_unique<TFlickrBusyScope>(this, FSession, cancellable, [this] {
        if (FFlickrJob) {
            FFlickrJob->Stop();
        }
    });
}

// The run client is released only once the worker has ended, since a still-running worker would be
// left with a dangling TFlickr pointer.
void TFrame_ImportEdit::EndFlickrRun(bool delayedBar) {
    FStatusBar.EndProcess(delayedBar);
    FFlickrRun.reset();
    if (!FlickrRunning()) {
        FRunClient.reset();
    }
}

// ---------------------------------------------------------------- browsing

void TFrame_ImportEdit::menu_fromFlickrClick() {
    // Browsing needs a session that is signed in and idle; any other click does nothing.
    if (!FSession || !FlickrSignedIn() || FlickrBusy()) {
        return;
    }
    // The batch is emptied first, so ShowListing sees FBatch.IsEmpty() and treats the coming
    // listing as the first one.
    FBatch.Clear();
    FBatch.NewBatch();
    FBatch.FlickrBrowsing = true;
    FBatch.FromFlickr = true;
    SetImportMode(imFlickrBrowse);
    // Prev and Next stay off until FinishListing sets them from BrowsePage and LastPage.
    bt_Prev->setEnabled(false);
    bt_Next->setEnabled(false);
    EnableLoginLink(false);
    // Page 0 of the top-level stream; OpenSetItem -1 means no set is open.
    BrowsePage = 0;
    OpenSetItem = -1;
    ShowListing(-1);
}

// A set entry lists that set's photos (up=true); any other index lists the account's top level. A
// page already held in the batch skips the network and goes straight to its thumbnails.
void TFrame_ImportEdit::ShowListing(int itemIndex) {
    if (!FBatch.FlickrBrowsing || FlickrBusy()) {
        return;
    }
    // All paging buttons are off while a run is under way; FinishListing turns them back on.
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
    // Cancellable, so the status bar's Cancel or Escape can stop the listing.
    StartFlickrRun(true);
    // For example, pressing Prev back to page 0 finds its entries already in the batch, so only
    // the thumbnails are fetched again.
    if (const int start = FBatch.FindListingStart(BrowsePage, setId); start >= 0) {
        ShowListingThumbnails(setId, start, up);
        return;
    }
    FStatusBar.StartProcess(kIndexing);
    FStatusBar.ShowBar();
    // Taken before the listing is added, so it is true only for the very first listing; a cancel
    // or an empty result there ends browsing.
    const bool first = FBatch.IsEmpty();
    // Shared so the worker can fill these and the completion can read them after the worker ends,
    // without touching page members from the worker.
    auto listing = std::make_shared<flickrbrowse::TListing>();
    auto failure = std::make_shared<QString>();
    TFlickr* flickr = FRunClient.get();
    TWorkerJob* job = FFlickrJob;
    // Copied so that a later change to BrowsePage cannot alter the request already running.
    const int page = BrowsePage;
    job->Start(
        [=, this] {
            // Any std::exception becomes failure text, so nothing thrown escapes the worker.
            try {
                *listing = flickrbrowse::ReadListing(*flickr, setId, page, [=, this](int n, int t) {
                    job->Post([this, n, t] { FStatusBar.ShowProgress(n, t); });
                });
            } catch (const std::exception& e) {
                *failure = FlickrFailureText(e);
            }
        },
        [=, this] {
            // After a Stop, the aborted request's failure text is dropped, so a cancel is not
            // reported as an error.
            ListingArrived(*listing, job->StopRequested() ? QString() : *failure, first, up);
        });
}

// The checks run in order: a failure ends browsing; a cancel empties the page on the first listing
// and otherwise keeps what is shown; any other result is added and its thumbnails are fetched.
void TFrame_ImportEdit::ListingArrived(const flickrbrowse::TListing& listing,
                                       const QString& failure, bool first, bool up) {
    if (!failure.isEmpty()) {
        BrowsingFailed(failure);
        return;
    }
    if (FFlickrJob->StopRequested()) {
        // Cancelled: the first listing leaves the page empty, a later one the page as it is.
        if (first) {
            EndFlickrRun(false);
            SetImportMode(imEmpty);
            EnableLoginLink(true);
        } else {
            FinishListing(up);
        }
        return;
    }
    // The start index is clamped to 0 below; ShowListingThumbnails filters by set and page, so
    // scanning from 0 still finds the right entries.
    const int start = flickrbrowse::AddListing(FBatch, listing, FlickrClient()->NSID);
    // An account with nothing to list on the first listing gets kMsgStreamEmpty and an empty page.
    if (first && FBatch.IsEmpty()) {
        EndFlickrRun(false);
        ShowProblem(kMsgStreamEmpty, QString());
        SetImportMode(imEmpty);
        EnableLoginLink(true);
        return;
    }
    ShowListingThumbnails(listing.SetId, std::max(start, 0), up);
}

// The entries of the page shown, each thumbnail downloaded when missing and made on the
// worker; they join the view one by one as they come.
void TFrame_ImportEdit::ShowListingThumbnails(const QString& setId, int start, bool up) {
    // The URL and path are copied out, so the worker never reads FBatch.
    struct TWanted {
        int Item;
        QString Url;
        QString Path;
    };
    std::vector<TWanted> wanted;
    for (int k = start; k < FBatch.Count(); ++k) {
        const TBatchItem* entry = FBatch.Item(k);
        if (entry && entry->SetId == setId && entry->Page == BrowsePage) {
            // For example, PageCount 3 gives LastPage 2, so Next stays enabled on pages 0 and 1.
            LastPage = entry->PageCount - 1;
            wanted.push_back({k, entry->ThumbUrl, entry->CurrentPath});
        }
    }
    FStatusBar.StartProcess(kUpdating);
    FStatusBar.ShowBar();
    TWorkerJob* job = FFlickrJob;
    // Read on the page's side before the worker starts.
    const QSize box = TThumbsView::PictureBox();
    job->Start(
        [=, this] {
            const int total = static_cast<int>(wanted.size());
            // Stop is checked between photos, and FetchThumbnail gets a predicate so it can give
            // up partway through one.
            for (int n = 0; n < total && !job->StopRequested(); ++n) {
                const auto thumb =
                    flickrbrowse::FetchThumbnail(wanted[size_t(n)].Url, wanted[size_t(n)].Path, box,
                                                 [job] { return !job->StopRequested(); });
                // A thumbnail that fails to arrive is skipped, but later ones still report n+1 of
                // total, so the bar can jump a step.
                if (thumb) {
                    job->Post([this, item = wanted[size_t(n)].Item, thumb = *thumb, n, total] {
                        ThumbnailArrived(item, thumb, n + 1, total);
                    });
                }
            }
        },
        [this, up] { FinishListing(up); });
}

// The entry is looked up again by index and skipped when the batch no longer has it. A marked
// entry is shown selected, so marks survive paging.
void TFrame_ImportEdit::ThumbnailArrived(int item, const imaging::TThumbnail& thumb, int n,
                                         int total) {
    const TBatchItem* entry = FBatch.Item(item);
    if (!entry) {
        return;
    }
    const int t = MView->AppendImage(thumb.Image, thumb.OriginalSize);
    // The image id is the batch index; MarkThumbnails and SetEntryClick map thumbnails back
    // through it.
    MView->SetImageId(t, item);
    if (entry->Marked) {
        MView->Select(t, true);
    }
    TThumbsView::TThumb& shown = MView->Thumb(t);
    shown.TopText.clear();
    // Sets show their title below the picture and keep their Flickr id in InfoText; photos show no
    // caption.
    shown.BottomText = entry->IsSet ? entry->Title : QString();
    shown.InfoText = entry->IsSet ? entry->FlickrId : QString();
    MView->ShowCurrent(t);
    FStatusBar.ShowProgress(n, total);
}

// Runs as the thumbnail pass's completion, whether it finished or was stopped.
void TFrame_ImportEdit::FinishListing(bool up) {
    EndFlickrRun(true);
    MView->ScrollToTop();
    // Caption 1 only when at least one thumbnail is shown and all of them are selected; an empty
    // view gives 0.
    bt_SelectAll->SetCaptionIndex(
        MView->Count() > 0 && MView->SelectedCount() == MView->Count() ? 1 : 0);
    bt_SelectAll->show();
    bt_Up->setEnabled(up);
    bt_Prev->setEnabled(BrowsePage > 0);
    bt_Next->setEnabled(BrowsePage < LastPage);
    UpdateImportButton();
    // Focus is set only when the view accepts it.
    if (MView->focusPolicy() != Qt::NoFocus) {
        MView->setFocus();
    }
}

// A listing that failed ends browsing: the page is left empty and says why.
void TFrame_ImportEdit::BrowsingFailed(const QString& reason) {
    // The run ends before the problem dialog is shown.
    EndFlickrRun(false);
    ShowProblem(kMsgInteractionError, reason);
    SetImportMode(imEmpty);
    EnableLoginLink(true);
}

// Copies the view's selection into each photo entry's Marked. Set thumbnails are deselected
// instead, and entries not on screen keep their marks.
void TFrame_ImportEdit::MarkThumbnails() {
    for (int t = 0; t < MView->Count(); ++t) {
        TBatchItem* entry = FBatch.Item(MView->ImageId(t));
        if (!entry) {
            continue;
        }
        if (entry->IsSet) {
            if (MView->IsSelected(t)) {
                // Written to the thumb directly; the viewport update below repaints it.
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
    // MarkedCount covers marks on every page and set, not only the thumbnails shown.
    const int marked = FBatch.MarkedCount();
    label_ImgSelAmount->SetCaption(QStringLiteral("Images selected: ") + QString::number(marked));
    bt_BeginImport->setEnabled(FBatch.FlickrBrowsing && marked > 0);
}

// Opens a set at its first page. OpenSetItem remembers the set, so Prev, Next and a failed or
// cancelled import list that same set again.
void TFrame_ImportEdit::SetEntryClick(int thumbnail) {
    BrowsePage = 0;
    OpenSetItem = MView->ImageId(thumbnail);
    ShowListing(OpenSetItem);
}

void TFrame_ImportEdit::bt_PrevClick() {
    // Clamped to 0..LastPage on both sides, so repeated clicks stay in range.
    BrowsePage = std::max(0, BrowsePage - 1);
    ShowListing(OpenSetItem);
}

void TFrame_ImportEdit::bt_NextClick() {
    BrowsePage = std::min(LastPage, BrowsePage + 1);
    ShowListing(OpenSetItem);
}

// Back to the first page of the account's top level.
void TFrame_ImportEdit::bt_UpClick() {
    OpenSetItem = -1;
    BrowsePage = 0;
    ShowListing(-1);
}

// ---------------------------------------------------------------- importing

void TFrame_ImportEdit::bt_BeginImportClick() {
    if (FlickrBusy() || !FSession) {
        return;
    }
    // Not cancellable through the busy scope.
    StartFlickrRun(false);  // the progress dialog has the Cancel
    SetImportMode(imFlickrImporting);
    // FProgress owns the dialog. Posted updates check FPDlg, which ImportEnded clears before the
    // dialog is destroyed.
    FProgress = std::make_unique<TFlickrProgressDlg>(window(), 0);
    FProgress->Start();
    FProgress->CentreOver(panel_PicHolder);
    FPDlg = FProgress.get();
    TWorkerJob* job = FFlickrJob;
    // The dialog's Cancel stops the job, and through OnStop that aborts the download under way.
    connect(FPDlg, &TFlickrProgressDlg::CancelPressed, job, &TWorkerJob::Stop);
    // Thumbnails left from a previous import must not be matched against this one's entries.
    FImportedThumbs.clear();

    // Taken on the page's side, so the worker imports a fixed list and never reads FBatch.
    const std::vector<flickrbrowse::TImportItem> items = flickrbrowse::MarkedPhotos(FBatch);
    const qint64 count = static_cast<qint64>(items.size());
    FPDlg->SetTotalProgress(0, count);
    flickrbrowse::TImportHooks hooks;
    hooks.ThumbBox = TThumbsView::PictureBox();
    // A download reports every few kilobytes; the bar moves in steps of a hundredth.
    hooks.FileProgress = [job, this, shown = std::make_shared<qint64>(-1)](qint64 p, qint64 t) {
        // For example, p=512 and t=2048 gives step 25; further reports at 25 are dropped. p=0, at
        // the start of a file, always passes, and shown starting at -1 lets the first report
        // through.
        const qint64 step = t > 0 ? p * 100 / t : 0;
        if (step == *shown && p != 0) {
            return;
        }
        *shown = step;
        job->Post([this, p, t] {
            if (FPDlg) {
                FPDlg->SetFileProgress(p, t);
            }
        });
    };
    hooks.PhotoDone =
        [job, this, done = std::make_shared<qint64>(0)](const flickrbrowse::TImportedPhoto& photo) {
            // Counts finished photos 1..count across every call, since the counter lives in the
            // hook's copy.
            const qint64 n = ++*done;
            job->Post([this, photo, n] {
                // Applied on the page's side, so only the page changes FBatch. ImportEnded later
                // looks each thumbnail up by an entry's CurrentPath.
                flickrbrowse::ApplyImported(FBatch, photo);
                if (photo.Thumb) {
                    FImportedThumbs[photo.SourcePath] = *photo.Thumb;
                }
                if (FPDlg) {
                    FPDlg->SetTotalProgress(n, 0);
                }
            });
        };
    // ImportMarked polls this hook to learn of a Stop.
    hooks.Cancelled = [job] { return job->StopRequested(); };
    auto result = std::make_shared<flickrbrowse::TImportResult>();
    TFlickr* flickr = FRunClient.get();
    job->Start([=] { *result = flickrbrowse::ImportMarked(*flickr, items, hooks); },
               [this, result] { ImportEnded(*result); });
}

// A failed or cancelled import returns to browsing with every mark kept and relists the set that
// was open. A finished one leaves browsing, keeps only the marked entries and shows the thumbnails
// made during the import.
void TFrame_ImportEdit::ImportEnded(const flickrbrowse::TImportResult& result) {
    // Cleared before the reset, so a late progress update finds no dialog.
    FPDlg = nullptr;
    FProgress.reset();
    if (result.Failed || result.Cancelled) {
        // Back to browsing with every mark kept.
        EndFlickrRun(false);
        if (result.Failed) {
            ShowProblem(kMsgInteractionError, result.Reason);
        }
        // FlickrBrowsing is still true, so ShowListing accepts the request; EndFlickrRun above has
        // already released the run.
        SetImportMode(imFlickrBrowse);
        ShowListing(OpenSetItem);
        return;
    }
    // Turning browsing off also keeps UpdateImportButton from enabling Begin Import again.
    FBatch.FlickrBrowsing = false;
    SetImportMode(imFlickrImported);
    EnableLoginLink(true);
    MView->Clear();
    flickrbrowse::KeepMarkedOnly(FBatch);
    for (int i = 0; i < FBatch.Count(); ++i) {
        const TBatchItem* entry = FBatch.Item(i);
        // Entries that are not a known picture, or that got no thumbnail during the import, are
        // left out of the view.
        if (!entry || !imaging::IsKnownPicture(entry->CurrentPath)) {
            continue;
        }
        if (const auto thumb = FImportedThumbs.find(entry->CurrentPath);
            thumb != FImportedThumbs.end()) {
            const int t = MView->AppendImage(thumb->second.Image, thumb->second.OriginalSize);
            // Keyed by the entry's own Index rather than its position i.
            MView->SetImageId(t, entry->Index);
        }
    }
    FImportedThumbs.clear();
    MView->DeselectAll();
    // The worker has ended by now, so this also frees the run client.
    EndFlickrRun(false);
    MView->setFocus();
}

// Keeps the import progress dialog centred over the picture holder while the page is resized.
void TFrame_ImportEdit::resizeEvent(QResizeEvent* event) {
    TPageFrame::resizeEvent(event);
    if (FPDlg) {
        FPDlg->CentreOver(panel_PicHolder);
    }
}
