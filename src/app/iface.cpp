/*
 * Builds the main window: a white widget of at least 870 by 640 pixels holding one centred, bold
 * grey label with the caption, and points the batch at the data folder's batches/ subfolder.
 */
#include "app/iface.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "app/datafolder.h"

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), FConfig(std::make_unique<TBTConfig>()), FBatch(std::make_unique<TBatch>()) {
    setWindowTitle(Caption());
    setMinimumSize(870, 640);
    resize(952, 653);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Set before DeleteAllBatches so that call runs with this folder.
    FBatch->BatchesFolder = DataFolder() + QStringLiteral("batches/");
    FBatch->DeleteAllBatches();

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Caption(), this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(100,100,100); font: bold 13px;"));
    layout->addWidget(label);
}

TForm1::~TForm1() {
    FBatch->DeleteAllBatches();
    FBatch.reset();
    FConfig.reset();
}

// Application name plus a fixed version, e.g. "App" gives "App (ver. 1.0)".
QString TForm1::Caption() {
    return QCoreApplication::applicationName() + QStringLiteral(" (ver. ") + QStringLiteral("1") +
           QStringLiteral(".") + QStringLiteral("0") + QStringLiteral(")");
}
