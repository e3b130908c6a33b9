/*
 * Encodes a canvas as the bytes of a BMP in the asked kind, header and row order. Kinds of up to 8
 * bits go through a palette: IndexRows picks the indices, then PackRows or EncodeRle turns them
 * into bytes. Deeper kinds are written straight from the colours by DirectRows. Palette and pixels
 * are made before the headers, because the headers state their sizes and offsets.
 */
#include "bmp_writer.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The values of the header's compression field, as the BMP format numbers them.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// A growing byte buffer that writes numbers low byte first, as BMP wants them. U8 keeps the low 8
// bits of what it is given.
class Bytes {
public:
    void U8(unsigned v) { data.push_back(static_cast<uint8_t>(v)); }
    void U16(unsigned v)
    {
        U8(v & 0xff);
        U8((v >> 8) & 0xff);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xffff);
        U16(v >> 16);
    }
    void Append(const std::vector<uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }
    void PadTo4()
    {
        while (data.size() % 4 != 0)
            U8(0);
    }
    std::vector<uint8_t> data;
};

// The depth also chooses the path in EncodeBmp: 8 or less means a palette.
int BitCount(BmpKind kind)
{
    switch (kind) {
    case BmpKind::kRgb24: return 24;
    case BmpKind::kRgb32: return 32;
    case BmpKind::kBitFields888: return 32;
    case BmpKind::kRgb16: return 16;
    case BmpKind::kBitFields565: return 16;
    case BmpKind::kIndexed8: return 8;
    case BmpKind::kRle8: return 8;
    case BmpKind::kIndexed4: return 4;
    case BmpKind::kRle4: return 4;
    case BmpKind::kIndexed1: return 1;
    }
    return 24;
}

uint32_t Compression(BmpKind kind)
{
    switch (kind) {
    case BmpKind::kRle8: return kRle8;
    case BmpKind::kRle4: return kRle4;
    case BmpKind::kBitFields565:
    case BmpKind::kBitFields888: return kBitFields;
    // kRgb16 lands here too: without masks a 16-bit pixel is read as 5-5-5, which is how
    // DirectRows packs it.
    default: return kRgb;
    }
}

