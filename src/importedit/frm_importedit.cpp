/*
 * The page where photos are gathered into the batch (from files, dropped paths, a restored batch
 * or a Flickr browse) and where the selected ones are rotated, resized or reverted. SetImportMode
 * decides which panels, captions and commands each state shows. Each thumbnail in MView carries
 * its batch item's index as its image id, and that id is how selection reaches the batch. Every
 * edit run goes through EnableTools(false), a TRunGuard scope and then AfterRun. Two Tag fields
 * serve as flags: menu_Resize->Tag is 1 while the resize panel is open, and menu_fromFlickr->Tag
 * is 0 only while Flickr adding is still allowed.
 */
#include "importedit/frm_importedit.h"

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "accounts/engine/flickrsession.h"
#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "controls/digitsedit.h"
#include "controls/errdlg.h"
#include "controls/frm_statbar.h"
#include "controls/modalexec.h"
#include "controls/runguard.h"
#include "controls/scrollcolumn.h"
#include "controls/uistyle.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "flickr/dFlickr.h"
#include "imaging/formats.h"
#include "imaging/thumbnail.h"
#include "importedit/engine/addrun.h"
#include "importedit/engine/editruns.h"
#include "importedit/engine/resizecalc.h"
#include "importedit/engine/restorerun.h"

namespace {

// A glyph from the desktop's icon theme, or one drawn here when the theme has none.
QPixmap Glyph(const char* themeName, const std::function<void(QPainter&)>& draw) {
    // A themed icon is taken at 16x16. Without one, `draw` paints on a blank pixmap with a 2-pixel
    // blue pen with round caps and joins.
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (!icon.isNull()) {
        return icon.pixmap(16, 16);
    }
    QPixmap pixmap = SharpPixmap(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p);
    return pixmap;
}

QPixmap RotateGlyph(bool clockwise) {
    return Glyph(clockwise ? "object-rotate-right" : "object-rotate-left",
                 [clockwise](QPainter& p) {
                     // Angles are in degrees, counted counter-clockwise from three o'clock. The
                     // clockwise arc starts at 160° and sweeps −250°; the other is its mirror. The
                     // two short lines form the arrowhead at the arc's end.
                     QPainterPath arc;
                     arc.arcMoveTo(QRectF(3, 3, 10, 10), clockwise ? 160 : 20);
                     arc.arcTo(QRectF(3, 3, 10, 10), clockwise ? 160 : 20, clockwise ? -250 : 250);
                     p.drawPath(arc);
                     const QPointF tip = arc.currentPosition();
                     p.drawLine(tip, tip + QPointF(clockwise ? -3 : 3, -1));
                     p.drawLine(tip, tip + QPointF(0, -3.5));
                 });
}

// A command of the tool column: bold blue on grey, its glyph at the left.
const TLabelLook kCommand = {.pixels = 13,
                             .bold = true,
                             .ink = kBlue,
                             .fill = kLightGrey,
                             .radius = 6,
                             .margin = 30,
                             .glyphMargin = 8,
                             .height = 28,
                             .hand = true};
// A link under a command, its glyph at the left.
const TLabelLook kSubCommand = [] {
    // kLink, moved further right so it sits under its command's heading.
    TLabelLook look = kLink;
    look.margin = 34;
    look.glyphMargin = 14;
    return look;
}();
// The page's buttons: smaller flat buttons, grey while they cannot be used.
const TLabelLook kButton = [] {
    TLabelLook look = kFlatButton;
    look.pixels = 12;
    look.radius = 8;
    look.disabledFill = kOffGrey;
    return look;
}();
// Words in Arial, which the page's headings use.
const QString kArial = QStringLiteral("Arial");

}  // namespace

TFrame_ImportEdit::TFrame_ImportEdit(TBTConfig& config, TFrame_StatBar& statusBar, TBatch& batch,
                                     QWidget* parent)
    : TPageFrame(parent), FConfig(config), FStatusBar(statusBar), FBatch(batch) {
    // The dialogs are held in function members. DontResolveSymlinks returns a link's path as the
    // user chose it.
    ChooseFiles = [this](const QString& folder) {
        return QFileDialog::getOpenFileNames(
            this, QStringLiteral("Add files from computer"), DialogStartFolder(folder),
            imaging::KnownPictureFilter(), nullptr, QFileDialog::DontResolveSymlinks);
    };
    ReportNotAdded = [this](const QStringList& lines) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Add Files"),
                        QStringLiteral("These files were not added:"), QMessageBox::Ok, this);
        box.setInformativeText(lines.join(QLatin1Char('\n')));
        // Plain text, so file names and reasons are shown as written.
        box.setTextFormat(Qt::PlainText);
        ExecModal(box);
    };
    ReportRestoreLosses = [this](const QStringList& lines) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Restore the batch"),
                        QStringLiteral("Some photos of the batch did not come back whole:"),
                        QMessageBox::Ok, this);
        box.setInformativeText(lines.join(QLatin1Char('\n')));
        box.setTextFormat(Qt::PlainText);
        ExecModal(box);
    };
    ReportSkipped = [this](const QStringList& skipped) {
        QMessageBox::warning(
            this, QStringLiteral("Brontail Pro"),
            QStringLiteral(
                "These photos could not be read or saved and were left as they were:\n") +
                skipped.join(QLatin1Char('\n')));
    };

    // Returns true only on Yes. No is the default, so pressing Enter does not enlarge.
    AskEnlarge = [this](int photos) {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Resize selected"),
            photos == 1
                ? QStringLiteral("A selected photo already has a watermark.")
                : QStringLiteral("%1 selected photos already have a watermark.").arg(photos),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(QStringLiteral(
            "This size is larger than the original photo. A watermarked photo is enlarged from "
            "its watermarked copy, so the photo and its watermark will look blurred.\n\n"
            "Enlarge anyway? To start again from the original, use \"Revert to original\" first."));
        box.setDefaultButton(QMessageBox::No);
        return ExecModal(box) == QMessageBox::Yes;
    };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(12);
    // The tool column must exist before TScrollColumn wraps it.
    BuildToolColumn();
    BuildImporter();
    // A short window scrolls the tools rather than squeezing them.
    layout->addWidget(new TScrollColumn(panel_ToolsMenuHolder, this));
    layout->addWidget(panel_Importer, 1);

    InstallViewHandlers();
    setEnabled(false);
    hide();
    // SetImportMode needs every widget built above. For imEmpty it also clears the view and the
    // batch this page was given.
    SetImportMode(imEmpty);
}

