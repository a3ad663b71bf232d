#include "controls/MyHintWnd.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextList>
#include <QVBoxLayout>

#include <cmath>

#include "core/appname.h"

// The program's resources live in this static library; referencing their initialiser keeps
// the linker from dropping them.
static void InitProgramResources() {
    Q_INIT_RESOURCE(brontail);
}

namespace {
QColor FromBGR(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}
}  // namespace

TMyHintWnd::TMyHintWnd(QWidget* parent) : TMyPanel(parent) {
    InitProgramResources();
    FView = new QTextBrowser(this);
    FView->setFrameShape(QFrame::NoFrame);
    FView->setReadOnly(true);
    FView->setOpenLinks(false);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FView->setContextMenuPolicy(Qt::NoContextMenu);
    FView->setFocusPolicy(Qt::NoFocus);
    // The box reads clicks itself (links, Click); its text is not for selecting.
    FView->setTextInteractionFlags(Qt::NoTextInteraction);
    // Clicks on the text reach the box, which finds the link under the mouse itself; the
    // scroll bar keeps its own.
    FView->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(FView);
    OnResourceMissing = [this](const QString& message) {
        QMessageBox::warning(this, kApplicationTitle, message);
    };
}

void TMyHintWnd::SetResIdList(const QStringList& names) {
    FResIdList = names;
    FResIdIndex = -1;
}

void TMyHintWnd::SetResIdIndex(int index) {
    if (index < 0 || index >= FResIdList.size()) {
        FResIdIndex = -1;
        return;
    }
    FResIdIndex = index;
    const QString& name = FResIdList.at(index);
    if (!name.isEmpty() && !LoadTextFromRes(name) && OnResourceMissing) {
        OnResourceMissing(name + QStringLiteral(" not found"));
    }
}

bool TMyHintWnd::LoadTextFromRes(const QString& name) {
    QFile file(QStringLiteral(":/hints/") + name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    SetText(bytes.isEmpty() ? QStringLiteral("N/A") : QString::fromUtf8(bytes));
    return true;
}

void TMyHintWnd::SetText(const QString& text) {
    FText = text;
    UpdateRE();
}

void TMyHintWnd::SetAutoSize(bool on) {
    FAutoSize = on;
    UpdateRE();
}

void TMyHintWnd::UpdateRE() {
    FUpdating = true;
    QPalette pal = FView->palette();
    pal.setColor(QPalette::Base, Color());
    FView->setPalette(pal);
    FDocument = ParseHintMarkup(FText, FLinkColor);

    FView->clear();
    QTextCursor cursor(FView->document());
    const QFont base = FView->font();
    bool first = true;
    for (const THintParagraph& p : FDocument.Paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(p.Align == THintAlign::Center  ? Qt::AlignHCenter
                           : p.Align == THintAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft);
        // The first line starts at the first-line indent, the others at first-line plus left
        // indent. Qt's margin holds for every line and its indent adds to the first only.
        const int others = std::max(0, p.FirstIndent + p.LeftIndent);
        block.setLeftMargin(others);
        block.setTextIndent(std::max(0, p.FirstIndent) - others);
        block.setRightMargin(p.RightIndent);
        if (first) {
            cursor.setBlockFormat(block);
            first = false;
        } else {
            cursor.insertBlock(block);
        }
        if (p.Bullet) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDisc);
            cursor.createList(list);
        }
        for (const THintRun& run : p.Runs) {
            QTextCharFormat format;
            QFont font = base;
            font.setBold(run.Style.Bold);
            font.setItalic(run.Style.Italic);
            font.setUnderline(run.Style.Underline);
            if (run.Style.PointSize > 0) {
                font.setPointSize(run.Style.PointSize);
            }
            format.setFont(font);
            format.setForeground(run.Style.Color
                                     ? FromBGR(*run.Style.Color)
                                     : FView->palette().color(QPalette::Active, QPalette::Text));
            cursor.insertText(run.Text, format);
        }
    }
    FUpdating = false;
    // A box of fixed size scrolls when its text is longer than it; an auto-sized one grows.
    FView->setVerticalScrollBarPolicy(FAutoSize ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    FitToText();
}

void TMyHintWnd::FitToText() {
    if (!FAutoSize || FUpdating) {
        return;
    }
    // The width the view will have inside the box, known before any layout pass has run.
    const QMargins lm = layout()->contentsMargins();
    const QMargins cm = contentsMargins();
    FView->document()->setTextWidth(
        std::max(1, width() - lm.left() - lm.right() - cm.left() - cm.right()));
    const int textHeight = static_cast<int>(std::ceil(FView->document()->size().height()));
    const QMargins m = layout()->contentsMargins();
    setFixedHeight(textHeight + m.top() + m.bottom() + contentsMargins().top() +
                   contentsMargins().bottom());
    // Called from inside a resize, the new height reaches the layout only at its next pass;
    // the view would hang below the box until then.
    layout()->setGeometry(rect());
}

void TMyHintWnd::resizeEvent(QResizeEvent* event) {
    TMyPanel::resizeEvent(event);
    FitToText();
}

int TMyHintWnd::PositionAt(const QPoint& boxPoint) const {
    const QPoint inView = FView->viewport()->mapFrom(this, boxPoint);
    if (!FView->viewport()->rect().contains(inView)) {
        return -1;
    }
    return FView->document()->documentLayout()->hitTest(inView, Qt::ExactHit);
}

bool TMyHintWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The viewport is inside the box: map up from it, never down to it.
        const QPointF inBox = FView->viewport()->mapTo(this, mouse->position().toPoint());
        QMouseEvent forwarded(QEvent::MouseButtonRelease, inBox, mouse->globalPosition(),
                              mouse->button(), mouse->buttons(), mouse->modifiers());
        mouseReleaseEvent(&forwarded);
        return true;
    }
    return TMyPanel::eventFilter(watched, event);
}

void TMyHintWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const THintLink* link = FDocument.LinkAt(PositionAt(event->position().toPoint()))) {
            Q_EMIT OnURLClick(this, link->Url);
        }
        Q_EMIT Click();
    }
    TMyPanel::mouseReleaseEvent(event);
}
