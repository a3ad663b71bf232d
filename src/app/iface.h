#pragma once

#include <QWidget>
#include <memory>

#include "app/batch.h"
#include "app/btconfig.h"

// The main window. It owns the settings and the batch, and keeps the batch folders clean:
// whatever earlier runs left is deleted when it opens, this run's folders when it closes.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    static QString Caption();

    TBTConfig& Config() { return *FConfig; }
    TBatch& Batch() { return *FBatch; }

private:
    std::unique_ptr<TBTConfig> FConfig;
    std::unique_ptr<TBatch> FBatch;
};