void TFrame_ImportEdit::BuildToolColumn() {
    panel_ToolsMenuHolder = new TMyPanel(this);
    panel_ToolsMenuHolder->setFixedWidth(216);
    auto* column = new QVBoxLayout(panel_ToolsMenuHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    panel_AddFiles = new TMyPanel(panel_ToolsMenuHolder);
    StyleFramedPanel(*panel_AddFiles);
    auto* add = new QVBoxLayout(panel_AddFiles);
    add->setContentsMargins(1, 1, 1, 6);
    add->setSpacing(2);
    menu_AddFiles = MakeLabel(panel_AddFiles, {QStringLiteral("Add Files")}, kCommand);
    menu_AddFiles->SetGlyph(Glyph("list-add", [](QPainter& p) {
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    }));
    menu_AddFiles->setCursor(Qt::ArrowCursor);  // a heading over its two links
    const QPixmap disk =
        Glyph("drive-harddisk", [](QPainter& p) { p.drawRoundedRect(QRectF(2, 5, 12, 7), 2, 2); });
    const QPixmap cloud =
        Glyph("folder-cloud", [](QPainter& p) { p.drawEllipse(QRectF(2, 5, 12, 7)); });
    menu_fromComputer = MakeLabel(panel_AddFiles, {QStringLiteral("from computer")}, kSubCommand);
    menu_fromComputer->SetGlyph(disk);
    menu_fromFlickr = MakeLabel(panel_AddFiles, {QStringLiteral("from Flickr")}, kSubCommand);
    menu_fromFlickr->SetGlyph(cloud);
    add->addWidget(menu_AddFiles);
    add->addWidget(menu_fromComputer);
    add->addWidget(menu_fromFlickr);
    connect(menu_fromComputer, &TMyLabel::Click, this, &TFrame_ImportEdit::menu_fromComputerClick);
    connect(menu_fromFlickr, &TMyLabel::Click, this, &TFrame_ImportEdit::menu_fromFlickrClick);
    // When a reason is given, the explanation becomes that reason plus a note that the operation
    // stopped; otherwise the dialog keeps the message chosen for `id`.
    ShowProblem = [this](int id, const QString& reason) {
        TErrorDlg dialog(this);
        dialog.SelectMessage(id);
        if (!reason.isEmpty()) {
            dialog.label_Expl->SetCaption(reason +
                                          QStringLiteral("\n\nThe operation was stopped. Please "
                                                         "try again in a moment."));
        }
        dialog.Execute();
    };

    menu_RotateCCW = MakeLabel(panel_ToolsMenuHolder, {QStringLiteral("Rotate CCW")}, kCommand);
    menu_RotateCCW->SetGlyph(RotateGlyph(false));
    menu_RotateCW = MakeLabel(panel_ToolsMenuHolder, {QStringLiteral("Rotate CW")}, kCommand);
    menu_RotateCW->SetGlyph(RotateGlyph(true));
    connect(menu_RotateCCW, &TMyLabel::Click, this, &TFrame_ImportEdit::menu_RotateCCWClick);
    connect(menu_RotateCW, &TMyLabel::Click, this, &TFrame_ImportEdit::menu_RotateCWClick);
    BuildResizePanel();
    BuildRevertCommand();

    box_Hint = new TMyHintWnd(panel_ToolsMenuHolder);
    StyleHintBox(*box_Hint);
    // ShowEmptyHint and SetImportMode pick among these by index: 0 and 2 on the empty page (signed
    // out, signed in), 1 once photos are shown.
    box_Hint->SetResIdList(
        {QStringLiteral("HINT_P11"), QStringLiteral("HINT_P12"), QStringLiteral("HINT_P13")});

    column->addWidget(panel_AddFiles);
    column->addWidget(menu_RotateCCW);
    column->addWidget(menu_RotateCW);
    column->addWidget(panel_Resize);
    column->addWidget(menu_Revert);
    column->addWidget(box_Hint);
    column->addStretch(1);
}

void TFrame_ImportEdit::BuildRevertCommand() {
    menu_Revert =
        MakeLabel(panel_ToolsMenuHolder, {QStringLiteral("Revert to original")}, kCommand);
    menu_Revert->SetGlyph(Glyph("document-revert", [](QPainter& p) {
        QPainterPath back;
        back.moveTo(4, 6);
        back.lineTo(10, 6);
        back.arcTo(QRectF(6, 6, 8, 7), 90, -180);
        back.lineTo(5, 13);
        p.drawPath(back);
        p.drawLine(QPointF(4, 6), QPointF(7, 3));
        p.drawLine(QPointF(4, 6), QPointF(7, 9));
    }));
    menu_Revert->setToolTip(
        QStringLiteral("Undo the rotations, resizes and watermarks of the selected photos\n"
                       "Hotkey: CTRL + R"));
    // Starts disabled; EnableTools enables it only for a selection with a working copy.
    menu_Revert->setEnabled(false);
    connect(menu_Revert, &TMyLabel::Click, this, &TFrame_ImportEdit::menu_RevertClick);
    auto* revert = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // Active only while the focus is on this page. The handler also checks the command, so the key
    // does nothing when Revert could not be clicked.
    revert->setContext(Qt::WidgetWithChildrenShortcut);
    connect(revert, &QShortcut::activated, this, [this] {
        if (menu_Revert->isEnabled()) {
            menu_RevertClick();
        }
    });
}

void TFrame_ImportEdit::BuildResizePanel() {
    panel_Resize = new TMyPanel(panel_ToolsMenuHolder);
    panel_Resize->SetColor(kLightGrey);
    panel_Resize->SetBorderRadius(6);
    menu_Resize = MakeLabel(panel_Resize, {QStringLiteral("Resize selected")}, kCommand);
    menu_Resize->SetGlyph(Glyph("transform-scale", [](QPainter& p) {
        p.drawRect(QRectF(2, 6, 8, 8));
        p.drawLine(QPointF(7, 9), QPointF(14, 2));
        p.drawLine(QPointF(10, 2), QPointF(14, 2));
        p.drawLine(QPointF(14, 2), QPointF(14, 6));
    }));
    connect(menu_Resize, &TMyLabel::Click, this, &TFrame_ImportEdit::menu_ResizeClick);
    label_ResizeHint = MakeLabel(
        panel_Resize,
        {QStringLiteral("Choose a new image size from the preset or enter new dimensions")},
        {.pixels = 11, .ink = kGrey, .wrap = true, .autoSize = true});

    // The order matches PresetWidth: index 0, "Select preset", stands for no width.
    CB_ResizePreset = new QComboBox(panel_Resize);
    CB_ResizePreset->addItems({QStringLiteral("Select preset"),
                               QStringLiteral("Blog friendly (500 px wide)"),
                               QStringLiteral("Good for forums (800 px wide)"),
                               QStringLiteral("E-mail friendly (1024 px wide)")});
    // activated fires only on the user's choice, so the setCurrentIndex(0) calls in EnableTools
    // and eventFilter never run the handler.
    connect(CB_ResizePreset, &QComboBox::activated, this,
            &TFrame_ImportEdit::CB_ResizePresetChange);

    cb_KeepAspect = new QCheckBox(QStringLiteral("Keep proportions"), panel_Resize);
    cb_KeepAspect->setChecked(true);
    // Never shown: ShowResizePanel leaves this box out.
    cb_KeepAspect->hide();
    TLabelLook confirm = kButton;
    confirm.height = 26;
    bt_ResizeConfirm = MakeLabel(panel_Resize, {QStringLiteral("Resize selected")}, confirm);
    connect(bt_ResizeConfirm, &TMyLabel::Click, this, &TFrame_ImportEdit::bt_ResizeConfirmClick);

    QHBoxLayout* sizes = BuildSizeFields();

    auto* box = new QVBoxLayout(panel_Resize);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(menu_Resize);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(10, 0, 10, 0);
    inner->setSpacing(6);
    inner->addWidget(label_ResizeHint);
    inner->addWidget(CB_ResizePreset);
    inner->addLayout(sizes);
    inner->addWidget(bt_ResizeConfirm);
    box->addLayout(inner);
    panel_Resize->SetPaddingBottom(8);
    // As tall as what it shows: the hint's lines depend on the face in use.
    panel_Resize->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Width x height, with the arrows that tell which is which.
QHBoxLayout* TFrame_ImportEdit::BuildSizeFields() {
    auto edit = [this](const QString& tip) {
        auto* e = new QLineEdit(panel_Resize);
        // Four digits, so at most 9999 pixels can be typed.
        e->setMaxLength(4);
        e->setFixedWidth(56);
        e->setToolTip(tip);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, kFieldYellow);
        pal.setColor(QPalette::Text, kGrey);
        e->setPalette(pal);
        // Keys reach this page's eventFilter before the edit sees them.
        e->installEventFilter(this);
        KeepDigitsOnly(e);
        // Photos dropped here are photos for the batch, not text for the field: the drop
        // goes on to the window.
        e->setAcceptDrops(false);
        return e;
    };
    LE_Width = edit(QStringLiteral("Width"));
    LE_Height = edit(QStringLiteral("Height"));
    connect(LE_Width, &QLineEdit::textEdited, this, &TFrame_ImportEdit::LE_WidthChange);
    connect(LE_Height, &QLineEdit::textEdited, this, &TFrame_ImportEdit::LE_HeightChange);
    auto arrow = [this](const QString& text) {
        return MakeLabel(panel_Resize, {text},
                         {.pixels = 14, .bold = true, .ink = kBlue, .width = 18});
    };
    label_X = MakeLabel(panel_Resize, {QStringLiteral("\u00D7")},
                        {.pixels = 13, .bold = true, .ink = kGrey, .width = 14});

    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(2);
    sizes->addWidget(arrow(QStringLiteral("\u2194")));
    sizes->addWidget(LE_Width);
    sizes->addWidget(label_X);
    sizes->addWidget(LE_Height);
    sizes->addWidget(arrow(QStringLiteral("\u2195")));
    sizes->addStretch(1);
    return sizes;
}

void TFrame_ImportEdit::BuildImporter() {
    panel_Importer = new TMyPanel(this);
    auto* column = new QVBoxLayout(panel_Importer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    label_ImpHeader =
        MakeLabel(panel_Importer,
                  {QStringLiteral("Imported images"), QStringLiteral("Import images from Flickr")},
                  {.family = kArial, .pixels = 36, .ink = kGrey, .height = 48});

    panel_PicHolder = new TMyPanel(panel_Importer);
    panel_PicHolder->SetBorderWidth(1);
    panel_PicHolder->SetBorderColor(kSilver);
    auto* pic = new QVBoxLayout(panel_PicHolder);
    pic->setContentsMargins(0, 0, 0, 0);
    pic->setSpacing(0);

    BuildImporterCaption();
    BuildImporterView();
    BuildImportBar();
    pic->addWidget(panel_PicHolderCaption);
    pic->addWidget(panel_MViewHolder, 1);
    pic->addWidget(panel_ImpSelBtHolder);

    BuildDropInvitation();
    column->addWidget(label_ImpHeader);
    column->addWidget(panel_PicHolder, 1);
    column->addWidget(panel_AddFileInfo, 1);
}

// The caption over the thumbnails: browsing arrows, what is shown, "Select All".
void TFrame_ImportEdit::BuildImporterCaption() {
    panel_PicHolderCaption = new TMyPanel(panel_PicHolder);
    panel_PicHolderCaption->SetColor(kLightGrey);
    auto* caption = new QHBoxLayout(panel_PicHolderCaption);
    caption->setContentsMargins(6, 0, 6, 0);
    caption->setSpacing(4);
    TLabelLook roundLook = kButton;
    roundLook.radius = 16;
    roundLook.margin = 0;
    roundLook.width = 16;
    roundLook.height = 16;
    auto round = [this, caption, &roundLook](const char* text) {
        TMyLabel* b = MakeLabel(panel_PicHolderCaption, {QString::fromUtf8(text)}, roundLook);
        // The round buttons start disabled.
        b->setEnabled(false);
        caption->addWidget(b);
        return b;
    };
    bt_Prev = round("\u2039");
    bt_Next = round("\u203A");
    bt_Up = round("\u02C4");
    label_FilesAndSets = MakeLabel(
        panel_PicHolderCaption,
        {QStringLiteral("Files from your computer"), QStringLiteral("Your sets and photos"),
         QStringLiteral("Your imported photos"), QStringLiteral("Set: ")},
        {.family = kArial, .pixels = 22, .ink = kBlue});
    // As high as the design, or as the face in use needs: some draw 22 pixels taller.
    panel_PicHolderCaption->setFixedHeight(
        std::max(27, label_FilesAndSets->fontMetrics().height()));
    TLabelLook selectAll = kButton;
    selectAll.width = 90;
    selectAll.height = 21;
    // Caption 0 is "Select All" and 1 is "Deselect"; bt_SelectAllClick reads the index to decide
    // which to do.
    bt_SelectAll = MakeLabel(panel_PicHolderCaption,
                             {QStringLiteral("Select All"), QStringLiteral("Deselect")}, selectAll);
    bt_SelectAll->setToolTip(QStringLiteral("Hotkey: CTRL + A"));
    connect(bt_SelectAll, &TMyLabel::Click, this, &TFrame_ImportEdit::bt_SelectAllClick);
    caption->addWidget(label_FilesAndSets, 1);
    caption->addWidget(bt_SelectAll);
    connect(bt_Prev, &TMyLabel::Click, this, &TFrame_ImportEdit::bt_PrevClick);
    connect(bt_Next, &TMyLabel::Click, this, &TFrame_ImportEdit::bt_NextClick);
    connect(bt_Up, &TMyLabel::Click, this, &TFrame_ImportEdit::bt_UpClick);
}

void TFrame_ImportEdit::BuildImporterView() {
    panel_MViewHolder = new TMyPanel(panel_PicHolder);
    MView = new TThumbsView(panel_MViewHolder);
    MView->setObjectName(QStringLiteral("MView"));
    auto* holder = new QVBoxLayout(panel_MViewHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(MView);
}

// Under the thumbnails while browsing Flickr: back out, the count, import.
void TFrame_ImportEdit::BuildImportBar() {
    panel_ImpSelBtHolder = new TMyPanel(panel_PicHolder);
    panel_ImpSelBtHolder->setFixedHeight(42);
    panel_ImpSelBtHolder->SetColor(kLightGrey);
    label_ImgSelAmount = MakeLabel(panel_ImpSelBtHolder, {QStringLiteral("Images selected: ")},
                                   {.family = kArial, .pixels = 16, .ink = kGrey});
    TLabelLook importLook = kButton;
    importLook.width = 260;
    importLook.height = 28;
    bt_BeginImport = MakeLabel(panel_ImpSelBtHolder,
                               {QStringLiteral("Import selected images to computer")}, importLook);
    // A way back out of browsing without importing, as a Cancel would be (also Escape).
    TLabelLook back = kLink;
    back.margin = 10;
    bt_BackFromFlickr = MakeLabel(panel_ImpSelBtHolder, {QStringLiteral("Back")}, back);
    bt_BackFromFlickr->setToolTip(QStringLiteral("Stop browsing Flickr without importing (Esc)"));
    connect(bt_BackFromFlickr, &TMyLabel::Click, this, &TFrame_ImportEdit::LeaveFlickrBrowsing);
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    // Both Back and Escape go through LeaveFlickrBrowsing, which ignores them outside browsing.
    connect(leave, &QShortcut::activated, this, &TFrame_ImportEdit::LeaveFlickrBrowsing);
    auto* sel = new QHBoxLayout(panel_ImpSelBtHolder);
    sel->setContentsMargins(10, 0, 10, 0);
    sel->addWidget(bt_BackFromFlickr);
    sel->addSpacing(12);
    sel->addWidget(label_ImgSelAmount, 1);
    sel->addWidget(bt_BeginImport);
    connect(bt_BeginImport, &TMyLabel::Click, this, &TFrame_ImportEdit::bt_BeginImportClick);
}

// In place of the thumbnails while the batch is empty.
void TFrame_ImportEdit::BuildDropInvitation() {
    panel_AddFileInfo = new TMyPanel(panel_Importer);
    label_AddInfoDragAndDrop = MakeLabel(
        panel_AddFileInfo,
        {QStringLiteral("Drag photos here to get started\nor use Add Files menu on the left")},
        {.pixels = 36, .ink = kGrey, .centred = true, .wrap = true});
    auto* info = new QVBoxLayout(panel_AddFileInfo);
    info->addStretch(1);
    info->addWidget(label_AddInfoDragAndDrop);
    info->addStretch(2);
    label_AddInfoDragAndDrop->setFixedHeight(140);
}

void TFrame_ImportEdit::InstallViewHandlers() {
    TThumbsHandlers handlers;
    // The view is shared with other pages, so these handlers are installed here and again in
    // PageShown.
    handlers.OnImageDraw = [this](QPainter& p, int i, const QRect& cell) {
        MViewImageDraw(p, i, cell);
    };
    handlers.OnImageSelect = [this](int i) { MViewImageSelect(i); };
    handlers.OnImageDeselect = [this](int i) { MViewImageDeselect(i); };
    handlers.OnClick = [this](QMouseEvent* e) { MViewClick(e); };
    handlers.OnKeyDown = [this](QKeyEvent* e) { MViewKeyDown(e); };
    handlers.OnKeyUp = [this](QKeyEvent* e) { MViewKeyUp(e); };
    handlers.OnMouseDown = [this](QMouseEvent* e) { BandDown(e); };
    handlers.OnMouseMove = [this](QMouseEvent* e) { BandMove(e); };
    handlers.OnMouseUp = [this](QMouseEvent* e) { return BandUp(e); };
    MView->SetHandlers(handlers);
}

void TFrame_ImportEdit::PageShown(TSharedThumbs& thumbs) {
    // The shared view is moved into this page's holder, and its layout, handlers and selection are
    // set again, since another page may have changed them.
    TakeThumbs(thumbs, panel_MViewHolder);
    MView->SetHorizontal(false);
    MView->ThumbWidth = MView->ThumbHeight = TThumbsView::kPictureSize;
    MView->HorizSpacing = MView->VertSpacing = 32;
    InstallViewHandlers();
    MView->DeselectAll();
    EnableTools(false);
}

// ---------------------------------------------------------------- states

void TFrame_ImportEdit::LeaveFlickrBrowsing() {
    // Ignored while a Flickr request is running, so that request is not cut off.
    if (FImportMode != imFlickrBrowse || FlickrBusy()) {
        return;
    }
    // As after a listing that failed: the page empty, adding open again.
    SetImportMode(imEmpty);
    // Lets the user sign in again from the page.
    EnableLoginLink(true);
}

void TFrame_ImportEdit::SetSession(TFlickrSession* session) {
    FSession = session;
    if (session) {
        // The hint follows a sign-in or sign-out while the page is empty.
        connect(session, &TFlickrSession::StateChanged, this, [this] { ShowEmptyHint(); });
    }
    ShowEmptyHint();
}

void TFrame_ImportEdit::ShowEmptyHint() {
    if (FImportMode == imEmpty || FImportMode == -1) {
        // Signed in, there is no "Login to Flickr" to press: the hint points to the import.
        box_Hint->SetResIdIndex(FSession && FSession->SignedIn() ? 2 : 0);
    }
}

void TFrame_ImportEdit::SetImportMode(int state) {
    // Example, imFlickrBrowse: the arrows show and Select All hides, both captions read index 1,
    // the import bar shows the marked count, and Import stays disabled. imEmpty shows the drop
    // invitation, clears the view and the batch, and frees the session.
    const bool empty = state == imEmpty;
    const bool files = state == imFiles;
    const bool browse = state == imFlickrBrowse;
    if (files || state == imFlickrImported) {
        box_Hint->SetResIdIndex(1);
    }
    for (TMyLabel* b : {bt_Prev, bt_Next, bt_Up}) {
        b->setVisible(browse);
    }
    bt_SelectAll->setVisible(files || state == imFlickrImported);
    if (empty || files || browse) {
        bt_SelectAll->SetCaptionIndex(0);
    }
    label_ImpHeader->setVisible(!empty);
    if (!empty) {
        label_ImpHeader->SetCaptionIndex(files ? 0 : 1);
    }
    panel_PicHolder->setVisible(!empty);
    panel_AddFileInfo->setVisible(empty);
    if (!empty) {
        label_FilesAndSets->SetCaptionIndex(files ? 0 : state == imFlickrImported ? 2 : 1);
    }
    if (empty) {
        // The resize panel is closed on an empty page, so it starts closed when photos come next.
        menu_Resize->Tag = 0;
    }
    EnableTools(false);
    menu_fromComputer->setEnabled(empty || files);
    // Tag 1 once anything is listed, so EnableFlickrImport on a sign-in does not reopen Flickr
    // adding over shown photos.
    menu_fromFlickr->Tag = empty ? 0 : 1;
    menu_fromFlickr->setEnabled(empty && FlickrSignedIn());
    panel_ImpSelBtHolder->setVisible(browse);
    panel_ImpSelBtHolder->setEnabled(browse);
    if (browse) {
        label_ImgSelAmount->SetCaption(QStringLiteral("Images selected: ") +
                                       QString::number(FBatch.MarkedCount()));
    }
    if (browse || state == imFlickrImporting || state == imFlickrImported) {
        bt_BeginImport->setEnabled(false);
    }
    MView->setEnabled(true);
    if (empty) {
        MView->Clear();
        if (FSession) {
            FSession->SetBusy(false);
        }
        FBatch.Clear();
    }
    // Stored last: ShowEmptyHint below reads the new state.
    FImportMode = state;
    ShowEmptyHint();
}

// ---------------------------------------------------------------- adding

void TFrame_ImportEdit::menu_fromComputerClick() {
    // Flickr adding stays off while the dialog is open and after files are added. It returns only
    // if the view is still empty, e.g. when the dialog was cancelled on an empty page.
    menu_fromFlickr->Tag = 1;
    menu_fromFlickr->setEnabled(false);
    const QString folder = FConfig.ReadFolder(kLastLoadPath);
    FBatch.FromFlickr = false;
    FBatch.FlickrBrowsing = false;
    const QStringList chosen = ChooseFiles(folder);
    if (!chosen.isEmpty()) {
        // The folder of the first chosen file, with its trailing delimiter, is where the dialog
        // starts next time.
        FConfig.WriteString(kCommonSection, kLastLoadPath,
                            IncludeTrailingPathDelimiter(QFileInfo(chosen.first()).absolutePath()));
        AddFiles(chosen);
    }
    if (MView->Count() == 0) {
        menu_fromFlickr->Tag = 0;
        menu_fromFlickr->setEnabled(FlickrSignedIn());
    }
    MView->setFocus();
}

void TFrame_ImportEdit::AddFiles(const QStringList& paths, TSkippedPhotos notAdded) {
    // With nothing to add, only the refused paths are reported.
    if (paths.isEmpty()) {
        if (!notAdded.isEmpty() && ReportNotAdded) {
            ReportNotAdded(SkippedLines(notAdded));
        }
        return;
    }
    if (FBatch.IsEmpty()) {
        FBatch.NewBatch();
    }
    FBatch.FlickrBrowsing = false;
    // An optional guard, so it can be released before the status message and the report are shown.
    std::optional<TRunGuard> guard(std::in_place, this, true);
    SetImportMode(imFiles);
    MView->DeselectAll();
    const QSize box = TThumbsView::PictureBox();
    const auto outcomes = AddPhotos(FBatch, paths, box, FStatusBar,
                                    [this](const TBatchItem& item, const imaging::TThumbnail& t) {
                                        const int k = MView->AppendImage(t.Image, t.OriginalSize);
                                        // The thumbnail's id is the batch item index, which links
                                        // the view position to the item.
                                        MView->SetImageId(k, item.Index);
                                        MView->ShowCurrent(k);
                                    });
    int unreached = 0;
    for (const TAddOutcome& outcome : outcomes) {
        if (outcome.Unreached) {
            ++unreached;  // stopped by the user: not a fault of the file
        } else if (!outcome.Item) {
            // The view keeps only what it can show; the user is told what was left out.
            notAdded << TSkippedPhoto{outcome.Path, outcome.Reason};
        }
    }
    MView->DeselectAll();
    if (MView->Count() == 0) {
        SetImportMode(imEmpty);
    }
    MView->ScrollToTop();
    guard.reset();
    if (unreached > 0) {
        // Example: 10 files with 3 unreached give "Stopped after 7 of 10 files".
        const int total = static_cast<int>(outcomes.size());
        FStatusBar.ShowStopped(
            QStringLiteral("Stopped after %1 of %2 files").arg(total - unreached).arg(total));
    }
    if (!notAdded.isEmpty() && ReportNotAdded) {
        ReportNotAdded(SkippedLines(notAdded));
    }
}

void TFrame_ImportEdit::ShowRestoredBatch(TSkippedPhotos lost) {
    const TRunGuard guard(this);
    // The mode is chosen before the thumbnails arrive, since SetImportMode decides what the view
    // shows.
    SetImportMode(FBatch.FromFlickr ? imFlickrImported : imFiles);
    MView->DeselectAll();
    std::vector<int> shownItems;
    lost << ShowBatchPhotos(FBatch, TThumbsView::PictureBox(), FStatusBar,
                            [&](const TBatchItem& item, const imaging::TThumbnail& t) {
                                MView->AppendImage(t.Image, t.OriginalSize);
                                shownItems.push_back(item.Index);
                            });
    // A photo the view cannot show leaves the batch (its files stay until the batch closes);
    // the others keep their order, so the k-th thumbnail is the k-th photo once packed.
    for (int i = 0, k = 0; i < FBatch.Count(); ++i) {
        // Example: five items with shownItems {0, 1, 3, 4}: at i = 2, shownItems[2] is 3, so item
        // 2 is reset. After Pack, the items 0, 1, 3, 4 become 0 to 3, matching the four
        // thumbnails. This walk needs `shown` to be called in batch order.
        if (k < static_cast<int>(shownItems.size()) && shownItems[static_cast<size_t>(k)] == i) {
            ++k;
        } else {
            FBatch.Items[static_cast<size_t>(i)].reset();
        }
    }
    FBatch.Pack();
    for (int k = 0; k < MView->Count(); ++k) {
        // The ids are set again to the packed indices 0 to n−1.
        MView->SetImageId(k, k);
    }
    if (MView->Count() == 0) {
        SetImportMode(imEmpty);
    }
    MView->ScrollToTop();
    if (!lost.isEmpty() && ReportRestoreLosses) {
        ReportRestoreLosses(SkippedLines(lost));
    }
}

void TFrame_ImportEdit::FilesDropped(const QStringList& paths) {
    QStringList kept;
    TSkippedPhotos refused;
    for (const QString& path : paths) {
        // Sorted by extension alone; anything else is reported as not a picture.
        if (HasPictureExtension(path)) {
            kept << path;
        } else {
            refused << TSkippedPhoto{path, NotAPictureFileText()};
        }
    }
    // The window comes forward, so the drop's result and any report are seen.
    window()->raise();
    window()->activateWindow();
    if (!kept.isEmpty()) {
        // Once dropped photos are coming, Flickr adding is closed, as it is after the file dialog.
        menu_fromFlickr->setEnabled(false);
    }
    AddFiles(kept, refused);
}

// ---------------------------------------------------------------- the view

void TFrame_ImportEdit::MViewImageDraw(QPainter& painter, int index, const QRect& cell) {
    const TThumbsView::TThumb& thumb = MView->Thumb(index);
    const int iw = thumb.Picture.width();
    const int ih = thumb.Picture.height();
    const int tw = cell.width();
    const int th = cell.height();
    int w = 0;
    int h = 0;
    // The picture fits the cell and keeps its proportions. A landscape picture fills the width; a
    // square or portrait one fills the height. Example: 160x120 in a 128x128 cell gives 128x96
    // with dy = 16. A zero side gives a zero size.
    if (ih < iw) {
        w = tw;
        h = iw ? static_cast<int>(static_cast<double>(tw) * ih / iw) : 0;
    } else {
        h = th;
        w = ih ? static_cast<int>(static_cast<double>(th) * iw / ih) : 0;
    }
    const int dx = (tw - w) / 2;
    const int dy = (th - h) / 2;
    const QRect picture(cell.left() + dx, cell.top() + dy, w, h);
    painter.drawImage(picture, thumb.Picture);
    const QColor frame = thumb.Selected ? MView->SelectionColor : MView->ThumbnailsBorderColor;
    const QColor text = thumb.Selected ? QColor(Qt::white) : QColor(Qt::black);
    // The frame sits 2 pixels outside the picture.
    const QRect border(cell.left() + dx - 2, cell.top() + dy - 2, w + 4, h + 4);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(border.adjusted(0, 0, -1, -1));
    QRect captionRect(border.left(), border.bottom() + 1, border.width(), 15);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(false);
    // Saved because the font, pen and clip below change.
    painter.save();
    if (FBatch.FlickrBrowsing) {
        // A set's title under its tile, as a link; nothing under a photo.
        QColor colour = text;
        if (!thumb.InfoText.isEmpty()) {
            font.setUnderline(true);
            font.setPixelSize(11);
            colour = thumb.Selected ? QColor(Qt::white) : kBlue;
        }
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        if (!thumb.BottomText.isEmpty()) {
            // The caption grows to the wrapped title's height plus 3, measured in a box 1000
            // pixels tall so the height is not cut.
            const QRect measured = QFontMetrics(font).boundingRect(
                QRect(0, 0, captionRect.width(), 1000), flags, thumb.BottomText);
            captionRect.setHeight(measured.height() + 3);
        }
        painter.fillRect(captionRect, frame);
        if (!thumb.BottomText.isEmpty()) {
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(captionRect.adjusted(0, 1, 0, 0), flags, thumb.BottomText);
        }
    } else {
        // The photo's pixel size, e.g. "3000x2000".
        const QString size =
            QStringLiteral("%1x%2").arg(thumb.Original.width()).arg(thumb.Original.height());
        captionRect = CaptionRectUnder(border, QFontMetrics(font).horizontalAdvance(size), cell);
        painter.fillRect(captionRect, frame);
        painter.setFont(font);
        painter.setPen(text);
        painter.setClipRect(captionRect);
        painter.drawText(captionRect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, size);
    }
    painter.restore();
}

bool TFrame_ImportEdit::AnySelected() const {
    return MView->SelectedCount() > 0;
}

void TFrame_ImportEdit::MViewImageSelect(int) {
    // The button turns to "Deselect" only when every thumbnail is selected. While browsing, the
    // selection turns into marks instead of enabling the tools.
    if (MView->Count() > 0 && MView->SelectedCount() == MView->Count()) {
        bt_SelectAll->SetCaptionIndex(1);
    }
    if (!FBatch.FlickrBrowsing) {
        EnableTools(AnySelected());
    } else {
        MarkThumbnails();
    }
}

void TFrame_ImportEdit::MViewImageDeselect(int) {
    bt_SelectAll->SetCaptionIndex(0);
    if (!FBatch.FlickrBrowsing) {
        EnableTools(AnySelected());
    } else {
        MarkThumbnails();
    }
}

void TFrame_ImportEdit::bt_SelectAllClick() {
    // Caption index 1 means all are selected, so the button deselects.
    if (bt_SelectAll->CaptionIndex() == 1) {
        MView->DeselectAll();
        MViewImageDeselect(-1);
        return;
    }
    MView->SelectAll();
    bt_SelectAll->SetCaptionIndex(1);
    if (FBatch.FlickrBrowsing) {
        MarkThumbnails();  // every photo shown marked, the sets unselected again
    }
    EnableTools(AnySelected() && !FBatch.FlickrBrowsing);
}

void TFrame_ImportEdit::MViewKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        bt_SelectAllClick();
    }
}

void TFrame_ImportEdit::MViewKeyUp(QKeyEvent* event) {
    // Delete acts on key up and never while browsing.
    if (event->key() != Qt::Key_Delete || FBatch.FlickrBrowsing) {
        return;
    }
    for (int k = 0; k < MView->Count(); ++k) {
        if (MView->IsSelected(k)) {
            // The batch entries go before the view's thumbnails, since their ids are read from the
            // view.
            FBatch.Remove(MView->ImageId(k));
        }
    }
    MView->RemoveSelected();
    MView->DeselectAll();
    MViewImageDeselect(-1);
    if (MView->Count() == 0) {
        SetImportMode(imEmpty);
    }
}

void TFrame_ImportEdit::MViewClick(QMouseEvent* event) {
    const int index = MView->ClickIndexAt(event->position().toPoint());
    // A click on empty space deselects everything. While browsing, a click on a set's tile opens
    // the set and skips the repaint.
    if (index < 0) {
        MView->DeselectAll();
        MViewImageDeselect(-1);
    } else if (FBatch.FlickrBrowsing) {
        if (const TBatchItem* entry = FBatch.Item(MView->ImageId(index)); entry && entry->IsSet) {
            SetEntryClick(index);
            return;
        }
    }
    MView->viewport()->update();
}

void TFrame_ImportEdit::BandDown(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Starts a rubber band at the press.
        FBand.Start = FBand.Current = event->position().toPoint();
        FBand.Dragging = true;
    }
}

