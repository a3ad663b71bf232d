// The "Upload to Flickr" half of the Save/Upload page: the account's read-outs, the
// per-photo metadata editors and sets, Replace, the options dialog and the upload run.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "accounts/engine/flickrsession.h"
#include "controls/MyHintWnd.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/end_dlg.h"
#include "controls/errdlg.h"
#include "controls/flickr_progressdlg.h"
#include "controls/frm_statbar.h"
#include "controls/messageids.h"
#include "controls/modalexec.h"
#include "controls/runguard.h"
#include "core/batch.h"
#include "core/workerjob.h"
#include "flickr/dFlickr.h"
#include "flickr/failuretext.h"
#include "saveupload/engine/uploadrecord.h"
#include "saveupload/engine/uploadthread.h"
#include "saveupload/flickr_advoptdlg.h"
#include "saveupload/frm_saveupload.h"
#include "saveupload/pagestyle.h"

using namespace saveupload;

namespace {

// Each set row is this many pixels high, and the same width at the row's left is the column where
// the remove mark is drawn and where a click removes the set.
constexpr int kSetRowHeight = 17;

// The small "remove" mark at the left of a set the photos will join.
QPixmap RemoveMark() {
    // A 12 by 12 pixmap with a cross drawn from 3 to 9 on both axes by a 2 pixel pen, so the cross
    // sits in the middle with a margin.
    QPixmap mark = SharpPixmap(12, 12);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kAccent, 2));
    p.drawLine(QPointF(3, 3), QPointF(9, 9));
    p.drawLine(QPointF(9, 3), QPointF(3, 9));
    return mark;
}

// Draws the set list: white rows, the remove mark unless Replace is ticked.
class TSetRowDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps the Replace box so that every paint decides for itself whether the marks
    // show; nothing has to be told when Replace changes beyond a repaint.
    TSetRowDelegate(QCheckBox* replace, QObject* parent)
        : QStyledItemDelegate(parent), FReplace(replace) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->fillRect(option.rect, Qt::white);
        // With Replace ticked the photos join no sets, so nothing can be removed and no mark is
        // drawn.
        const bool marks = !FReplace->isChecked();
        if (marks) {
            // Made once, on the first paint, and shared by every row and every delegate after
            // that.
            static const QPixmap mark = RemoveMark();
            // The mark is centred in the row's height: a 17 pixel row with a 12 pixel mark puts it
            // 2 pixels below the row's top, 2 pixels in from its left.
            painter->drawPixmap(
                option.rect.left() + 2,
                option.rect.top() + (option.rect.height() - DrawnSize(mark).height()) / 2, mark);
        }
        painter->setPen(option.state & QStyle::State_Enabled ? kGrey : QColor(160, 160, 160));
        // The text starts after the mark's column (17 pixels) when marks show, otherwise 3 pixels
        // in.
        painter->drawText(option.rect.adjusted(marks ? kSetRowHeight : 3, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base width is kept, but the height is forced so that every row matches the fixed
        // height the list is given.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kSetRowHeight};
    }

private:
    QCheckBox* FReplace;
};

// Reports releases on the set list with their position.
class TSetListClicks : public QObject {
public:
    explicit TSetListClicks(std::function<void(QPoint)> onClick, QObject* parent)
        : QObject(parent), FOnClick(std::move(onClick)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            // The position is in the viewport's coordinates, the ones QListWidget::itemAt expects.
            FOnClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        // The release is never swallowed, so the list still handles it as usual.
        return false;
    }

private:
    std::function<void(QPoint)> FOnClick;
};

// Enter and Escape while a new set's name is typed.
class TNewSetKeys : public QObject {
public:
    TNewSetKeys(std::function<void()> enter, std::function<void()> escape, QObject* parent)
        : QObject(parent), FEnter(std::move(enter)), FEscape(std::move(escape)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter confirm the name.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FEnter();
            // Consumed, so the combo does not also act on the key.
            return true;
        }
        if (key == Qt::Key_Escape) {
            FEscape();
            return true;
        }
        return false;
    }

private:
    std::function<void()> FEnter;
    std::function<void()> FEscape;
};

QPlainTextEdit* Memo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    // 38 pixels gives the memo about two lines of text.
    memo->setFixedHeight(38);
    // Tab moves to the next field instead of putting a tab character into the text.
    memo->setTabChangesFocus(true);
    return memo;
}

// ---- the photo's own texts: shown in grey in an empty editor, with "from the photo" beside
// the field's name, so that the user sees what goes up and that typing replaces it.

