/*
 * Builds and runs a page with two columns. The left column has a fixed width and holds two
 * collapsible panels, "Save to disk" and "Upload to Flickr", above a hint box. The right column
 * holds a caption, a quota row and a holder for a shared thumbnail view. The constructor builds
 * every widget first, then works out each panel's open height from the built widgets, and only
 * then loads the remembered settings and connects their change signals. FSaveOpen and FUploadOpen
 * decide which hint, header caption and quota row are shown, and the header click handlers keep at
 * most one panel open. Saving hands a snapshot of the settings to RunSave, and the dialogs it
 * raises are reached through the function members that InstallPageDialogs sets.
 */
#include "saveupload/frm_saveupload.h"

#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "accounts/engine/flickrsession.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/end_dlg.h"
#include "controls/errdlg.h"
#include "controls/flickr_progressdlg.h"
#include "controls/frm_statbar.h"
#include "controls/messageids.h"
#include "controls/runguard.h"
#include "controls/scrollcolumn.h"
#include "controls/uistyle.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "saveupload/engine/outputsummary.h"
#include "saveupload/engine/saverun.h"
#include "saveupload/engine/savesettings.h"
#include "saveupload/engine/uploadthread.h"
#include "saveupload/outputsettingsdlg.h"
#include "saveupload/pagestyle.h"

using namespace saveupload;

namespace {

// Select All: a small flat button that keeps its look under the mouse.
const TLabelLook kSelectAllButton = [] {
    // Starts from the flat button look and changes only its size and corner radius.
    TLabelLook look = kFlatButton;
    look.pixels = 12;
    look.radius = 8;
    look.width = 90;
    look.height = 21;
    look.hotTrack = std::nullopt;
    return look;
}();

// Between "Output settings…" and its summary.
constexpr int kSummaryGap = 1;

}  // namespace

TFrame_SaveUpload::TFrame_SaveUpload(TBTConfig& config, TFrame_StatBar& statusBar, TBatch& batch,
                                     QWidget* parent)
    : TPageFrame(parent), FConfig(config), FStatusBar(statusBar), FBatch(batch) {
    // The dialog hooks are set before anything else, so every later step can already call them.
    InstallPageDialogs();
    // The left column must exist before the heights below are worked out, because
    // OutputSettingsHeight reads the link and summary widgets it creates. For example, with a 22
    // pixel combo, a 20 pixel link and a 15 pixel summary, the save panel gets 316 + 22 + 6 + 36 +
    // 6 = 386.
    QWidget* left = BuildLeftColumn();
    // The designed height of the save panel, with the rows of the output format and settings.
    FSaveFullHeight =
        316 + CB_OutputFormat->sizeHint().height() + 6 + OutputSettingsHeight(false) + 6;
    // ...and of the upload panel, with its own output settings.
    FUploadFullHeight += OutputSettingsHeight(true) + 1;
    // The right column creates panel_QuotaHolder and panel_MViewHolder, which the panel methods
    // and PageShown use later.
    QWidget* right = BuildRightColumn();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(12);
    // A short window scrolls the panels rather than squeezing them.
    layout->addWidget(new TScrollColumn(left, this));
    layout->addWidget(right, 1);

    setEnabled(false);
    hide();
    // The last folder saved to comes from the configuration, or the default picture folder when
    // none is stored.
    SetCurrentFolder(FConfig.ReadString(kCommonSection, kLastSavePath, DefaultFolder()));
    // The remembered settings are loaded before ConnectSaveSettings runs, so filling the fields
    // fires no KeepSaveSettings and writes nothing back to the configuration.
    ShowSaveSettings();
    ConnectSaveSettings();
    ShowOutputSummaries();
    // Both calls pass false, which hides each panel's body below its header, so the page starts
    // with both panels collapsed.
    ShowSavePanel(false);
    ShowUploadPanel(false);
    // Index 0 is the hint for when no panel is open; UpdateHint goes back to it whenever both
    // panels close.
    box_Hint->SetResIdIndex(0);
}

// The dialogs the page asks the user with; tests replace them.
void TFrame_SaveUpload::InstallPageDialogs() {
    // An empty result means the dialog was cancelled, and menu_SelectFolderClick checks for that.
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"),
                                                 DialogStartFolder(start));
    };
    // Returns the dialog's button result, which bt_SaveClick compares with mrBT1 to mrBT3. An
    // empty explanation leaves the dialog's own text in place.
    AskUser = [this](int id, const QString& detail, const QString& explanation) {
        TErrorDlg dialog(this);
        dialog.SelectMessage(id);
        dialog.Detail = detail;
        if (!explanation.isEmpty()) {
            dialog.label_Expl->SetCaption(explanation);
        }
        return dialog.Execute();
    };
    // Replacing an original is asked one file at a time: Yes to all is turned off for this dialog.
    AskAboutOriginal = [this](const QString& detail, const QString& explanation) {
        TErrorDlg dialog(this);
        dialog.SelectMessage(kMsgFileExists);
        dialog.Detail = detail;
        dialog.YesToAllOffered = false;
        dialog.label_Expl->SetCaption(explanation);
        return dialog.Execute();
    };
    // Returns the form's exec() result; bt_SaveClick acts on mrClose and mrNewBatch.
    ShowEndDialog = [this](const QString& folder, const QString& summary) {
        TEndForm form(this);
        form.SetMode(0);
        form.Target = folder;
        form.SetSummary(summary);
        return form.exec();
    };
}

// ---------------------------------------------------------------- the left column