void TFrame_ImportEdit::BandMove(QMouseEvent* event) {
    if (event->buttons() != Qt::LeftButton) {
        return;
    }
    // A move with the button held but no band running drops the selection.
    if (!FBand.Dragging) {
        MView->DeselectAll();
        return;
    }
    FBand.Current = event->position().toPoint();
    const QRect client = MView->viewport()->rect();
    const QPoint p = FBand.Current;
    // Leaving the viewport ends the band, so the release then selects nothing by band.
    if (p.x() < 0 || p.y() < 0 || p.x() > client.width() || p.y() > client.height()) {
        FBand.Dragging = false;
        MView->Band.reset();
    } else {
        MView->Band = QRect(FBand.Start, FBand.Current);
    }
    MView->viewport()->update();
}

bool TFrame_ImportEdit::BandUp(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    bool handled = false;
    if (FBand.Dragging) {
        FBand.Dragging = false;
        MView->Band.reset();
        const QPoint d = FBand.Start - FBand.Current;
        // A drag of 30 pixels or less on both axes counts as a click and returns false.
        if (std::abs(d.x()) > 30 || std::abs(d.y()) > 30) {
            MView->DeselectAll();
            // The band is moved into content coordinates by the scroll offset and shrunk by 10
            // pixels at the top and bottom, so a thumbnail only grazed at its edge is not taken.
            QRect band =
                QRect(FBand.Start, FBand.Current).normalized().translated(MView->ScrollOffset());
            band.setTop(band.top() + 10);
            band.setBottom(band.bottom() - 10);
            for (int k = 0; k < MView->Count(); ++k) {
                const QRect r = MView->ThumbRect(k);
                // Inclusive overlap: touching the band's edge is enough.
                if (r.left() + r.width() >= band.left() && r.left() <= band.right() &&
                    r.top() + r.height() >= band.top() && r.top() <= band.bottom()) {
                    MView->Select(k, true);
                }
            }
            handled = true;
        }
        MView->viewport()->update();
    }
    EnableTools(AnySelected() && !FBatch.FlickrBrowsing);
    // Updates the Select All caption, or the marks while browsing.
    MViewImageSelect(-1);
    return handled;
}

