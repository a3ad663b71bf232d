#pragma once

#include <QUndoCommand>
#include <QVariant>

#include "watermark/engine/engine.h"
#include "watermark/engine/txtpreset.h"

// The layer edits of the Add Watermark page as steps that can be taken back. Each works on
// the engine alone; the page shows the list again after an undo or a redo. Steps refer to
// rows, which holds because they are undone in the reverse order they were done.

// A new layer at the end of the list. Undone, the layer is kept whole, so that a redo
// brings back the same layer with its caption and edits, not a fresh one.
class TAddLayerCommand : public QUndoCommand {
public:
    TAddLayerCommand(TWTMEngine& engine, int32_t kind, const TTxtPreset& firstStyle);
    void redo() override;
    void undo() override;
    int Row() const { return FRow; }

private:
    TWTMEngine& FEngine;
    int32_t FKind;
    TTxtPreset FStyle;
    int FSelectedBefore;
    int FRow = -1;
    TWTMEngine::TDetachedLayer FTaken;
};

// A copy of a layer right above it, with its placements on photos.
class TDuplicateLayerCommand : public QUndoCommand {
public:
    TDuplicateLayerCommand(TWTMEngine& engine, int row);
    void redo() override;
    void undo() override;
    int Row() const { return FCopyRow; }

private:
    TWTMEngine& FEngine;
    int FSourceRow;
    int FCopyRow = -1;
    TWTMEngine::TDetachedLayer FTaken;
};

class TDeleteLayerCommand : public QUndoCommand {
public:
    TDeleteLayerCommand(TWTMEngine& engine, int row);
    void redo() override;
    void undo() override;

private:
    TWTMEngine& FEngine;
    int FRow;
    TWTMEngine::TDetachedLayer FTaken;
};

// One place up or down the stack.
class TMoveLayerCommand : public QUndoCommand {
public:
    TMoveLayerCommand(TWTMEngine& engine, int row, int to);
    void redo() override;
    void undo() override;

private:
    TWTMEngine& FEngine;
    int FRow;
    int FTo;
};

// The layer's check box.
class TCheckLayerCommand : public QUndoCommand {
public:
    TCheckLayerCommand(TWTMEngine& engine, int row, bool enabled);
    void redo() override;
    void undo() override;

private:
    TWTMEngine& FEngine;
    int FRow;
    bool FEnabled;
    bool FWasEnabled;
};

// A drag or a resize of an object on the preview, from the press of the mouse to its
// release: the photo's placement and the object's rectangle before and after.
class TDragLayerCommand : public QUndoCommand {
public:
    TDragLayerCommand(TWTMEngine& engine, const QString& caption,
                      const TWTMEngine::TDragState& before, const TWTMEngine::TDragState& after);
    void redo() override;
    void undo() override;

private:
    TWTMEngine& FEngine;
    TWTMEngine::TDragState FBefore;
    TWTMEngine::TDragState FAfter;
    bool FDragged = true;  // the mouse has already put the object where the step leaves it
};

// A change of one of a layer's figures or its text. A run of changes of the same field of
// the same layer (a slider dragged, a word typed) is one step.
class TEditLayerCommand : public QUndoCommand {
public:
    enum TField { efOpacity = 1, efSize, efLongEdge, efText };
    TEditLayerCommand(TWTMEngine& engine, int row, TField field, const QVariant& value);
    void redo() override;
    void undo() override;
    int id() const override { return 100 + FField; }
    bool mergeWith(const QUndoCommand* other) override;
    // The field as the layer has it now.
    static QVariant Value(const TWTMInfo& layer, TField field);

private:
    void Set(const QVariant& value);

    TWTMEngine& FEngine;
    int FRow;
    TField FField;
    QVariant FBefore;
    QVariant FAfter;
};
