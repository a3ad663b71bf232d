/*
 * Tests the hint mark-up parser and the TMyHintWnd view built on it. ParseHintMarkup turns tagged
 * text into paragraphs of styled runs, plus link ranges given in plain-text positions. Runs
 * flattens that structure into strings so whole tables can be compared. The window is then checked
 * for loading text from a list of resource names, sizing itself to its text and reporting link
 * clicks through OnURLClick. It is also checked for blocking drag selection and for placing first
 * and wrapped lines at the mark-up's indents.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

#include "controls/MyHintWnd.h"
#include "controls/engine/hintmarkup.h"

namespace {
// The runs of a document as "text[flags]" strings: b bold, i italic, u underline, c=colour,
// s=size; for a table that reads like the rendering.
QStringList Runs(const THintDocument& doc) {
    // Flags are appended in a fixed order (b, i, u, c=, s=) with no separator, so expected strings
    // such as big[c=255s=14] list them the same way.
    QStringList out;
    for (const THintParagraph& p : doc.Paragraphs) {
        for (const THintRun& r : p.Runs) {
            QString flags;
            if (r.Style.Bold)
                flags += QLatin1Char('b');
            if (r.Style.Italic)
                flags += QLatin1Char('i');
            if (r.Style.Underline)
                flags += QLatin1Char('u');
            if (r.Style.Color)
                flags += QStringLiteral("c=%1").arg(*r.Style.Color);
            if (r.Style.PointSize)
                flags += QStringLiteral("s=%1").arg(r.Style.PointSize);
            out << r.Text + QLatin1Char('[') + flags + QLatin1Char(']');
        }
    }
    return out;
}
}  // namespace

TEST(HintMarkupTest, Cases) {
    const struct {
        const char* markup;
        QStringList runs;
        const char* plain;
    } cases[] = {
        {"press <tb1>Login<tb0> now", {"press []", "Login[b]", " now[]"}, "press Login now"},
        {"<ti1>a<tu1>b<td>c", {"a[i]", "b[iu]", "c[]"}, "abc"},
        // The tag runs to the last '>' of its piece: "1>x" is not a number, so bold goes off.
        {"<tb1>on<tb1>x>y", {"on[b]", "y[]"}, "ony"},
        {"<tc255>red<ts14>big<ts0>back<ts>again",
         {"red[c=255]", "big[c=255s=14]", "back[c=255]", "again[c=255]"},
         "redbigbackagain"},
        {"<tq9>odd tag", {"odd tag[]"}, "odd tag"},
        {"<tb1 no close", {"<tb1 no close[]"}, "<tb1 no close"},
        {"<tb1>bold<u>plain", {"bold[b]", "plain[c=0]"}, "boldplain"},
        {"one\r\ntwo", {"one[]", "two[]"}, "one\ntwo"},
    };
    for (const auto& c : cases) {
        // The colour passed here reappears on the link text in the next test, as c=16711680, which
        // is 0xFF0000.
        const THintDocument doc = ParseHintMarkup(QString::fromUtf8(c.markup), 0xFF0000);
        EXPECT_EQ(Runs(doc), c.runs) << c.markup;
        EXPECT_EQ(doc.PlainText(), QString::fromUtf8(c.plain)) << c.markup;
    }
}

TEST(HintMarkupTest, ParagraphsAndLinks) {
    const THintDocument doc = ParseHintMarkup(
        QStringLiteral("<ac>Title\r\n<tb1>See <u href='https://example.org/help'>the guide<u> "
                       "now<tb0>\r\n<ar><mr5>end"),
        0xFF0000);
    // Each \r\n starts a new paragraph, so two breaks give three. Alignment carries over until
    // another tag changes it.
    ASSERT_EQ(doc.Paragraphs.size(), 3u);
    EXPECT_EQ(doc.Paragraphs[0].Align, THintAlign::Center);
    EXPECT_EQ(doc.Paragraphs[1].Align, THintAlign::Center) << "a new paragraph keeps the measures";
    EXPECT_EQ(doc.Paragraphs[2].Align, THintAlign::Right);
    EXPECT_EQ(doc.Paragraphs[2].RightIndent, 5);
    ASSERT_EQ(doc.Links.size(), 1u);
    EXPECT_EQ(doc.Links[0].Url, QStringLiteral("https://example.org/help"));
    // Positions count in the plain text, where \r\n is one character. "Title\nSee " is 10 long and
    // "the guide" is 9, so First is 10 and Last is 19, one past the link's last character.
    const int start = static_cast<int>(QStringLiteral("Title\nSee ").size());
    EXPECT_EQ(doc.Links[0].First, start);
    EXPECT_EQ(doc.Links[0].Last, start + 9);
    EXPECT_EQ(Runs(doc)[2], QStringLiteral("the guide[buc=16711680]"));
    EXPECT_EQ(Runs(doc)[3], QStringLiteral(" now[b]")) << "the style before the link comes back";
    // Position 12 lies inside the link's range and 9 lies just before it, so only the first lookup
    // finds a link.
    EXPECT_NE(doc.LinkAt(start + 2), nullptr);
    EXPECT_EQ(doc.LinkAt(start - 1), nullptr);

    // A link that runs over a line break ends where its text ends, not one further per break.
    const THintDocument open = ParseHintMarkup(QStringLiteral("<u x='a'>one\r\ntwo\r\n"), 0);
    ASSERT_EQ(open.Links.size(), 1u);
    // With nothing closing the link, its end is the plain text's length, which is 8 for
    // one\ntwo\n.
    EXPECT_EQ(open.Links[0].Last, static_cast<int>(open.PlainText().size()));

    // The left indent is stored relative to the first-line indent: ml20 with mf5 gives LeftIndent
    // 20 - 5 = 15.
    const THintDocument indents = ParseHintMarkup(QStringLiteral("<mb1><ml20><mf5>x"), 0);
    EXPECT_TRUE(indents.Paragraphs[0].Bullet);
    EXPECT_EQ(indents.Paragraphs[0].FirstIndent, 5);
    EXPECT_EQ(indents.Paragraphs[0].LeftIndent, 15);

    // Measures out of all reason are held to a bound: no arithmetic on them can overflow.
    const THintDocument wild =
        ParseHintMarkup(QStringLiteral("<mf-2147483648><ml2147483647><mr-2147483648>x"), 0);
    // Each measure is clamped to ±10000 first. LeftIndent is then 10000 minus the clamped first
    // indent of -10000, giving 20000.
    EXPECT_EQ(wild.Paragraphs[0].FirstIndent, -10000);
    EXPECT_EQ(wild.Paragraphs[0].LeftIndent, 10000 - -10000);
    EXPECT_EQ(wild.Paragraphs[0].RightIndent, -10000);
}

TEST(HintWndTest, ResourcesByNameAndLinkClicks) {
    TMyHintWnd box;
    box.resize(220, 100);
    QStringList missing;
    box.OnResourceMissing = [&](const QString& m) { missing << m; };
    box.SetResIdList(
        {QStringLiteral("HINT_P11"), QStringLiteral("HINT_P34"), QStringLiteral("HINT_X")});
    // No resource is chosen until an index is set.
    EXPECT_EQ(box.ResIdIndex(), -1);
    box.SetResIdIndex(0);
    EXPECT_TRUE(box.Text().startsWith(QStringLiteral("To start working")));
    EXPECT_TRUE(box.Text().endsWith(QStringLiteral("application.\r\n")));
    EXPECT_TRUE(
        box.View()->toPlainText().contains(QStringLiteral("press Login to Flickr in the right")));
    // Index 5 lies past the three names, so the index falls back to -1 while the loaded text
    // stays.
    box.SetResIdIndex(5);
    EXPECT_EQ(box.ResIdIndex(), -1);
    EXPECT_TRUE(box.Text().startsWith(QStringLiteral("To start working"))) << "text kept";
    // A name with no resource is reported through OnResourceMissing as "<name> not found", and the
    // earlier text stays.
    box.SetResIdIndex(2);
    EXPECT_EQ(missing, QStringList{QStringLiteral("HINT_X not found")});
    EXPECT_TRUE(box.Text().startsWith(QStringLiteral("To start working")));
    box.SetResIdIndex(1);
    EXPECT_EQ(box.Text(),
              QStringLiteral(
                  "Add title, description, tags and press <tb1>Upload photos<tb0> when ready."));

    // Auto-size follows the text.
    box.show();
    box.SetAutoSize(true);
    // With auto-size on, the height follows the text, so five lines must come out taller than the
    // one-line height read first.
    const int oneLine = box.height();
    box.SetText(QStringLiteral("a\r\nb\r\nc\r\nd\r\ne"));
    EXPECT_GT(box.height(), oneLine);

    // A click on the link's text reports its address.
    box.SetAutoSize(false);
    box.resize(400, 80);
    box.SetText(QStringLiteral("<u x='https://example.org/'>click here<u>"));
    QStringList urls;
    QObject::connect(&box, &TMyHintWnd::OnURLClick,
                     [&](TMyHintWnd*, const QString& url) { urls << url; });
    QPoint onLink;
    // Scans column by column for a point whose text position is 3, which lies inside "click here"
    // because the link text starts the plain text at 0.
    for (int x = 0; x < box.width() && onLink.isNull(); ++x) {
        for (int y = 0; y < box.height(); ++y) {
            if (box.PositionAt(QPoint(x, y)) == 3) {
                onLink = QPoint(x, y);
                break;
            }
        }
    }
    ASSERT_FALSE(onLink.isNull());
    // Real clicks land on the text view's viewport, inside the box.
    QWidget* viewport = box.View()->viewport();
    int clicks = 0;
    QObject::connect(&box, &TMyHintWnd::Click, [&] { ++clicks; });
    // The point was found in box coordinates, so it is mapped into the viewport before the click.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, viewport->mapFrom(&box, onLink));
    EXPECT_EQ(urls, QStringList{QStringLiteral("https://example.org/")});
    const QPoint empty(viewport->width() - 4, viewport->height() - 4);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(urls.size(), 1) << "no link in the empty part";
    // Click fires for both clicks, the one on the link and the one off it.
    EXPECT_EQ(clicks, 2);

    // A drag over the text selects nothing.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(2, 4));
    // The move event carries the left button as held, so it reads as a drag from left to right
    // across the text.
    QMouseEvent move(QEvent::MouseMove, QPointF(viewport->width() - 2, 6),
                     viewport->mapToGlobal(QPointF(viewport->width() - 2, 6)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(viewport->width() - 2, 6));
    EXPECT_FALSE(box.View()->textCursor().hasSelection());
}

// Indents as the mark-up gives them: the first line at the first-line indent, wrapped lines
// at the left indent.
TEST(HintWndTest, FirstAndWrappedLinesStartWhereTheIndentsSay) {
    TMyHintWnd box;
    box.resize(220, 300);
    box.show();
    // Thirty words at width 220 make the first paragraph wrap, which the line-count check below
    // requires.
    const QString words = QStringLiteral(" word").repeated(30);
    const struct {
        const char* tags;
        int first, wrapped;
    } cases[] = {{"<mf10><ml30>", 10, 30}, {"<ml30>", 0, 30}, {"<mf20>", 20, 0}, {"", 0, 0}};
    for (const auto& c : cases) {
        box.SetText(QString::fromLatin1(c.tags) + words);
        const QTextBlock block = box.View()->document()->firstBlock();
        QTextLayout* layout = block.layout();
        ASSERT_GE(layout->lineCount(), 2) << c.tags;
        // Line positions are relative to the block's layout, which the document's own margin
        // has already placed.
        EXPECT_EQ(qRound(layout->lineAt(0).x()), c.first) << c.tags;
        EXPECT_EQ(qRound(layout->lineAt(1).x()), c.wrapped) << c.tags;
    }
}
