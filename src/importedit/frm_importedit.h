#pragma once

#include <QPoint>
#include <functional>
#include <map>
#include <memory>

#include "controls/flickr_progressdlg.h"
#include "controls/pageframe.h"
#include "controls/runguard.h"
#include "core/photostep.h"
#include "core/workerjob.h"
#include "imaging/thumbnail.h"
#include "importedit/engine/flickrbrowse.h"

class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLineEdit;
class TBTConfig;
class TBatch;
class TFlickr;
class TFlickrSession;
class TFlickrProgressDlg;
class TFrame_StatBar;
class TMyHintWnd;
class TMyLabel;
class TMyPanel;
class TThumbsView;

enum TImportMode {
    imEmpty = 0,
    imFiles = 1,
    imFlickrBrowse = 2,
    imFlickrImporting = 3,
    imFlickrImported = 4
};

// The widgets of the Import/Edit Images page.
struct TImportEditControls {
    TMyPanel* panel_ToolsMenuHolder = nullptr;
    TMyPanel* panel_AddFiles = nullptr;
    TMyLabel* menu_AddFiles = nullptr;
    TMyLabel* menu_fromComputer = nullptr;
    TMyLabel* menu_fromFlickr = nullptr;
    TMyLabel* menu_RotateCCW = nullptr;
    TMyLabel* menu_RotateCW = nullptr;
    TMyLabel* menu_Revert = nullptr;
    TMyPanel* panel_Resize = nullptr;
    TMyLabel* menu_Resize = nullptr;
    TMyLabel* label_ResizeHint = nullptr;
    QComboBox* CB_ResizePreset = nullptr;
    QLineEdit* LE_Width = nullptr;
    TMyLabel* label_X = nullptr;
    QLineEdit* LE_Height = nullptr;
    QCheckBox* cb_KeepAspect = nullptr;
    TMyLabel* bt_ResizeConfirm = nullptr;
    TMyHintWnd* box_Hint = nullptr;
    TMyPanel* panel_Importer = nullptr;
    TMyLabel* label_ImpHeader = nullptr;
    TMyPanel* panel_PicHolder = nullptr;
    TMyPanel* panel_PicHolderCaption = nullptr;
    TMyLabel* bt_Prev = nullptr;
    TMyLabel* bt_Next = nullptr;
    TMyLabel* bt_Up = nullptr;
    TMyLabel* label_FilesAndSets = nullptr;
    TMyLabel* bt_SelectAll = nullptr;
    TThumbsView* MView = nullptr;
    TMyPanel* panel_MViewHolder = nullptr;
    TMyPanel* panel_ImpSelBtHolder = nullptr;
    TMyLabel* label_ImgSelAmount = nullptr;
    TMyLabel* bt_BeginImport = nullptr;
    TMyLabel* bt_BackFromFlickr = nullptr;
    TMyPanel* panel_AddFileInfo = nullptr;
    TMyLabel* label_AddInfoDragAndDrop = nullptr;
};

// The Import/Edit Images page: adds photos from the computer (dialog or drop), shows them in
// the program's one thumbnails view, selects and removes them, and rotates and resizes them.
class TFrame_ImportEdit : public TPageFrame, private TImportEditControls {
    Q_OBJECT
public:
    TFrame_ImportEdit(TBTConfig& config, TFrame_StatBar& statusBar, TBatch& batch,
                      QWidget* parent = nullptr);
    ~TFrame_ImportEdit() override;

    void PageShown(TSharedThumbs& thumbs) override;

    int ImportMode() const { return FImportMode; }
    void SetImportMode(int state);
    // Adds the pictures among `paths`; one message then lists what was not added and why,
    // `notAdded` (files refused before) included.
    void AddFiles(const QStringList& paths, TSkippedPhotos notAdded = {});
    void FilesDropped(const QStringList& paths);
    // Shows the photos of a batch brought back after the program ended without closing; one
    // message then names those that did not come back whole (`lost`) or cannot be read.
    void ShowRestoredBatch(TSkippedPhotos lost);
    // Ends browsing Flickr without importing ("Back", Escape): the page is left empty.
    void LeaveFlickrBrowsing();
    void EnableTools(bool enabled);
    void ShowResizePanel(bool open);
    // The program's one thumbnails view; this page owns it.
    TThumbsView* Thumbnails() const { return MView; }
    // "from Flickr" while an account is signed in, offered only on an empty batch.
    void EnableFlickrImport(bool signedIn);

    // ---- what the page asks of the user; dialogs unless replaced
    std::function<QStringList(const QString& folder)> ChooseFiles;
    // Shows the files an add left out, one "file - reason" line each; a message box unless
    // replaced.
    std::function<void(const QStringList& lines)> ReportNotAdded;
    std::function<void(const QStringList& skipped)> ReportSkipped;
    // Names the photos of a restored batch that did not come back whole; a message box unless
    // replaced.
    std::function<void(const QStringList& lines)> ReportRestoreLosses;
    // Whether to go on with a resize that enlarges `photos` watermarked photos past the size of
    // their original; a question box unless replaced.
    std::function<bool(int photos)> AskEnlarge;

