#pragma once

#include "controls/pageframe.h"

class QTextBrowser;

// The Help page: the program's guide from its resources. No context menu over it, and F5
// cannot replace it with an empty page.
class TFrame_Help : public TPageFrame {
    Q_OBJECT
public:
    explicit TFrame_Help(QWidget* parent = nullptr);

    // Loads the HTML resource of that name; false (and a blank page) when there is none.
    bool LoadHtmlResource(const QString& name);

    QTextBrowser* WB = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
