#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace imaging {

// A JPEG's quantization tables (in natural order), indexed by table id 0..3.
struct TQuantTables {
    std::array<std::optional<std::array<uint16_t, 64>>, 4> Tables;
    bool Grey = false;  // one component only
};

// Reads the tables of a JPEG file's header; nullopt when the file is no JPEG or has neither
// table 0 nor table 1.
std::optional<TQuantTables> ReadQuantTables(const QString& path);

// The quality 1..100 whose standard scaled tables come closest to `tables`; 0 when neither
// table 0 nor table 1 is there.
int EstimateQuality(const TQuantTables& tables);

// The quality 1..100 a JPEG file was saved with, estimated from its quantization tables;
// 0 when the file is no readable JPEG.
int EstimateJpegQuality(const QString& path);

}  // namespace imaging
