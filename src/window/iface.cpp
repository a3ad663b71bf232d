/*
 * Builds and runs the program's main window. The header holds the logo, the four page tabs and the
 * account frame; the pages share one batch, config and status bar. GotoPage holds every rule for
 * moving between pages: a run blocks it, pages that need a batch stay shut without one, and
 * unapplied layers are asked about. ShowTabsReach makes the tabs look open or shut by the same
 * batch rule. Keyboard shortcuts, drag-and-drop and the thumbnail handlers all enter through the
 * same page methods as their mouse counterparts. A 250 ms timer keeps the batch record written;
 * batches left unclosed are offered back once, after the window first shows.
 */
#include "window/iface.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "accounts/frm_flickr.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/errdlg.h"
#include "controls/frm_statbar.h"
#include "controls/messageids.h"
#include "controls/modalexec.h"
#include "controls/photoviewdlg.h"
#include "controls/runguard.h"
#include "controls/uistyle.h"
#include "core/appflags.h"
#include "core/datafolder.h"
#include "core/fsutil.h"
#include "core/photopool.h"
#include "help/frm_help.h"
#include "imaging/formats.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "watermark/frm_WTM.h"

namespace {

// The product logo: a drop-shaped mark over a photo corner, and the name.
QPixmap AppLogo() {
    // The left 40 x 44 of this canvas also serves as the window icon.
    QPixmap pixmap = SharpPixmap(180, 44);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(2, 4, 36, 36), 8, 8);
    // A stylised photo with a watermark band across it.
    p.setBrush(Qt::white);
    QPainterPath hill;
    hill.moveTo(8, 32);
    hill.lineTo(17, 20);
    hill.lineTo(23, 27);
    hill.lineTo(27, 23);
    hill.lineTo(33, 32);
    hill.closeSubpath();
    p.drawPath(hill);
    p.drawEllipse(QPointF(27, 13), 3.2, 3.2);
    p.setBrush(QColor(255, 255, 255, 140));
    // A white band at alpha 140 across the mark, so the hill shows through it.
    p.drawRect(QRectF(2, 24, 36, 5));
    p.setPen(kGrey);
    p.setFont(Tahoma(20, true));
    p.drawText(QRect(46, 4, 150, 36), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Brontail"));
    // Measured with a trailing space so the second word starts one space after the name.
    const int nameWidth =
        QFontMetrics(Tahoma(20, true)).horizontalAdvance(QStringLiteral("Brontail "));
    p.setPen(kAccent);
    p.drawText(QRect(46 + nameWidth, 4, 60, 36), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Pro"));
    return pixmap;
}

// A thumbnail's tool tip: the photo's name, its size and the folder it came from.
QString PhotoToolTip(const TBatchItem& item, QSize pixels) {
    // Sets and items with no current file show only their title.
    if (item.IsSet || item.CurrentPath.isEmpty()) {
        return item.Title;
    }
    const QFileInfo source(item.SourcePath.isEmpty() ? item.CurrentPath : item.SourcePath);
    // A negative size is taken as 0. From 100 KB up the size is shown in MB with one decimal
    // (150000 bytes gives "0.1 MB"); below that it is rounded up to whole KB (5000 bytes gives "5
    // KB").
    const qint64 bytes = std::max<qint64>(0, FileSizeOf(item.CurrentPath));
    const QString size = bytes >= 100 * 1024
                             ? QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1)
                             : QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    // Names the system holds that are not UTF-8 show a replacement character, not our own
    // stand-ins for their bytes.
    QStringList lines{item.Title.isEmpty() ? DisplayPath(source.fileName()) : item.Title};
    // The pixel line appears only when the thumbnail knows the original size.
    if (pixels.isValid()) {
        lines << QStringLiteral("%1 × %2 pixels, %3")
                     .arg(pixels.width())
                     .arg(pixels.height())
                     .arg(size);
    } else {
        lines << size;
    }
    lines << DisplayPath(source.absolutePath());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString RestoreQuestionText(const TLeftBatch& left) {
    // One photo reads "1 photo"; the date follows the user's locale in its short format.
    const QString photos =
        left.Photos == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(left.Photos);
    return QStringLiteral("Restore the batch from %1: %2, %3 watermarked?")
        .arg(QLocale().toString(left.Saved, QLocale::ShortFormat), photos)
        .arg(left.Watermarked);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      FConfig(std::make_unique<TBTConfig>()),
      FBatch(std::make_unique<TBatch>()),
      FSession(std::make_unique<TFlickrSession>()) {
    setWindowTitle(Caption());
    // Short enough for a 1920 x 1080 screen at 200 % with the desktop's bar and the title bar
    // (960 x 540 device-independent pixels in all): the pages' tool columns scroll instead.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(952, 653);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFont(Tahoma(11, true));
    setAcceptDrops(true);

    // The pixel limit and worker count are set from the config before any page is built.
    imaging::SetPixelLimit(FConfig->MaxPixels());
    SetPhotoWorkers(FConfig->Workers());
    FBatch->BatchesFolder = DataFolder() + QStringLiteral("batches/");
    // Other windows' batches stay; what a program left without closing is offered back.
    FLeftBatches = SweepBatchFolders(FBatch->BatchesFolder);

    InstallQuestions();
    // The header comes before the pages because BuildPages wires frm_Flickr, which the header
    // creates.
    BuildHeader();
    BuildPages();

    auto* layout = new QVBoxLayout(this);
    // One pixel all round for the window's grey line.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(panel_FormHeader);
    layout->addWidget(panel_PagesHolder, 1);
    layout->addWidget(frm_StatBar);

    connect(&FTabList, &TTabList::OnChange, this, &TForm1::TabsChanged);
    FTabList.PagesHolder = panel_PagesHolder;
    const struct {
        TMyLabel* tab;
        TPageFrame* page;
        bool acceptsFiles, needsBatch, showsStatusBar;
    } tabs[] = {
        {tab_ImportEdit, frm_ImportEdit, true, false, true},
        {tab_WTM, frm_WTM, false, true, true},
        {tab_SaveUpload, frm_SaveUpload, false, true, true},
        {tab_Help, frm_Help, false, false, false},
    };
    // Each tab's Tag is its index, which tab_Click passes to GotoPage, so the order of tabs has to
    // match the page constants from pgImportEdit to pgHelp.
    for (const auto& t : tabs) {
        TTabInfo& info = FTabList.Add();
        info.Tab = t.tab;
        t.tab->Tag = FTabList.Count() - 1;
        info.PageFrame = t.page;
        info.AcceptsFiles = t.acceptsFiles;
        info.NeedsBatch = t.needsBatch;
        info.ShowsStatusBar = t.showsStatusBar;
        connect(t.tab, &TMyLabel::Click, this, [this, tab = t.tab] { tab_Click(tab); });
    }
    FTabList.SetCurrent(pgImportEdit);

    // One hover colour for every label the window holds; labels made later keep their own.
    for (TMyLabel* label : findChildren<TMyLabel*>()) {
        label->SetHotTrackColor(kHover);
    }
    const QPixmap logo = AppLogo();
    const qreal ratio = logo.devicePixelRatio();
    // The icon is the left 40 x 44 of the logo in logical pixels; at a device ratio of 2 that is
    // 80 x 88 device pixels.
    setWindowIcon(QIcon(logo.copy(0, 0, qRound(40 * ratio), qRound(44 * ratio))));
    // The geometry is stored as base64; an empty or unreadable value leaves the size set above.
    restoreGeometry(QByteArray::fromBase64(
        FConfig->ReadString(kCommonSection, kWindowGeometry, QString()).toLatin1()));
    BuildShortcuts();

    // While a long run works, what it uses stays as it was: no page switch, no sign-out.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape stays off except while a cancellable run goes.
    cancel->setEnabled(false);
    connect(cancel, &QShortcut::activated, frm_StatBar, &TFrame_StatBar::CancelFromKeyboard);
    // Tabs and the account panel are disabled for the whole run, and the batch record is written
    // when it ends.
    TRunGuard::WindowHook = [this, cancel](bool running, bool cancellable) {
        panel_TabsHolder->setEnabled(!running);
        panel_Flickr->setEnabled(!running);
        frm_StatBar->ShowCancel(running && cancellable);
        cancel->setEnabled(running && cancellable);
        if (!running) {
            FBatch->SaveRecord();
        }
    };
    // The batch record follows every change, so that a crash or a power cut loses nothing;
    // it is written only when the batch differs from what was written last.
    auto* recordTimer = new QTimer(this);
    recordTimer->setInterval(250);
    // Each tick also refreshes the tabs' look, since photos can be added or removed at any time.
    connect(recordTimer, &QTimer::timeout, this, [this] {
        FBatch->SaveRecord();
        ShowTabsReach();
    });
    recordTimer->start();
}

TForm1::~TForm1() {
    // Flickr work stops while the session still exists; the session goes only after this body
    // ends. The hook is cleared because it captures this window.
    frm_ImportEdit->StopFlickrWork();  // their workers use the session's client
    frm_SaveUpload->StopFlickrWork();
    TRunGuard::WindowHook = nullptr;
    // The batch is closed before it and the config are released.
    FBatch->CloseBatch();
    FBatch.reset();
    FConfig.reset();
}

void TForm1::InstallQuestions() {
    ErrorDlg = new TErrorDlg(this);
    AskUser = [this](int id) {
        ErrorDlg->SelectMessage(id);
        return ErrorDlg->Execute();
    };
    AskRestore = [this](const TLeftBatch& left) {
        QMessageBox box(QMessageBox::Question, Caption(), RestoreQuestionText(left),
                        QMessageBox::NoButton, this);
        box.setInformativeText(QStringLiteral(
            "The program ended without closing while this batch was open. Discard deletes its "
            "working copies; your original photos are never touched."));
        QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        QPushButton* discard =
            box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        // Closing the box decides nothing: the batch is offered again at the next start.
        QPushButton* later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box.setDefaultButton(restore);
        box.setEscapeButton(later);
        ExecModal(box);
        // Only Restore and Discard decide; any other way out, Escape included, gives raLater.
        return box.clickedButton() == restore   ? raRestore
               : box.clickedButton() == discard ? raDiscard
                                                : raLater;
    };
    AskDiscardChanges = [this](int changed) {
        QMessageBox box(
            QMessageBox::Warning, Caption(),
            (changed == 1 ? QStringLiteral("1 edited or watermarked photo is")
                          : QStringLiteral("%1 edited or watermarked photos are").arg(changed)) +
                QStringLiteral(" not saved or uploaded yet. The batch is deleted "
                               "when the program closes."),
            QMessageBox::NoButton, this);
        QPushButton* close =
            box.addButton(QStringLiteral("Close without saving"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        ExecModal(box);
        // Only "Close without saving" lets the window close.
        return box.clickedButton() == close;
    };
}

// Keys for what the pages offer by mouse. Each goes through the same handler as its click,
// so the page rules (and the run guard) apply as they do there.
void TForm1::BuildShortcuts() {
    // Every shortcut checks the run guard itself, so no key acts while a run goes.
    const auto add = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [action] {
            if (!TRunGuard::Active()) {
                action();
            }
        });
    };
    const int pageKeys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    // pageKeys is indexed by page value, which fits the four pages numbered from zero: Ctrl+1 is
    // pgImportEdit, Ctrl+4 is pgHelp.
    for (int page = pgImportEdit; page <= pgHelp; ++page) {
        add(QKeySequence(Qt::CTRL | pageKeys[page]), [this, page] { GotoPage(page); });
    }
    add(QKeySequence(Qt::Key_F1), [this] { GotoPage(pgHelp); });
    add(QKeySequence::Open, [this] { AddFilesFromKeyboard(); });
    add(QKeySequence::Save, [this] { SaveFromKeyboard(); });
}

// Ctrl+O: "Add files from computer", from whichever page (the Import/Edit page shows then).
void TForm1::AddFilesFromKeyboard() {
    GotoPage(pgImportEdit);
    const TImportEditControls& page = frm_ImportEdit->Controls();
    // The page is checked again after GotoPage, which can refuse; the command runs only if its
    // menu entry is enabled and visible.
    if (CurrentPage() == pgImportEdit && page.menu_fromComputer->isEnabled() &&
        page.menu_fromComputer->isVisibleTo(frm_ImportEdit)) {
        frm_ImportEdit->menu_fromComputerClick();
    }
}

// Ctrl+S: on to the Save/Upload page with its save panel open; pressed there, saves.
void TForm1::SaveFromKeyboard() {
    GotoPage(pgSaveUpload);
    if (CurrentPage() != pgSaveUpload) {
        return;  // no batch yet, or the user chose to stay
    }
    // The first press opens the save panel; a press with the panel open saves, but only while the
    // Save button is enabled.
    if (!frm_SaveUpload->SavePanelOpen()) {
        frm_SaveUpload->menu_SaveToDiskClick();
    } else if (frm_SaveUpload->Controls().bt_Save->isEnabled()) {
        frm_SaveUpload->bt_SaveClick();
    }
}

// A double-click on a thumbnail: the photo as it is now, as large as the screen allows.
void TForm1::OpenPhotoLarge(int thumbnail) {
    const TBatchItem* item = FBatch->Item(FThumbs.View->ImageId(thumbnail));
    // An unknown id gives a null item, and a missing file ends here without a message.
    if (TRunGuard::Active() || !item || item->IsSet || item->CurrentPath.isEmpty() ||
        !QFileInfo::exists(item->CurrentPath)) {
        return;  // a Flickr set or listed photo has no picture here to show
    }
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 960);
    // Without a screen, 1280 x 960 is assumed; the viewer gets 90 %, so a 1920 x 1080 available
    // area gives 1728 x 972.
    TPhotoViewDlg view(item->CurrentPath, screen.size() * 9 / 10, this);
    if (!view.Loaded()) {
        QMessageBox::warning(this, Caption(),
                             QStringLiteral("The photo could not be shown: %1").arg(view.Error()));
        return;
    }
    ExecModal(view);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag makes the offer happen once in the window's life, however often it is shown again.
    if (!FLeftBatchesOffered) {
        FLeftBatchesOffered = true;
        // After the window is on screen, so that the question has it as its parent.
        QTimer::singleShot(0, this, &TForm1::OfferLeftBatches);
    }
}

void TForm1::OfferLeftBatches() {
    // Each batch leaves the list before it is asked about, so Later skips it until the next start.
    // The loop ends when the batch gets photos or a run starts; a restore that fails shows its
    // reason and goes on to the next batch.
    while (!FLeftBatches.empty() && FBatch->IsEmpty() && !TRunGuard::Active()) {
        const TLeftBatch left = FLeftBatches.front();
        FLeftBatches.erase(FLeftBatches.begin());
        const TRestoreAnswer answer = AskRestore(left);
        if (answer == raDiscard) {
            DiscardLeftBatch(left.Folder);
        } else if (answer == raRestore) {
            TSkippedPhotos lost;
            QString why;
            if (FBatch->Restore(left.Folder, &lost, &why)) {
                GotoPage(pgImportEdit);
                frm_ImportEdit->ShowRestoredBatch(lost);
                return;  // the others wait for the next start
            }
            QMessageBox box(QMessageBox::Warning, Caption(),
                            QStringLiteral("The batch cannot be restored: %1.").arg(why),
                            QMessageBox::Ok, this);
            ExecModal(box);
        }
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    const int changed = FBatch->ChangedCount();
    // Cancelling keeps the window open, and the geometry is then not saved.
    if (changed > 0 && !AskDiscardChanges(changed)) {
        event->ignore();
        return;
    }
    FConfig->WriteString(kCommonSection, kWindowGeometry,
                         QString::fromLatin1(saveGeometry().toBase64()));
    QWidget::closeEvent(event);
}

QString TForm1::Caption() {
    // The caption is the application name with a fixed version text.
    return QCoreApplication::applicationName() + QStringLiteral(" (ver. ") + QStringLiteral("1") +
           QStringLiteral(".") + QStringLiteral("0") + QStringLiteral(")");
}

void TForm1::BuildHeader() {
    panel_FormHeader = new TMyPanel(this);
    panel_FormHeader->setFixedHeight(64);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 6, 0, 0);
    row->setSpacing(8);

    img_AppLogo = new QLabel(panel_FormHeader);
    img_AppLogo->setPixmap(AppLogo());
    img_AppLogo->setAlignment(Qt::AlignTop);
    row->addWidget(img_AppLogo, 0, Qt::AlignTop);

    panel_TabsHolder = new TMyPanel(panel_FormHeader);
    auto* tabs = new QHBoxLayout(panel_TabsHolder);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(3);
    // White on blue (the page shown: on the accent colour), lighter under the mouse once a
    // tab is not the current one.
    const TLabelLook tabLook = {.pixels = 13,
                                .bold = true,
                                .ink = Qt::white,
                                .fill = kBlue,
                                .radius = 5,
                                .centred = true,
                                .height = 28,
                                .hotColour = kHover,
                                .hand = true};
    tab_ImportEdit = MakeLabel(panel_TabsHolder, {QStringLiteral("Import/Edit Images")}, tabLook);
    tab_WTM = MakeLabel(panel_TabsHolder, {QStringLiteral("Add Watermark")}, tabLook);
    tab_SaveUpload = MakeLabel(panel_TabsHolder, {QStringLiteral("Save/Upload")}, tabLook);
    tab_Help = MakeLabel(panel_TabsHolder, {QStringLiteral("Help")}, tabLook);
    for (TMyLabel* tab : {tab_ImportEdit, tab_WTM, tab_SaveUpload, tab_Help}) {
        // Each tab is as wide as its caption plus 16 pixels.
        tab->setFixedWidth(QFontMetrics(tab->font()).horizontalAdvance(tab->Caption()) + 16);
        tabs->addWidget(tab, 0, Qt::AlignBottom);
    }
    tabs->addStretch(1);
    row->addWidget(panel_TabsHolder, 1, Qt::AlignBottom);

    panel_Flickr = new TMyPanel(panel_FormHeader);
    panel_Flickr->setFixedWidth(208);
    auto* account = new QVBoxLayout(panel_Flickr);
    account->setContentsMargins(0, 0, 0, 0);
    frm_Flickr = new TFrame_Flickr(*FSession, panel_Flickr);
    account->addWidget(frm_Flickr);
    row->addWidget(panel_Flickr);

    shape_ActivePage = new QWidget(panel_FormHeader);
    shape_ActivePage->setFixedHeight(5);
    shape_ActivePage->setAutoFillBackground(true);
    QPalette linePalette = shape_ActivePage->palette();
    linePalette.setColor(QPalette::Window, kAccent);
    shape_ActivePage->setPalette(linePalette);

    auto* column = new QVBoxLayout(panel_FormHeader);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row, 1);
    column->addWidget(shape_ActivePage);
}

void TForm1::BuildPages() {
    frm_StatBar = new TFrame_StatBar(this);
    frm_StatBar->setFixedHeight(16);
    panel_PagesHolder = new TMyPanel(this);
    auto* pages = new QVBoxLayout(panel_PagesHolder);
    pages->setContentsMargins(0, 0, 0, 0);
    frm_ImportEdit = new TFrame_ImportEdit(*FConfig, *frm_StatBar, *FBatch, panel_PagesHolder);
    frm_WTM = new TFrame_WTM(*FConfig, *frm_StatBar, *FBatch, panel_PagesHolder);
    frm_SaveUpload = new TFrame_SaveUpload(*FConfig, *frm_StatBar, *FBatch, panel_PagesHolder);
    // Key releases on the Save/Upload page go to the Import/Edit page's thumbnail handler.
    frm_SaveUpload->ImportKeyUp = [this](QKeyEvent* event) { frm_ImportEdit->MViewKeyUp(event); };
    frm_SaveUpload->AskUser = [this](int id, const QString& detail, const QString& explanation) {
        ErrorDlg->SelectMessage(id);
        ErrorDlg->Detail = detail;
        // An empty explanation leaves the label's caption as it is.
        if (!explanation.isEmpty()) {
            ErrorDlg->label_Expl->SetCaption(explanation);
        }
        return ErrorDlg->Execute();
    };
    connect(frm_SaveUpload, &TFrame_SaveUpload::OnNewBatch, this,
            [this] { frm_ImportEdit->SetImportMode(imEmpty); });
    frm_Help = new TFrame_Help(panel_PagesHolder);
    // Every page starts hidden; TabsChanged shows the active one.
    for (TPageFrame* page :
         std::initializer_list<TPageFrame*>{frm_ImportEdit, frm_WTM, frm_SaveUpload, frm_Help}) {
        pages->addWidget(page);
        page->hide();
    }
    FThumbs.View = frm_ImportEdit->Thumbnails();
    FThumbs.Draw = [page = frm_ImportEdit](QPainter& painter, int index, const QRect& cell) {
        page->MViewImageDraw(painter, index, cell);
    };
    FThumbs.View->ToolTipFor = [this](int thumbnail) {
        const TBatchItem* item = FBatch->Item(FThumbs.View->ImageId(thumbnail));
        // An unknown item gives an empty tool tip.
        return item ? PhotoToolTip(*item, FThumbs.View->Thumb(thumbnail).Original) : QString();
    };
    FThumbs.View->OnOpen = [this](int thumbnail) { OpenPhotoLarge(thumbnail); };
    connect(frm_WTM, &TFrame_WTM::OnGotoPage, this, &TForm1::GotoPage);

    // The account frame switches the pages' Flickr commands and is asked before it acts.
    frm_Flickr->FlickrCommands.push_back(
        [page = frm_ImportEdit](bool on) { page->EnableFlickrImport(on); });
    frm_Flickr->FlickrCommands.push_back(
        [page = frm_SaveUpload](bool on) { page->EnableUploadCommand(on); });
    frm_Flickr->BeforeLoginAction = [this] {
        frm_SaveUpload->Meta().ForgetAccountPrefs();
        frm_SaveUpload->CloseUploadPanel();
    };
    frm_SaveUpload->SetSession(FSession.get());
    frm_ImportEdit->SetSession(FSession.get());
    frm_ImportEdit->EnableLoginLink = [this](bool on) { frm_Flickr->EnableLoginLink(on); };
    // These function objects let other code read the import mode and the account, and start the
    // login, without knowing these frames.
    ImportFromFlickrDone = [this] { return frm_ImportEdit->ImportMode() == imFlickrImported; };
    AccountSignedInPro = [this] { return FSession->SignedIn() && FSession->IsPro(); };
    AccountLoginAction = [this] { frm_Flickr->label_LoginActionClick(); };
    connect(frm_Flickr, &TFrame_Flickr::LoginActionClicked, this,
            &TForm1::frm_Flickrlabel_LoginActionClick);
    connect(frm_SaveUpload, &TFrame_SaveUpload::OnGotoPage, this, &TForm1::GotoPage);
}

void TForm1::tab_Click(TMyLabel* tab) {
    GotoPage(tab->Tag);
    ShowTabsReach();
}

void TForm1::GotoPage(int index) {
    // The checks run in order: a run blocks all moves; the current page and indexes out of range
    // do nothing; a page that needs a batch stays shut while the batch is empty or Flickr photos
    // are only being browsed.
    if (TRunGuard::Active()) {
        return;  // a run is using this page
    }
    if (index == FTabList.CurrentIndex || index < 0 || index >= FTabList.Count()) {
        return;
    }
    if (FTabList.At(index).NeedsBatch && (FBatch->IsEmpty() || FBatch->FlickrBrowsing)) {
        return;
    }
    if (FTabList.CurrentIndex == pgWTM && index == pgSaveUpload && AppFlags().LayersNotApplied) {
        // Leaving the watermark page for Save/Upload with unapplied layers goes on only on the
        // dialog's first button, and the flag is then cleared so the question comes once.
        if (AskUser(kMsgLayersNotApplied) != TErrorDlg::mrBT1) {
            return;
        }
        AppFlags().LayersNotApplied = false;
    }
    if (FTabList.CurrentIndex == pgSaveUpload && index == pgImportEdit) {
        frm_SaveUpload->CloseUploadPanel();
    }
    FTabList.SetCurrent(index);
}

void TForm1::TabsChanged() {
    for (int i = 0; i < FTabList.Count(); ++i) {
        TTabInfo& info = FTabList.At(i);
        // Inactive pages are disabled as well as hidden; the active page decides whether the
        // status bar shows.
        info.PageFrame->setEnabled(info.Active);
        info.PageFrame->setVisible(info.Active);
        if (info.Active) {
            info.PageFrame->PageShown(FThumbs);
            frm_StatBar->setVisible(info.ShowsStatusBar);
        }
    }
    ShowTabsReach();
}

void TForm1::ShowTabsReach() {
    // Only the look: a click still goes through GotoPage, whose rules read the batch as it is
    // now, so a tab clicked right after photos were added opens at once.
    const bool browsing = FBatch->FlickrBrowsing;
    const bool reachable = !FBatch->IsEmpty() && !browsing;
    const QString why = browsing ? QStringLiteral("Import the Flickr photos you chose first")
                                 : QStringLiteral("Add photos on the Import/Edit page first");
    for (int i = 0; i < FTabList.Count(); ++i) {
        TTabInfo& info = FTabList.At(i);
        const bool open = info.Active || !info.NeedsBatch || reachable;
        // Active is the accent colour, open is blue, shut is kTabClosed; the colour is set only on
        // a change, since this also runs on every tick of the 250 ms timer.
        const QColor colour = info.Active ? kAccent : open ? kBlue : kTabClosed;
        if (info.Tab->Color() != colour) {
            info.Tab->SetColor(colour);
        }
        info.Tab->SetHotTrackInUse(!info.Active && open);
        info.Tab->setToolTip(open ? QString() : why);
    }
}

bool TForm1::CurrentAcceptsFiles() {
    // Files are taken only while no run goes and the current page accepts them; of the four pages
    // only Import/Edit does.
    return !TRunGuard::Active() && FTabList.CurrentIndex >= 0 &&
           FTabList.At(FTabList.CurrentIndex).AcceptsFiles;
}

void TForm1::frm_Flickrlabel_LoginActionClick() {
    // The question comes only when a Pro account is signed in and its Flickr photos were imported;
    // Cancel stops, and any other answer goes on to the login action.
    if (AccountSignedInPro() && ImportFromFlickrDone()) {
        if (AskUser(kMsgChangeUser) == TErrorDlg::mrCancel) {
            return;
        }
    }
    AccountLoginAction();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Only Ctrl+A with no other modifier goes to the thumbnails, and only when they have a key
    // handler.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier && FThumbs.View &&
        FThumbs.View->OnKeyDown && !TRunGuard::Active()) {
        FThumbs.View->OnKeyDown(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (CurrentAcceptsFiles() && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!CurrentAcceptsFiles()) {
        return;
    }
    QStringList files;
    // URLs that are not local files are dropped; if none is left, the drop is not accepted.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    if (!files.isEmpty()) {
        frm_ImportEdit->FilesDropped(files);
        event->acceptProposedAction();
    }
}

bool TForm1::event(QEvent* event) {
    // The first activation of the window starts the automatic login, once.
    if (event->type() == QEvent::WindowActivate && AppFlags().FirstActivation) {
        AppFlags().FirstActivation = false;
        frm_Flickr->AutoLogin();
    }
    return QWidget::event(event);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The window's frame shows as one grey line: the window system keeps its title bar and
    // sizing, and the client area draws the line along its own edge.
    QPainter painter(this);
    painter.setPen(kGrey);
    // Shrunk by one pixel so the line falls on the one-pixel margin the layout leaves.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