// ---------------------------------------------------------------- rotate and resize

void TFrame_ImportEdit::EnableFlickrImport(bool signedIn) {
    // Tag 0 holds only while nothing has been added.
    menu_fromFlickr->setEnabled(signedIn && menu_fromFlickr->Tag == 0);
}

void TFrame_ImportEdit::EnableTools(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{menu_RotateCCW, menu_RotateCW, menu_Resize,
                                                      panel_Resize}) {
        w->setEnabled(enabled);
    }
    // Each call clears the size fields and the preset, so a typed size never outlives a change of
    // selection.
    LE_Width->clear();
    LE_Height->clear();
    CB_ResizePreset->setCurrentIndex(0);
    // The panel opens only when the tools are enabled and the user left it open (Tag 1).
    ShowResizePanel(enabled && menu_Resize->Tag != 0);
    // Only a photo that was changed has anything to go back from.
    menu_Revert->setEnabled(enabled && AnySelectedHasWorkCopy());
    for (TMyLabel* command : {menu_RotateCCW, menu_RotateCW, menu_Resize, menu_Revert}) {
        QFont font = command->font();
        // An underline marks the commands that can be used.
        font.setUnderline(command->isEnabled());
        command->setFont(font);
    }
}

bool TFrame_ImportEdit::AnySelectedHasWorkCopy() const {
    for (int k = 0; k < MView->Count(); ++k) {
        if (MView->IsSelected(k) && FBatch.HasWorkCopy(MView->ImageId(k))) {
            return true;
        }
    }
    return false;
}

