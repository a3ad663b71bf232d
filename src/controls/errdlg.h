#pragma once

#include <QDialog>
#include <array>

#include "controls/messageids.h"

class TMyLabel;

// The program's problem and question dialog: one of eight fixed messages (TMessageId), each with
// its title, explanation and buttons. Results: first button 1, second 2, "Yes to all" 3, Cancel/OK
// and any other way of closing 5.
class TErrorDlg : public QDialog {
    Q_OBJECT
public:
    explicit TErrorDlg(QWidget* parent = nullptr);
    ~TErrorDlg() override;

    enum TResult { mrBT1 = 1, mrBT2 = 2, mrBT3 = 3, mrCancel = 5 };

    void SelectMessage(int id);
    int MessageId() const { return FMessageId; }
    QString Detail;  // a file name shown after the message ("message: detail")
    // Off for a question about a file that "Yes to all" cannot answer for: the button is not
    // shown.
    bool YesToAllOffered = true;

    // Shows the dialog modally and returns the result.
    int Execute();

    TMyLabel* label_MsgTitle = nullptr;
    TMyLabel* label_Msg = nullptr;
    TMyLabel* label_Expl = nullptr;
    TMyLabel* BT_1 = nullptr;
    TMyLabel* BT_2 = nullptr;
    TMyLabel* BT_3 = nullptr;
    TMyLabel* bt_Cancel = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildTexts();
    void BuildButtons();
    void LayOut();
    void BT_XClick(TMyLabel* button);
    void RestoreCursor();

    int FMessageId = -1;
    // title, BT_1, BT_2, BT_3, bt_Cancel, message, explanation; -1 hides
    std::array<int, 7> FIndexes{};
    bool FCursorSaved = false;
};