QString TextOf(const QWidget* editor) {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) {
        return line->text();
    }
    // Every editor passed here is either a QLineEdit or a QPlainTextEdit; anything else would be
    // cast wrongly.
    return static_cast<const QPlainTextEdit*>(editor)->toPlainText();
}

QString OwnTextOf(const QWidget* editor) {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) {
        return line->placeholderText();
    }
    // The photo's own text is kept as the editor's placeholder, so it shows only while nothing is
    // typed.
    return static_cast<const QPlainTextEdit*>(editor)->placeholderText();
}

TMyLabel* OwnHintOf(const QWidget* editor) {
    // The label is found through the "ownHint" property that OwnHintFor sets; an editor without it
    // gives null.
    return qobject_cast<TMyLabel*>(editor->property("ownHint").value<QObject*>());
}

void RefreshOwnHint(const QWidget* editor) {
    if (TMyLabel* hint = OwnHintOf(editor)) {
        // The mark shows only while the field is empty and the photo has a text of its own: typing
        // hides it, and clearing the field brings it back.
        hint->setVisible(TextOf(editor).isEmpty() && !OwnTextOf(editor).isEmpty());
    }
}

void ShowOwnText(QWidget* editor, const QString& own) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // An empty own text clears the placeholder, and the refresh below then hides the mark.
        line->setPlaceholderText(own);
    } else {
        static_cast<QPlainTextEdit*>(editor)->setPlaceholderText(own);
    }
    RefreshOwnHint(editor);
}

TMyLabel* OwnHintFor(QWidget* editor, const char* name) {
    // The label is the editor's sibling, not its child, so that a layout can place it on the field
    // name's row.
    TMyLabel* hint =
        MakeLabel(editor->parentWidget(), {QStringLiteral("from the photo")},
                  {.pixels = 11, .italic = true, .ink = kGrey, .autoSize = true, .height = 16});
    hint->setObjectName(QLatin1String(name));
    hint->setToolTip(
        QStringLiteral("The photo's own metadata gives this text. Type to replace "
                       "it."));
    // Hidden until RefreshOwnHint finds an empty field with an own text.
    hint->hide();
    // Stored on the editor so that OwnHintOf, RefreshOwnHint and FieldNameRow can find the label
    // from the editor alone.
    editor->setProperty("ownHint", QVariant::fromValue<QObject*>(hint));
    // The grey text stays readable on the field's yellow.
    QPalette pal = editor->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    editor->setPalette(pal);
    return hint;
}

// A field's name with the mark at the right of its line.
QHBoxLayout* FieldNameRow(QWidget* name, const QWidget* editor) {
    auto* row = new QHBoxLayout;
    // The name takes the spare width and pushes the mark to the right end of the row; the editor's
    // mark must already exist, as BuildUploadEditors makes it before the layout is built.
    row->addWidget(name, 1);
    row->addWidget(OwnHintOf(editor));
    return row;
}

}  // namespace

// ---------------------------------------------------------------- building

bool TFrame_SaveUpload::AccountIsPro() const {
    // Without a session the account is never taken for a pro one.
    return FSession && FSession->IsPro();
}

TFrame_SaveUpload::~TFrame_SaveUpload() {
    // The workers are stopped and joined before the members they report to are destroyed.
    StopFlickrWork();
}

void TFrame_SaveUpload::BuildUploadPanel() {
    // The order matters: the editors must exist before they are connected and laid out, and the
    // final call empties and greys them until a selection fills them.
    InstallUploadDialogs();
    BuildUploadEditors();
    ConnectUploadEditors();
    LayOutUploadPanel();
    EnableMetadataEditors(false);
}

// The dialogs the upload run shows; tests replace them.
void TFrame_SaveUpload::InstallUploadDialogs() {
    // Each of these is a member, so a caller can set its own function after the page is built.
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };
    ShowUploadEndDialog = [this](const QString& address) {
        TEndForm form(this);
        // Mode 1 is the end dialog's upload mode; LastRunSummary has been set by UploadEnded
        // before this runs.
        form.SetMode(1);
        form.SetSummary(LastRunSummary);
        form.Target = address;
        return form.exec();
    };
    AskYesNo = [this](const QString& question) {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        // Plain text, so that file names or messages from Flickr are never read as rich text.
        box.setTextFormat(Qt::PlainText);
        return ExecModal(box) == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& message) {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), message,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        ExecModal(box);
    };
}