void TFrame_ImportEdit::ShowResizePanel(bool open) {
    // Everything under the header, the arrows beside the size fields too; the proportions
    // box stays as it is.
    for (QWidget* w : panel_Resize->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != menu_Resize && w != cb_KeepAspect) {
            w->setVisible(open);
        }
    }
}

void TFrame_ImportEdit::menu_ResizeClick() {
    menu_Resize->Tag = 1 - menu_Resize->Tag;
    ShowResizePanel(menu_Resize->Tag != 0);
}

QSize TFrame_ImportEdit::SelectedPictureSize() const {
    // The first selected thumbnail in view order gives the size: its proportions from
    // ResizeProportions, or the thumbnail's original size when its item is gone. No selection
    // gives an empty QSize.
    for (int k = 0; k < MView->Count(); ++k) {
        if (MView->IsSelected(k)) {
            const TBatchItem* item = FBatch.Item(MView->ImageId(k));
            return item ? ResizeProportions(*item, MView->Thumb(k).Original)
                        : MView->Thumb(k).Original;
        }
    }
    return {};
}

void TFrame_ImportEdit::CB_ResizePresetChange(int index) {
    const int width = PresetWidth(index);
    if (width == 0) {
        return;
    }
    LE_Width->setText(QString::number(width));
    // With several photos selected, the height stays empty, which parses as −1, so each photo
    // follows its own proportions.
    if (MView->SelectedCount() == 1) {
        LE_Height->setText(QString::number(LinkedHeight(width, SelectedPictureSize())));
    } else {
        LE_Height->clear();
    }
    cb_KeepAspect->setChecked(true);
}

