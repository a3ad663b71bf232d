#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One photo's own placement of a watermark layer dragged by hand on that photo.
struct TFloatWTM {
    int32_t ObjectId = -1;
    bool Active = false;
    int32_t Left = 0;
    int32_t Top = 0;
};

// The per-photo placements of one batch item, in insertion order. Entries are never
// removed; one is switched off by clearing Active and zeroing Left and Top.
class TFloatWTMList {
public:
    // The first entry for the object, or nullptr.
    TFloatWTM* Find(int32_t objectId);
    // Appends an active entry and returns it.
    TFloatWTM* Add(int32_t objectId, int32_t left, int32_t top);

    int Count() const { return static_cast<int>(FItems.size()); }
    TFloatWTM* At(int i) { return FItems.at(i).get(); }

private:
    std::vector<std::unique_ptr<TFloatWTM>> FItems;  // stable addresses for returned entries
};
