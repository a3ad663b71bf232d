#pragma once

#include "controls/pageframe.h"

class QTextBrowser;

// The widgets of the Help page.
struct THelpControls {
    QTextBrowser* WB = nullptr;
};

// The Help page: the program's guide from its resources. No context menu over it, and F5
// cannot replace it with an empty page.
class TFrame_Help : public TPageFrame, private THelpControls {
    Q_OBJECT
public:
    explicit TFrame_Help(QWidget* parent = nullptr);

    // Loads the HTML resource of that name; false (and a blank page) when there is none.
    bool LoadHtmlResource(const QString& name);

    // The page's widgets, for the main window and tests to reach; its own code uses
    // them as members.
    THelpControls& Controls() { return *this; }
    const THelpControls& Controls() const { return *this; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
