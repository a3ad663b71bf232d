#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QTableWidget;
class TMyLabel;

// Inserts `ch` into the edit at the end of its selection (the selection itself stays), puts
// the caret just after it and runs the edit's handlers as for a change the user made.
void InsertChar(QLineEdit* edit, const QString& ch);

// "Add special character": a small borderless grid of typographic characters; a click on one
// closes the window with it in Chosen. With `placeholders` a row under the grid offers the
// placeholders a watermark text fills in per photo ({file}, {date}, ...).
class TSCForm : public QDialog {
    Q_OBJECT
public:
    explicit TSCForm(QWidget* parent = nullptr, bool placeholders = false);

    static const QStringList& Characters();

    QString Chosen;
    TMyLabel* label_Title = nullptr;
    TMyLabel* bt_Close = nullptr;
    QTableWidget* SG = nullptr;
    QList<TMyLabel*> link_Placeholders;  // empty without placeholders

    void SGSelectCell(int row, int column);
    void PlaceholderClick(const QString& placeholder);

protected:
    void paintEvent(QPaintEvent* event) override;
};