// The two panels and the hint.
QWidget* TFrame_SaveUpload::BuildLeftColumn() {
    // The hint gets stretch factor 1 below, so it takes whatever height the two panels leave in
    // this 260 pixel column.
    auto* left = new TMyPanel(this);
    left->setFixedWidth(260);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The builders create panel_SaveToDisk, panel_UploadFlickr and box_Hint, so they must run
    // before these are added to the column.
    BuildSavePanel(left);
    BuildUploadFlickrPanel(left);
    BuildHint(left);
    column->addWidget(panel_SaveToDisk);
    column->addWidget(panel_UploadFlickr);
    column->addWidget(box_Hint, 1);
    return left;
}

void TFrame_SaveUpload::BuildSavePanel(QWidget* left) {
    panel_SaveToDisk = new TMyPanel(left);
    StyleFramedPanel(*panel_SaveToDisk);
    panel_SaveToDisk->SetPaddingBottom(4);
    menu_SaveToDisk = MakeLabel(panel_SaveToDisk, {QStringLiteral("Save to disk")}, kHeader);
    connect(menu_SaveToDisk, &TMyLabel::Click, this, &TFrame_SaveUpload::menu_SaveToDiskClick);
    menu_SelectFolder = MakeLabel(panel_SaveToDisk, {QStringLiteral("Select folder")}, kPageLink);
    connect(menu_SelectFolder, &TMyLabel::Click, this, &TFrame_SaveUpload::menu_SelectFolderClick);
    auto* folderLabel = new QLabel(QStringLiteral("Current folder:"), panel_SaveToDisk);
    LE_CurrFolder = new QLineEdit(panel_SaveToDisk);
    LE_CurrFolder->setReadOnly(true);
    // The event filter shortens the path again each time the field is shown or resized.
    LE_CurrFolder->installEventFilter(this);
    menu_AdvOpts = MakeLabel(panel_SaveToDisk, {QStringLiteral("Advanced options")}, kPageLink);
    connect(menu_AdvOpts, &TMyLabel::Click, this, &TFrame_SaveUpload::menu_AdvOptsClick);
    // Runs after panel_SaveToDisk exists, because the rename panel is made as its child.
    BuildRenamePanel();
    bt_Save = MakeLabel(panel_SaveToDisk, {QStringLiteral("Save photos")}, kActionButton);
    connect(bt_Save, &TMyLabel::Click, this, &TFrame_SaveUpload::bt_SaveClick);

    auto* save = new QVBoxLayout(panel_SaveToDisk);
    save->setContentsMargins(1, 1, 1, 1);
    save->setSpacing(6);
    save->addWidget(menu_SaveToDisk);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 8);
    body->setSpacing(6);
    body->addWidget(menu_SelectFolder);
    body->addWidget(folderLabel);
    body->addWidget(LE_CurrFolder);
    body->addLayout(BuildOutputFormat());
    body->addLayout(
        BuildOutputSettingsLink(panel_SaveToDisk, menu_OutputSettings, label_OutputSummary));
    body->addWidget(menu_AdvOpts);
    body->addWidget(panel_Rename);
    // When the panel's fixed height is more than its contents need, the stretch pushes bt_Save
    // down to the bottom edge.
    body->addStretch(1);
    body->addWidget(bt_Save);
    save->addLayout(body, 1);
}

// The format the photos are saved in, and the quality of a lossy one.
QLayout* TFrame_SaveUpload::BuildOutputFormat() {
    CB_OutputFormat = new QComboBox(panel_SaveToDisk);
    for (const TOutputFormat& f : OutputFormats()) {
        // Each item stores its format's enum value as data. OutputFormat() and ShowSaveSettings go
        // by that value, not by the item's position in the list.
        CB_OutputFormat->addItem(f.Name, static_cast<int>(f.Format));
    }
    // Never narrower than its longest name, in the face in use.
    CB_OutputFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The width is taken after AdjustToContents, so the hint covers the longest format name.
    CB_OutputFormat->setMinimumWidth(CB_OutputFormat->sizeHint().width());
    CB_OutputFormat->setToolTip(
        QStringLiteral("Every photo is written in this format, at the quality shown; \"As is\" "
                       "copies each photo's file unchanged"));
    EB_Quality = new QSpinBox(panel_SaveToDisk);
    // Quality only matters for lossy formats; EB_Quality is enabled or disabled to match the
    // current format's HasQuality.
    EB_Quality->setRange(1, 100);
    EB_Quality->setToolTip(QStringLiteral("1 (smallest file) to 100 (best picture)"));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("Save as:"), panel_SaveToDisk));
    row->addWidget(CB_OutputFormat);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Quality:"), panel_SaveToDisk));
    row->addWidget(EB_Quality);
    row->addStretch(1);
    return row;
}

// "Output settings…" with the line that says what they are.
QLayout* TFrame_SaveUpload::BuildOutputSettingsLink(QWidget* parent, TMyLabel*& link,
                                                    QLabel*& summary) {
    // The link and summary are returned through the reference parameters, so one builder can fill
    // whichever pair of members the caller passes.
    link = MakeLabel(parent, {QStringLiteral("Output settings\u2026")}, kPageLink);
    link->setToolTip(
        QStringLiteral("Metadata, colour, size, sharpening and file size of the photos on their "
                       "way out"));
    summary = new QLabel(parent);
    summary->setFont(Tahoma(11, false));
    QPalette pal = summary->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    summary->setPalette(pal);
    summary->setContentsMargins(10, 0, 0, 0);
    // A long summary is shortened to the panel, never widens it.
    summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The label's tooltip keeps the full text, and the filter uses it to shorten the label again
    // on show or resize.
    summary->installEventFilter(this);
    // Both keep their heights when the panel is short of room, so the two never overlap.
    link->setFixedHeight(link->height());
    // One line of the label's font, plus 2 pixels.
    summary->setFixedHeight(summary->fontMetrics().height() + 2);
    auto* box = new QVBoxLayout;
    box->setSpacing(kSummaryGap);
    box->addWidget(link);
    box->addWidget(summary);
    return box;
}

