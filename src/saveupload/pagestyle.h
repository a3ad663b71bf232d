#pragma once

#include <QLineEdit>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

// The Save/Upload page's own kinds of labels and edits.
namespace saveupload {

// A panel's header, which opens and closes it: bold blue on grey, its look kept while the
// panel cannot open.
inline const TLabelLook kHeader = {.pixels = 14,
                                   .bold = true,
                                   .ink = kBlue,
                                   .fill = kLightGrey,
                                   .radius = 6,
                                   .margin = 8,
                                   .height = 30,
                                   .disabledFill = kLightGrey,
                                   .hand = true};

// A link of the page, set in from the panel's edge.
inline const TLabelLook kPageLink = [] {
    TLabelLook look = kLink;
    look.margin = 10;
    return look;
}();

// The page's two actions, Save and Upload: flat buttons, taller and rounder.
inline const TLabelLook kActionButton = [] {
    TLabelLook look = kFlatButton;
    look.radius = 10;
    look.height = 32;
    return look;
}();

inline QLineEdit* Edit(QWidget* parent, int maxLength, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setMaxLength(maxLength);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, kFieldYellow);
    pal.setColor(QPalette::Text, kGrey);
    edit->setPalette(pal);
    return edit;
}

}  // namespace saveupload
