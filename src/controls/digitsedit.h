#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

// Number fields: a typed character that is printable and not a digit never reaches the field,
// while editing and moving keys (Delete, Tab, arrows) and shortcuts (Ctrl+V, Ctrl+A) pass.
// Whatever arrives another way, a paste above all, keeps only its digits.
inline bool IsRefusedNumberKey(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QString text = key.text();
    if (text.size() != 1) {
        return false;
    }
    const QChar c = text.at(0);
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return !digit && c.isPrint();
}

// Ctrl+V into a number field: the clipboard's digits, as many as the field holds. True when
// the key was the paste (and has been handled).
inline bool PasteDigits(QLineEdit* edit, QKeyEvent* key) {
    if (!key->matches(QKeySequence::Paste)) {
        return false;
    }
    QString digits;
    for (const QChar c : QGuiApplication::clipboard()->text()) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
        }
    }
    edit->insert(digits);
    return true;
}

inline void KeepDigitsOnly(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString digits;
        int cursor = edit->cursorPosition();
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
                digits += text.at(i);
            } else if (i < edit->cursorPosition()) {
                --cursor;
            }
        }
        if (digits != text) {
            edit->setText(digits);
            edit->setCursorPosition(cursor);
        }
    });
}