// Link height, then the gap, then the summary height: for example 20 + 1 + 15 = 36. The
// constructor adds this to each panel's designed height.
int TFrame_SaveUpload::OutputSettingsHeight(bool upload) const {
    const QWidget* link = upload ? menu_UploadOutputSettings : menu_OutputSettings;
    const QWidget* summary = upload ? label_UploadOutputSummary : label_OutputSummary;
    return link->height() + kSummaryGap + summary->height();
}

// "Advanced options": the parts of the file names and the variables they may hold.
void TFrame_SaveUpload::BuildRenamePanel() {
    // Two things decide whether this child of the save panel is visible: FRenameShown, and whether
    // the save panel is open.
    panel_Rename = new TMyPanel(panel_SaveToDisk);
    label_FileRenamePanelHeader = MakeLabel(panel_Rename, {QStringLiteral("- rename files")},
                                            {.pixels = 12, .bold = true, .ink = kGrey});
    QLayout* fields = BuildNameFields();
    QLayout* vars = BuildNameVariables();
    auto* rename = new QVBoxLayout(panel_Rename);
    rename->setContentsMargins(10, 0, 10, 0);
    rename->setSpacing(4);
    rename->addWidget(label_FileRenamePanelHeader);
    rename->addLayout(fields);
    rename->addLayout(vars);
}

// Prefix + file name + suffix, each under its caption.
QLayout* TFrame_SaveUpload::BuildNameFields() {
    LE_Prefix = Edit(panel_Rename, kPrefixLength, QString());
    LE_Basename = Edit(panel_Rename, kFileNameLength, QStringLiteral("%N"));
    LE_Suffix = Edit(panel_Rename, kSuffixLength, QStringLiteral("_BT"));
    // The parts of a file name: a "/" (or a control character) would make a folder of it or
    // a name the file system refuses, so it is never typed in.
    auto* nameChars = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^/\\x00-\\x1f\\x7f]*")), this);
    // One validator, owned by the frame, is shared by all three edits.
    for (QLineEdit* e : {LE_Prefix, LE_Basename, LE_Suffix}) {
        e->setValidator(nameChars);
    }
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(2);
    fields->setVerticalSpacing(0);
    // Row 0 holds the captions and row 1 the edits, with a "+" between each pair. Traced: prefix
    // goes in column 0, the first "+" in column 1, file name in column 2, the second "+" in column
    // 3 and suffix in column 4.
    const struct {
        QLineEdit* edit;
        const char* label;
    } edits[] = {{LE_Prefix, "prefix"}, {LE_Basename, "file name"}, {LE_Suffix, "suffix"}};
    int col = 0;
    for (const auto& e : edits) {
        if (col > 0) {
            fields->addWidget(MakeLabel(panel_Rename, {QStringLiteral("+")},
                                        {.pixels = 13, .bold = true, .ink = kGrey}),
                              1, col++);
        }
        fields->addWidget(
            MakeLabel(panel_Rename, {QString::fromLatin1(e.label)}, {.pixels = 11, .ink = kGrey}),
            0, col);
        fields->addWidget(e.edit, 1, col++);
    }
    // Column 2 is the file name edit, so it takes the spare width while prefix and suffix stay at
    // 52 pixels.
    fields->setColumnStretch(2, 1);
    LE_Prefix->setFixedWidth(52);
    LE_Suffix->setFixedWidth(52);
    return fields;
}

// What %C, %D and %N insert.
QLayout* TFrame_SaveUpload::BuildNameVariables() {
    // These labels only show the tokens; what each token expands to is written in the label next
    // to it.
    const TLabelLook variable = {.pixels = 12, .bold = true, .ink = kBlue};
    label_VarCNT = MakeLabel(panel_Rename, {QStringLiteral("%C")}, variable);
    label_VarDATE = MakeLabel(panel_Rename, {QStringLiteral("%D")}, variable);
    label_VarONAME = MakeLabel(panel_Rename, {QStringLiteral("%N")}, variable);
    auto* vars = new QFormLayout;
    vars->setHorizontalSpacing(6);
    vars->setVerticalSpacing(0);
    vars->addRow(label_VarCNT, new QLabel(QStringLiteral("- inserts counter"), panel_Rename));
    vars->addRow(label_VarDATE, new QLabel(QStringLiteral("- inserts current date"), panel_Rename));
    vars->addRow(label_VarONAME,
                 new QLabel(QStringLiteral("- inserts original filename"), panel_Rename));
    return vars;
}

// The "Upload to Flickr" header; BuildUploadPanel adds the rest.
void TFrame_SaveUpload::BuildUploadFlickrPanel(QWidget* left) {
    panel_UploadFlickr = new TMyPanel(left);
    StyleFramedPanel(*panel_UploadFlickr);
    panel_UploadFlickr->SetPaddingBottom(4);
    menu_UploadFlickr = MakeLabel(
        panel_UploadFlickr,
        {QStringLiteral("Upload to Flickr"), QStringLiteral("Reading your Flickr account...")},
        kHeader);
    connect(menu_UploadFlickr, &TMyLabel::Click, this, &TFrame_SaveUpload::menu_UploadFlickrClick);
    auto* upload = new QVBoxLayout(panel_UploadFlickr);
    upload->setContentsMargins(1, 1, 1, 1);
    upload->addWidget(menu_UploadFlickr);
    // FSession may be null here. The header stays disabled until a signed-in session exists, and
    // EnableUploadCommand updates it afterwards.
    menu_UploadFlickr->setEnabled(FSession && FSession->SignedIn());
    BuildUploadPanel();
}

