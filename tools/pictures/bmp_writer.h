// Encodes an RGB canvas as a Windows bitmap file of a chosen kind.
#ifndef TELVO_TOOLS_BMP_WRITER_H
#define TELVO_TOOLS_BMP_WRITER_H

#include "picture_art.h"

#include <cstdint>
#include <string>
#include <vector>

enum class BmpKind {
    kRgb24,
    kRgb32,
    kRgb16,  // 5-5-5 without masks
    kBitFields565,
    kBitFields888,  // 32 bits with the standard masks
    kIndexed8,
    kIndexed4,
    kIndexed1,
    kRle8,
    kRle4,
};

struct BmpOptions {
    BmpKind kind = BmpKind::kRgb24;
    bool coreHeader = false;  // the 12-byte header (BI_RGB kinds only)
    bool bare = false;        // no 14-byte file header
    bool topDown = false;     // negative height (uncompressed kinds only)
};

std::vector<uint8_t> EncodeBmp(const Canvas& canvas, const BmpOptions& options);

#endif
