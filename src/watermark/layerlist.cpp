/*
 * Holds the layer list widget with its custom-drawn rows, an 80-pixel picture box, and the Add
 * Watermark page's methods that tie the list, its context menu and undo/redo to the engine. The
 * list only mirrors the engine. Each edit is pushed as an undo command that changes the engine,
 * and RefillLayerList then rebuilds the rows from the engine's layers and selection while the
 * list's signals are blocked. User actions leave the list as Clicked and ClickCheck signals, and
 * the keyboard paths emit the same signals as the mouse, so the page handles both alike. Undo and
 * redo are refused while a run guard is active; after either, LayersRestored redraws the list,
 * tools and command states.
 */
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QUndoStack>
#include <functional>

#include "controls/frm_statbar.h"
#include "controls/runguard.h"
#include "controls/uistyle.h"
#include "core/appflags.h"
#include "watermark/PreviewView.h"
#include "watermark/engine/engine.h"
#include "watermark/frm_WTM.h"
#include "watermark/layercommands.h"
#include "watermark/wtmlook.h"

// The layer list and the picture box of the Add Watermark page.

using namespace wtmlook;

namespace {

// Draws the layer rows by the page's rules.
class TLayerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Each row gets a fill (silver when selected, light grey otherwise), white separator lines, a
    // check box in the left column, the caption, and the delete glyph centred in the rightmost 20
    // pixels.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect row = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(row, selected ? kSilver : kLightGrey);
        painter->setPen(Qt::white);
        // Row 0 gets no top line and only the last row gets a bottom line, so every boundary
        // between rows is drawn once.
        if (index.row() > 0) {
            painter->drawLine(row.topLeft(), row.topRight());
        }
        if (index.row() == index.model()->rowCount() - 1) {
            painter->drawLine(row.bottomLeft(), row.bottomRight());
        }
        // The check box in its column at the left.
        QStyleOptionButton box;
        // A 13-pixel box, 4 pixels in from the left and centred vertically: a row 24 high puts its
        // top at row top + 5.
        box.rect = QRect(row.left() + 4, row.top() + (row.height() - 13) / 2, 13, 13);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                           : QStyle::State_Off);
        const QWidget* widget = option.widget;
        // Without a widget in the option, the application's style draws the box.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        // The caption, as far from the row's top as from its left.
        const QRect text = row.adjusted(TLayerListBox::kCheckWidth, 0, 0, 0);
        const QFontMetrics metrics(option.font);
        // m is the caption's gap above and to its left; a row 24 high with a font 14 high gives m
        // = 5. The width leaves m plus 24 pixels at the right so the text stops short of the
        // delete glyph.
        const int m = (row.height() - metrics.height()) / 2;
        painter->setFont(option.font);
        painter->setPen(kRowText);
        painter->drawText(
            QRect(text.left() + m, row.top() + m, text.width() - m - 24, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        // Static, so the glyph is made on the first paint and reused by every row and every
        // delegate.
        static const QPixmap glyph = DeleteGlyph();
        const QSize drawn = DrawnSize(glyph);
        // The glyph is centred in the last 20 pixels: a 14-wide glyph starts at right - 20 + 3.
        painter->drawPixmap(row.right() - 20 + (20 - drawn.width()) / 2,
                            row.top() + (row.height() - drawn.height()) / 2, glyph);
    }

    // Only the height is fixed; with uniform item sizes set, the view can use one row's size for
    // all rows.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), TLayerListBox::kRowHeight};
    }
};

}  // namespace

// ---------------------------------------------------------------- the layer list

TLayerListBox::TLayerListBox(QWidget* parent) : QListWidget(parent) {
    // The delegate is parented to the list and is destroyed with it.
    setItemDelegate(new TLayerRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows use a bold face one pixel larger than the page font.
    QFont bold = Tahoma(kPageFontPx + 1, true);
    setFont(bold);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kLightGrey);
    setPalette(pal);
}

// New rows start checked. The flags leave out ItemIsUserCheckable, so the view never toggles the
// box itself; only mousePressEvent and the Space key do.
void TLayerListBox::AddRow(const QString& caption) {
    auto* item = new QListWidgetItem(caption, this);
    item->setData(Qt::CheckStateRole, Qt::Checked);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// A row out of range has no item and counts as unchecked.
bool TLayerListBox::Checked(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TLayerListBox::SetChecked(int row, bool on) {
    if (QListWidgetItem* it = item(row)) {
        it->setData(Qt::CheckStateRole, on ? Qt::Checked : Qt::Unchecked);
    }
}

// Simulates a click 2 pixels inside the row's right edge, where the delete glyph is drawn, so the
// Delete key goes through the same Clicked handler as a click on the icon. Nothing happens without
// a current row.
void TLayerListBox::ClickDeleteIcon() {
    if (QListWidgetItem* it = item(currentRow())) {
        const QRect r = visualItemRect(it);
        Q_EMIT Clicked(QPoint(r.right() - 2, r.center().y()));
    }
}

void TLayerListBox::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first so the selection moves to the pressed row; indexAt gives -1
    // below the last row, and such presses toggle nothing.
    QListWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const int row = indexAt(at).row();
    if (event->button() == Qt::LeftButton && row >= 0 && at.x() < kCheckWidth) {
        SetChecked(row, !Checked(row));
        Q_EMIT ClickCheck(row);
    }
}

void TLayerListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        // Every left release emits Clicked with its position, including releases on the check
        // column or on empty space; the receiver tells them apart by the point.
        Q_EMIT Clicked(event->position().toPoint());
    }
}