void TFrame_SaveUpload::BuildHint(QWidget* left) {
    box_Hint = new TMyHintWnd(left);
    StyleHintBox(*box_Hint);
    // The page uses the indexes as follows: 0 when no panel is open, 1 when the save panel is
    // open, 2 when the upload panel is open with nothing selected, and 3 when something is
    // selected during upload.
    box_Hint->SetResIdList({QStringLiteral("HINT_P31"), QStringLiteral("HINT_P32"),
                            QStringLiteral("HINT_P33"), QStringLiteral("HINT_P34")});
    // The hint takes what the panels leave, down to nothing on a small window.
    box_Hint->setMinimumHeight(0);
    box_Hint->View()->setMinimumHeight(0);
    // The Ignored vertical policy, together with the zero minimums, lets the layout shrink the
    // hint to nothing.
    box_Hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

// ---------------------------------------------------------------- the right part

// The header, the quota and the thumbnails.
QWidget* TFrame_SaveUpload::BuildRightColumn() {
    auto* right = new TMyPanel(this);
    // Caption index 0 is shown when no panel is open, 1 with the save panel and 2 with the upload
    // panel.
    label_ExpHeader =
        MakeLabel(right,
                  {QStringLiteral("Save/upload photos"), QStringLiteral("Save photos to disk"),
                   QStringLiteral("Upload photos to Flickr")},
                  {.pixels = 30, .ink = kGrey, .height = 42});
    BuildQuotaPanel(right);
    QWidget* pictures = BuildPicturesPanel(right);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(6);
    rightColumn->addWidget(label_ExpHeader);
    rightColumn->addWidget(panel_QuotaHolder);
    rightColumn->addWidget(pictures, 1);
    return right;
}

// What is left of the month's uploads and what this batch weighs; shown while uploading.
void TFrame_SaveUpload::BuildQuotaPanel(QWidget* right) {
    // Starts hidden. UploadPanelRead shows it; closing the upload panel or opening the save panel
    // hides it.
    panel_QuotaHolder = new TMyPanel(right);
    // The fields show "---" until they are filled: LE_LeftMonth from the account readout,
    // LE_ThisBatch from RefreshBatchSize.
    LE_LeftMonth = new QLineEdit(QStringLiteral("---"), panel_QuotaHolder);
    LE_ThisBatch = new QLineEdit(QStringLiteral("---"), panel_QuotaHolder);
    for (QLineEdit* e : {LE_LeftMonth, LE_ThisBatch}) {
        e->setReadOnly(true);
        e->setFixedWidth(90);
    }
    auto* quota = new QHBoxLayout(panel_QuotaHolder);
    quota->setContentsMargins(0, 0, 0, 0);
    quota->addWidget(new QLabel(QStringLiteral("Left the month:"), panel_QuotaHolder));
    quota->addWidget(LE_LeftMonth);
    quota->addSpacing(12);
    quota->addWidget(new QLabel(QStringLiteral("This batch:"), panel_QuotaHolder));
    quota->addWidget(LE_ThisBatch);
    quota->addStretch(1);
    panel_QuotaHolder->hide();
}

// The framed thumbnails area under its caption and Select All.
QWidget* TFrame_SaveUpload::BuildPicturesPanel(QWidget* right) {
    auto* pictures = new TMyPanel(right);
    pictures->SetBorderWidth(1);
    pictures->SetBorderColor(kSilver);
    auto* caption = new TMyPanel(pictures);
    caption->SetColor(kLightGrey);
    label_FilesAndSets =
        MakeLabel(caption, {QStringLiteral("Your cooked photos")}, {.pixels = 22, .ink = kBlue});
    // As high as the design, or as the face in use needs: some draw 22 pixels taller.
    caption->setFixedHeight(std::max(27, label_FilesAndSets->fontMetrics().height()));
    // Caption 0 is "Select All" and caption 1 is "Deselect"; bt_SelectAllClick decides what to do
    // from the current index.
    bt_SelectAll = MakeLabel(caption, {QStringLiteral("Select All"), QStringLiteral("Deselect")},
                             kSelectAllButton);
    bt_SelectAll->setToolTip(QStringLiteral("Hotkey: CTRL + A"));
    connect(bt_SelectAll, &TMyLabel::Click, this, &TFrame_SaveUpload::bt_SelectAllClick);
    auto* captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(6, 0, 6, 0);
    captionRow->addWidget(label_FilesAndSets, 1);
    captionRow->addWidget(bt_SelectAll);
    // Empty when built; PageShown places the thumbnail view in it.
    panel_MViewHolder = new TMyPanel(pictures);
    auto* pictureColumn = new QVBoxLayout(pictures);
    pictureColumn->setContentsMargins(1, 1, 1, 1);
    pictureColumn->setSpacing(0);
    pictureColumn->addWidget(caption);
    pictureColumn->addWidget(panel_MViewHolder, 1);
    return pictures;
}

QString TFrame_SaveUpload::DefaultFolder() const {
    return DefaultPictureFolder();
}

void TFrame_SaveUpload::PageShown(TSharedThumbs& thumbs) {
    // bt_SelectAllClick, SelectionGrew and bt_SaveClick use this pointer, and each checks it for
    // null first.
    FThumbs = &thumbs;
    ShowOutputSummaries();  // a watermark opened meanwhile may have brought its credits
    TakeThumbs(thumbs, panel_MViewHolder);
    TThumbsView* view = thumbs.View;
    FMeta.SetStrip(view);
    view->SetHorizontal(false);
    view->ThumbWidth = view->ThumbHeight = TThumbsView::kPictureSize;
    view->HorizSpacing = view->VertSpacing = 32;
    TThumbsHandlers handlers;
    handlers.OnImageDraw = thumbs.Draw;
    // The caption switches to "Deselect" only once every thumbnail is selected. The metadata
    // editors and the hint follow the selection only while the upload panel is open.
    handlers.OnImageSelect = [this, view](int index) {
        if (view->Count() > 0 && view->SelectedCount() == view->Count()) {
            bt_SelectAll->SetCaptionIndex(1);
        }
        if (FUploadOpen) {
            ShowSelectionMetadata(view->SelectedCount() > 1, index, true);
            box_Hint->SetResIdIndex(3);
        }
    };
    // Callers pass index -1 when no single thumbnail is meant, for example after DeselectAll. The
    // batch size is refreshed and the caption goes back to "Select All".
    handlers.OnImageDeselect = [this, view](int index) {
        RefreshBatchSize();
        bt_SelectAll->SetCaptionIndex(0);
        if (FUploadOpen) {
            ShowSelectionMetadata(view->SelectedCount() >= 2, index, false);
            if (view->SelectedCount() == 0) {
                box_Hint->SetResIdIndex(2);
            }
        }
    };
    // A click that hits no thumbnail clears the selection, then runs the deselect handler with -1
    // so that caption, batch size and hint follow.
    handlers.OnClick = [view](QMouseEvent* event) {
        // The view's own rule for what a click hits: the caption under a thumbnail counts.
        if (view->ClickIndexAt(event->position().toPoint()) < 0) {
            view->DeselectAll();
            if (view->OnImageDeselect) {
                view->OnImageDeselect(-1);
            }
        }
    };
    handlers.OnKeyDown = [this](QKeyEvent* event) {
        // Needs Ctrl alone; with Ctrl+Shift+A the modifiers do not compare equal.
        if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
            bt_SelectAllClick();
        }
    };
    // The ImportKeyUp hook runs first when it is set. Delete then runs the deselect handler with
    // -1 so the page's readouts catch up.
    handlers.OnKeyUp = [this, view](QKeyEvent* event) {
        if (ImportKeyUp) {
            ImportKeyUp(event);
        }
        if (event->key() == Qt::Key_Delete && view->OnImageDeselect) {
            view->OnImageDeselect(-1);
        }
    };
    view->SetHandlers(handlers);
    // Each time the page is shown it starts with nothing selected, the caption at "Select All" and
    // a fresh batch size.
    view->DeselectAll();
    bt_SelectAll->SetCaptionIndex(0);
    RefreshBatchSize();
}

