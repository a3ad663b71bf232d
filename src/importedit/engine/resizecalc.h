#pragma once

#include <QChar>
#include <QSize>
#include <QString>

// The size arithmetic of the resize panel, without widgets.

// The width a preset of the combo stands for: 1 → 500, 2 → 800, 3 → 1024; 0 for none.
int PresetWidth(int index);

// The other side for one photo: `value` × (the photo's other side / this side), the ratio held
// in single precision before the multiplication, truncated toward zero.
int LinkedHeight(int width, QSize picture);
int LinkedWidth(int height, QSize picture);

// The resize edits take digits and backspace only.
bool AcceptResizeKey(QChar c);

// An edit's text as a dimension: the number, or -1 when it is not one (empty, "?").
int ParseDimension(const QString& text);
