#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class TMyLabel;

// Ends a save (mode 0) or upload (mode 1) run: opens the result, or returns 2 (back to the
// page), 3 (start with a new batch) or 4 (close the application).
class TEndForm : public QDialog {
    Q_OBJECT
public:
    explicit TEndForm(QWidget* parent = nullptr);

    enum TResult { mrBack = 2, mrNewBatch = 3, mrClose = 4 };

    int Mode() const { return FMode; }
    void SetMode(int mode);
    // A line under the title saying what the run did; none when empty.
    void SetSummary(const QString& summary);
    QString Target;  // the folder saved to, or the address of the uploaded photos

    // How the result is opened; the desktop's file manager or web browser unless replaced.
    std::function<void(const QUrl&)> OpenUrl;

    TMyLabel* label_MsgTitle = nullptr;
    TMyLabel* label_Summary = nullptr;
    TMyLabel* label_AddDescr = nullptr;
    TMyLabel* label_LinkGoto = nullptr;
    TMyLabel* label_LinkBack = nullptr;
    TMyLabel* label_LinkNewBatch = nullptr;
    TMyLabel* label_LinkClose = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void label_LinkGotoClick();
    void label_LinkClick(TMyLabel* link);

    int FMode = 0;
};
