#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>

#include "controls/MyHintWnd.h"
#include "controls/MyLabel.h"
#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"
#include "core/appflags.h"
#include "core/datafolder.h"
#include "importedit/frm_importedit.h"
#include "saveupload/frm_saveupload.h"
#include "saveupload/outputsettingsdlg.h"
#include "support/flickrwindow.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"
#include "support/uiclick.h"
#include "watermark/TextPresetDlg.h"
#include "watermark/frm_WTM.h"
#include "window/iface.h"

// Every page, in each of its states, at the window's smallest size and at its designed size,
// held against rules a user would notice: no control sticks out of the panel that holds it, no
// two controls side by side overlap, and no caption is cut. With BRONTAIL_SHOTS set to a
// folder, each state is also saved there as a picture to look at.

namespace {

QString NameOf(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(w->metaObject()->className());
        if (const auto* label = qobject_cast<const TMyLabel*>(w)) {
            name += QStringLiteral(" \"%1\"").arg(label->Caption());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            name += QStringLiteral(" \"%1\"").arg(button->text());
        }
    }
    return name;
}

// A column of tools that scrolls (a QScrollArea) shows all of its content, a part at a time:
// the content is held to the rules whole, as if the column were tall enough.
bool IsColumnViewport(const QWidget* w) {
    const auto* area = w ? qobject_cast<const QScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

bool InsideScrollingColumn(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (IsColumnViewport(p)) {
            return true;
        }
    }
    return false;
}

// Out of sight in a scrolling column: the widget, or what holds it, has no room at all.
bool FlatInColumn(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w; p && p != root && !IsColumnViewport(p); p = p->parentWidget()) {
        if (p->width() <= 0 || p->height() <= 0) {
            return true;
        }
    }
    return false;
}

// Other content that scrolls (lists, views, text) may lie outside its viewport; that is no
// cut.
bool InsideScrolledContent(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(p) && !qobject_cast<const QScrollArea*>(p)) {
            return true;
        }
    }
    return false;
}

// The room a label's caption needs, by the label's own drawing rules.
bool CaptionCut(const TMyLabel& label) {
    const QString caption = label.Caption();
    if (caption.isEmpty() || label.width() <= 0) {
        return false;
    }
    const QFontMetrics metrics(label.font());
    const int margins = 2 * label.BorderWidth() + 2 * label.TextMargin();
    if (label.WordWrap()) {
        const int inner = std::max(1, label.width() - margins);
        const QRect need = metrics.boundingRect(QRect(0, 0, inner, 100000),
                                                Qt::TextWordWrap | Qt::TextExpandTabs, caption);
        return need.height() > label.height() - label.BorderWidth();
    }
    int widest = 0;
    for (const QString& line : caption.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest > label.width() - margins + label.TextMargin() ||
           metrics.height() * caption.count(QLatin1Char('\n')) + metrics.height() >
               label.height() + 2;
}

// A framed panel shows its frame on all four sides: the middle half of each edge, within the
// outermost two screen pixels, is drawn in (or blended towards) the frame's colour.
QStringList FrameSidesMissing(TMyPanel& panel) {
    const QImage image = panel.grab().toImage();
    const QColor ink = panel.BorderColor();
    const auto near = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                   std::abs(c.blue() - ink.blue()) <
               90;
    };
    const int w = image.width();
    const int h = image.height() - qRound(panel.PaddingBottom() * image.devicePixelRatio());
    const auto side = [&](bool vertical, int fixedOuter, int inward) {
        const int length = vertical ? h : w;
        int drawn = 0;
        int looked = 0;
        for (int t = length / 4; t < 3 * length / 4; ++t, ++looked) {
            bool found = false;
            for (int d = 0; d < 2 && !found; ++d) {
                const int fixed = fixedOuter + d * inward;
                found = vertical ? near(fixed, t) : near(t, fixed);
            }
            drawn += found ? 1 : 0;
        }
        return looked == 0 || drawn * 10 >= looked * 9;
    };
    QStringList missing;
    if (!side(true, 0, 1)) {
        missing << QStringLiteral("left");
    }
    if (!side(true, w - 1, -1)) {
        missing << QStringLiteral("right");
    }
    if (!side(false, 0, 1)) {
        missing << QStringLiteral("top");
    }
    if (!side(false, h - 1, -1)) {
        missing << QStringLiteral("bottom");
    }
    return missing;
}

