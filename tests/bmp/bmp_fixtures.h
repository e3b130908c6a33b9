// Small bitmap files built byte by byte for the reader tests, and the
// helpers the picture tests share.
#ifndef TELVO_TESTS_BMP_FIXTURES_H
#define TELVO_TESTS_BMP_FIXTURES_H

#include "platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bmpfix {

using Bytes = std::vector<unsigned char>;

struct Colour {
    unsigned char r, g, b;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A bitmap file laid out from its parts. The defaults give a bottom-up
// BI_RGB bitmap with the 14-byte file header and a 40-byte bitmap header;
// the offset field points right behind the colour table unless set.
struct BmpSpec {
    bool fileHeader = true;
    uint32_t headerSize = 40;  // 40, 12, or any other size (padded with zeros)
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;     // the 40-byte header's field
    std::vector<uint32_t> masks;  // written behind the header when not empty
    std::vector<Colour> palette;  // written as 4-byte (40) or 3-byte (12) entries
    Bytes pixels;                 // the pixel data exactly as stored in the file
    int64_t offsetOverride = -1;  // the file header's offset field, when >= 0
};

Bytes BuildBmp(const BmpSpec& spec);

// Uncompressed rows, bottom row first, each filled to 4 bytes. `row(y)`
// gives the bytes of row y before filling.
Bytes PaddedRows(int height, const std::vector<Bytes>& rows);

// A 24-bit picture's file rows (bottom first) from RGB colours per pixel.
Bytes Rows24(int width, int height, const std::vector<Colour>& pixels);

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const Bytes& contents, const std::string& name = "picture.bmp");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

// The pixel at (x, y) of a block, y counted from the bottom row.
Colour PixelAt(const PictureImage& image, int x, int y);

// Frees a reader result as its owner must: block, then record.
void FreeImage(PictureImage* image);

// Gives the fake platform a focused window, so that box owners can be told
// apart from null.
HWND FocusedWindow();

// Mappings of the process that name `path`.
int MappingsOf(const std::string& path);

}  // namespace bmpfix

#endif
