/*
 * Undo-stack commands for the watermark layers: each keeps a reference to the engine and the rows
 * it works on, makes its change in redo and reverts it in undo, and sets its stack text with the
 * layer caption in curly quotes. Commands that add or remove a layer keep the removed layer in
 * FTaken and put that same layer back later. Undo state such as the selection or enabled flag is
 * read in the constructor, so a command must be made before its change happens.
 */
#include "watermark/layercommands.h"

#include <utility>

namespace {

QString Quoted(const QString& caption) {
    return QStringLiteral("\u201C%1\u201D").arg(caption);
}

}  // namespace

// ---------------------------------------------------------------- add

TAddLayerCommand::TAddLayerCommand(TWTMEngine& engine, int32_t kind, const TTxtPreset& firstStyle)
    : FEngine(engine), FKind(kind), FStyle(firstStyle), FSelectedBefore(engine.SelectedRow()) {}

void TAddLayerCommand::redo() {
    // A layer kept from an undo goes back to its row; only the first redo asks the engine for a
    // new layer.
    if (FTaken.Info) {
        FEngine.PutLayer(FRow, std::move(FTaken));
        FTaken = {};
        return;
    }
    FRow = FEngine.AddLayer(FKind, FStyle);
    // The text is set here rather than in the constructor because the caption exists only once the
    // layer does.
    setText(QStringLiteral("Add layer %1").arg(Quoted(FEngine.Caption(FRow))));
}

void TAddLayerCommand::undo() {
    // Keeps the taken layer for the next redo, then restores the selection read when the command
    // was made.
    FTaken = FEngine.TakeLayer(FRow);
    FEngine.SelectRow(FSelectedBefore);
}

// ---------------------------------------------------------------- duplicate

TDuplicateLayerCommand::TDuplicateLayerCommand(TWTMEngine& engine, int row)
    : FEngine(engine), FSourceRow(row) {
    setText(QStringLiteral("Duplicate layer %1").arg(Quoted(engine.Caption(row))));
}

void TDuplicateLayerCommand::redo() {
    // As in the add command, a later redo restores the same copy instead of duplicating again.
    if (FTaken.Info) {
        FEngine.PutLayer(FCopyRow, std::move(FTaken));
        FTaken = {};
        return;
    }
    FCopyRow = FEngine.DuplicateLayer(FSourceRow);
}

void TDuplicateLayerCommand::undo() {
    FTaken = FEngine.TakeLayer(FCopyRow);
    // Reselects the layer the copy came from.
    FEngine.SelectRow(FSourceRow);
}

// ---------------------------------------------------------------- delete

TDeleteLayerCommand::TDeleteLayerCommand(TWTMEngine& engine, int row) : FEngine(engine), FRow(row) {
    setText(QStringLiteral("Delete layer %1").arg(Quoted(engine.Caption(row))));
}

void TDeleteLayerCommand::redo() {
    FTaken = FEngine.TakeLayer(FRow);
}

void TDeleteLayerCommand::undo() {
    // Puts the very layer taken by redo back at its old row, then empties FTaken.
    FEngine.PutLayer(FRow, std::move(FTaken));
    FTaken = {};
}

// ---------------------------------------------------------------- move

TMoveLayerCommand::TMoveLayerCommand(TWTMEngine& engine, int row, int to)
    : FEngine(engine), FRow(row), FTo(to) {
    // A smaller target row counts as up: row 3 to row 2 reads "up".
    setText((to < row ? QStringLiteral("Move layer %1 up") : QStringLiteral("Move layer %1 down"))
                .arg(Quoted(engine.Caption(row))));
}

void TMoveLayerCommand::redo() {
    FEngine.MoveLayer(FRow, FTo);
}

void TMoveLayerCommand::undo() {
    // Moves from FTo back to FRow, the reverse of redo.
    FEngine.MoveLayer(FTo, FRow);
}

// ---------------------------------------------------------------- check box

