#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "controls/TabList.h"
#include "controls/pageframe.h"
#include "core/batch.h"
#include "core/batchfolder.h"
#include "core/btconfig.h"

class QLabel;
class TErrorDlg;
class TFlickrSession;
class TFrame_Flickr;
class TFrame_Help;
class TFrame_ImportEdit;
class TFrame_SaveUpload;
class TFrame_StatBar;
class TFrame_WTM;
class TMyLabel;
class TMyPanel;

// "Restore the batch from <date>: 40 photos, 7 watermarked?"
QString RestoreQuestionText(const TLeftBatch& left);

// The main window: header with the logo, the four tabs and the account area; the current
// page; the status bar. It owns the settings, the batch and the tab list, switches pages by
// its rules, forwards Ctrl+A to the thumbnails view and keeps the batch folders clean.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    static QString Caption();

    enum TPage { pgImportEdit = 0, pgWTM = 1, pgSaveUpload = 2, pgHelp = 3 };
    // The smallest the window can be made, in device-independent pixels.
    static constexpr int kMinimumWidth = 870;
    static constexpr int kMinimumHeight = 460;

    void GotoPage(int index);
    int CurrentPage() const { return FTabList.CurrentIndex; }
    void frm_Flickrlabel_LoginActionClick();

    TBTConfig& Config() { return *FConfig; }
    TBatch& Batch() { return *FBatch; }
    TTabList& TabList() { return FTabList; }
    TSharedThumbs& Thumbs() { return FThumbs; }
    // The program's Flickr session, which the account frame shows and the pages use.
    TFlickrSession& Session() { return *FSession; }

    // Asks the user one of the message dialog's questions; the dialog unless replaced.
    std::function<int(int messageId)> AskUser;
    // What the account-change warning asks of the account frame and the Import/Edit page,
    // and the frame's own login link it hands over to.
    std::function<bool()> AccountSignedInPro;
    std::function<bool()> ImportFromFlickrDone = [] { return false; };
    std::function<void()> AccountLoginAction;
    // Asked when the window closes while `changed` photos are edited or watermarked and not
    // saved or uploaded (the batch goes with the program); true closes. A question box unless
    // replaced.
    std::function<bool(int changed)> AskDiscardChanges;

    // What the user says of a batch an earlier program left without closing.
    enum TRestoreAnswer { raRestore, raDiscard, raLater };
    // Asked once the window shows, for each such batch until one is restored; a question box
    // unless replaced. "Later" leaves the folder to be offered at the next start.
    std::function<TRestoreAnswer(const TLeftBatch& left)> AskRestore;
    // The batches left behind that were found at start-up and not yet answered.
    const std::vector<TLeftBatch>& LeftBatches() const { return FLeftBatches; }
    void OfferLeftBatches();

    TMyPanel* panel_FormHeader = nullptr;
    QLabel* img_AppLogo = nullptr;
    QWidget* shape_ActivePage = nullptr;
    TMyPanel* panel_TabsHolder = nullptr;
    TMyLabel* tab_ImportEdit = nullptr;
    TMyLabel* tab_WTM = nullptr;
    TMyLabel* tab_SaveUpload = nullptr;
    TMyLabel* tab_Help = nullptr;
    TMyPanel* panel_Flickr = nullptr;
    TFrame_Flickr* frm_Flickr = nullptr;
    TMyPanel* panel_PagesHolder = nullptr;
    TFrame_StatBar* frm_StatBar = nullptr;

    TFrame_ImportEdit* frm_ImportEdit = nullptr;
    TFrame_WTM* frm_WTM = nullptr;
    TFrame_SaveUpload* frm_SaveUpload = nullptr;
    TFrame_Help* frm_Help = nullptr;
    TErrorDlg* ErrorDlg = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void InstallQuestions();
    void BuildShortcuts();
    void AddFilesFromKeyboard();
    void OpenPhotoLarge(int thumbnail);
    void SaveFromKeyboard();
    void BuildHeader();
    void BuildPages();
    void tab_Click(TMyLabel* tab);
    void TabsChanged();
    // Tabs of pages that cannot be entered now (no photos yet, or Flickr photos being browsed)
    // look disabled and say why.
    void ShowTabsReach();
    bool CurrentAcceptsFiles();

    std::unique_ptr<TBTConfig> FConfig;
    std::unique_ptr<TBatch> FBatch;
    std::unique_ptr<TFlickrSession> FSession;
    TTabList FTabList;
    TSharedThumbs FThumbs;
    std::vector<TLeftBatch> FLeftBatches;
    bool FLeftBatchesOffered = false;
};
