#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

class QString;

class QWidget;
class TMyLabel;
class TMyPanel;

// The program's palette and type.
inline const QColor kAccent(255, 1, 152);
inline const QColor kBlue(0, 99, 220);
inline const QColor kGrey(100, 100, 100);
inline const QColor kLightGrey(235, 235, 235);
inline const QColor kHover(60, 148, 255);
inline const QColor kSilver(192, 192, 192);       // panel frames
inline const QColor kOffGrey(205, 205, 205);      // disabled buttons
inline const QColor kCream(255, 249, 215);        // hint boxes
inline const QColor kFieldYellow(255, 255, 203);  // edit fields

// Tahoma (or the system's nearest face) at a pixel size.
QFont Tahoma(int pixels, bool bold);

// The 2-pixel frame the borderless dialogs draw along their edge.
void PaintDialogFrame(QWidget& dialog, const QColor& colour);

// A plain text label: transparent, no border, no margin, in the given font and colour.
TMyLabel* MakeTextLabel(QWidget* parent, const QFont& font, const QColor& colour);

// A plain text label with several captions, the first shown, sized to its text.
TMyLabel* MakeCaptionsLabel(QWidget* parent, const QStringList& captions, const QFont& font,
                            const QColor& colour);

// A link: bold, underlined, blue, losing its underline under the mouse, hand cursor.
TMyLabel* MakeLink(QWidget* parent, const QString& caption, int pixels, int textMargin);

// A flat button: white bold text on `colour`, rounded, lighter under the mouse, hand cursor.
TMyLabel* MakeButton(QWidget* parent, const QStringList& captions, const QColor& colour,
                     int pixels);

// The rounded, silver-framed panel that holds a group of commands.
void StyleFramedPanel(TMyPanel& panel);
// The cream, well-rounded box of a page's hint.
void StyleHintBox(TMyPanel& box);

// Places a dialog over the middle of its parent's window.
void CentreOnParentWindow(QWidget& dialog);
