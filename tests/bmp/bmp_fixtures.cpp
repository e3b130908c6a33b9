/*
 * Bitmap files are put together here in memory, little-endian, from a BmpSpec: header, masks,
 * colour table and pixel bytes in that order, with the 14-byte file header in front unless
 * switched off. A test hands those bytes to TempFile, gives its path to the reader and checks the
 * returned block with PixelAt before FreeImage releases it. Sizes and offsets are computed from
 * the parts actually written, so a spec breaks only where a test sets a field against them.
 */
#include "bmp_fixtures.h"

#include "fake_platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bmpfix {
namespace {

// Writes in place and never grows the vector, so the caller must have sized it; bits above the low
// 16 are dropped.
void Put16(Bytes& v, size_t at, uint32_t value)
{
    v[at] = static_cast<unsigned char>(value);
    v[at + 1] = static_cast<unsigned char>(value >> 8);
}

void Put32(Bytes& v, size_t at, uint32_t value)
{
    Put16(v, at, value & 0xffff);
    Put16(v, at + 2, value >> 16);
}

LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

Bytes BuildBmp(const BmpSpec& spec)
{
    // The slack up to 16 bytes keeps the size field inside the vector for tiny header sizes; the
    // branches below cut it off again.
    Bytes header(spec.headerSize < 16 ? 16 : spec.headerSize, 0);
    Put32(header, 0, spec.headerSize);
    if (spec.headerSize == 12) {
        Put16(header, 4, static_cast<uint32_t>(spec.width));
        Put16(header, 6, static_cast<uint32_t>(spec.height));
        Put16(header, 8, spec.planes);
        Put16(header, 10, spec.bitCount);
        header.resize(12);
    } else if (spec.headerSize >= 40) {
        // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF.
        Put32(header, 4, static_cast<uint32_t>(spec.width));
        Put32(header, 8, static_cast<uint32_t>(spec.height));
        Put16(header, 12, spec.planes);
        Put16(header, 14, spec.bitCount);
        Put32(header, 16, spec.compression);
        Put32(header, 20, static_cast<uint32_t>(spec.pixels.size()));
        Put32(header, 32, spec.coloursUsed);
    } else {
        header.resize(spec.headerSize < 4 ? 4 : spec.headerSize);
    }

    Bytes tail = header;
    // Masks join the tail before the colour table, so the pixel offset computed below counts them
    // too.
    for (uint32_t m : spec.masks) {
        size_t at = tail.size();
        tail.resize(at + 4);
        Put32(tail, at, m);
    }
    for (const Colour& c : spec.palette) {
        tail.push_back(c.b);
        tail.push_back(c.g);
        tail.push_back(c.r);
        if (spec.headerSize != 12)
            tail.push_back(0);
    }

    Bytes file;
    if (spec.fileHeader) {
        file.assign(14, 0);
        file[0] = 'B';
        file[1] = 'M';
        Put32(file, 2, static_cast<uint32_t>(14 + tail.size() + spec.pixels.size()));
        // A plain 24-bit file has no table, so its offset is 14 + 40 = 54.
        Put32(file, 10,
              spec.offsetOverride >= 0 ? static_cast<uint32_t>(spec.offsetOverride)
                                       : static_cast<uint32_t>(14 + tail.size()));
    }
    file.insert(file.end(), tail.begin(), tail.end());
    file.insert(file.end(), spec.pixels.begin(), spec.pixels.end());
    return file;
}

Bytes PaddedRows(int height, const std::vector<Bytes>& rows)
{
    Bytes out;
    for (int y = 0; y < height; ++y) {
        // A copy is filled, so the caller's rows stay as given; at() throws if there are fewer
        // rows than height.
        Bytes row = rows.at(static_cast<size_t>(y));
        while (row.size() % 4 != 0)
            row.push_back(0xEE);  // fill bytes a reader must skip, not show
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes Rows24(int width, int height, const std::vector<Colour>& pixels)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const Colour& c = pixels.at(static_cast<size_t>(y * width + x));
            row.push_back(c.b);
            row.push_back(c.g);
            row.push_back(c.r);
        }
        rows.push_back(row);
    }
    return PaddedRows(height, rows);
}

TempFile::TempFile(const Bytes& contents, const std::string& name)
{
    char pattern[] = "/tmp/telvo-bmp-XXXXXX";
    // mkdtemp overwrites the X characters, which is why the pattern is a writable array.
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/" + name;
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

TempFile::~TempFile()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

Colour PixelAt(const PictureImage& image, int x, int y)
{
    // Rows in the block have no fill: at width 5, pixel (2, 1) starts at byte (5 + 2) * 3 = 21.
    const unsigned char* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 3;
    return Colour{p[0], p[1], p[2]};
}

void FreeImage(PictureImage* image)
{
    // Null is accepted so that callers can pass on a refused result unchecked.
    if (!image)
        return;
    if (image->pixels)
        std::free(image->pixels);
    std::free(image);
}

HWND FocusedWindow()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = "OpenGL";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "OpenGL", "telvo", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    SetFocus(hwnd);
    return hwnd;
}

int MappingsOf(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    std::string line;
    // A mapping's path ends its line; the length test comes first so that the unsigned subtraction
    // cannot wrap.
    while (std::getline(maps, line))
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            ++count;
    return count;
}

}  // namespace bmpfix