void TFrame_SaveUpload::BuildUploadEditors() {
    // Everything under the header lives in one body that a collapsed panel hides whole.
    panel_UploadBody = new QWidget(panel_UploadFlickr);
    QWidget* p = panel_UploadBody;
    // The fields' names; the second caption is the one for replacing photos.
    const TLabelLook fieldName = {.pixels = 12, .bold = true, .ink = kGrey, .height = 16};
    label_Title =
        MakeLabel(p, {QStringLiteral("Title:"), QStringLiteral("Replace titles:")}, fieldName);
    EB_Title = new QLineEdit(p);
    label_Descr = MakeLabel(
        p, {QStringLiteral("Description:"), QStringLiteral("Add to existing descriptions:")},
        fieldName);
    EB_Description = Memo(p);
    label_Tags =
        MakeLabel(p, {QStringLiteral("Tags:"), QStringLiteral("Add to existing tags:")}, fieldName);
    EB_Tags = Memo(p);
    // The marks are made here, before LayOutUploadPanel puts them on the field name rows.
    OwnHintFor(EB_Title, "label_OwnTitle");
    OwnHintFor(EB_Description, "label_OwnDescr");
    OwnHintFor(EB_Tags, "label_OwnTags");
    label_AddToSets = MakeLabel(p, {QStringLiteral("Add to sets:")}, fieldName);
    CB_Sets = new QComboBox(p);
    CB_Sets->addItem(QStringLiteral("Select set"));
    // Kept so that ShowSets can put the same placeholder back each time it refills the combo.
    FSetsPlaceholder = CB_Sets->itemText(0);
    label_SetsHdr = MakeLabel(p, {QStringLiteral("Photos will be added to:")},
                              {.pixels = 11, .ink = kGrey, .height = 15});
    TLabelLook newSet = kLink;
    newSet.pixels = 11;
    newSet.autoSize = true;
    newSet.height = 21;
    bt_NewSet = MakeLabel(p, {QStringLiteral("new set")}, newSet);
    LB_SetList = new QListWidget(p);
    // Room for three rows of 17 pixels plus 4 for the frame: 55 pixels.
    LB_SetList->setFixedHeight(3 * kSetRowHeight + 4);
    LB_SetList->setUniformItemSizes(true);
    menu_MoreFlickrOptions = MakeLabel(p, {QStringLiteral("More options")}, kPageLink);
    label_FlickrOptionsText = MakeLabel(p, {QStringLiteral("Safety, Privacy, Content type")},
                                        {.pixels = 11, .ink = kGrey, .height = 14});
    CB_Replace = new QCheckBox(QStringLiteral("Replace"), p);
    label_ExistingPhotosReplace =
        MakeLabel(p, {QStringLiteral("Replace existing photos with watermarked copies")},
                  {.pixels = 10, .ink = kGrey, .wrap = true, .autoSize = true});
    // Replace starts disabled, and bt_UploadFlickrClick replaces only when the box is enabled as
    // well as ticked.
    CB_Replace->setEnabled(false);
    label_ExistingPhotosReplace->setEnabled(false);
    bt_UploadFlickr = MakeLabel(p, {QStringLiteral("Upload photos")}, kActionButton);
    // The delegate draws the remove marks that LB_SetListClick answers.
    LB_SetList->setItemDelegate(new TSetRowDelegate(CB_Replace, LB_SetList));
    // The filter goes on the viewport because that is the widget a list's mouse events reach.
    LB_SetList->viewport()->installEventFilter(
        new TSetListClicks([this](QPoint at) { LB_SetListClick(at); }, LB_SetList));
}

void TFrame_SaveUpload::ConnectUploadEditors() {
    // textEdited fires only for the user's typing, not for setText, so the title's handler needs
    // no FShowingMetadata check.
    connect(EB_Title, &QLineEdit::textEdited, this, &TFrame_SaveUpload::EB_TitleChange);
    // A QPlainTextEdit has only textChanged, which also fires when the page fills the memo; its
    // handlers check FShowingMetadata for that reason.
    connect(EB_Description, &QPlainTextEdit::textChanged, this,
            &TFrame_SaveUpload::EB_DescriptionChange);
    connect(EB_Tags, &QPlainTextEdit::textChanged, this, &TFrame_SaveUpload::EB_TagsChange);
    // The marks follow every change, typed or set by the page.
    connect(EB_Title, &QLineEdit::textChanged, this, [this] { RefreshOwnHint(EB_Title); });
    connect(EB_Description, &QPlainTextEdit::textChanged, this,
            [this] { RefreshOwnHint(EB_Description); });
    connect(EB_Tags, &QPlainTextEdit::textChanged, this, [this] { RefreshOwnHint(EB_Tags); });
    // activated fires only for the user's choice, not for ShowSets setting the placeholder back.
    connect(CB_Sets, &QComboBox::activated, this, &TFrame_SaveUpload::CB_SetsChosen);
    connect(bt_NewSet, &TMyLabel::Click, this, &TFrame_SaveUpload::bt_NewSetClick);
    connect(menu_MoreFlickrOptions, &TMyLabel::Click, this,
            &TFrame_SaveUpload::menu_MoreFlickrOptionsClick);
    connect(CB_Replace, &QCheckBox::clicked, this, &TFrame_SaveUpload::CB_ReplaceClick);
    connect(bt_UploadFlickr, &TMyLabel::Click, this, &TFrame_SaveUpload::bt_UploadFlickrClick);
}

