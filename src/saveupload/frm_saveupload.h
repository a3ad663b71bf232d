#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "controls/pageframe.h"
#include "imaging/formats.h"
#include "imaging/outputsettings.h"
#include "saveupload/engine/outputsettingsfile.h"
#include "saveupload/engine/uploadmeta.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class TFlickr;
class TFlickrSession;
class TFlickrProgressDlg;
class TFlickrBusyScope;
struct TFlickrRequestOptions;
struct TSaveRunSettings;
class TWorkerJob;
class TFlickrUploadThread;
class TBTConfig;
class TThumbsView;
class TBatch;
class TFrame_StatBar;
class TMyHintWnd;
class TMyLabel;
class TMyPanel;

// The Save/Upload page: saves the batch's photos into a folder under template names, or (when
// a Flickr account is signed in) uploads them. The thumbnails are the shared view.
// "This batch" as the page shows it: "12.3 Mb", or "35 Kb" below a tenth of a megabyte.
QString BatchSizeText(qint64 bytes);

// The widgets of the Save/Upload page.
struct TSaveUploadControls {
    TMyPanel* panel_SaveToDisk = nullptr;
    TMyLabel* menu_SaveToDisk = nullptr;
    TMyLabel* menu_SelectFolder = nullptr;
    QLineEdit* LE_CurrFolder = nullptr;
    QComboBox* CB_OutputFormat = nullptr;     // JPEG, PNG, WebP or "As is"
    QSpinBox* EB_Quality = nullptr;           // of JPEG and WebP; off for PNG
    TMyLabel* menu_OutputSettings = nullptr;  // the dialog, on the save's settings
    QLabel* label_OutputSummary = nullptr;    // what they are, in one line
    TMyLabel* menu_AdvOpts = nullptr;
    TMyPanel* panel_Rename = nullptr;
    TMyLabel* label_FileRenamePanelHeader = nullptr;
    QLineEdit* LE_Prefix = nullptr;
    QLineEdit* LE_Basename = nullptr;
    QLineEdit* LE_Suffix = nullptr;
    TMyLabel* label_VarCNT = nullptr;
    TMyLabel* label_VarDATE = nullptr;
    TMyLabel* label_VarONAME = nullptr;
    TMyLabel* bt_Save = nullptr;
    TMyPanel* panel_UploadFlickr = nullptr;
    QWidget* panel_UploadBody = nullptr;  // all of the panel but its header
    TMyLabel* menu_UploadFlickr = nullptr;
    TMyLabel* label_Title = nullptr;
    QLineEdit* EB_Title = nullptr;
    TMyLabel* label_Descr = nullptr;
    QPlainTextEdit* EB_Description = nullptr;
    TMyLabel* label_Tags = nullptr;
    QPlainTextEdit* EB_Tags = nullptr;
    TMyLabel* label_AddToSets = nullptr;
    QComboBox* CB_Sets = nullptr;
    TMyLabel* label_SetsHdr = nullptr;
    TMyLabel* bt_NewSet = nullptr;
    QListWidget* LB_SetList = nullptr;
    TMyLabel* menu_MoreFlickrOptions = nullptr;
    TMyLabel* label_FlickrOptionsText = nullptr;
    TMyLabel* menu_UploadOutputSettings = nullptr;  // the dialog, on the upload's settings
    QLabel* label_UploadOutputSummary = nullptr;
    QCheckBox* CB_Replace = nullptr;
    TMyLabel* label_ExistingPhotosReplace = nullptr;
    TMyLabel* bt_UploadFlickr = nullptr;
    TMyHintWnd* box_Hint = nullptr;
    TMyLabel* label_ExpHeader = nullptr;
    TMyPanel* panel_QuotaHolder = nullptr;
    QLineEdit* LE_LeftMonth = nullptr;
    QLineEdit* LE_ThisBatch = nullptr;
    TMyLabel* label_FilesAndSets = nullptr;
    TMyLabel* bt_SelectAll = nullptr;
    TMyPanel* panel_MViewHolder = nullptr;
};