// ---------------------------------------------------------------- folder

void TFrame_SaveUpload::SetCurrentFolder(const QString& path) {
    // Setting the same path again does nothing, so the field is not re-shortened needlessly.
    if (path == FCurrentFolder) {
        return;
    }
    FCurrentFolder = path;
    ShowFolder();
}

void TFrame_SaveUpload::ShowFolder() {
    // A path too long for the field gives way at its start: the folders nearest the photos
    // are the ones that tell one place from another. The whole path is in the tool tip.
    const int width = std::max(40, LE_CurrFolder->width() - 10);
    LE_CurrFolder->setText(
        LE_CurrFolder->fontMetrics().elidedText(FCurrentFolder, Qt::ElideLeft, width));
    LE_CurrFolder->setToolTip(FCurrentFolder);
}

bool TFrame_SaveUpload::eventFilter(QObject* watched, QEvent* event) {
    // The folder and the summaries are shortened to their fields as they are now: when they
    // come into view and whenever they change size.
    const bool shown = event->type() == QEvent::Show || event->type() == QEvent::Resize;
    if (watched == LE_CurrFolder && shown) {
        ShowFolder();
    }
    if (shown && (watched == label_OutputSummary || watched == label_UploadOutputSummary)) {
        auto* label = static_cast<QLabel*>(watched);
        // The tooltip holds the full text set by ShowSummary, so shortening again starts from the
        // whole line and not from the already-cut one.
        ShowSummary(label, label->toolTip());
    }
    // The filter only reacts to the event and never consumes it; the base class still sees every
    // event.
    return TPageFrame::eventFilter(watched, event);
}

void TFrame_SaveUpload::resizeEvent(QResizeEvent* event) {
    TPageFrame::resizeEvent(event);
    ShowFolder();
    // Keeps a running progress display centred over the thumbnails when the page resizes.
    if (FProgress) {
        FProgress->CentreOver(panel_MViewHolder);
    }
}

void TFrame_SaveUpload::menu_SelectFolderClick() {
    // A remembered folder that no longer exists is replaced by the default folder first, so the
    // dialog opens somewhere real.
    if (!QFileInfo(FCurrentFolder).isDir()) {
        SetCurrentFolder(DefaultFolder());
    }
    const QString picked = ChooseFolder(FCurrentFolder);
    if (picked.isEmpty()) {
        return;  // cancelled
    }
    // The chosen folder gets a trailing delimiter and is written to the configuration straight
    // away.
    SetCurrentFolder(IncludeTrailingPathDelimiter(picked));
    FConfig.WriteString(kCommonSection, kLastSavePath, FCurrentFolder);
}

// ---------------------------------------------------------------- panels

void TFrame_SaveUpload::UpdateHint() {
    // Changes nothing while a panel is open: opening a panel sets its own hint index.
    if (!FSaveOpen && !FUploadOpen) {
        box_Hint->SetResIdIndex(0);
    }
}

void TFrame_SaveUpload::ShowSavePanel(bool open) {
    // The collapsed height is the header, plus 4, plus the border on both sides: a 30 pixel header
    // with a 1 pixel border gives 36.
    const int collapsed = menu_SaveToDisk->height() + 4 + 2 * panel_SaveToDisk->BorderWidth();
    if (open && !FSaveOpen) {
        panel_SaveToDisk->setFixedHeight(FSaveFullHeight);
        FSaveOpen = true;
        box_Hint->SetResIdIndex(1);
        label_ExpHeader->SetCaptionIndex(1);
        // The quota row belongs to the upload panel and is hidden whenever the save panel opens.
        panel_QuotaHolder->hide();
    } else if (!open && FSaveOpen) {
        // FitSavePanel may have made the panel taller than its design. Keeping the larger height
        // means the panel reopens at that height.
        FSaveFullHeight = std::max(FSaveFullHeight, panel_SaveToDisk->height());
        panel_SaveToDisk->setFixedHeight(collapsed);
        FSaveOpen = false;
    }
    // Only direct children are toggled. Every one except the header is visible only while the
    // panel is open, and the rename panel also needs FRenameShown.
    for (QWidget* w : panel_SaveToDisk->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != menu_SaveToDisk) {
            w->setVisible(FSaveOpen && (w != panel_Rename || FRenameShown));
        }
    }
    FitSavePanel();
    UpdateHint();
    if (!FSaveOpen && !FUploadOpen) {
        label_ExpHeader->SetCaptionIndex(0);
    }
}