void TLayerListBox::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    // Space and Delete are consumed here and never reach QListWidget.
    switch (event->key()) {
        case Qt::Key_Space:
            if (row >= 0) {
                SetChecked(row, !Checked(row));
                Q_EMIT ClickCheck(row);
            }
            return;
        case Qt::Key_Delete:
            ClickDeleteIcon();
            return;
        default:
            break;
    }
    QListWidget::keyPressEvent(event);
    // A key that moved the current row (an arrow, Home, End) sends the same Clicked signal a mouse
    // release does, with a point that lies on no row.
    if (currentRow() != row) {
        Q_EMIT Clicked(QPoint(-1, -1));
    }
}

// ---------------------------------------------------------------- the picture box

TPicThumb::TPicThumb(QWidget* parent) : QWidget(parent) {
    // The box never resizes, so paintEvent fits every picture into 80 by 80.
    setFixedSize(80, 80);
}

void TPicThumb::SetPicture(const QImage& picture) {
    FPicture = picture;
    update();
}

void TPicThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Wallpaper());
    if (!FPicture.isNull()) {
        // The picture is scaled to fit with its aspect kept and then centred: a 160 x 120 picture
        // becomes 80 x 60 drawn at y = 10, with the chequer showing above and below.
        const QSize fit = FPicture.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, FPicture);
    }
    p.setPen(kOffGrey);
    // Shrunk by one pixel so the outline's right and bottom edges fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- the page

void TFrame_WTM::BuildLayerCommands() {
    // action is a reference to the page's own pointer member, so the loop below fills act_LayerUp
    // and the others.
    struct TCommand {
        QAction*& action;
        const char* text;
        QKeySequence keys;
        std::function<void()> run;
    };
    // The rows are drawn top to bottom, so the last row lies over all the others.
    TCommand commands[] = {
        {act_LayerUp, "Move up", QKeySequence(Qt::CTRL | Qt::Key_Up),
         [this] { MoveSelectedLayer(-1); }},
        {act_LayerDown, "Move down", QKeySequence(Qt::CTRL | Qt::Key_Down),
         [this] { MoveSelectedLayer(1); }},
        {act_LayerDuplicate, "Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D),
         [this] { DuplicateSelectedLayer(); }},
        // The Delete key already deletes in the list; the menu offers it too.
        {act_LayerDelete, "Delete", QKeySequence(Qt::Key_Delete),
         [this] { CLB_Layers->ClickDeleteIcon(); }},
    };
    for (TCommand& c : commands) {
        // The actions belong to the list and their shortcuts fire only while the list has focus.
        c.action = new QAction(QString::fromLatin1(c.text), CLB_Layers);
        c.action->setShortcut(c.keys);
        c.action->setShortcutContext(Qt::WidgetShortcut);
        connect(c.action, &QAction::triggered, this, c.run);
        // Delete is kept off the list's actions, so its shortcut never fires and the key reaches
        // keyPressEvent instead; in the menu the shortcut is only shown.
        if (c.action != act_LayerDelete) {
            CLB_Layers->addAction(c.action);
        }
    }
    CLB_Layers->setToolTip(
        QStringLiteral("The last layer is drawn on top. Right-click a layer to move it up or "
                       "down or to duplicate it (Ctrl+Up, Ctrl+Down, Ctrl+D)."));
    CLB_Layers->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on a row makes it current and reports it as a selection change first, so the
    // commands act on that row. A right-click below the rows leaves the selection and the
    // commands' states as they were.
    connect(CLB_Layers, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // The row under the mouse is the one the commands act on.
        if (const QModelIndex under = CLB_Layers->indexAt(at); under.isValid()) {
            CLB_Layers->setCurrentRow(under.row());
            CLB_LayersClick(QPoint(-1, -1));
        }
        QMenu menu(CLB_Layers);
        menu.addActions({act_LayerUp, act_LayerDown, act_LayerDuplicate});
        menu.addSeparator();
        menu.addAction(act_LayerDelete);
        // The signal gives the point in viewport coordinates, so it is mapped from the viewport.
        menu.exec(CLB_Layers->viewport()->mapToGlobal(at));
    });
    UpdateLayerCommands();
}

void TFrame_WTM::UpdateLayerCommands() {
    // With 3 layers, row 0 disables Up and row 2 disables Down; no selection (-1) disables all
    // four.
    const int row = SelectedRow();
    act_LayerUp->setEnabled(row > 0);
    act_LayerDown->setEnabled(row >= 0 && row < FEngine->LayerCount() - 1);
    act_LayerDuplicate->setEnabled(row >= 0);
    act_LayerDelete->setEnabled(row >= 0);
}