TCheckLayerCommand::TCheckLayerCommand(TWTMEngine& engine, int row, bool enabled)
    : FEngine(engine), FRow(row), FEnabled(enabled), FWasEnabled(engine.Layer(row).Enabled) {
    // Undo uses FWasEnabled, read at construction, rather than the opposite of FEnabled.
    setText((enabled ? QStringLiteral("Tick layer %1") : QStringLiteral("Untick layer %1"))
                .arg(Quoted(engine.Caption(row))));
}

void TCheckLayerCommand::redo() {
    FEngine.SetLayerEnabled(FRow, FEnabled);
}

void TCheckLayerCommand::undo() {
    FEngine.SetLayerEnabled(FRow, FWasEnabled);
}

// ---------------------------------------------------------------- drag

TDragLayerCommand::TDragLayerCommand(TWTMEngine& engine, const QString& caption,
                                     const TWTMEngine::TDragState& before,
                                     const TWTMEngine::TDragState& after)
    : FEngine(engine), FBefore(before), FAfter(after) {
    // Equal rectangle sizes mean the drag only moved the layer; any change of size makes it a
    // resize.
    setText((before.Rect.size() == after.Rect.size() ? QStringLiteral("Move %1")
                                                     : QStringLiteral("Resize %1"))
                .arg(Quoted(caption)));
}

void TDragLayerCommand::redo() {
    // The first time, the preview is still inside the release of the mouse: drawing it
    // again there would pull its items from under it.
    if (std::exchange(FDragged, false)) {
        return;
    }
    FEngine.RestoreDrag(FAfter);
}

void TDragLayerCommand::undo() {
    FEngine.RestoreDrag(FBefore);
}

// ---------------------------------------------------------------- figures and text

namespace {

QString FieldWord(TEditLayerCommand::TField field) {
    switch (field) {
        case TEditLayerCommand::efOpacity:
            return QStringLiteral("opacity");
        case TEditLayerCommand::efSize:
        // Area size and long edge share the word "size" in the undo text.
        case TEditLayerCommand::efLongEdge:
            return QStringLiteral("size");
        case TEditLayerCommand::efText:
            // efText breaks out to the return after the switch, which any unlisted value also
            // reaches.
            break;
    }
    return QStringLiteral("text");
}

}  // namespace

TEditLayerCommand::TEditLayerCommand(TWTMEngine& engine, int row, TField field,
                                     const QVariant& value)
    : FEngine(engine),
      FRow(row),
      FField(field),
      FBefore(Value(engine.Layer(row), field)),
      FAfter(value) {
    setText(
        QStringLiteral("Change the %1 of %2").arg(FieldWord(field), Quoted(engine.Caption(row))));
}

QVariant TEditLayerCommand::Value(const TWTMInfo& layer, TField field) {
    switch (field) {
        case efOpacity:
            return layer.Opacity;
        case efSize:
            return layer.Size;
        case efLongEdge:
            return layer.LongEdge;
        case efText:
            break;
    }
    return layer.Text;
}

void TEditLayerCommand::Set(const QVariant& value) {
    switch (FField) {
        case efOpacity:
            FEngine.SetOpacity(FRow, value.toInt());
            return;
        case efSize:
            FEngine.SetSize(FRow, value.toInt());
            return;
        case efLongEdge:
            FEngine.SetLongEdge(FRow, value.toInt());
            return;
        case efText:
            FEngine.SetText(FRow, value.toString());
            return;
    }
}

void TEditLayerCommand::redo() {
    Set(FAfter);
}

void TEditLayerCommand::undo() {
    Set(FBefore);
}

bool TEditLayerCommand::mergeWith(const QUndoCommand* other) {
    // A later edit of the same row folds into this one: FBefore stays and FAfter becomes the newer
    // value, so one undo returns to the value before the first edit.
    const auto* next = static_cast<const TEditLayerCommand*>(other);  // same id, same class
    // Edits of different rows stay separate undo steps.
    if (next->FRow != FRow) {
        return false;
    }
    FAfter = next->FAfter;
    return true;
}
