#include "help/frm_help.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "imaging/formats.h"

static void InitHelpResources() {
    Q_INIT_RESOURCE(brontail);
}

TFrame_Help::TFrame_Help(QWidget* parent) : TPageFrame(parent) {
    InitHelpResources();
    WB = new QTextBrowser(this);
    WB->setFrameShape(QFrame::NoFrame);
    QFont text = WB->font();
    text.setBold(false);  // the window's own font is bold; the guide sets its own weights
    WB->setFont(text);
    WB->setFocusPolicy(Qt::NoFocus);
    WB->setContextMenuPolicy(Qt::NoContextMenu);
    WB->viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    WB->setOpenExternalLinks(true);  // links open in the desktop's browser
    WB->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WB);
    setEnabled(false);
    hide();
    LoadHtmlResource(QStringLiteral("index_htm"));
}

bool TFrame_Help::LoadHtmlResource(const QString& name) {
    QFile file(QStringLiteral(":/help/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The formats as the program reads them, so that the guide never lists fewer.
    WB->setHtml(QString::fromUtf8(file.readAll())
                    .replace(QStringLiteral("%KNOWN_FORMATS%"), imaging::KnownFormatNames()));
    return true;
}

bool TFrame_Help::eventFilter(QObject* watched, QEvent* event) {
    if (watched == WB && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
        return true;  // the guide stays as it is
    }
    return TPageFrame::eventFilter(watched, event);
}
