/*
 * Turns the hint mark-up into a THintDocument in one pass. ParseHintMarkup cuts the text before
 * each '<'. TRenderer then takes the pieces in order: a leading tag changes its running style, the
 * current paragraph or the link list, and the rest of the piece is inserted as text. The renderer
 * keeps a caret that counts characters exactly as PlainText lays them out, so link ranges are
 * positions in PlainText.
 */
#include "controls/engine/hintmarkup.h"

#include <algorithm>

namespace {

class TRenderer {
public:
    explicit TRenderer(uint32_t linkColor) : FLinkColor(linkColor) {
        // The document always has a paragraph, so Paragraph(), which takes back(), is valid from
        // the first piece on.
        FDoc.Paragraphs.emplace_back();
    }

    void Piece(const QString& piece) {
        qsizetype e = 0;  // 1-based position of the tag's closing '>', 0 when none
        if (piece.startsWith(QLatin1Char('<'))) {
            // The last '>' in the piece ends the tag. With no '>', e is 0 and the whole piece is
            // inserted as text. For "<tc255>red", e is 7, "255" gives v, and "red" is inserted.
            e = piece.lastIndexOf(QLatin1Char('>')) + 1;
            const QChar c1 = piece.size() > 1 ? piece.at(1) : QChar();
            const QChar c2 = piece.size() > 2 ? piece.at(2) : QChar();
            bool ok = false;
            const int parsed = e > 4 ? piece.mid(3, e - 4).toInt(&ok) : 0;
            // A tag without digits, such as "<td>" (e is 4), or with text that is not a number
            // gives v -1.
            const int v = ok ? parsed : -1;
            Tag(c1, c2, v, piece, e);
        }
        Insert(piece.mid(e));
    }

    // Moves the document out, so it is called once, after the last piece.
    THintDocument Take() { return std::move(FDoc); }

private:
    void Tag(QChar c1, QChar c2, int v, const QString& piece, qsizetype e) {
        if (c1 == u't') {
            TextTag(c2, v);
        } else if (c1 == u'a') {
            Paragraph().Align = c2 == u'c'   ? THintAlign::Center
                                : c2 == u'r' ? THintAlign::Right
                                             : THintAlign::Left;
        } else if (c1 == u'm' && v != -1) {
            MeasureTag(c2, v);
        } else if (c1 == u'u') {
            LinkTag(piece, e);
        }
    }

    void TextTag(QChar c2, int v) {
        if (c2 == u'b') {
            // Only 1 turns a flag on; 0, any other number or no number turns it off.
            FStyle.Bold = v == 1;
        } else if (c2 == u'i') {
            FStyle.Italic = v == 1;
        } else if (c2 == u'u') {
            FStyle.Underline = v == 1;
        } else if (c2 == u'c') {
            if (v != -1) {
                FStyle.Color = static_cast<uint32_t>(v);
            }
        } else if (c2 == u'd') {
            FStyle = THintStyle();
        } else if (c2 == u's') {
            FStyle.PointSize = v > 0 ? v : 0;
        }
    }

    void MeasureTag(QChar c2, int raw) {
        // Indents are pixels: a bound far past any window keeps their sums from overflowing.
        constexpr int kLimit = 10000;
        const int v = std::clamp(raw, -kLimit, kLimit);
        THintParagraph& p = Paragraph();
        if (c2 == u'b') {
            p.Bullet = v != 0;
        } else if (c2 == u'f') {
            // LeftIndent holds the left indent minus the first-line one. "<mf20><ml50>" gives Left
            // -20, then 30. "<ml50><mf20>" gives 50, then 30. Both orders end the same.
            p.FirstIndent = v;
            p.LeftIndent -= p.FirstIndent;
        } else if (c2 == u'l') {
            p.LeftIndent = v - p.FirstIndent;
        } else if (c2 == u'r') {
            p.RightIndent = v;
        }
    }

    void LinkTag(const QString& piece, qsizetype e) {
        if (!piece.contains(QLatin1Char('\''))) {
            // The end of a link: what was in force before it comes back.
            FStyle.Bold = FSaved.Bold;
            FStyle.Italic = FSaved.Italic;
            FStyle.Underline = FSaved.Underline;
            FStyle.Color = FSavedColor;
            return;
        }
        FSaved = FStyle;
        FSavedColor = FStyle.Color;
        FStyle.Underline = true;
        FStyle.Color = FLinkColor;
        // The URL is what lies between "='" and the last quote. A tag without that pair gives an
        // empty URL.
        const qsizetype start = piece.indexOf(QStringLiteral("='"));
        const qsizetype end = piece.lastIndexOf(QLatin1Char('\''));
        const QString url =
            start >= 0 && end > start + 1 ? piece.mid(start + 2, end - start - 2) : QString();
        // The link covers the text after the tag as it is inserted: a line break "\r\n" is one
        // character there.
        const int after =
            static_cast<int>(piece.size() - e - piece.mid(e).count(QStringLiteral("\r\n")));
        // The range covers only this piece's text, up to the next '<'. With the caret at 10 and
        // "abc" after the tag, First is 10 and Last is 13, and LinkAt counts both ends as inside.
        FDoc.Links.push_back({url, FCaret, FCaret + after});
    }

    void Insert(const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        // Each "\r\n" becomes one break and moves the caret by one, as LinkTag counts it. A lone
        // '\r' stays in the text.
        const QStringList lines = QString(text)
                                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                      .split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                // A new paragraph keeps the measures of the one it splits from.
                THintParagraph next = Paragraph();
                next.Runs.clear();
                FDoc.Paragraphs.push_back(next);
                // A break counts one position, like the '\n' that PlainText puts between
                // paragraphs. "ab\ncd" from caret 0 leaves the caret at 5, with 'c' at 3.
                ++FCaret;
            }
            if (!lines[i].isEmpty()) {
                Paragraph().Runs.push_back({lines[i], FStyle});
                FCaret += static_cast<int>(lines[i].size());
            }
        }
    }

    THintParagraph& Paragraph() { return FDoc.Paragraphs.back(); }

    uint32_t FLinkColor;
    THintDocument FDoc;
    THintStyle FStyle;
    THintStyle FSaved;                         // the style before the open link (none: plain)
    std::optional<uint32_t> FSavedColor = 0u;  // and its colour (black before any link)
    int FCaret = 0;
};

}  // namespace

QString THintParagraph::PlainText() const {
    QString text;
    for (const THintRun& run : Runs) {
        text += run.Text;
    }
    return text;
}

QString THintDocument::PlainText() const {
    QStringList lines;
    for (const THintParagraph& p : Paragraphs) {
        lines << p.PlainText();
    }
    return lines.join(QLatin1Char('\n'));
}

const THintLink* THintDocument::LinkAt(int position) const {
    for (const THintLink& link : Links) {
        // Both ends are inclusive. When ranges overlap, the link opened first wins.
        if (link.First <= position && position <= link.Last) {
            return &link;
        }
    }
    return nullptr;
}

THintDocument ParseHintMarkup(const QString& text, uint32_t linkColor) {
    TRenderer renderer(linkColor);
    qsizetype start = 0;
    while (start < text.size()) {
        // Searching from start + 1 keeps a piece from ending at its own '<'. "ab<tb1>cd<tb0>"
        // gives "ab", "<tb1>cd" and "<tb0>". Empty text leaves the one empty paragraph.
        qsizetype next = text.indexOf(QLatin1Char('<'), start + 1);
        if (next < 0) {
            next = text.size();
        }
        renderer.Piece(text.mid(start, next - start));
        start = next;
    }
    return renderer.Take();
}