    // The page's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    TImportEditControls& Controls() { return *this; }
    const TImportEditControls& Controls() const { return *this; }

    // ---- handlers: the page's operations, for the window, the other pages and tests
    void menu_fromComputerClick();
    void menu_RotateCCWClick();
    void menu_RotateCWClick();
    // "Revert to original": the selected photos go back to their source files.
    void menu_RevertClick();
    void menu_ResizeClick();
    void CB_ResizePresetChange(int index);
    void LE_WidthChange();
    void LE_HeightChange();
    void bt_ResizeConfirmClick();
    void bt_SelectAllClick();
    void MViewImageSelect(int index);
    void MViewImageDeselect(int index);
    void MViewKeyDown(QKeyEvent* event);
    void MViewKeyUp(QKeyEvent* event);

    // ---- browsing and importing from Flickr
    // The program's Flickr session: its client browses and imports, its state says when.
    // The session the page imports through; the empty page's hint follows its sign-in.
    void SetSession(TFlickrSession* session);
    // The empty page's hint: how to sign in, or, signed in, where the import starts.
    void ShowEmptyHint();
    // The account frame's login link, switched off while the account is browsed.
    std::function<void(bool enabled)> EnableLoginLink = [](bool) {};
    // A problem message of the message dialog by number, with what went wrong in plain words
    // when known (a dialog unless replaced).
    std::function<void(int messageId, const QString& reason)> ShowProblem;
    int BrowsePage = 0;
    int OpenSetItem = -1;
    int LastPage = 0;
    // Listings, thumbnails and downloads run on a worker: the handlers below start them and
    // return; the page takes their outcome when they end.
    void menu_fromFlickrClick();
    void ShowListing(int itemIndex);
    // Whether a listing, its thumbnails or an import is under way.
    bool FlickrRunning() const;
    // Abandons the Flickr work under way and waits for its worker, before the client goes.
    void StopFlickrWork();
    void bt_PrevClick();
    void bt_NextClick();
    void bt_UpClick();
    void SetEntryClick(int thumbnail);
    void bt_BeginImportClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // A thumbnail with its frame and size caption (or a set's title while browsing Flickr),
    // as every page shows it.
    void MViewImageDraw(QPainter& painter, int index, const QRect& cell);

private:
    void BuildToolColumn();
    void BuildResizePanel();
    void BuildRevertCommand();
    void BuildImporter();
    void BuildImporterCaption();
    void BuildImporterView();
    void BuildImportBar();
    void BuildDropInvitation();
    QHBoxLayout* BuildSizeFields();
    void InstallViewHandlers();
    void MViewClick(QMouseEvent* event);
    void BandDown(QMouseEvent* event);
    void BandMove(QMouseEvent* event);
    bool BandUp(QMouseEvent* event);
    void Rotate(int degrees);
    void AfterRun(const QStringList& skipped);
    QSize SelectedPictureSize() const;
    bool AnySelected() const;
    bool AnySelectedHasWorkCopy() const;
    void MarkThumbnails();
    void UpdateImportButton();
    void StartFlickrRun(bool cancellable);
    void EndFlickrRun(bool delayedBar);
    void ListingArrived(const flickrbrowse::TListing& listing, const QString& failure, bool first,
                        bool up);
    void ShowListingThumbnails(const QString& setId, int start, bool up);
    void ThumbnailArrived(int item, const imaging::TThumbnail& thumb, int n, int total);
    void FinishListing(bool up);
    void BrowsingFailed(const QString& reason);
    void ImportEnded(const flickrbrowse::TImportResult& result);
    TFlickr* FlickrClient() const;
    bool FlickrBusy() const;
    bool FlickrSignedIn() const;

    TBTConfig& FConfig;
    TFrame_StatBar& FStatusBar;
    TBatch& FBatch;
    int FImportMode = -1;
    TFlickrSession* FSession = nullptr;
    TFlickrProgressDlg* FPDlg = nullptr;  // while an import runs
    std::unique_ptr<TFlickrProgressDlg> FProgress;
    // The worker of listings, thumbnails and imports, and the guard that holds the window
    // while it runs.
    TWorkerJob* FFlickrJob = nullptr;
    std::unique_ptr<TFlickrBusyScope> FFlickrRun;
    std::unique_ptr<TFlickr> FRunClient;  // the client the Flickr run under way uses
    std::map<QString, imaging::TThumbnail> FImportedThumbs;  // by downloaded file

    struct {
        QPoint Start;
        QPoint Current;
        bool Dragging = false;
    } FBand;
};
