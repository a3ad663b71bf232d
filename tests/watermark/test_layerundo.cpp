/*
 * GUI tests of layer undo and redo on the Add Watermark page. The fixture opens a fresh main
 * window on a one-photo batch and drives edits the way a user does: row clicks, actions, sliders,
 * typing and mouse drags on the preview. StateOf takes a snapshot of the engine before and after
 * each edit, so undo and redo can be compared with the exact earlier state, and ExpectListFollows
 * checks that the list widget mirrors the engine. Further tests cover the keyboard shortcuts, the
 * status bar messages, refusal while a run guard is held, and the stack being cleared by Apply.
 */
#include <QAction>
#include <QGraphicsPixmapItem>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QUndoStack>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/frm_statbar.h"
#include "controls/runguard.h"
#include "core/appflags.h"
#include "core/batch.h"
#include "core/floatwtm.h"
#include "importedit/frm_importedit.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/PreviewView.h"
#include "watermark/engine/engine.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

namespace {

// What a layer edit may change, read from the engine: every row's caption, check box and
// object, the placement the shown photo keeps for it, and the selection.
struct TLayerRowState {
    QString Caption;
    bool Enabled = false;
    int ObjectId = -1;
    QRect Rect;
    bool Visible = false;
    bool TileVisible = false;  // a tiled layer's tiles
    TWTMEngine::TDragState Placement;
    int Opacity = 0;
    int Size = 0;
    int LongEdge = 0;
    QString Text;
    // The defaulted comparison checks every field, so any changed caption, object, placement or
    // setting makes two snapshots differ.
    bool operator==(const TLayerRowState&) const = default;
};

struct TLayersState {
    std::vector<TLayerRowState> Rows;
    int Selected = -1;
    bool operator==(const TLayersState&) const = default;
};

// Lets gtest print both snapshots when a comparison of them fails; the placement appears only for
// a placed object.
std::ostream& operator<<(std::ostream& out, const TLayersState& state) {
    out << "selected " << state.Selected;
    for (const TLayerRowState& row : state.Rows) {
        out << " | " << row.Caption.toStdString() << (row.Enabled ? " on " : " off ") << "obj "
            << row.ObjectId << " (" << row.Rect.x() << "," << row.Rect.y() << " "
            << row.Rect.width() << "x" << row.Rect.height() << ")"
            << (row.Visible ? " shown" : " hidden") << (row.TileVisible ? " tiles" : "")
            << " opacity " << row.Opacity << " size " << row.Size << "/" << row.LongEdge << " \""
            << row.Text.toStdString() << "\"";
        if (row.Placement.Placed) {
            out << " placed at " << row.Placement.Left << "," << row.Placement.Top;
        }
    }
    return out;
}

// A layer with TileLayer outside 1..RasterLayerCount, such as the -1 a new tiled layer starts
// with, counts as showing no tiles, and its canvas layer is never looked up.
TLayersState StateOf(TWTMEngine& engine) {
    TLayersState state;
    state.Selected = engine.SelectedRow();
    for (int row = 0; row < engine.LayerCount(); ++row) {
        const TWTMInfo& layer = engine.Layer(row);
        const TCanvasObject& object = engine.Canvas().Object(layer.ObjectId);
        const bool tiles =
            layer.TileLayer >= 1 && layer.TileLayer <= engine.Canvas().RasterLayerCount();
        state.Rows.push_back({engine.Caption(row), layer.Enabled, layer.ObjectId, object.Rect,
                              object.Visible,
                              tiles && engine.Canvas().Layer(layer.TileLayer).Visible,
                              engine.DragState(layer.ObjectId), layer.Opacity, layer.Size,
                              layer.LongEdge, layer.Text});
    }
    return state;
}

}  // namespace