void TFrame_SaveUpload::LayOutUploadPanel() {
    auto* body = new QVBoxLayout(panel_UploadBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setContentsMargins(10, 0, 10, 6);
    body->setSpacing(1);
    // Each editor sits under a row with its name and its "from the photo" mark.
    body->addLayout(FieldNameRow(label_Title, EB_Title));
    body->addWidget(EB_Title);
    body->addLayout(FieldNameRow(label_Descr, EB_Description));
    body->addWidget(EB_Description);
    body->addLayout(FieldNameRow(label_Tags, EB_Tags));
    body->addWidget(EB_Tags);
    body->addWidget(label_AddToSets);
    body->addWidget(CB_Sets);
    auto* setsHeader = new QHBoxLayout;
    setsHeader->addWidget(label_SetsHdr, 1);
    setsHeader->addWidget(bt_NewSet);
    body->addLayout(setsHeader);
    body->addWidget(LB_SetList);
    body->addWidget(menu_MoreFlickrOptions);
    body->addWidget(label_FlickrOptionsText);
    body->addLayout(BuildOutputSettingsLink(panel_UploadBody, menu_UploadOutputSettings,
                                            label_UploadOutputSummary));
    connect(menu_UploadOutputSettings, &TMyLabel::Click, this,
            &TFrame_SaveUpload::menu_UploadOutputSettingsClick);
    auto* replace = new QHBoxLayout;
    replace->addWidget(CB_Replace);
    replace->addWidget(label_ExistingPhotosReplace, 1);
    body->addLayout(replace);
    // The stretch keeps the upload button at the bottom of the body however tall the panel is.
    body->addStretch(1);
    body->addWidget(bt_UploadFlickr);
    // The panel's own layout is taken to be a QVBoxLayout that already holds the header; the body
    // goes under it and takes the spare height.
    static_cast<QVBoxLayout*>(panel_UploadFlickr->layout())->addWidget(panel_UploadBody, 1);
}

// ---------------------------------------------------------------- read-outs

TThumbsView* TFrame_SaveUpload::View() const {
    // Null until PageShown has given the page the shared thumbnails.
    return FThumbs ? FThumbs->View : nullptr;
}

bool TFrame_SaveUpload::AccountReading() const {
    // False before the first read, when no job exists yet.
    return FReadJob && FReadJob->Running();
}

bool TFrame_SaveUpload::FlickrRunning() const {
    // Either kind of work counts, so bt_UploadFlickrClick starts no upload while a read still
    // waits.
    return AccountReading() || (FUpload && FUpload->Running());
}

void TFrame_SaveUpload::StopFlickrWork() {
    // Deleting the jobs stops and joins their workers, and drops what they still had to report.
    delete FReadJob;
    // Nulled so that the next read makes a new job and AccountReading reports false.
    FReadJob = nullptr;
    FReadRun.reset();
    FUpload.reset();
    // The pointer goes before the dialog it points into, so no hook reaches a destroyed dialog.
    FProgress = nullptr;
    FProgressDialog.reset();
    FUploadRun.reset();
}

// The read holds the page and the session as a run does, for as long as its worker waits on
// Flickr; the window repaints meanwhile, and Cancel (the status bar's, or Escape) abandons
// the request under way through the read's own flag, which no other request shares.
bool TFrame_SaveUpload::StartAccountRead(TAccountRead read,
                                         std::function<void(bool, const QString&)> ended) {
    // Refused with no session, while an upload or other run holds the session, or while a read is
    // already under way; the caller's ended is then not called.
    if (!FSession || FSession->Busy() || AccountReading()) {
        return false;
    }
    if (!FReadJob) {
        // One job, parented to the page, is reused for every read.
        FReadJob = new TWorkerJob(this);
    }
    TWorkerJob* job = FReadJob;
    // A new flag for each read, set when the job is stopped, so that the request under way sees
    // the cancel.
    auto cancel = TFlickrRequestOptions::NewCancelFlag();
    job->OnStop = [cancel] { cancel->store(true); };
    // The scope holds the page and session for the read; its stop callback is how Cancel reaches
    // the job.
    FReadRun = std::make_unique<TFlickrBusyScope>(this, FSession, true, [job] { job->Stop(); });
    // The second caption of the menu shows while the read waits.
    menu_UploadFlickr->SetCaptionIndex(1);
    FStatusBar.StartProcess(0);
    FStatusBar.ShowBar();
    TFlickr* flickr = &FSession->Client();
    // Shared by the worker and the end callback; it stays empty when the read succeeded.
    auto failure = std::make_shared<QString>();
    job->Start(
        [flickr, cancel, failure, read = std::move(read)] {
            TFlickrRequestOptions options;
            options.Cancel = cancel;
            try {
                // Any std::exception from the read becomes words for the person instead of leaving
                // the worker.
                read(*flickr, options);
            } catch (const std::exception& e) {
                *failure = FlickrFailureText(e);
            }
        },
        [this, job, failure, ended = std::move(ended)] {
            // Read before the scope is released below.
            const bool cancelled = job->StopRequested();
            // The page and session are freed before ended runs, so ended can show dialogs or start
            // another read.
            FReadRun.reset();
            FStatusBar.EndProcess(false);
            menu_UploadFlickr->SetCaptionIndex(0);
            if (cancelled) {
                // A cancel reports neither success nor a reason, so callers show nothing.
                ended(false, QString());
            } else {
                ended(failure->isEmpty(), *failure);
            }
        });
    return true;
}

void TFrame_SaveUpload::AccountReadFailed(const QString& reason) {
    // The detail is left empty; the reason goes into the explanation with a suggestion to retry.
    AskUser(kMsgInteractionError, QString(),
            reason + QStringLiteral("\n\nPlease try again in a moment."));
}

// ---------------------------------------------------------------- metadata

void TFrame_SaveUpload::ColourEditor(QWidget* editor, bool enabled) {
    QPalette pal = editor->palette();
    // Enabled fields are yellow and disabled ones light grey; Button colours the combo as well.
    pal.setColor(QPalette::Base, enabled ? kFieldYellow : kLightGrey);
    pal.setColor(QPalette::Button, enabled ? kFieldYellow : kLightGrey);
    editor->setPalette(pal);
}

void TFrame_SaveUpload::EnableMetadataEditors(bool enable) {
    // Set while the fields are cleared, so that the memos' textChanged does not write empty texts
    // into the metadata.
    FShowingMetadata = true;
    if (!enable) {
        for (QWidget* editor : std::initializer_list<QWidget*>{EB_Title, EB_Description, EB_Tags}) {
            ShowOwnText(editor, QString());
        }
        EB_Title->clear();
        EB_Description->clear();
        EB_Tags->clear();
        // The sets the photos would join are dropped with the texts, and the list and combo are
        // shown empty.
        FMeta.ClearSets();
        ShowSets(false);
    }
    FShowingMetadata = false;
    for (QWidget* w :
         std::initializer_list<QWidget*>{EB_Title, EB_Description, EB_Tags, LB_SetList, CB_Sets}) {
        w->setEnabled(enable);
        ColourEditor(w, enable);
    }
    menu_MoreFlickrOptions->setEnabled(enable);
    // A new set is offered only when the editors are on and the model allows another set.
    bt_NewSet->setEnabled(enable && FMeta.CanCreateSet());
}

// The set list as the model has it. A list changed by a row more keeps its scroll; one
// filled anew starts at the top.
void TFrame_SaveUpload::ShowSetList(bool keepScroll) {
    // Taken before the clear, which resets the scroll to the top.
    const int scrolled = LB_SetList->verticalScrollBar()->value();
    LB_SetList->clear();
    LB_SetList->addItems(FMeta.SetList());
    if (keepScroll) {
        LB_SetList->verticalScrollBar()->setValue(scrolled);
    }
}

// The set list and the sets on offer, the combo back at its placeholder.
void TFrame_SaveUpload::ShowSets(bool keepScroll) {
    ShowSetList(keepScroll);
    CB_Sets->clear();
    CB_Sets->addItem(FSetsPlaceholder);
    // The offered sets follow the placeholder, so combo index 1 is offered set 0.
    CB_Sets->addItems(FMeta.OfferedSets());
    CB_Sets->setCurrentIndex(0);
}

void TFrame_SaveUpload::ShowSelectionMetadata(bool several, int index, bool selecting) {
    for (TMyLabel* l : {label_Title, label_Descr, label_Tags}) {
        // Index 1 is the several-photos caption, such as "Replace titles:".
        l->SetCaptionIndex(several ? 1 : 0);
    }
    const TMetadataShown shown =
        FMeta.SelectionChanged(several, index, selecting, CB_Replace->isChecked());
    if (!shown.Enabled) {
        EnableMetadataEditors(false);
        return;
    }
    // Guarded so that filling the memos is not taken for typing.
    FShowingMetadata = true;
    ShowOwnText(EB_Title, shown.OwnTitle);
    ShowOwnText(EB_Description, shown.OwnDescription);
    ShowOwnText(EB_Tags, shown.OwnTags);
    EB_Title->setText(shown.Title);
    EB_Description->setPlainText(shown.Description);
    EB_Tags->setPlainText(shown.Tags);
    FShowingMetadata = false;
    ShowSets(false);
    // Enabling does not clear the texts just shown; only a disable clears.
    EnableMetadataEditors(true);
}

void TFrame_SaveUpload::EB_TitleChange() {
    FMeta.TitleTyped(EB_Title->text());
}

void TFrame_SaveUpload::EB_DescriptionChange() {
    if (!FShowingMetadata) {
        FMeta.DescriptionTyped(EB_Description->toPlainText());
    }
}

void TFrame_SaveUpload::EB_TagsChange() {
    if (!FShowingMetadata) {
        FMeta.TagsTyped(EB_Tags->toPlainText());
    }
}

// ---------------------------------------------------------------- sets

void TFrame_SaveUpload::CB_SetsChosen(int index) {
    if (CB_Sets->isEditable()) {
        return;  // a new set's name is being typed
    }
    // Choosing offered set 2 arrives as combo index 3.
    FMeta.ChooseOfferedSet(index - 1);  // the first item is the placeholder
    ShowSets(true);
}

void TFrame_SaveUpload::bt_NewSetClick() {
    if (CB_Sets->isEditable()) {
        return;
    }
    // The combo becomes its own name editor while a new set is typed; NewSetAbandoned turns it
    // back.
    CB_Sets->setEditable(true);
    // NoInsert keeps Enter from adding the typed name to the combo's items; the set goes to the
    // model instead.
    CB_Sets->setInsertPolicy(QComboBox::NoInsert);
    CB_Sets->setEditText(QString());
    CB_Sets->lineEdit()->setPlaceholderText(QStringLiteral("Enter new SET name here"));
    // The combo keeps the keyboard focus and hands keys to its editor without passing its
    // event filters: the keys are watched on both. The watcher goes with the editor.
    auto* keys = new TNewSetKeys([this] { NewSetEntered(); }, [this] { NewSetAbandoned(); },
                                 CB_Sets->lineEdit());
    CB_Sets->lineEdit()->installEventFilter(keys);
    CB_Sets->installEventFilter(keys);
    CB_Sets->setFocus();
}

void TFrame_SaveUpload::NewSetEntered() {
    // Read while the combo is still editable; once it is not, currentText gives the item's text
    // instead.
    const QString title = CB_Sets->currentText().trimmed();
    // The model gets the name even when it is empty; the button is checked again only for a real
    // name.
    FMeta.NewSetEntered(title);
    if (!title.isEmpty()) {
        bt_NewSet->setEnabled(FMeta.CanCreateSet());
    }
    NewSetAbandoned();
    // A set added by name keeps the list's scroll.
    ShowSets(true);
}

void TFrame_SaveUpload::NewSetAbandoned() {
    CB_Sets->setEditable(false);
    CB_Sets->setCurrentIndex(0);
}

void TFrame_SaveUpload::LB_SetListClick(QPoint position) {
    QListWidgetItem* row = LB_SetList->itemAt(position);
    // Only a click in the mark's column of a row removes its set, and only while marks are drawn
    // and the list is enabled; a click at x 20 only clears the selection.
    if (row && position.x() < kSetRowHeight && !CB_Replace->isChecked() &&
        LB_SetList->isEnabled()) {
        FMeta.RemoveListedSet(LB_SetList->row(row));
        ShowSets(true);
    }
    // Rows never stay selected: the list is a display with remove marks, not a choice.
    LB_SetList->clearSelection();
}

// ---------------------------------------------------------------- replace and options

void TFrame_SaveUpload::CB_ReplaceClick() {
    FMeta.ReplaceToggled(CB_Replace->isChecked());
    // The list is filled anew from the model after the toggle.
    ShowSetList(false);
    if (CB_Replace->isChecked()) {
        menu_MoreFlickrOptions->setEnabled(false);
        CB_Sets->setEnabled(false);
        LB_SetList->setEnabled(false);
        bt_NewSet->hide();
    } else {
        // Unticking enables the title, description and tags as well, which the tick did not
        // disable here.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 EB_Title, EB_Description, EB_Tags, menu_MoreFlickrOptions, CB_Sets, LB_SetList}) {
            w->setEnabled(true);
        }
        bt_NewSet->show();
    }
    // The delegate draws or drops the marks only when the rows are repainted.
    LB_SetList->viewport()->update();
    // Focus goes to the panel, away from the editors and lists the tick may have disabled.
    panel_UploadFlickr->setFocus();
}

