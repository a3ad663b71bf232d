#pragma once

#include <functional>

#include "app/pageframe.h"

class QLineEdit;
class TBTConfig;
class TBatch;
class TFrame_StatBar;
class TMyHintWnd;
class TMyLabel;
class TMyPanel;

// The Save/Upload page: saves the batch's photos into a folder under template names, or (when
// a Flickr account is signed in) uploads them. The thumbnails are the shared view.
class TFrame_SaveUpload : public TPageFrame {
    Q_OBJECT
public:
    TFrame_SaveUpload(TBTConfig& config, TFrame_StatBar& statusBar, TBatch& batch,
                      QWidget* parent = nullptr);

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

    // ---- what the page asks of the user; dialogs unless replaced
    std::function<QString(const QString& start)> ChooseFolder;
    // A message of the message dialog with a detail and, when not empty, another explanation.
    std::function<int(int id, const QString& detail, const QString& explanation)> AskUser;
    // The end dialog in saving mode for the folder; returns its result (2, 3 or 4).
    std::function<int(const QString& folder)> ShowEndDialog;
    // The Import/Edit page's key-up handler (DEL removes photos there).
    std::function<void(QKeyEvent*)> ImportKeyUp;

    TMyPanel* panel_SaveToDisk = nullptr;
    TMyLabel* menu_SaveToDisk = nullptr;
    TMyLabel* menu_SelectFolder = nullptr;
    QLineEdit* LE_CurrFolder = nullptr;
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
    TMyLabel* menu_UploadFlickr = nullptr;
    TMyHintWnd* box_Hint = nullptr;
    TMyLabel* label_ExpHeader = nullptr;
    TMyPanel* panel_QuotaHolder = nullptr;
    QLineEdit* LE_LeftMonth = nullptr;
    QLineEdit* LE_ThisBatch = nullptr;
    TMyLabel* label_FilesAndSets = nullptr;
    TMyLabel* bt_SelectAll = nullptr;
    TMyPanel* panel_MViewHolder = nullptr;

    void menu_SaveToDiskClick();
    void menu_UploadFlickrClick();
    void menu_SelectFolderClick();
    void menu_AdvOptsClick();
    void bt_SaveClick();
    void bt_SelectAllClick();

Q_SIGNALS:
    void OnGotoPage(int index);
    void OnNewBatch();  // "Start with new batch": the Import/Edit page returns to its start

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString DefaultFolder() const;
    void UpdateHint();
    void ShowFolder();
    QString Template() const;

    TBTConfig& FConfig;
    TFrame_StatBar& FStatusBar;
    TBatch& FBatch;
    TSharedThumbs* FThumbs = nullptr;
    QString FCurrentFolder;
    bool FSaveOpen = true;
    bool FUploadOpen = true;
    bool FRenameShown = true;
    int FSaveFullHeight = 316;
    int FUploadFullHeight = 448;
};