class LayerUndoTest : public TTempDataTest {
public:  // the table's edits reach the page through these
    void SetUp() override {
        TTempDataTest::SetUp();
        Open();
    }
    // A window of its own on a batch of one 800 x 600 photo, showing Add Watermark.
    void Open() {
        // The old window is destroyed before the flags are reset and a new one made, so each case
        // starts from a form of its own with default flags.
        Window.reset();
        AppFlags() = TAppFlags();
        Window = std::make_unique<TForm1>();
        Window->resize(952, 653);
        Window->show();
        Page = Window->frm_WTM;
        // The counter gives every Open a new file name, p1.png, p2.png and so on, as the edit test
        // reopens once per case.
        const QString photo = Scratch(QStringLiteral("src/p%1.png").arg(++FOpened));
        WritePattern(photo, 800, 600);
        Window->frm_ImportEdit->AddFiles({photo});
        Window->GotoPage(TForm1::pgWTM);
        ASSERT_EQ(Window->CurrentPage(), TForm1::pgWTM);
    }
    int FOpened = 0;
    TWTMEngine& Engine() { return Page->Engine(); }
    TLayerListBox* List() { return Page->Controls().CLB_Layers; }
    // The page's list shows the engine's rows, checks and selection.
    void ExpectListFollows() {
        ASSERT_EQ(List()->count(), Engine().LayerCount());
        for (int row = 0; row < Engine().LayerCount(); ++row) {
            EXPECT_EQ(List()->item(row)->text(), Engine().Caption(row)) << row;
            EXPECT_EQ(List()->Checked(row), Engine().Layer(row).Enabled) << row;
        }
        EXPECT_EQ(List()->currentRow(), Engine().SelectedRow());
    }
    // x = 60 hits the caption and selects the row; 8 pixels from the viewport's right edge hits
    // the delete zone.
    void ClickRow(int row, bool deleteZone) {
        QWidget* viewport = List()->viewport();
        const QRect r = List()->visualItemRect(List()->item(row));
        ClickWidget(viewport, QPointF(deleteZone ? viewport->width() - 8 : 60, r.center().y()));
    }
    // x = 8 lands on the row's check box at the left edge.
    void ClickCheck(int row) {
        const QRect r = List()->visualItemRect(List()->item(row));
        ClickWidget(List()->viewport(), QPointF(8, r.center().y()));
    }
    // A drag of the object with the mouse on the preview, by `by` photo pixels.
    void DragObject(int objectId, QPoint by) {
        TPreviewView* view = Page->Controls().PView;
        QGraphicsPixmapItem* item = view->ObjectItem(objectId);
        ASSERT_NE(item, nullptr);
        // The press lands at the centre of the object's item, so it grabs that object; the target
        // is that centre moved by `by` in scene units, mapped to the viewport.
        const QPointF centre = item->sceneBoundingRect().center();
        const QPoint from = view->mapFromScene(centre);
        const QPoint to = view->mapFromScene(centre + QPointF(by));
        QWidget* viewport = view->viewport();
        const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // One move halfway and one at the target before the release, which carries no held button.
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    QString StatusText() const { return Window->frm_StatBar->Controls().label_ExStat->Caption(); }

    std::unique_ptr<TForm1> Window;
    TFrame_WTM* Page = nullptr;
};

// Each edit, done as the user does it, then undone, redone and undone again: the engine goes
// back and forth between the same two states and the list follows it.
TEST_F(LayerUndoTest, EveryLayerEditUndoesAndRedoesToTheSameState) {
    struct TCase {
        const char* name;
        int row;  // the row clicked first, which is no step of its own; -1: none
        std::function<void(LayerUndoTest&)> edit;
        QString said;  // the step's name as the status bar gives it
    };
    const TCase cases[] = {
        {"add a text", -1, [](LayerUndoTest& t) { t.Page->AddLayer(wkText); },
         QStringLiteral("Add layer \u201CText 2\u201D")},
        {"add a tiled text", -1, [](LayerUndoTest& t) { t.Page->AddLayer(wkTiledText); },
         QStringLiteral("Add layer \u201CTiled Text 2\u201D")},
        {"delete the first", 0, [](LayerUndoTest& t) { t.ClickRow(0, true); },
         QStringLiteral("Delete layer \u201CText 1\u201D")},
        {"delete the tiled one", 1, [](LayerUndoTest& t) { t.ClickRow(1, true); },
         QStringLiteral("Delete layer \u201CTiled Text 1\u201D")},
        {"move up", 2, [](LayerUndoTest& t) { t.Page->Controls().act_LayerUp->trigger(); },
         QStringLiteral("Move layer \u201CImage 1\u201D up")},
        {"move down", 0, [](LayerUndoTest& t) { t.Page->Controls().act_LayerDown->trigger(); },
         QStringLiteral("Move layer \u201CText 1\u201D down")},
        {"untick", 1, [](LayerUndoTest& t) { t.ClickCheck(1); },
         QStringLiteral("Untick layer \u201CTiled Text 1\u201D")},
        {"duplicate", 0, [](LayerUndoTest& t) { t.Page->Controls().act_LayerDuplicate->trigger(); },
         QStringLiteral("Duplicate layer \u201CText 1\u201D")},
        {"drag", -1,
         [](LayerUndoTest& t) {
             // This drag comes on top of the one made during setup, so the undo must return to the
             // first placement, not to none.
             t.DragObject(t.Engine().Layer(0).ObjectId, {60, 40});
         },
         QStringLiteral("Move \u201CText 1\u201D")},
        {"a slider's run", 0,
         [](LayerUndoTest& t) {
             // Two values in a row still make one step: the test expects the stack to grow by
             // exactly one.
             t.Page->Controls().TB_Opacity->setValue(40);
             t.Page->Controls().TB_Opacity->setValue(55);
         },
         QStringLiteral("Change the opacity of \u201CText 1\u201D")},
        {"size", 0,
         [](LayerUndoTest& t) {
             t.Page->Controls().TB_WTMSize->setValue(80);
             t.Page->Controls().TB_WTMSize->setValue(120);
         },
         QStringLiteral("Change the size of \u201CText 1\u201D")},
        {"a word typed", 0,
         [](LayerUndoTest& t) {
             QLineEdit* field = t.Page->Controls().EB_WTMText;
             field->setFocus();
             field->end(false);
             // Typing " and more" key by key also counts as a single step.
             QTest::keyClicks(field, QStringLiteral(" and more"));
         },
         QStringLiteral("Change the text of \u201CText 1\u201D")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case restarts the layer counters, so the captions match the expected
        // "Text 2" and the rest.
        Open();
        // Text 1, Tiled Text 1 and Image 1, the text dragged once already on this photo.
        Page->AddLayer(wkText);
        Page->AddLayer(wkTiledText);
        Page->AddLayer(wkImage);
        DragObject(Engine().Layer(0).ObjectId, {-30, -20});
        ASSERT_TRUE(Engine().DragState(Engine().Layer(0).ObjectId).Placed);
        // Steps counted here so the edit can be shown to add exactly one; the selection click
        // below adds none.
        const int steps = Page->UndoStack().count();
        ASSERT_EQ(steps, 4) << "three layers added and a drag";
        if (c.row >= 0) {
            ClickRow(c.row, false);
            ASSERT_EQ(Engine().SelectedRow(), c.row);
        }

        const TLayersState before = StateOf(Engine());
        c.edit(*this);
        const TLayersState after = StateOf(Engine());
        // Guards against an edit that did nothing, which would make the undo checks pass
        // trivially.
        ASSERT_NE(before, after) << "the edit changed something";
        ASSERT_EQ(Page->UndoStack().count(), steps + 1) << "one step per edit";

        // Undo, redo, undo: each move must land on the same snapshot and update the list and the
        // status text.
        ASSERT_TRUE(Page->UndoLayerEdit());
        EXPECT_EQ(StateOf(Engine()), before);
        ExpectListFollows();
        EXPECT_EQ(StatusText(), QStringLiteral("Undone: ") + c.said);
        ASSERT_TRUE(Page->RedoLayerEdit());
        EXPECT_EQ(StateOf(Engine()), after);
        ExpectListFollows();
        EXPECT_EQ(StatusText(), QStringLiteral("Redone: ") + c.said);
        ASSERT_TRUE(Page->UndoLayerEdit());
        EXPECT_EQ(StateOf(Engine()), before);
        ExpectListFollows();
    }
}

// The whole stack taken back step by step leaves no layer; brought back, every layer is
// the same one (caption, object, placement), not a new one.
TEST_F(LayerUndoTest, TheWholeStackGoesBackAndComesBackWithTheSameLayers) {
    Page->AddLayer(wkText);
    Page->AddLayer(wkTiledImage);
    DragObject(Engine().Layer(0).ObjectId, {40, 30});
    ClickCheck(1);
    ClickRow(0, false);
    Page->Controls().act_LayerDown->trigger();
    // After the move down, Tiled Image 1 is row 0 and Text 1 row 1, so this deletes Text 1 and
    // leaves only the tiled image.
    ClickRow(1, true);
    const TLayersState end = StateOf(Engine());
    ASSERT_EQ(end.Rows.size(), 1u);
    ASSERT_EQ(end.Rows[0].Caption, QStringLiteral("Tiled Image 1"));

    while (Page->UndoLayerEdit()) {
    }
    EXPECT_EQ(Engine().LayerCount(), 0);
    // With every layer gone the page falls back to the Hint tool mode.
    EXPECT_EQ(Page->ToolMode(), TToolMode::Hint);
    ExpectListFollows();
    while (Page->RedoLayerEdit()) {
    }
    EXPECT_EQ(StateOf(Engine()), end);
    ExpectListFollows();
    // The text that was dragged, deleted, and now undeleted, still lies where it was dragged.
    ASSERT_TRUE(Page->UndoLayerEdit());
    ASSERT_EQ(Engine().LayerCount(), 2);
    EXPECT_EQ(Engine().Caption(1), QStringLiteral("Text 1"));
    const TWTMEngine::TDragState placed = Engine().DragState(Engine().Layer(1).ObjectId);
    EXPECT_TRUE(placed.Placed);
    // The restored placement's Left and Top still match its rectangle's corner.
    EXPECT_EQ(QPoint(placed.Left, placed.Top), placed.Rect.topLeft());
}

// The real keys, with the focus on the layer list: Ctrl+Z brings a deleted layer back,
// Ctrl+Shift+Z and Ctrl+Y delete it again.
TEST_F(LayerUndoTest, TheKeysUndoAndRedoWhereverTheFocusIsOnThePage) {
    Page->AddLayer(wkText);
    Page->AddLayer(wkText);
    // Qt matches shortcuts only for the active window, so the test waits for activation before
    // sending keys.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ClickRow(0, false);
    // The first click selects row 0, and the second deletes it through the delete zone.
    ClickRow(0, true);
    ASSERT_EQ(Engine().LayerCount(), 1);
    List()->setFocus();

    QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Engine().LayerCount(), 2);
    EXPECT_EQ(Engine().Caption(0), QStringLiteral("Text 1"));
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("Text 1"));
    EXPECT_EQ(StatusText(), QStringLiteral("Undone: Delete layer \u201CText 1\u201D"));
    EXPECT_TRUE(Window->frm_StatBar->isVisible());
    // The process text is empty, so the photo-loading message has ended and the status bar shows
    // the undo message alone.
    EXPECT_EQ(Window->frm_StatBar->ProcessText(), QString())
        << "the words of the photos' loading are over";