void TFrame_SaveUpload::menu_MoreFlickrOptionsClick() {
    // Once the defaults are loaded the dialog opens at once, with no read.
    if (FMeta.AccountDefaults().PrefsLoaded) {
        ShowAccountOptions();
        return;
    }
    // The account's defaults are read first, once per account signed in.
    auto prefs = std::make_shared<TFlickrUploadOptions>();
    // If a read cannot start, the click does nothing.
    StartAccountRead(
        [prefs](TFlickr& flickr, const TFlickrRequestOptions& options) {
            *prefs = TUploadMeta::ReadAccountPrefs(flickr, options);
        },
        [this, prefs](bool read, const QString& failure) {
            if (read) {
                FMeta.KeepAccountPrefs(*prefs);
                ShowAccountOptions();
            } else if (!failure.isEmpty()) {
                AccountReadFailed(failure);
            }
        });
}

void TFrame_SaveUpload::ShowAccountOptions() {
    TFlickrUploadOptions values = FMeta.OptionsForSelection();
    // The dialog works on the copy, which reaches the model only when the dialog is accepted.
    TFlickrAdvOptDialog dialog(FMeta.AccountDefaults(), values, this);
    if (FMeta.SelectedItems().size() > 1) {
        // The second caption is the one for several photos.
        dialog.label_WhoSeePhoto->SetCaptionIndex(1);
    }
    if (ExecDialog(dialog) != QDialog::Accepted) {
        return;
    }
    FMeta.ApplyOptions(values);
}

