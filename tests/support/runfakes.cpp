#include "support/runfakes.h"

TListStrip::TListStrip(const TBatch& batch) {
    for (const auto& item : batch.Items) {
        if (item) {
            FIds.push_back(item->Index);
        }
    }
}

void TListStrip::SelectAll() {
    for (int k = 0; k < Count(); ++k) {
        FSelected.insert(k);
    }
}