void TFrame_WTM::RefillLayerList() {
    // The blocker keeps clear and setCurrentRow from emitting list signals while the rows are
    // rebuilt; the engine's order, Enabled flags and selected row are copied as they stand.
    const QSignalBlocker block(CLB_Layers);
    CLB_Layers->clear();
    for (int row = 0; row < FEngine->LayerCount(); ++row) {
        CLB_Layers->AddRow(FEngine->Caption(row));
        CLB_Layers->SetChecked(row, FEngine->Layer(row).Enabled);
    }
    CLB_Layers->setCurrentRow(FEngine->SelectedRow());
}

void TFrame_WTM::MoveSelectedLayer(int delta) {
    const int row = SelectedRow();
    // The target has to stay inside the list: row 0 with delta -1, or the last row with delta +1,
    // does nothing.
    if (row < 0 || row + delta < 0 || row + delta >= FEngine->LayerCount()) {
        return;
    }
    PushLayerEdit(new TMoveLayerCommand(*FEngine, row, row + delta));
    RefillLayerList();
    UpdateLayerCommands();
}

void TFrame_WTM::DuplicateSelectedLayer() {
    if (SelectedRow() < 0) {
        return;
    }
    // The command runs inside the push; the row shown afterwards is whatever the engine has
    // selected after it ran.
    PushLayerEdit(new TDuplicateLayerCommand(*FEngine, SelectedRow()));
    const int row = FEngine->SelectedRow();
    RefillLayerList();
    ShowLayerTools(row);
    // The unapplied-layers flag is raised only when that layer is enabled.
    if (FEngine->Layer(row).Enabled) {
        AppFlags().LayersNotApplied = true;  // as for a layer added
    }
    UpdateApplyButton();
    UpdateLayerCommands();
}

// ---------------------------------------------------------------- undo and redo

void TFrame_WTM::InstallUndoKeys() {
    act_Undo = new QAction(QStringLiteral("Undo"), this);
    act_Undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    act_Redo = new QAction(QStringLiteral("Redo"), this);
    act_Redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The shortcut context covers the page and all its children; the text field handles its own
    // letter undo.
    for (QAction* action : {act_Undo, act_Redo}) {
        // Wherever the focus is on the page; the text field keeps its own undo of letters.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    connect(act_Undo, &QAction::triggered, this, [this] { UndoLayerEdit(); });
    connect(act_Redo, &QAction::triggered, this, [this] { RedoLayerEdit(); });
    // The enabled states follow both the stack's index and its clean state.
    connect(FUndoStack, &QUndoStack::indexChanged, this, [this] { UpdateUndoActions(); });
    connect(FUndoStack, &QUndoStack::cleanChanged, this, [this] { UpdateUndoActions(); });
    UpdateUndoActions();
}

void TFrame_WTM::UpdateUndoActions() {
    act_Undo->setEnabled(FUndoStack->canUndo());
    act_Redo->setEnabled(FUndoStack->canRedo());
}

void TFrame_WTM::PushLayerEdit(QUndoCommand* command) {
    // QUndoStack::push calls the command's redo() and takes ownership of it.
    FUndoStack->push(command);  // runs it
}

void TFrame_WTM::PushField(int field, const QVariant& value) {
    const auto which = static_cast<TEditLayerCommand::TField>(field);
    // A value equal to the layer's current one pushes nothing, so no empty steps reach the stack;
    // field has to be one of TField's values.
    if (TEditLayerCommand::Value(FEngine->Layer(SelectedRow()), which) != value) {
        PushLayerEdit(new TEditLayerCommand(*FEngine, SelectedRow(), which, value));
    }
}

bool TFrame_WTM::UndoLayerEdit() {
    // While a run works on the photos, the layers it draws stay as they are.
    if (TRunGuard::Active() || !FUndoStack->canUndo()) {
        return false;
    }
    const QString what = FUndoStack->undoText();
    FUndoStack->undo();
    LayersRestored();
    FStatBar.ShowNote(QStringLiteral("Undone: ") + what);
    return true;
}

bool TFrame_WTM::RedoLayerEdit() {
    if (TRunGuard::Active() || !FUndoStack->canRedo()) {
        return false;
    }
    const QString what = FUndoStack->redoText();
    FUndoStack->redo();
    LayersRestored();
    FStatBar.ShowNote(QStringLiteral("Redone: ") + what);
    return true;
}

void TFrame_WTM::LayersRestored() {
    // The list is rebuilt before the tools, apply button and commands read the engine's selection.
    RefillLayerList();
    ShowLayerTools(FEngine->SelectedRow());
    UpdateApplyButton();
    UpdateLayerCommands();
}

bool TFrame_WTM::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the preview is being taken down, its viewport is no more to ask.
    if (event->type() == QEvent::MouseButtonPress && PView && watched == PView->viewport()) {
        // Every press on the preview replaces the snapshot with each layer's drag state, keyed by
        // its object id.
        FDragStart.clear();
        for (int row = 0; row < FEngine->LayerCount(); ++row) {
            const int id = FEngine->Layer(row).ObjectId;
            FDragStart[id] = FEngine->DragState(id);
        }
    }
    return TPageFrame::eventFilter(watched, event);
}
