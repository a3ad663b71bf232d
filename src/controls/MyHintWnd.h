#pragma once

#include <QStringList>
#include <functional>

#include "controls/MyPanel.h"
#include "controls/engine/hintmarkup.h"

class QTextBrowser;

// The rounded "Hint box" of the pages: a few lines of help in the program's small mark-up,
// loaded by name from the program's resources; links in it can be clicked.
class TMyHintWnd : public TMyPanel {
    Q_OBJECT
public:
    explicit TMyHintWnd(QWidget* parent = nullptr);

    void SetResIdList(const QStringList& names);
    const QStringList& ResIdList() const { return FResIdList; }
    void SetResIdIndex(int index);
    int ResIdIndex() const { return FResIdIndex; }
    bool LoadTextFromRes(const QString& name);

    const QString& Text() const { return FText; }
    void SetText(const QString& text);
    void SetLinkColor(uint32_t bgr) { FLinkColor = bgr; }
    void SetAutoSize(bool on);
    bool AutoSize() const { return FAutoSize; }

    const THintDocument& Document() const { return FDocument; }
    QTextBrowser* View() const { return FView; }

    // Shown when a listed name has no resource; a message box unless replaced.
    std::function<void(const QString& message)> OnResourceMissing;

    // The character position in the rendered text under a point of the box, or -1.
    int PositionAt(const QPoint& boxPoint) const;

Q_SIGNALS:
    void OnURLClick(TMyHintWnd* sender, const QString& url);
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateRE();
    void FitToText();

    QTextBrowser* FView = nullptr;
    QStringList FResIdList;
    int FResIdIndex = -1;
    QString FText;
    uint32_t FLinkColor = 0xFF0000;  // blue, as 0x00BBGGRR
    bool FAutoSize = false;
    bool FUpdating = false;
    THintDocument FDocument;
};