// The colour most of an image shows: what its ink is drawn on.
QColor PaperOf(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb paper = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            paper = it.key();
        }
    }
    return QColor::fromRgb(paper);
}

// The middle, in device-independent pixels, of the rows of `image` that hold ink (pixels far
// from the colour most of it shows) between columns `from` and `to`; -1 when there is none.
double InkMiddle(const QImage& image, int from, int to) {
    const QColor paper = PaperOf(image);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, from); x < std::min(image.width(), to); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) >
                120) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? -1 : (top + bottom + 1) / 2.0 / image.devicePixelRatio();
}

// A label's glyph sits level with its caption: their inked rows share their middle.
bool GlyphOffItsText(TMyLabel& label) {
    const QRect glyph = label.GlyphRect();
    if (glyph.isEmpty() || label.Caption().isEmpty()) {
        return false;
    }
    const QImage image = label.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const double icon =
        InkMiddle(image, qRound(glyph.left() * ratio), qRound(glyph.right() * ratio));
    const double text = InkMiddle(image, qRound((glyph.right() + 2) * ratio), image.width());
    return icon >= 0 && text >= 0 && std::abs(icon - text) > 3;
}

// Each layer row's delete icon sits level with the row's caption.
QStringList DeleteIconsOffTheirRows(TLayerListBox& list) {
    QStringList rows;
    const QImage image = list.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int i = 0; i < list.count(); ++i) {
        const QRect row = list.visualItemRect(list.item(i));
        const QImage strip = image.copy(QRect(row.topLeft() * ratio, row.size() * ratio));
        const int iconFrom = qRound((row.width() - TLayerListBox::kDeleteZone) * ratio);
        const double icon = InkMiddle(strip, iconFrom, strip.width());
        const double text =
            InkMiddle(strip, qRound(TLayerListBox::kCheckWidth * ratio), iconFrom - 4);
        if (icon < 0 || text < 0 || std::abs(icon - text) > 3) {
            rows << list.item(i)->text();
        }
    }
    return rows;
}

// The text a combo box shows fits the field it is drawn in.
bool ComboTextCut(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.currentText = box.currentText();
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &box);
    return box.fontMetrics().horizontalAdvance(box.currentText()) > field.width();
}

bool CheckBoxCut(const QCheckBox& box) {
    return !box.text().isEmpty() && box.sizeHint().width() > box.width() + 1;
}