class TFrame_SaveUpload : public TPageFrame, private TSaveUploadControls {
    Q_OBJECT
public:
    TFrame_SaveUpload(TBTConfig& config, TFrame_StatBar& statusBar, TBatch& batch,
                      QWidget* parent = nullptr);
    ~TFrame_SaveUpload() override;

    void PageShown(TSharedThumbs& thumbs) override;

    const QString& CurrentFolder() const { return FCurrentFolder; }
    void SetCurrentFolder(const QString& path);
    void ShowSavePanel(bool open);
    void ShowUploadPanel(bool open);
    void ShowRenamePanel(bool show);
    bool SavePanelOpen() const { return FSaveOpen; }
    bool UploadPanelOpen() const { return FUploadOpen; }
    bool RenamePanelShown() const { return FRenameShown; }
    void RefreshBatchSize();
    // Leaving for Import/Edit closes the "Upload to Flickr" panel.
    void CloseUploadPanel() { ShowUploadPanel(false); }
    // "Upload to Flickr" is offered while an account is signed in.
    void EnableUploadCommand(bool signedIn);

    // ---- what the page asks of the user; dialogs unless replaced
    std::function<QString(const QString& start)> ChooseFolder;
    // A message of the message dialog with a detail and, when not empty, another explanation.
    std::function<int(int id, const QString& detail, const QString& explanation)> AskUser;
    // The file-exists question about one of the user's originals: no "Yes to all", which
    // never answers for an original.
    std::function<int(const QString& detail, const QString& explanation)> AskAboutOriginal;
    // The end dialog in saving mode for the folder; returns its result (2, 3 or 4).
    std::function<int(const QString& folder, const QString& summary)> ShowEndDialog;
    // The Import/Edit page's key-up handler (DEL removes photos there).
    std::function<void(QKeyEvent*)> ImportKeyUp;

    // ---- Flickr (the program's session: its client and what it says of the account)
    void SetSession(TFlickrSession* session) {
        FSession = session;
        FMeta.SetSession(session);
    }
    bool AccountIsPro() const;
    // A read of the account (the panel opening, "More options", the quota after an upload)
    // waits for Flickr on its worker.
    bool AccountReading() const;
    // Any of the page's Flickr work (a read of the account, an upload run) is under way.
    bool FlickrRunning() const;
    // Stops the Flickr work under way and waits for its worker: the window calls it before
    // the session and its client go.
    void StopFlickrWork();
    // Runs the options dialog modally (exec unless replaced).
    std::function<int(QDialog& dialog)> ExecDialog;
    // The end dialog in upload mode for the uploader edit address; returns its result.
    std::function<int(const QString& address)> ShowUploadEndDialog;
    // A yes-or-no question before an upload (skip what is there, replace for good).
    std::function<bool(const QString& question)> AskYesNo;
    QString LastRunSummary;  // what the last upload run did, for its end dialog
    std::function<void(const QString& message)> ShowMessage;

    // The upload metadata the editors show: the selection's texts, sets and the account's
    // read-outs. The window and tests reach it here.
    TUploadMeta& Meta() { return FMeta; }
    const TUploadMeta& Meta() const { return FMeta; }

    void ShowSelectionMetadata(bool several, int index, bool selecting);
    void EnableMetadataEditors(bool enable);

    void EB_TitleChange();
    void EB_DescriptionChange();
    void EB_TagsChange();
    void CB_SetsChosen(int index);
    void bt_NewSetClick();
    void NewSetEntered();
    void NewSetAbandoned();
    void LB_SetListClick(QPoint position);
    void CB_ReplaceClick();
    void menu_MoreFlickrOptionsClick();
    void bt_UploadFlickrClick();

    // The page's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    TSaveUploadControls& Controls() { return *this; }
    const TSaveUploadControls& Controls() const { return *this; }