// Palettes: a 6 x 6 x 6 colour cube for 8 bits (index 0 black), the 16
// colours of the old VGA set for 4 bits, and two tones for 1 bit.
std::vector<Rgb> CubePalette()
{
    // The nesting fixes the index as r * 36 + g * 6 + b, which IndexRows computes without a
    // search; r 5, g 0, b 2 is index 182, colour (255, 0, 102). Change both together.
    std::vector<Rgb> p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back(Rgb{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    return p;
}

std::vector<Rgb> VgaPalette()
{
    std::vector<Rgb> p;
    for (int i = 0; i < 16; ++i) {
        // Bit 3 of the index is brightness, bits 2, 1 and 0 are red, green and blue. Index 12
        // gives (255, 85, 85).
        const int on = (i & 8) ? 255 : 170;
        const int off = (i & 8) ? 85 : 0;
        p.push_back(Rgb{uint8_t((i & 4) ? on : off), uint8_t((i & 2) ? on : off), uint8_t((i & 1) ? on : off)});
    }
    p[6] = Rgb{170, 85, 0};  // brown rather than dark yellow, as VGA had it
    return p;
}

// Squared distance with green weighted most and blue least. The -1 stands for nothing found yet,
// and on a tie the lower index wins.
unsigned Nearest(const std::vector<Rgb>& palette, Rgb c)
{
    unsigned best = 0;
    long bestDistance = -1;
    for (unsigned i = 0; i < palette.size(); ++i) {
        const long dr = long(palette[i].r) - c.r, dg = long(palette[i].g) - c.g, db = long(palette[i].b) - c.b;
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Index rows, bottom row first.
std::vector<std::vector<unsigned>> IndexRows(const Canvas& canvas, const std::vector<Rgb>& palette, int bits)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<std::vector<unsigned>> rows;
    for (int y = canvas.height - 1; y >= 0; --y) {
        std::vector<unsigned> row;
        for (int x = 0; x < canvas.width; ++x) {
            const Rgb c = canvas.at(x, y);
            if (bits == 1) {
                // Ordered dither between the two tones by brightness.
                const int luma = (c.r * 3 + c.g * 6 + c.b) / 10;
                // Each cell of the 4 x 4 pattern has its own threshold: a brightness of 128 gives
                // 2048, which passes the cells 0 to 7, so half of the pixels turn light.
                row.push_back(luma * 16 > (bayer[y & 3][x & 3] + 1) * 255 ? 1u : 0u);
            } else if (palette.size() == 216) {
                // Rounds to the nearest of six levels: 100 gives 627 / 255 = 2, which the palette
                // holds as 102.
                auto level = [](uint8_t v) { return unsigned((v * 5 + 127) / 255); };
                row.push_back(level(c.r) * 36 + level(c.g) * 6 + level(c.b));
            } else {
                row.push_back(Nearest(palette, c));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<uint8_t> PackRows(const std::vector<std::vector<unsigned>>& rows, int bits)
{
    Bytes out;
    for (const auto& row : rows) {
        const size_t start = out.data.size();
        unsigned acc = 0;
        int filled = 0;
        for (unsigned index : row) {
            // The leftmost pixel ends up in the highest bits: 4-bit indices 10 and 3 make 0xA3.
            // The depths used, 1, 4 and 8, divide 8, so filled meets it exactly.
            acc = (acc << bits) | index;
            filled += bits;
            if (filled == 8) {
                out.U8(acc);
                acc = 0;
                filled = 0;
            }
        }
        // A part-filled last byte is moved up to the high bits: 10 pixels of 1 bit leave 2,
        // shifted by 6.
        if (filled > 0)
            out.U8(acc << (8 - filled));
        // Rows are padded to 4 bytes, counted from the row's own start; those 10 pixels take 2
        // bytes and 2 of padding.
        while ((out.data.size() - start) % 4 != 0)
            out.U8(0);
    }
    return out.data;
}

// Run-length rows, bottom first: repeats as encoded runs, stretches of
// differing pixels as absolute runs, runs of black (index 0) within a row
// as deltas, which leave the pixels at the reader's black.
std::vector<uint8_t> EncodeRle(const std::vector<std::vector<unsigned>>& rows, bool fourBit, bool useDelta)
{
    Bytes out;
    for (size_t y = 0; y < rows.size(); ++y) {
        const auto& row = rows[y];
        const size_t w = row.size();
        size_t x = 0;
        while (x < w) {
            size_t run = 1;
            // The count is stored in one byte, so a longer repeat is split at 255.
            while (x + run < w && run < 255 && row[x + run] == row[x])
                ++run;
            // Black that reaches the end of the row is not skipped but falls through to an encoded
            // run.
            if (useDelta && row[x] == 0 && run >= 8 && x + run < w) {
                // The escape 0, 2 is followed by the move right and the move in rows: 20 black
                // pixels become 0, 2, 20, 0.
                out.U8(0);
                out.U8(2);
                out.U8(static_cast<unsigned>(run));
                out.U8(0);
                x += run;
                continue;
            }
            if (run >= 3) {
                out.U8(static_cast<unsigned>(run));
                // A 4-bit run alternates between the two halves of its byte, so both hold the same
                // index: five pixels of 9 are 05 99.
                out.U8(fourBit ? (row[x] << 4) | row[x] : row[x]);
                x += run;
                continue;
            }
            // Literal stretch up to the next repeat of three.
            size_t n = 0;
            // At least one pixel is always taken, since a repeat of three at x was handled above,
            // so the outer loop moves on. The limit of 254 fits the count byte and is even.
            while (x + n < w && n < 254) {
                if (x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])
                    break;
                ++n;
            }
            // After a 0, the counts 0, 1 and 2 mean end of line, end of bitmap and delta, so an
            // absolute run needs three pixels or more. Shorter stretches become runs of one: 7, 4
            // in 8 bits is 01 07 01 04.
            if (n < 3) {
                for (size_t i = 0; i < n; ++i) {
                    out.U8(1);
                    out.U8(fourBit ? (row[x + i] << 4) : row[x + i]);
                }
                x += n;
                continue;
            }
            out.U8(0);
            out.U8(static_cast<unsigned>(n));
            const size_t begin = out.data.size();
            if (fourBit) {
                // Two pixels to a byte, the first in the high half; an odd last one gets a 0
                // beside it.
                for (size_t i = 0; i < n; i += 2)
                    out.U8((row[x + i] << 4) | (i + 1 < n ? row[x + i + 1] : 0));
            } else {
                for (size_t i = 0; i < n; ++i)
                    out.U8(row[x + i]);
            }
            // The data of an absolute run must fill an even number of bytes: five 4-bit pixels
            // take 3 bytes and 1 of padding.
            if ((out.data.size() - begin) % 2 != 0)
                out.U8(0);
            x += n;
        }
        out.U8(0);
        out.U8(y + 1 == rows.size() ? 1 : 0);  // end of line; end of bitmap after the last
    }
    return out.data;
}

std::vector<uint8_t> DirectRows(const Canvas& canvas, BmpKind kind, bool topDown)
{
    Bytes out;
    for (int i = 0; i < canvas.height; ++i) {
        // BMP rows run from the bottom up unless the header says otherwise.
        const int y = topDown ? i : canvas.height - 1 - i;
        const size_t start = out.data.size();
        for (int x = 0; x < canvas.width; ++x) {
            const Rgb c = canvas.at(x, y);
            switch (kind) {
            case BmpKind::kRgb24:
                out.U8(c.b);
                out.U8(c.g);
                out.U8(c.r);
                break;
            case BmpKind::kRgb32:
            case BmpKind::kBitFields888:
                // Blue first, so that the four bytes read as one little-endian number match the
                // masks EncodeBmp writes for kBitFields888.
                out.U8(c.b);
                out.U8(c.g);
                out.U8(c.r);
                out.U8(0);
                break;
            case BmpKind::kRgb16: out.U16(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)); break;
            // Green keeps 6 bits here and 5 in the case above: (255, 128, 0) is 0xFC00 here and
            // 0x7E00 there.
            case BmpKind::kBitFields565: out.U16(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); break;
            default: throw std::logic_error("not a direct-colour kind");
            }
        }
        // Only 24-bit and 16-bit rows can need this: three 24-bit pixels are 9 bytes, padded to
        // 12.
        while ((out.data.size() - start) % 4 != 0)
            out.U8(0);
    }
    return out.data;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Canvas& canvas, const BmpOptions& o)
{
    const int bits = BitCount(o.kind);
    const uint32_t compression = Compression(o.kind);
    // This also refuses the bit-field kinds, whose masks the short header has no room for.
    if (o.coreHeader && compression != kRgb)
        throw std::logic_error("the 12-byte header has no compression");

    std::vector<Rgb> palette;
    std::vector<uint8_t> pixels;
    if (bits <= 8) {
        if (bits == 8)
            palette = CubePalette();
        else if (bits == 4)
            palette = VgaPalette();
        else
            palette = {Rgb{20, 10, 60}, Rgb{250, 230, 160}};
        std::vector<std::vector<unsigned>> rows = IndexRows(canvas, palette, bits);
        // IndexRows gives the bottom row first, so top-down order is its reverse.
        if (o.topDown)
            std::reverse(rows.begin(), rows.end());
        // Deltas are asked for only with 8 bits; 4-bit black is written as ordinary runs.
        if (compression == kRle8 || compression == kRle4)
            pixels = EncodeRle(rows, compression == kRle4, compression == kRle8);
        else
            pixels = PackRows(rows, bits);
    } else {
        pixels = DirectRows(canvas, o.kind, o.topDown);
    }
    // A core header always carries the full table for its depth; a 40-byte
    // one says how many entries it writes.
    size_t entries = palette.size();
    // The 12-byte header has no entry count, so the cube's 216 colours are filled up with black to
    // 256.
    if (o.coreHeader && bits <= 8)
        entries = size_t{1} << bits;
    palette.resize(std::max(entries, palette.size()), Rgb{0, 0, 0});

    Bytes info;
    // In the 40-byte header a negative height tells the reader that the top row comes first.
    const int32_t height = o.topDown ? -canvas.height : canvas.height;
    if (o.coreHeader) {
        info.U32(12);
        info.U16(static_cast<unsigned>(canvas.width));
        info.U16(static_cast<unsigned>(canvas.height));
        info.U16(1);
        info.U16(static_cast<unsigned>(bits));
    } else {
        info.U32(40);
        info.U32(static_cast<uint32_t>(canvas.width));
        info.U32(static_cast<uint32_t>(height));
        info.U16(1);
        info.U16(static_cast<unsigned>(bits));
        info.U32(compression);
        info.U32(static_cast<uint32_t>(pixels.size()));
        info.U32(2835);  // 72 dots per inch
        info.U32(2835);
        // The real count, 216 for the cube, so the reader knows where the table ends.
        info.U32(bits <= 8 ? static_cast<uint32_t>(palette.size()) : 0);
        info.U32(0);
        // The masks follow the 40 bytes and are not counted in the header's own size, but being
        // part of info they do count in the pixel offset below.
        if (o.kind == BmpKind::kBitFields565) {
            info.U32(0xF800);
            info.U32(0x07E0);
            info.U32(0x001F);
        } else if (o.kind == BmpKind::kBitFields888) {
            info.U32(0x00FF0000);
            info.U32(0x0000FF00);
            info.U32(0x000000FF);
        }
    }
    // Entries are blue first, three bytes each after the short header and four after the long one.
    for (const Rgb& c : palette) {
        info.U8(c.b);
        info.U8(c.g);
        info.U8(c.r);
        if (!o.coreHeader)
            info.U8(0);
    }

    Bytes file;
    // A bare bitmap leaves out the 14-byte file header and begins with the info header.
    if (!o.bare) {
        file.U8('B');
        file.U8('M');
        file.U32(static_cast<uint32_t>(14 + info.data.size() + pixels.size()));
        file.U32(0);
        // Where the pixels begin: with the 40-byte header and the cube, 14 + 40 + 216 * 4 = 918.
        file.U32(static_cast<uint32_t>(14 + info.data.size()));
    }
    file.Append(info.data);
    file.Append(pixels);
    return file.data;
}
