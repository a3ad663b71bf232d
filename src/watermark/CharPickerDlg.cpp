/*
 * Builds a popup that shows a fixed list of characters in a five-column table and, when asked, two
 * columns of placeholder links. A click on either stores its text in Chosen and accepts the
 * dialog, and the caller can then pass it to InsertChar. The window's size is computed from the
 * cell size, the title height and the margins, so it fits its content exactly.
 */
#include "watermark/CharPickerDlg.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/MyLabel.h"
#include "controls/uistyle.h"
#include "watermark/engine/placeholders.h"

void InsertChar(QLineEdit* edit, const QString& ch) {
    // The insertion point is the end of any selection: in "abcd" with "bc" selected it is 3,
    // giving "abcXd"; without a selection it is the caret.
    const int pos = edit->hasSelectedText()
                        ? edit->selectionStart() + static_cast<int>(edit->selectedText().size())
                        : edit->cursorPosition();
    QString text = edit->text();
    text.insert(pos, ch);
    edit->setText(text);
    edit->setCursorPosition(pos + static_cast<int>(ch.size()));
    Q_EMIT edit->textEdited(text);
}

const QStringList& TSCForm::Characters() {
    // The list is built once, on the first call; the row count and the cells both read it, so a
    // new entry adds a cell and, past a multiple of five, a row.
    static const QStringList chars = {
        QStringLiteral("\u00A9"), QStringLiteral("\u00AE"), QStringLiteral("\u2122"),
        QStringLiteral("\u00B9"), QStringLiteral("\u00A7"), QStringLiteral("\u2013"),
        QStringLiteral("\u2014"), QStringLiteral("\u2026"), QStringLiteral("\u00A4"),
        QStringLiteral("\u00B6"), QStringLiteral("\u017E"), QStringLiteral("\u00B1"),
        QStringLiteral("\u2020"), QStringLiteral("\u2022"), QStringLiteral("\u00B0"),
    };
    return chars;
}

TSCForm::TSCForm(QWidget* parent, bool placeholders)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Add special character"));  // for screen readers
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_Title = MakeLabel(
        this, {QStringLiteral("Add special character")},
        {.pixels = 11, .bold = true, .ink = Qt::white, .fill = kBlue, .margin = 6, .height = 20});
    // The close cross is a child of the title label and is placed over its right end once the
    // dialog's width is fixed.
    bt_Close = MakeLabel(label_Title, {QStringLiteral("\u00D7")},
                         {.pixels = 14,
                          .bold = true,
                          .ink = Qt::white,
                          .centred = true,
                          .width = 18,
                          .height = 18,
                          .hand = true});
    connect(bt_Close, &TMyLabel::Click, this, &QDialog::reject);

    const int columns = 5;
    // This rounds up: 15 characters in 5 columns give 3 rows.
    const int rows = static_cast<int>((Characters().size() + columns - 1) / columns);
    SG = new QTableWidget(rows, columns, this);
    SG->horizontalHeader()->hide();
    SG->verticalHeader()->hide();
    SG->horizontalHeader()->setDefaultSectionSize(33);
    SG->verticalHeader()->setDefaultSectionSize(33);
    SG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG->setSelectionMode(QAbstractItemView::NoSelection);
    SG->setFocusPolicy(Qt::NoFocus);
    SG->setCursor(Qt::PointingHandCursor);
    SG->setFont(Tahoma(19, false));
    for (int i = 0; i < Characters().size(); ++i) {
        auto* cell = new QTableWidgetItem(Characters().at(i));
        cell->setTextAlignment(Qt::AlignCenter);
        SG->setItem(i / columns, i % columns, cell);
    }
    // Each cell is 33 pixels and the table is one pixel larger than its cells, so 5 by 3 cells
    // give 166 by 100.
    SG->setFixedSize(33 * columns + 1, 33 * rows + 1);
    connect(SG, &QTableWidget::cellClicked, this, &TSCForm::SGSelectCell);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 2, 5, 5);
    layout->setSpacing(2);
    layout->addWidget(label_Title);
    layout->addWidget(SG);
    int extra = 0;
    if (placeholders) {
        // Two columns of links: each puts its placeholder into the text.
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 4, 0, 0);
        grid->setVerticalSpacing(2);
        TLabelLook link = kLink;
        link.pixels = 11;
        link.height = 18;
        for (const QString& name : PlaceholderNames()) {
            TMyLabel* label = MakeLabel(this, {name}, link);
            connect(label, &TMyLabel::Click, this, [this, name] { PlaceholderClick(name); });
            // The position comes from the count before appending: the third link, index 2, goes to
            // row 1, column 0.
            grid->addWidget(label, static_cast<int>(link_Placeholders.size()) / 2,
                            static_cast<int>(link_Placeholders.size()) % 2);
            link_Placeholders << label;
        }
        layout->addLayout(grid);
        // This adds 4 for the grid's top margin plus 20 per row of links (18 height, 2 spacing);
        // five links make three rows, 64 pixels.
        extra = 4 + ((static_cast<int>(link_Placeholders.size()) + 1) / 2) * 20;
    }
    // The width is the table plus two 5-pixel margins. The height adds 24 for the 2-pixel top
    // margin, the 20-pixel title and the 2-pixel spacing, plus the 5-pixel bottom margin, giving
    // 176 by 129 without placeholders.
    setFixedSize(33 * columns + 1 + 10, (33 * rows + 1) + 24 + 5 + extra);
    // At a width of 176, the cross lands at x 146 in the title's coordinates.
    bt_Close->move(width() - 10 - 20, 1);
}

void TSCForm::PlaceholderClick(const QString& placeholder) {
    Chosen = placeholder;
    accept();
}

void TSCForm::SGSelectCell(int row, int column) {
    const QTableWidgetItem* cell = SG->item(row, column);
    // A cell with no item, as in a last row the characters do not fill, leaves Chosen empty and
    // the dialog open.
    Chosen = cell ? cell->text() : QString();
    if (!Chosen.isEmpty()) {
        accept();
    }
}

void TSCForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(kBlue);
    // The rectangle is shrunk by one pixel so that the right and bottom lines of the one-pixel
    // border fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