QStringList LayoutProblems(QWidget* root) {
    QStringList problems;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Hidden, scrolled or inside a collapsed panel: nothing a user sees.
        if (!w->isVisibleTo(root) || w->isWindow() || InsideScrolledContent(w, root) ||
            (InsideScrollingColumn(w, root) ? FlatInColumn(w, root)
                                            : w->visibleRegion().isEmpty())) {
            continue;
        }
        const QWidget* parent = w->parentWidget();
        if (IsColumnViewport(parent)) {
            // The column scrolls up and down, never sideways.
            if (w->width() > parent->width() + 1) {
                problems << QStringLiteral("%1 is wider than its scrolling column (%2 in %3)")
                                .arg(NameOf(w))
                                .arg(w->width())
                                .arg(parent->width());
            }
        } else if (parent && !parent->rect().adjusted(-1, -1, 1, 1).contains(w->geometry())) {
            problems << QStringLiteral("%1 sticks out of %2 (%3,%4 %5x%6 in %7x%8)")
                            .arg(NameOf(w), NameOf(parent))
                            .arg(w->x())
                            .arg(w->y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(parent->width())
                            .arg(parent->height());
        }
        if (const auto* label = qobject_cast<const TMyLabel*>(w); label && CaptionCut(*label)) {
            problems << QStringLiteral("%1 is cut (%2x%3)")
                            .arg(NameOf(w))
                            .arg(w->width())
                            .arg(w->height());
        }
        if (auto* label = qobject_cast<TMyLabel*>(w); label && GlyphOffItsText(*label)) {
            problems << QStringLiteral("%1's glyph is not level with its text (glyph at %2)")
                            .arg(NameOf(w))
                            .arg(label->GlyphRect().y());
        }
        if (auto* list = qobject_cast<TLayerListBox*>(w)) {
            const QStringList off = DeleteIconsOffTheirRows(*list);
            if (!off.isEmpty()) {
                problems << QStringLiteral("the delete icon is not level with layer %1")
                                .arg(off.join(QStringLiteral(", ")));
            }
        }
        if (auto* panel = qobject_cast<TMyPanel*>(w);
            panel && panel->BorderWidth() > 0 && panel->BorderRadius() == 0) {
            const QStringList missing = FrameSidesMissing(*panel);
            if (!missing.isEmpty()) {
                problems << QStringLiteral("%1's frame has no %2 side")
                                .arg(NameOf(w), missing.join(QStringLiteral(", ")));
            }
        }
        if (const auto* box = qobject_cast<const QCheckBox*>(w); box && CheckBoxCut(*box)) {
            problems << QStringLiteral("%1 is cut").arg(NameOf(w));
        }
        if (const auto* box = qobject_cast<const QComboBox*>(w); box && ComboTextCut(*box)) {
            problems << QStringLiteral("%1 shows \"%2\" cut (%3 wide)")
                            .arg(NameOf(w), box->currentText())
                            .arg(box->width());
        }
    }
    // Side by side: visible children of one parent never overlap.
    for (QWidget* parent : all + QList<QWidget*>{root}) {
        if (!parent->isVisibleTo(root) && parent != root) {
            continue;
        }
        QList<QWidget*> kids;
        for (QObject* o : parent->children()) {
            auto* kid = qobject_cast<QWidget*>(o);
            if (kid && !kid->isWindow() && kid->isVisibleTo(root) &&
                !InsideScrolledContent(kid, root)) {
                kids << kid;
            }
        }
        for (int i = 0; i < kids.size(); ++i) {
            for (int j = i + 1; j < kids.size(); ++j) {
                const QRect both = kids[i]->geometry().intersected(kids[j]->geometry());
                if (both.width() > 1 && both.height() > 1) {
                    problems << QStringLiteral("%1 overlaps %2 in %3")
                                    .arg(NameOf(kids[i]), NameOf(kids[j]), NameOf(parent));
                }
            }
        }
    }
    return problems;
}

void Hold(QWidget& window, const QString& state) {
    QTest::qWait(20);  // let layouts and auto-sized labels settle
    // On a busy machine the wait can end with a layout pass still posted (a column that
    // shows its scroll bar asks its page for room once more): those run too.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const QStringList problems = LayoutProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << state.toStdString() << ":\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
    const QString shots = qEnvironmentVariable("BRONTAIL_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window.grab().save(QStringLiteral("%1/%2-%3x%4.png")
                               .arg(shots, state)
                               .arg(window.width())
                               .arg(window.height()));
    }
}

// The smallest window, the smallest the window was first designed for, and its designed size.
const QList<QSize> kSizes = {QSize(TForm1::kMinimumWidth, TForm1::kMinimumHeight), QSize(870, 640),
                             QSize(952, 653)};

}  // namespace

class LayoutRulesTest : public TTempDataTest {};