// ---------------------------------------------------------------- the upload run

void TFrame_SaveUpload::bt_UploadFlickrClick() {
    TThumbsView* view = View();
    // A cancelled run may still wait for its last request: nothing new starts until it ends.
    if (!view || view->Count() == 0 || !FSession || FSession->Busy() || FlickrRunning()) {
        return;
    }
    // Additions still pending in the model are flushed before its sets go to the run.
    FMeta.FlushPendingAdditions();
    // Read before the progress dialog disables the window: a control under a disabled window
    // reports itself disabled, and the run would upload copies instead of replacing.
    const bool replace = CB_Replace->isEnabled() && CB_Replace->isChecked();
    // Refused at the question, nothing of the run has started yet.
    if (replace && !ConfirmReplace(*view)) {
        return;
    }
    // The progress dialog has the Cancel; the run holds the page and the session until its end.
    FUploadRun = std::make_unique<TFlickrBusyScope>(this, FSession);
    bt_SelectAll->hide();
    FProgressDialog = std::make_unique<TFlickrProgressDlg>(window(), 1);
    // The dialog is owned by FProgressDialog; FProgress is what the hooks test, and it is nulled
    // when the run ends.
    FProgress = FProgressDialog.get();
    FProgress->Start();
    FProgress->CentreOver(panel_MViewHolder);
    if (!FUpload) {
        // One thread object is kept and reused for later runs.
        FUpload = std::make_unique<TFlickrUploadThread>();
    }
    TFlickrUploadThread* upload = FUpload.get();
    connect(FProgress, &TFlickrProgressDlg::CancelPressed, this, [upload] { upload->Abort(); });
    // The record file is chosen by the account's NSID, so each account has its own.
    auto record = std::make_unique<TUploadRecord>(TUploadRecord::FileFor(FSession->Client().NSID));
    upload->Start(FSession->Client(), UploadPhotosOf(FBatch, *view), FMeta.Photosets(), replace,
                  std::move(record), UploadHooks(),
                  [this, replace](const TUploadRunResult& result, const TPhotosetList& sets) {
                      UploadEnded(result, sets, replace);
                  });
}

