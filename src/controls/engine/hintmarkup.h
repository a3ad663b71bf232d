#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// The hint box's small mark-up, turned into formatted runs, paragraphs and link ranges
// without any widget. Tags: <tbN> <tiN> <tuN> bold/italic/underline (on for 1), <tcN> colour
// (0x00BBGGRR), <tsN> size in points (0 or none: default), <td> defaults, <ac>/<ar>/<al>
// paragraph alignment, <mbN> bullets, <mfN> <mlN> <mrN> indents, <u...='URL'> link start and
// <u> link end.

struct THintStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    std::optional<uint32_t> Color;  // none: the view's own text colour
    int PointSize = 0;              // 0: the view's own size

    bool operator==(const THintStyle&) const = default;
};

struct THintRun {
    QString Text;
    THintStyle Style;
};

enum class THintAlign { Left, Center, Right };

struct THintParagraph {
    THintAlign Align = THintAlign::Left;
    bool Bullet = false;
    int FirstIndent = 0;
    int LeftIndent = 0;
    int RightIndent = 0;
    std::vector<THintRun> Runs;

    QString PlainText() const;
};

struct THintLink {
    QString Url;
    int First = 0;  // character positions in the rendered text, paragraph breaks counting one
    int Last = 0;
};

struct THintDocument {
    std::vector<THintParagraph> Paragraphs;
    std::vector<THintLink> Links;

    QString PlainText() const;  // paragraphs joined by '\n'
    // The first link whose range holds the character position, or nullptr.
    const THintLink* LinkAt(int position) const;
};

THintDocument ParseHintMarkup(const QString& text, uint32_t linkColor);