void TFrame_ImportEdit::LE_WidthChange() {
    // Several selected: the other field shows "?", which parses as −1, so each photo keeps its
    // proportions. textEdited fires only on the user's edits, so setText here does not call back.
    if (MView->SelectedCount() != 1) {
        LE_Height->setText(QStringLiteral("?"));
        return;
    }
    // The link runs on the typed number; an emptied field clears the other one.
    LE_Height->setText(LE_Width->text().isEmpty()
                           ? QString()
                           : QString::number(LinkedHeight(ParseDimension(LE_Width->text()),
                                                          SelectedPictureSize())));
}

void TFrame_ImportEdit::LE_HeightChange() {
    if (MView->SelectedCount() != 1) {
        LE_Width->setText(QStringLiteral("?"));
        return;
    }
    LE_Width->setText(LE_Height->text().isEmpty()
                          ? QString()
                          : QString::number(LinkedWidth(ParseDimension(LE_Height->text()),
                                                        SelectedPictureSize())));
}

bool TFrame_ImportEdit::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == LE_Width || watched == LE_Height) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Refused keys are swallowed, and a paste is handled by PasteDigits.
        if (IsRefusedNumberKey(*key)) {
            return true;  // letters, signs and spaces never reach the edit
        }
        if (PasteDigits(static_cast<QLineEdit*>(watched), key)) {
            return true;
        }
        const QString text = key->text();
        // A typed digit or backspace means the size is no longer the preset's, so the combo goes
        // back to "Select preset".
        if (!text.isEmpty() && AcceptResizeKey(text.at(0))) {
            CB_ResizePreset->setCurrentIndex(0);
        }
    }
    return TPageFrame::eventFilter(watched, event);
}