// Opening is asynchronous. This call only starts the account read and returns; UploadPanelRead
// opens the panel when the read succeeds, and until then FUploadOpen stays false.
void TFrame_SaveUpload::ShowUploadPanel(bool open) {
    const int collapsed = menu_UploadFlickr->height() + 4 + 2 * panel_UploadFlickr->BorderWidth();
    if (open && !FUploadOpen) {
        // Opening needs a signed-in account and the account's quota, sets and pro status;
        // the panel opens once they have come.
        if (!(FSession && FSession->SignedIn())) {
            return;
        }
        // Replace stays disabled while the account is being read; UploadPanelRead decides whether
        // it is offered.
        CB_Replace->setEnabled(false);
        // The readout is shared between the two callbacks: the first fills it on the read and the
        // second hands it to UploadPanelRead.
        auto readout = std::make_shared<TAccountReadout>();
        StartAccountRead(
            [readout](TFlickr& flickr, const TFlickrRequestOptions& options) {
                *readout = TUploadMeta::ReadAccount(flickr, true, options);
            },
            [this, readout](bool read, const QString& failure) {
                if (read) {
                    UploadPanelRead(*readout);
                } else if (!failure.isEmpty()) {
                    AccountReadFailed(failure);
                }
            });
        return;
    }
    if (!open && FUploadOpen) {
        // The same height rule as the save panel uses when it closes.
        FUploadFullHeight = std::max(FUploadFullHeight, panel_UploadFlickr->height());
        panel_UploadFlickr->setFixedHeight(collapsed);
        panel_QuotaHolder->hide();
        FUploadOpen = false;
        // Closing clears the selection and runs the deselect handler with -1, then turns off the
        // metadata editors.
        if (TThumbsView* view = View()) {
            view->DeselectAll();
            if (view->OnImageDeselect) {
                view->OnImageDeselect(-1);
            }
        }
        EnableMetadataEditors(false);
    }
    PanelsChanged();
}

// The account has been read: the panel opens on it.
void TFrame_SaveUpload::UploadPanelRead(const TAccountReadout& readout) {
    FMeta.ShowAccount(readout);
    LE_LeftMonth->setText(FMeta.LeftMonthText());
    // Replace is offered only when the readout and the account's pro status allow it; otherwise it
    // is also unticked.
    const bool available = FMeta.ReplaceAvailable(AccountIsPro());
    CB_Replace->setEnabled(available);
    label_ExistingPhotosReplace->setEnabled(available);
    if (!available) {
        CB_Replace->setChecked(false);
    }
    box_Hint->SetResIdIndex(2);
    panel_UploadFlickr->setFixedHeight(FUploadFullHeight);
    FUploadOpen = true;
    label_ExpHeader->SetCaptionIndex(2);
    panel_QuotaHolder->show();
    // The upload panel opens with no thumbnail selected.
    if (TThumbsView* view = View()) {
        view->DeselectAll();
        if (view->OnImageDeselect) {
            view->OnImageDeselect(-1);
        }
    }
    PanelsChanged();
}

void TFrame_SaveUpload::PanelsChanged() {
    UpdateHint();
    if (!FSaveOpen && !FUploadOpen) {
        label_ExpHeader->SetCaptionIndex(0);
    }
    // Runs after every change to FUploadOpen, so the body below the header is shown exactly while
    // the panel is open.
    panel_UploadBody->setVisible(FUploadOpen);  // a collapsed panel shows its header only
}

void TFrame_SaveUpload::ShowRenamePanel(bool show) {
    // The rename panel's hint height plus the body's 6 pixel spacing. With an 84 pixel hint,
    // FSaveFullHeight grows by 90 when the panel shows and shrinks by 90 when it hides.
    const int delta = panel_Rename->sizeHint().height() + 6;
    // The height changes only when the state flips, so calling this twice with the same value does
    // not change FSaveFullHeight again.
    if (show != FRenameShown) {
        FSaveFullHeight += show ? delta : -delta;
        if (FSaveOpen) {
            panel_SaveToDisk->setFixedHeight(FSaveFullHeight);
        }
    }
    FRenameShown = show;
    panel_Rename->setVisible(show && FSaveOpen);
    FitSavePanel();
}

// An open panel has its designed height, or more when the fonts at hand need more room.
void TFrame_SaveUpload::FitSavePanel() {
    // A closed panel keeps its collapsed height.
    if (FSaveOpen) {
        panel_SaveToDisk->setFixedHeight(
            std::max(FSaveFullHeight, panel_SaveToDisk->sizeHint().height()));
    }
}

void TFrame_SaveUpload::EnableUploadCommand(bool signedIn) {
    menu_UploadFlickr->setEnabled(signedIn);
}

void TFrame_SaveUpload::menu_SaveToDiskClick() {
    // Each header click toggles its own panel and closes the other, so the two panels are never
    // both open.
    ShowSavePanel(!FSaveOpen);
    ShowUploadPanel(false);
}

void TFrame_SaveUpload::menu_UploadFlickrClick() {
    ShowSavePanel(false);
    ShowUploadPanel(!FUploadOpen);
}

