/*
 * Find scans the entries linearly and returns the oldest one for an object; Add always appends a
 * new entry.
 */
#include "core/floatwtm.h"

TFloatWTM* TFloatWTMList::Find(int32_t objectId) {
    for (const auto& item : FItems) {
        if (item->ObjectId == objectId) {
            return item.get();
        }
    }
    return nullptr;
}

TFloatWTM* TFloatWTMList::Add(int32_t objectId, int32_t left, int32_t top) {
    FItems.push_back(std::make_unique<TFloatWTM>(TFloatWTM{objectId, true, left, top}));
    return FItems.back().get();
}