void TFrame_ImportEdit::bt_ResizeConfirmClick() {
    // Both sizes are read before EnableTools(false) clears the fields. Example: width "800" and
    // height "?" give w = 800 and h = −1.
    const int h = ParseDimension(LE_Height->text());
    const int w = ParseDimension(LE_Width->text());
    if (w < 0 && h < 0) {
        return;
    }
    // If the user declines to enlarge, the run does not start and the fields keep what was typed.
    if (const int enlarged = CountEnlargedPastSource(FBatch, *MView, w, h);
        enlarged > 0 && !AskEnlarge(enlarged)) {
        return;
    }
    EnableTools(false);
    TEditRunResult result;
    {
        // The guard ends before AfterRun, so its report appears after the run has finished.
        const TRunGuard guard(this);
        result = ResizeSelected(FBatch, *MView, FStatusBar, w, h);
    }
    AfterRun(SkippedLines(result.NotDone()));
}

void TFrame_ImportEdit::Rotate(int degrees) {
    EnableTools(false);
    TEditRunResult result;
    {
        const TRunGuard guard(this);
        result = RotateSelected(FBatch, *MView, FStatusBar, degrees);
    }
    AfterRun(SkippedLines(result.NotDone()));
}

void TFrame_ImportEdit::AfterRun(const QStringList& skipped) {
    // The tools are reset for the selection as it stands now, e.g. Revert is enabled once a
    // working copy exists.
    EnableTools(AnySelected() && !FBatch.FlickrBrowsing);
    MView->viewport()->update();
    if (!skipped.isEmpty() && ReportSkipped) {
        ReportSkipped(skipped);
    }
}

void TFrame_ImportEdit::menu_RotateCCWClick() {
    // +90 turns counter-clockwise and −90 clockwise.
    Rotate(90);
}
void TFrame_ImportEdit::menu_RotateCWClick() {
    Rotate(-90);
}

void TFrame_ImportEdit::menu_RevertClick() {
    EnableTools(false);
    TEditRunResult result;
    {
        const TRunGuard guard(this);
        result = RevertSelected(FBatch, *MView, FStatusBar);
    }
    AfterRun(SkippedLines(result.NotDone()));
}
