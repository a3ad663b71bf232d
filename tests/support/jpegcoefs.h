#pragma once

// Reading a JPEG's quantized coefficients with libjpeg itself, for tests that check what a
// lossless edit left as it was.

#include <QByteArray>

#include <csetjmp>
#include <cstdio>
#include <vector>

// libjpeg's header needs the C types first.
#include <jpeglib.h>

// libjpeg's fatal errors jump back here instead of ending the program.
struct TJpegFailure {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};
void JumpOut(j_common_ptr info);

// Everything a JPEG's picture is made of, as libjpeg reads it without decoding: for each
// component its sampling, its quantization table and every quantized coefficient of every
// block inside the picture.
struct TComponentCoefficients {
    int H = 0;
    int V = 0;
    int BlocksWide = 0;
    int BlocksHigh = 0;
    std::vector<uint16_t> Quant;
    std::vector<JCOEF> Blocks;
    bool operator==(const TComponentCoefficients&) const = default;
};

struct TCoefficients {
    int Width = 0;
    int Height = 0;
    bool Progressive = false;
    J_COLOR_SPACE Space = JCS_UNKNOWN;
    std::vector<TComponentCoefficients> Components;
    bool operator==(const TCoefficients&) const = default;
};

// False when the bytes are no JPEG libjpeg can read.
bool ReadJpegCoefficients(const QByteArray& bytes, TCoefficients& result);
