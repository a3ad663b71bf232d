#pragma once

#include "core/batch.h"
#include "support/tempdata.h"

// A test with its own data folder and an empty batch whose folders lie in it.
class TBatchDataTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
    }
    TBatch Batch;
};