void TFrame_SaveUpload::menu_AdvOptsClick() {
    ShowRenamePanel(!FRenameShown);
    // The rename state is one of the kept settings, so toggling it writes them to the file.
    KeepSaveSettings(true);
}

// ---------------------------------------------------------------- remembered settings

void TFrame_SaveUpload::ShowSaveSettings() {
    const TSaveSettings remembered = ReadSaveSettings(FConfig);
    LE_Prefix->setText(remembered.Prefix);
    LE_Basename->setText(remembered.FileName);
    LE_Suffix->setText(remembered.Suffix);
    // The remembered format is passed through OutputFormatOf, and the combo item is then found by
    // the stored enum value.
    CB_OutputFormat->setCurrentIndex(
        CB_OutputFormat->findData(static_cast<int>(OutputFormatOf(remembered.Format).Format)));
    EB_Quality->setValue(remembered.Quality);
    EB_Quality->setEnabled(OutputFormatOf(OutputFormat()).HasQuality);
    // Changes the save panel's designed height to match the remembered rename state.
    ShowRenamePanel(remembered.Rename);
}

void TFrame_SaveUpload::ConnectSaveSettings() {
    for (QLineEdit* e : {LE_Prefix, LE_Basename, LE_Suffix}) {
        // Keystrokes and quality changes keep the settings only in memory.
        connect(e, &QLineEdit::textChanged, this, [this] { KeepSaveSettings(false); });
    }
    connect(EB_Quality, &QSpinBox::valueChanged, this, [this] { KeepSaveSettings(false); });
    // A format change writes the settings to the file and refreshes the summaries, because the
    // save summary reads differently for "As is".
    connect(CB_OutputFormat, &QComboBox::currentIndexChanged, this, [this] {
        EB_Quality->setEnabled(OutputFormatOf(OutputFormat()).HasQuality);
        KeepSaveSettings(true);
        ShowOutputSummaries();
    });
    connect(menu_OutputSettings, &TMyLabel::Click, this,
            &TFrame_SaveUpload::menu_OutputSettingsClick);
}

// What is typed is kept in memory at once, and reaches the file with the next choice of
// format, the rename panel's toggle, a save, or when the program ends; a keystroke never
// waits for the disk.
void TFrame_SaveUpload::KeepSaveSettings(bool flush) {
    // Each call rebuilds the whole settings record from the widgets as they are now, not only the
    // field that changed.
    TSaveSettings settings;
    settings.Prefix = LE_Prefix->text();
    settings.FileName = LE_Basename->text();
    settings.Suffix = LE_Suffix->text();
    settings.Rename = FRenameShown;
    settings.Format = OutputFormat();
    settings.Quality = EB_Quality->value();
    WriteSaveSettings(FConfig, settings, flush);
}

imaging::TPicFormat TFrame_SaveUpload::OutputFormat() const {
    // Reads back the enum value stored as the current item's data.
    return static_cast<imaging::TPicFormat>(CB_OutputFormat->currentData().toInt());
}

// ---------------------------------------------------------------- output settings

void TFrame_SaveUpload::menu_OutputSettingsClick() {
    ShowOutputSettings(TOutputFor::Save);
}

void TFrame_SaveUpload::menu_UploadOutputSettingsClick() {
    ShowOutputSettings(TOutputFor::Upload);
}

void TFrame_SaveUpload::ShowOutputSettings(TOutputFor destination) {
    // The dialog gets both the save and the upload settings, and ShowDestination picks which one
    // it opens on.
    TOutputSettingsDlg dialog(ReadOutputSettings(FConfig, TOutputFor::Save),
                              ReadOutputSettings(FConfig, TOutputFor::Upload), this);
    dialog.ShowDestination(destination);
    // A cancelled dialog leaves the configuration untouched.
    if (ExecDialog(dialog) != QDialog::Accepted) {
        return;
    }
    // Both settings are written back. The first write does not flush and the second does, so one
    // write to disk covers both.
    WriteOutputSettings(FConfig, TOutputFor::Save, dialog.Settings(TOutputFor::Save), false);
    WriteOutputSettings(FConfig, TOutputFor::Upload, dialog.Settings(TOutputFor::Upload), true);
    ShowOutputSummaries();
}

void TFrame_SaveUpload::ShowOutputSummaries() {
    // "As is" copies each file byte for byte: there is nothing for the settings to change.
    ShowSummary(label_OutputSummary,
                OutputFormat() == imaging::TPicFormat::Unknown
                    ? QStringLiteral("As is: each file copied unchanged")
                    : OutputSummary(ReadOutputSettings(FConfig, TOutputFor::Save)));
    ShowSummary(label_UploadOutputSummary,
                OutputSummary(ReadOutputSettings(FConfig, TOutputFor::Upload)));
}

// The whole line in the tooltip, as much of it as fits on the page.
void TFrame_SaveUpload::ShowSummary(QLabel* label, const QString& text) {
    label->setToolTip(text);
    // The usable width is the label's width minus its left margin and 2 pixels: for a 240 pixel
    // label with a 10 pixel margin, 228. Before layout the width can be 0 or less, and then the
    // full text is set; the event filter shortens it later.
    const int width = label->width() - label->contentsMargins().left() - 2;
    label->setText(width > 0 ? label->fontMetrics().elidedText(text, Qt::ElideRight, width) : text);
}

TSaveRunSettings TFrame_SaveUpload::SaveRunSettings() const {
    // A snapshot taken when the save starts. Template is prefix, file name and suffix joined, and
    // the output settings are read fresh from the configuration.
    TSaveRunSettings settings;
    settings.Folder = FCurrentFolder;
    settings.RenamePanelOpen = FRenameShown;
    settings.Template = Template();
    settings.Format = OutputFormat();
    settings.Quality = EB_Quality->value();
    settings.Output = ReadOutputSettings(FConfig, TOutputFor::Save);
    return settings;
}