    QTest::keyClick(List(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Engine().LayerCount(), 1);
    EXPECT_EQ(List()->count(), 1);
    EXPECT_EQ(StatusText(), QStringLiteral("Redone: Delete layer \u201CText 1\u201D"));

    // From the zoom panel, another child of the page.
    Page->Controls().panel_Zoom->setFocus();
    ASSERT_TRUE(Page->Controls().panel_Zoom->hasFocus());
    QTest::keyClick(Page->Controls().panel_Zoom, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Engine().LayerCount(), 2);
    QTest::keyClick(Page->Controls().panel_Zoom, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Engine().LayerCount(), 1);
}

// While a run works on the photos, nothing is taken back, by key or by call; Apply leaves
// nothing to take back.
TEST_F(LayerUndoTest, NoUndoWhileARunIsUnderWayAndApplyClearsTheSteps) {
    Page->AddLayer(wkText);
    ClickRow(0, true);
    ASSERT_EQ(Engine().LayerCount(), 0);
    {
        // While the guard is alive, undo is refused and the layer count stays at 0; once it leaves
        // scope, the same call succeeds.
        const TRunGuard guard(Page, false);
        EXPECT_FALSE(Page->UndoLayerEdit());
        EXPECT_EQ(Engine().LayerCount(), 0);
    }
    ASSERT_TRUE(Page->UndoLayerEdit());
    ASSERT_EQ(Engine().LayerCount(), 1);

    // After Apply the photo is watermarked, the stack is emptied and the Undo action is disabled,
    // so both calls return false.
    ClickWidget(Page->Controls().bt_WTMApply);
    EXPECT_TRUE(Window->Batch().Item(0)->Watermarked);
    EXPECT_EQ(Page->UndoStack().count(), 0);
    EXPECT_FALSE(Page->Controls().act_Undo->isEnabled());
    EXPECT_FALSE(Page->UndoLayerEdit());
    EXPECT_FALSE(Page->RedoLayerEdit());
}