TEST_F(LayoutRulesTest, EveryPageOffline) {
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        AppFlags() = TAppFlags();
        QFile::remove(DataFolder() + QStringLiteral("brontail.ini"));  // each size from the start
        TForm1 window;
        window.resize(size);
        window.show();
        Hold(window, QStringLiteral("import-empty"));
        // The closed resize panel shows its header alone.
        const TImportEditControls& import = window.frm_ImportEdit->Controls();
        for (const QWidget* w : import.panel_Resize->findChildren<QWidget*>()) {
            EXPECT_TRUE(w == import.menu_Resize || !w->isVisibleTo(import.panel_Resize))
                << NameOf(w).toStdString() << " shows in the closed resize panel";
        }

        QList<QSize> sizes;
        for (int i = 0; i < 7; ++i) {
            sizes << (i % 3 ? QSize(320, 200) : QSize(180, 320));  // portraits among them
        }
        window.frm_ImportEdit->AddFiles(
            WritePhotos(QFileInfo(Scratch(QStringLiteral("p/x"))).path(), sizes));
        TThumbsView* view = window.frm_ImportEdit->Controls().MView;
        ClickWidget(view->viewport(),
                    view->ThumbRect(0).translated(-view->ScrollOffset()).center());
        ClickWidget(window.frm_ImportEdit->Controls().menu_Resize);
        Hold(window, QStringLiteral("import-resize"));
        // A turned photo offers "Revert to original" under the open resize panel.
        ClickWidget(window.frm_ImportEdit->Controls().menu_RotateCW);
        Hold(window, QStringLiteral("import-revert"));

        ClickWidget(window.tab_WTM);
        TFrame_WTM* wtm = window.frm_WTM;
        Hold(window, QStringLiteral("wtm-hint"));
        ClickWidget(wtm->Controls().tab_WTMText);
        Hold(window, QStringLiteral("wtm-text"));
        ClickWidget(wtm->Controls().tab_WTMImage);
        Hold(window, QStringLiteral("wtm-image"));
        ClickWidget(wtm->Controls().tab_WTMTiled);
        Hold(window, QStringLiteral("wtm-tiles"));
        ClickWidget(wtm->Controls().label_TextTileSel);
        Hold(window, QStringLiteral("wtm-tiledtext"));

        window.AskUser = [](int) { return 1; };
        ClickWidget(window.tab_SaveUpload);
        Hold(window, QStringLiteral("save"));
        TFrame_SaveUpload* save = window.frm_SaveUpload;
        ClickWidget(save->Controls().menu_SaveToDisk);
        // A folder too long for its field shows its end, where the folders differ; a short
        // one shows whole.
        const QString deep = Scratch(
            QStringLiteral("Brontail Pro exports/a folder with a long name/Holiday Photos 2026/"));
        save->SetCurrentFolder(deep);
        Hold(window, QStringLiteral("save-panel"));
        const QString shown = save->Controls().LE_CurrFolder->text();
        EXPECT_TRUE(shown.startsWith(QChar(0x2026)) && shown.endsWith(QStringLiteral("2026/")))
            << shown.toStdString();
        EXPECT_TRUE(deep.endsWith(shown.mid(1))) << shown.toStdString();
        save->SetCurrentFolder(QStringLiteral("/tmp/"));
        EXPECT_EQ(save->Controls().LE_CurrFolder->text(), QStringLiteral("/tmp/"));
        // Each format's name fits its box; the last is the longest.
        QComboBox* formats = save->Controls().CB_OutputFormat;
        for (int i = 0; i < formats->count(); ++i) {
            formats->setCurrentIndex(i);
            EXPECT_FALSE(ComboTextCut(*formats))
                << formats->currentText().toStdString() << " in " << formats->width();
        }
        Hold(window, QStringLiteral("save-asis"));
        ClickWidget(save->Controls().menu_AdvOpts);
        Hold(window, QStringLiteral("save-options"));

        // The output settings: each tab with the most fields its choices show.
        imaging::TOutputSettings most;
        most.Size.Mode = imaging::TSizeMode::FitInside;
        most.LimitKB = 500;
        most.Metadata.Keep = imaging::TMetadataKeep::CopyrightOnly;  // the longest choice
        TOutputSettingsDlg output(most, imaging::UploadOutputDefaults(), &window);
        output.show();
        Hold(output, QStringLiteral("output-settings"));
        Hold(*output.panel_Body, QStringLiteral("output-settings-save"));
        // On the screen whatever its size, in one column if need be, so that it never scrolls
        // sideways; on a screen of 800x600 and more, all of it in view.
        const QSize room = output.screen()->availableGeometry().size();
        EXPECT_TRUE(output.width() <= room.width() && output.height() <= room.height());
        EXPECT_EQ(output.panel_Scroll->horizontalScrollBar()->maximum(), 0);
        if (room.width() >= 800 && room.height() >= 600) {
            EXPECT_EQ(output.panel_Scroll->verticalScrollBar()->maximum(), 0);
        }
        output.ShowDestination(TOutputFor::Upload);
        Hold(*output.panel_Body, QStringLiteral("output-settings-upload"));
        output.close();

        ClickWidget(window.tab_Help);
        Hold(window, QStringLiteral("help"));
    }
}