imaging::TOutputSettings TFrame_SaveUpload::UploadOutputSettings() const {
    return ReadOutputSettings(FConfig, TOutputFor::Upload);
}

// ---------------------------------------------------------------- saving

QString BatchSizeText(qint64 bytes) {
    // Megabytes with one decimal; a batch too small to show in them counts its kilobytes,
    // so a batch with photos never reads as empty.
    constexpr qint64 kTenthMb = 1024 * 1024 / 10;
    // kTenthMb is 104857 bytes. For 5000 bytes, (5000 + 1023) / 1024 gives "5 Kb", rounded up.
    // Zero bytes gives "0.0 Mb", and 3145728 bytes gives "3.0 Mb".
    if (bytes > 0 && bytes < kTenthMb) {
        return QStringLiteral("%1 Kb").arg((bytes + 1023) / 1024);
    }
    return QString::asprintf("%.1f Mb", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

void TFrame_SaveUpload::RefreshBatchSize() {
    // Shows the total size of the batch from FBatch, whatever the current selection.
    LE_ThisBatch->setText(BatchSizeText(FBatch.TotalSizeBytes()));
}

void TFrame_SaveUpload::bt_SelectAllClick() {
    if (!FThumbs || !FThumbs->View) {
        return;
    }
    TThumbsView* view = FThumbs->View;
    // Caption 1 means every thumbnail is selected, so the click clears the selection instead.
    if (bt_SelectAll->CaptionIndex() == 1) {
        view->DeselectAll();
        if (view->OnImageDeselect) {
            view->OnImageDeselect(-1);
        }
        return;
    }
    view->SelectAll();
    SelectionGrew();
    // Gives the view focus, so its key handlers receive a following Ctrl+A or Delete.
    view->setFocus();
}

void TFrame_SaveUpload::SelectionGrew() {
    TThumbsView* view = FThumbs ? FThumbs->View : nullptr;
    // The same handling as a click on a thumbnail: caption, hint and metadata editors.
    if (view && view->Count() > 0 && view->OnImageSelect) {
        // Passes the last index, so the select handler runs as it would for a click on that
        // thumbnail.
        view->OnImageSelect(view->Count() - 1);
    }
}

QString TFrame_SaveUpload::Template() const {
    // For example, an empty prefix, "%N" and "_BT" give the template "%N_BT".
    return LE_Prefix->text() + LE_Basename->text() + LE_Suffix->text();
}

void TFrame_SaveUpload::bt_SaveClick() {
    // An empty view means there is nothing to save, and the click does nothing.
    if (!FThumbs || !FThumbs->View || FThumbs->View->Count() == 0) {
        return;
    }
    if (!QFileInfo(FCurrentFolder).isDir()) {
        // No folder to save into (none remembered, no Pictures or Documents): ask for one.
        menu_SelectFolderClick();
        // The user may have cancelled the folder dialog; then no save is started.
        if (!QFileInfo(FCurrentFolder).isDir()) {
            return;
        }
    }
    const TSaveRunSettings settings = SaveRunSettings();
    // With the rename panel open, an empty template gives no name to save under, and the click is
    // ignored.
    if (settings.RenamePanelOpen && settings.Template.isEmpty()) {
        return;
    }
    // The settings about to be used are written to the file before the run.
    KeepSaveSettings(true);
    TThumbsView* view = FThumbs->View;
    // The guard is held in an optional so it can be released before the end dialog, rather than
    // when the method returns.
    std::optional<TRunGuard> guard(std::in_place, this, true);
    bt_SelectAll->hide();
    const TSaveRunResult result =
        RunSave(FBatch, *view, FStatusBar, settings, [this](const TSaveQuestion& q) {
            if (q.Exists) {
                const int answer =
                    q.Original
                        ? AskAboutOriginal(q.OutputName,
                                           QStringLiteral("This file is one of your original "
                                                          "photos, the one this photo came from. "
                                                          "Replacing it cannot be undone."))
                        : AskUser(kMsgFileExists, q.OutputName, QString());
                // The dialog's first, second and third buttons map to Yes, No and Yes to all;
                // closing it any other way cancels the run.
                switch (answer) {
                    case TErrorDlg::mrBT1:
                        return TSaveAnswer::Yes;
                    case TErrorDlg::mrBT2:
                        return TSaveAnswer::No;
                    case TErrorDlg::mrBT3:
                        return TSaveAnswer::YesToAll;
                    default:
                        return TSaveAnswer::Cancel;
                }
            }
            // A question without Exists reports a failed write. Continuing means Yes, and anything
            // else cancels.
            const QString explanation =
                q.SystemError + QStringLiteral(
                                    "\n\nWould you like to continue with the other "
                                    "files? Files that fail for the same reason are "
                                    "then passed over without asking.");
            return AskUser(kMsgSavingError, q.OutputName, explanation) == TErrorDlg::mrBT1
                       ? TSaveAnswer::Yes
                       : TSaveAnswer::Cancel;
        });
    guard.reset();
    bt_SelectAll->show();
    SelectionGrew();  // a save with nothing selected selected them all
    // A cancelled run shows where it stopped in the status bar and skips the end dialog.
    if (result.Cancelled) {
        FStatusBar.ShowStopped(result.StoppedText());
        return;
    }
    // Close shuts the window. New batch emits OnNewBatch and then goes to page 0. Any other result
    // leaves the page as it is.
    switch (ShowEndDialog(FCurrentFolder, SaveSummary(result))) {
        case TEndForm::mrClose:
            window()->close();
            break;
        case TEndForm::mrNewBatch:
            Q_EMIT OnNewBatch();
            Q_EMIT OnGotoPage(0);
            break;
        default:
            break;
    }
}