    void menu_SaveToDiskClick();
    void menu_UploadFlickrClick();
    void menu_SelectFolderClick();
    void menu_AdvOptsClick();
    // "Output settings…": the dialog for both destinations, in front the one of the panel.
    void menu_OutputSettingsClick();
    void menu_UploadOutputSettingsClick();
    void bt_SaveClick();
    // What "Save photos" gives the save run now: folder, names, format and output settings.
    TSaveRunSettings SaveRunSettings() const;
    // What an upload run sends the photos with.
    imaging::TOutputSettings UploadOutputSettings() const;
    void bt_SelectAllClick();
    // After the selection grew by other means than a click: the page follows it.
    void SelectionGrew();

Q_SIGNALS:
    void OnGotoPage(int index);
    void OnNewBatch();  // "Start with new batch": the Import/Edit page returns to its start

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InstallPageDialogs();
    QWidget* BuildLeftColumn();
    void BuildSavePanel(QWidget* left);
    QLayout* BuildOutputFormat();
    void BuildRenamePanel();
    QLayout* BuildNameFields();
    QLayout* BuildNameVariables();
    void BuildUploadFlickrPanel(QWidget* left);
    void BuildHint(QWidget* left);
    QWidget* BuildRightColumn();
    void BuildQuotaPanel(QWidget* right);
    QWidget* BuildPicturesPanel(QWidget* right);
    void BuildUploadPanel();
    void InstallUploadDialogs();
    void BuildUploadEditors();
    void ConnectUploadEditors();
    void LayOutUploadPanel();
    void ColourEditor(QWidget* editor, bool enabled);
    TThumbsView* View() const;
    // One read of the account on a worker: `read` runs there with the client and the
    // read's options; `ended` runs here once the page is free again, with whether the read
    // came through and, when it failed, why in words for the person (both empty when the
    // person cancelled). False, and nothing started, while another Flickr run goes.
    using TAccountRead = std::function<void(TFlickr& flickr, const TFlickrRequestOptions&)>;
    bool StartAccountRead(TAccountRead read, std::function<void(bool, const QString&)> ended);
    void AccountReadFailed(const QString& reason);
    void UploadPanelRead(const TAccountReadout& readout);
    void ShowAccountOptions();
    TUploadRunHooks UploadHooks();
    void UploadEnded(const TUploadRunResult& result, const TPhotosetList& sets, bool replace);
    void PanelsChanged();
    void ShowSetList(bool keepScroll);
    void ShowSets(bool keepScroll);
    bool ConfirmReplace(const TThumbsView& view);
    void OfferUploadEnd(const QString& ids);

    QString DefaultFolder() const;
    void UpdateHint();
    void ShowFolder();
    QString Template() const;
    // The name template, output format and quality: shown from the settings file at
    // creation, kept there as the user changes them.
    void ShowSaveSettings();
    void ConnectSaveSettings();
    void KeepSaveSettings(bool flush);
    imaging::TPicFormat OutputFormat() const;
    QLayout* BuildOutputSettingsLink(QWidget* parent, TMyLabel*& link, QLabel*& summary);
    int OutputSettingsHeight(bool upload) const;
    void FitSavePanel();
    void ShowOutputSettings(TOutputFor destination);
    // The one-line summaries, from the settings as the file has them now.
    void ShowOutputSummaries();
    void ShowSummary(QLabel* label, const QString& text);

    TBTConfig& FConfig;
    TFrame_StatBar& FStatusBar;
    TBatch& FBatch;
    TUploadMeta FMeta{FBatch};
    TSharedThumbs* FThumbs = nullptr;
    QString FCurrentFolder;
    bool FSaveOpen = true;
    bool FUploadOpen = true;
    bool FRenameShown = true;
    int FSaveFullHeight = 316;
    int FUploadFullHeight = 448;
    TFlickrSession* FSession = nullptr;
    TFlickrProgressDlg* FProgress = nullptr;  // while an upload runs
    std::unique_ptr<TFlickrProgressDlg> FProgressDialog;
    std::unique_ptr<TFlickrUploadThread> FUpload;  // the upload run's job
    std::unique_ptr<TFlickrBusyScope> FUploadRun;
    TWorkerJob* FReadJob = nullptr;  // the account's reads, away from the window
    std::unique_ptr<TFlickrBusyScope> FReadRun;
    QString FSetsPlaceholder;
    bool FShowingMetadata = false;  // the editors are being filled, not typed into
};
