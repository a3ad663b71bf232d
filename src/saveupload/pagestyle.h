#pragma once

#include <QLineEdit>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"

// The Save/Upload page's own kinds of labels and edits.
namespace saveupload {

inline TMyLabel* Header(QWidget* parent, const QString& caption) {
    auto* label = new TMyLabel(caption, parent);
    label->setFont(Tahoma(14, true));
    label->SetFontColor(kBlue);
    label->SetColor(kLightGrey);
    label->SetBorderWidth(0);
    label->SetBorderRadius(6);
    label->setFixedHeight(30);
    label->setCursor(Qt::PointingHandCursor);
    label->SetDisabledColorInUse(true);
    label->SetDisabledColor(kLightGrey);
    return label;
}

inline TMyLabel* Link(QWidget* parent, const QString& caption) {
    return MakeLink(parent, caption, 12, 10);
}

inline TMyLabel* Plain(QWidget* parent, const QString& caption, int pixels, bool bold,
                       const QColor& colour) {
    TMyLabel* label = MakeTextLabel(parent, Tahoma(pixels, bold), colour);
    label->SetCaption(caption);
    return label;
}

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