// What the run reports and asks, answered here on the window's thread while its worker goes.
TUploadRunHooks TFrame_SaveUpload::UploadHooks() {
    // Each hook tests FProgress, because it can fire when the progress dialog is already gone.
    TUploadRunHooks hooks;
    hooks.AskRetry = [this](const QString& file) {
        // The question names only the file, not its folder.
        return AskUser(kMsgUploadingError, QFileInfo(file).fileName(), QString());
    };
    hooks.FileProgress = [this](qint64 position, qint64 total) {
        if (FProgress) {
            FProgress->SetFileProgress(position, total);
        }
    };
    // Started when the hooks are built, just before the run starts, so elapsed time counts from
    // the run's start.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    hooks.TotalProgress = [this, clock](qint64 position, qint64 total) {
        if (FProgress) {
            FProgress->SetTotalProgress(position, total);
            FProgress->SetStatus(PhotoOfText(position, total, clock->elapsed()));
        }
    };
    hooks.Waiting = [this](int seconds) {
        if (FProgress) {
            FProgress->SetStatus(
                QStringLiteral("Flickr is busy: trying again in %1 s...").arg(seconds));
        }
    };
    hooks.AskSkipUploaded = [this](int count) {
        return AskYesNo(QStringLiteral("%1 of these photos were uploaded to this Flickr account "
                                       "before. Skip them? (They still join their sets.)")
                            .arg(count));
    };
    hooks.Message = [this](const QString& message) { ShowMessage(message); };
    hooks.PhotoSent = [this](int item) {
        if (TBatchItem* sent = FBatch.Item(item)) {
            // A photo sent needs no save at exit, so its Changed flag is cleared.
            sent->Changed = false;  // on Flickr now: nothing is lost at exit
        }
    };
    // The output settings are taken once, as the run starts.
    hooks.Output = UploadOutputSettings();
    return hooks;
}

