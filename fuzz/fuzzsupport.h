#pragma once

// Shared by the fuzz targets: a scratch folder for targets that read files, and a check
// that stops the run with a message (the fuzzer then keeps the input that did it).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A folder of this process's own, on a memory file system where there is one.
QString ScratchFolder();

// Writes the bytes to a file in the scratch folder and returns its path.
QString WriteScratch(const QString& name, const uint8_t* data, size_t size);

// The input as text, the way the program reads a file: UTF-8.
inline QString Text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool condition, const char* what) {
    if (!condition) {
        Fail(what);
    }
}

}  // namespace fuzz