// A 1920 x 1080 screen at the scale of this run holds the smallest window with room for the
// desktop's bar and the window's title bar; and the pages' own layouts never ask for more.
TEST_F(LayoutRulesTest, TheSmallestWindowFitsAFullHdScreen) {
    const qreal scale = qApp->devicePixelRatio();
    constexpr int kDesktopAndTitleBars = 64;
    const QSize room = (QSizeF(1920, 1080) / scale).toSize() - QSize(0, kDesktopAndTitleBars);
    TForm1 window;
    window.show();
    window.frm_ImportEdit->AddFiles(
        WritePhotos(QFileInfo(Scratch(QStringLiteral("p/x"))).path(), {{320, 200}, {180, 320}}));
    window.AskUser = [](int) { return 1; };
    for (const int page :
         {TForm1::pgImportEdit, TForm1::pgWTM, TForm1::pgSaveUpload, TForm1::pgHelp}) {
        window.GotoPage(page);
        QTest::qWait(20);
        ASSERT_EQ(window.CurrentPage(), page);
        EXPECT_LE(window.minimumWidth(), room.width());
        EXPECT_LE(window.minimumHeight(), room.height());
        ASSERT_NE(window.layout(), nullptr);
        const QSize needed = window.layout()->minimumSize();
        EXPECT_LE(needed.width(), window.minimumWidth()) << "page " << page;
        EXPECT_LE(needed.height(), window.minimumHeight()) << "page " << page;
    }
    window.resize(window.minimumSize());
    QTest::qWait(20);
    EXPECT_EQ(window.size(), QSize(TForm1::kMinimumWidth, TForm1::kMinimumHeight));
}

// The preset editor on a built-in style, whose Tahoma few Linux desktops have: the line that
// names the face shown in its place fits with the rest.
TEST_F(LayoutRulesTest, ThePresetEditor) {
    const TTxtPreset source = BuiltInPresets()[0];
    TTxtPresetDlg editor;
    editor.Source = &source;
    editor.show();
    Hold(editor, QStringLiteral("preset-editor"));
    const bool installed = QFontInfo(QFont(source.FontName)).family() == source.FontName;
    EXPECT_EQ(editor.label_FontInUse->isVisible(), !installed);
}

class LayoutRulesFlickrTest : public TFlickrWindowTest {};

TEST_F(LayoutRulesFlickrTest, TheUploadPanelSignedIn) {
    Window->frm_ImportEdit->AddFiles(WritePhotos(QFileInfo(Scratch(QStringLiteral("p/x"))).path(),
                                                 {{160, 120}, {160, 120}, {160, 120}}));
    Window->GotoPage(TForm1::pgSaveUpload);
    for (const QSize size : kSizes) {
        SCOPED_TRACE(size.width());
        Window->resize(size);
        if (!Window->frm_SaveUpload->UploadPanelOpen()) {
            ClickWidget(Window->frm_SaveUpload->Controls().menu_UploadFlickr);
            ASSERT_TRUE(WaitForFlickr(*Window->frm_SaveUpload));
        }
        Hold(*Window, QStringLiteral("upload"));
        // One photo with captions of its own: grey texts, "from the photo" beside the names.
        TThumbsView* view = Window->Thumbs().View;
        TBatchItem* item = Window->Batch().Item(view->ImageId(0));
        item->OwnTitle = QStringLiteral("Harbour at dawn, from the old quay");
        item->OwnDescription = QStringLiteral("Boats in the fog");
        item->OwnKeywords = QStringList{"New York", "harbour"};
        view->Select(0, false);
        Hold(*Window, QStringLiteral("upload-own"));
        view->DeselectAll();
        view->OnImageDeselect(-1);
    }
}