void TFrame_SaveUpload::UploadEnded(const TUploadRunResult& result, const TPhotosetList& sets,
                                    bool replace) {
    // The run's sets replace the model's, so sets it created now have their ids.
    FMeta.Photosets() = sets;  // the sets made by the run, with their ids
    LastRunSummary = UploadSummary(result, replace);
    FProgress = nullptr;
    FProgressDialog.reset();
    // The upload's hold on the session goes before the read below, which StartAccountRead refuses
    // while the session is busy.
    FUploadRun.reset();
    bt_SelectAll->show();
    // The selection may have grown during the run, and the editors follow it.
    SelectionGrew();  // a run with nothing selected selected them all: the editors follow
    // The month's volume left is read again before the end dialog says the run is done.
    auto readout = std::make_shared<TAccountReadout>();
    // The result is captured by value because this lambda can run after the caller's result is
    // gone.
    const auto ended = [this, readout, result](bool read, const QString&) {
        if (read) {
            FMeta.ShowAccount(*readout);
            LE_LeftMonth->setText(FMeta.LeftMonthText());
        }
        // A cancelled run still refreshes the quota but gets no end dialog.
        if (!result.Cancelled) {
            OfferUploadEnd(result.Ids);
        }
    };
    const bool reading = StartAccountRead(
        [readout](TFlickr& flickr, const TFlickrRequestOptions& options) {
            *readout = TUploadMeta::ReadAccount(flickr, false, options);
        },
        ended);
    // When no read can start, the end dialog is still offered, without a new quota.
    if (!reading) {
        ended(false, QString());
    }
}

// Replacing overwrites the photos on Flickr for good: the person says yes first.
bool TFrame_SaveUpload::ConfirmReplace(const TThumbsView& view) {
    // With nothing selected the run sends every photo: 0 selected of 8 asks about 8.
    const int count = view.SelectedCount() > 0 ? view.SelectedCount() : view.Count();
    return AskYesNo(QStringLiteral("Replace %1 photo(s) on Flickr with their watermarked "
                                   "copies? The photos now on Flickr are overwritten; this "
                                   "cannot be undone.")
                        .arg(count));
}

// The end dialog of a finished run, with the uploader edit address of the photos sent.
void TFrame_SaveUpload::OfferUploadEnd(const QString& ids) {
    const QString address =
        FSession->Client().Config.WebHost + QStringLiteral("/tools/uploader_edit.gne?ids=") + ids;
    switch (ShowUploadEndDialog(address)) {
        case TEndForm::mrClose:
            // The end dialog's Close result closes the whole window.
            window()->close();
            break;
        case TEndForm::mrNewBatch:
            // For a new batch the upload panel is closed, the batch is restarted and the first
            // page comes up.
            ShowUploadPanel(false);
            Q_EMIT OnNewBatch();
            Q_EMIT OnGotoPage(0);
            break;
        // Any other result leaves the page as it is.
        default:
            break;
    }
}
