// LoadBmpImage: reads a Windows bitmap file into 24-bit RGB rows, bottom row
// first, without fill between rows.
//
// The file is untrusted. Every size and offset taken from it is checked
// against the mapped length in 64-bit arithmetic before it is used, so no
// header value can make the reader look outside the file or write outside
// the block it allocated. Each failure shows one message box and gives null;
// the mapping and the descriptor are released by their owners on every path.
#include "platform.h"

#include "file_mapping.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kUnknownFormat[] = "Unknown DIB file format.";
const char kConversionError[] = "Image file conversion error.";
const char kOutOfMemory[] = "Out of memory.";

void ShowFailure(const char* text) { MessageBoxA(GetFocus(), text, "Error", MB_OK); }

using telvo::bmp::FileMapping;

std::uint16_t ReadU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------------------
// What the headers say, once checked.

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCoreHeaderSize = 12;

// The largest pixel block handed out: beyond it the picture is refused as
// one that cannot be held, rather than trusting an allocator with sizes
// that no texture could take anyway.
constexpr std::uint64_t kMaxBlockBytes = 0x7fffffffu;

struct Layout {
    std::int32_t width = 0;
    std::int32_t rows = 0;  // always positive
    bool topDown = false;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t masks[3] = {0, 0, 0};
    bool hasMasks = false;
    std::uint64_t paletteOffset = 0;
    std::uint64_t paletteEntries = 0;
    std::uint32_t paletteEntrySize = 4;
    std::uint64_t pixelOffset = 0;
    bool tableInFile = false;
};

// The colour table as the converters use it: each entry red, green, blue
// in its low three bytes, ready to be stored as a word; entries past the
// file's table carry kOutsideTable in the top byte, which the converters
// collect and test once per row or run instead of once per pixel.
constexpr std::uint32_t kOutsideTable = 0xff000000u;

struct Palette {
    std::array<std::uint32_t, 256> entries;
};

// The block being filled, owned until it is handed over with the record.
struct BlockDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Block = std::unique_ptr<unsigned char, BlockDeleter>;

// Stores one pixel as a 4-byte word: the fourth byte lands on the next
// pixel, which the caller writes afterwards. The last pixel of a row or run
// goes through StoreLast, so nothing outside it is touched.
inline void StoreWord(unsigned char* dst, std::uint32_t rgb) { std::memcpy(dst, &rgb, 4); }

inline void StoreLast(unsigned char* dst, std::uint32_t rgb)
{
    dst[0] = static_cast<unsigned char>(rgb);
    dst[1] = static_cast<unsigned char>(rgb >> 8);
    dst[2] = static_cast<unsigned char>(rgb >> 16);
}

// Packs red, green, blue for StoreWord/StoreLast.
inline std::uint32_t Pack(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// Direct-colour rows. Plain loops the compiler vectorises; the clones pick
// the widest byte shuffles the processor has at run time.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define TELVO_ROW_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define TELVO_ROW_CLONES
#endif

TELVO_ROW_CLONES void TwentyFourBitRow(const unsigned char* __restrict src, unsigned char* __restrict dst, int w)
{
    for (int x = 0; x < w; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
    }
}

TELVO_ROW_CLONES void ThirtyTwoBitRow(const unsigned char* __restrict src, unsigned char* __restrict dst, int w)
{
    for (int x = 0; x < w; ++x) {
        dst[3 * x] = src[4 * x + 2];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x];
    }
}

// ---------------------------------------------------------------------------
// Pixel conversion. Each converter fills the whole block or returns false.

class Converter {
public:
    Converter(const FileMapping& file, const Layout& layout, const Palette& palette, unsigned char* block)
        : data_(file.data()), size_(file.size()), layout_(layout), palette_(palette), block_(block),
          rowBytes_(static_cast<std::size_t>(layout.width) * 3)
    {
    }

    bool Run()
    {
        switch (layout_.compression) {
        case kRle8: return DecodeRle(false);
        case kRle4: return DecodeRle(true);
        default: return ConvertUncompressed();
        }
    }

private:
    unsigned char* BlockRow(std::uint64_t fileRow) const
    {
        const std::uint64_t row = layout_.topDown ? layout_.rows - 1 - fileRow : fileRow;
        return block_ + row * rowBytes_;
    }

    bool ConvertUncompressed()
    {
        const std::uint64_t width = static_cast<std::uint64_t>(layout_.width);
        const std::uint64_t stride = (width * layout_.bitCount + 31) / 32 * 4;
        // The last row's fill bytes are never read, so a file that stops
        // right after the last pixel is still whole.
        const std::uint64_t lastRowBytes = (width * layout_.bitCount + 7) / 8;
        const std::uint64_t needed = stride * (static_cast<std::uint64_t>(layout_.rows) - 1) + lastRowBytes;
        if (layout_.pixelOffset > size_ || size_ - layout_.pixelOffset < needed)
            return false;

        const unsigned char* src = data_ + layout_.pixelOffset;
        const int w = layout_.width;
        for (std::int32_t y = 0; y < layout_.rows; ++y, src += stride) {
            unsigned char* dst = BlockRow(static_cast<std::uint64_t>(y));
            bool ok = true;
            switch (layout_.bitCount) {
            case 1: ok = PackedIndexRow<1>(src, dst, w); break;
            case 4: ok = PackedIndexRow<4>(src, dst, w); break;
            case 8: ok = ByteIndexRun(src, dst, static_cast<unsigned>(w)); break;
            case 16: SixteenBitRow(src, dst, w); break;
            case 24: TwentyFourBitRow(src, dst, w); break;
            case 32: ThirtyTwoBitRow(src, dst, w); break;
            default: ok = false;
            }
            if (!ok)
                return false;
        }
        return true;
    }

    // n > 0 pixels of one byte each.
    bool ByteIndexRun(const unsigned char* src, unsigned char* dst, unsigned n) const
    {
        const std::uint32_t* table = palette_.entries.data();
        std::uint32_t seen = 0;
        for (unsigned x = 0; x + 1 < n; ++x, dst += 3) {
            const std::uint32_t v = table[src[x]];
            seen |= v;
            StoreWord(dst, v);
        }
        const std::uint32_t last = table[src[n - 1]];
        StoreLast(dst, last);
        return ((seen | last) & kOutsideTable) == 0;
    }

    // Pixels of 1 or 4 bits, the first in the high bits of each byte.
    template <int Bits>
    bool PackedIndexRow(const unsigned char* src, unsigned char* dst, int w) const
    {
        const std::uint32_t* table = palette_.entries.data();
        constexpr int perByte = 8 / Bits;
        constexpr unsigned mask = (1u << Bits) - 1;
        std::uint32_t seen = 0;
        for (int x = 0; x < w; ++x, dst += 3) {
            const int shift = 8 - Bits * (x % perByte + 1);
            const std::uint32_t v = table[(src[x / perByte] >> shift) & mask];
            seen |= v;
            if (x + 1 < w)
                StoreWord(dst, v);
            else
                StoreLast(dst, v);
        }
        return (seen & kOutsideTable) == 0;
    }

    void SixteenBitRow(const unsigned char* src, unsigned char* dst, int w) const
    {
        // Channels widen to 8 bits by rounding v * 255 / max, so that full
        // scale stays full scale and the steps are even.
        static const auto five = [] {
            std::array<unsigned char, 32> t{};
            for (unsigned v = 0; v < 32; ++v)
                t[v] = static_cast<unsigned char>((v * 255 + 15) / 31);
            return t;
        }();
        static const auto six = [] {
            std::array<unsigned char, 64> t{};
            for (unsigned v = 0; v < 64; ++v)
                t[v] = static_cast<unsigned char>((v * 255 + 31) / 63);
            return t;
        }();
        const bool is565 = layout_.hasMasks && layout_.masks[1] == 0x07e0;
        for (int x = 0; x < w; ++x, src += 2, dst += 3) {
            const unsigned v = ReadU16(src);
            if (is565) {
                dst[0] = five[(v >> 11) & 31];
                dst[1] = six[(v >> 5) & 63];
            } else {
                dst[0] = five[(v >> 10) & 31];
                dst[1] = five[(v >> 5) & 31];
            }
            dst[2] = five[v & 31];
        }
    }

    // n > 0 pixels of one colour.
    static void FillRun(unsigned char* dst, std::uint32_t v, unsigned n)
    {
        for (unsigned i = 0; i + 1 < n; ++i, dst += 3)
            StoreWord(dst, v);
        StoreLast(dst, v);
    }

    // Run-length data, bottom row first. Pixels the stream skips (delta,
    // early end of line or of bitmap) keep the block's zero fill: black.
    // A run that would leave its row or the picture, a colour outside the
    // table and a stream that stops before its end-of-bitmap mark all
    // refuse the picture.
    bool DecodeRle(bool fourBit)
    {
        if (layout_.pixelOffset >= size_)
            return false;
        const unsigned char* p = data_ + layout_.pixelOffset;
        const unsigned char* const start = p;
        const unsigned char* const end = data_ + size_;
        const std::uint32_t* table = palette_.entries.data();
        const std::uint64_t width = static_cast<std::uint64_t>(layout_.width);
        const std::uint64_t rows = static_cast<std::uint64_t>(layout_.rows);
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::uint32_t seen = 0;

        while (end - p >= 2) {
            const unsigned count = p[0];
            const unsigned value = p[1];
            p += 2;
            if (count > 0) {
                if (y >= rows || count > width - x)
                    return false;
                unsigned char* dst = block_ + y * rowBytes_ + x * 3;
                if (fourBit && (value >> 4) != (value & 15)) {
                    const std::uint32_t pair[2] = {table[value >> 4], table[value & 15]};
                    seen |= pair[0] | (count > 1 ? pair[1] : 0);
                    for (unsigned i = 0; i < count; ++i, dst += 3)
                        StoreLast(dst, pair[i & 1]);
                } else {
                    const std::uint32_t v = table[fourBit ? value & 15 : value];
                    seen |= v;
                    FillRun(dst, v, count);
                }
                x += count;
                continue;
            }
            switch (value) {
            case 0:  // end of line; extra ones past the top are harmless
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return (seen & kOutsideTable) == 0;
            case 2: {  // delta: move right and up
                if (end - p < 2)
                    return false;
                const unsigned dx = p[0];
                const unsigned dy = p[1];
                p += 2;
                if (y > rows || dx > width - x || dy > rows - y)
                    return false;
                x += dx;
                y += dy;
                break;
            }
            default: {  // absolute run of `value` pixels, padded to 16 bits
                const unsigned n = value;
                const std::uint64_t bytes = fourBit ? (n + 1) / 2 : n;
                if (static_cast<std::uint64_t>(end - p) < bytes)
                    return false;
                if (y >= rows || n > width - x)
                    return false;
                unsigned char* dst = block_ + y * rowBytes_ + x * 3;
                if (fourBit) {
                    for (unsigned i = 0; i < n; ++i, dst += 3) {
                        const std::uint32_t v = table[(i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4];
                        seen |= v;
                        StoreLast(dst, v);
                    }
                } else if (!ByteIndexRun(p, dst, n)) {
                    return false;
                }
                x += n;
                p += bytes;
                // The padding is counted from the start of the pixel data;
                // it may be missing at the very end of the file.
                if (((p - start) & 1) != 0 && p < end)
                    ++p;
                break;
            }
            }
        }
        return false;
    }

    const unsigned char* data_;
    std::uint64_t size_;
    const Layout& layout_;
    const Palette& palette_;
    unsigned char* block_;
    std::size_t rowBytes_;
};

// ---------------------------------------------------------------------------
// Header parsing.

enum class HeaderResult { kOk, kUnknownFormat, kBroken };

HeaderResult ParseHeaders(const FileMapping& file, Layout& layout)
{
    const unsigned char* data = file.data();
    const std::uint64_t size = file.size();

    const bool hasFileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const std::uint64_t headerOffset = hasFileHeader ? kFileHeaderSize : 0;
    if (size < headerOffset + 4)
        return HeaderResult::kUnknownFormat;
    const unsigned char* header = data + headerOffset;
    const std::uint32_t headerSize = ReadU32(header);
    if (headerSize != kInfoHeaderSize && headerSize != kCoreHeaderSize)
        return HeaderResult::kUnknownFormat;
    if (size - headerOffset < headerSize)
        return HeaderResult::kBroken;

    std::uint64_t tableEntries = 0;
    std::uint64_t afterHeader = headerOffset + headerSize;
    if (headerSize == kInfoHeaderSize) {
        const std::int32_t width = static_cast<std::int32_t>(ReadU32(header + 4));
        const std::int32_t height = static_cast<std::int32_t>(ReadU32(header + 8));
        layout.planes = ReadU16(header + 12);
        layout.bitCount = ReadU16(header + 14);
        layout.compression = ReadU32(header + 16);
        const std::uint32_t coloursUsed = ReadU32(header + 32);
        layout.width = width;
        if (height == INT32_MIN)
            return HeaderResult::kBroken;
        layout.topDown = height < 0;
        layout.rows = height < 0 ? -height : height;
        layout.paletteEntrySize = 4;
        if (layout.compression == kBitFields) {
            if (size - afterHeader < 12)
                return HeaderResult::kBroken;
            for (int i = 0; i < 3; ++i)
                layout.masks[i] = ReadU32(data + afterHeader + 4 * i);
            layout.hasMasks = true;
            afterHeader += 12;
        }
        tableEntries = coloursUsed;
    } else {
        layout.width = ReadU16(header + 4);
        layout.rows = ReadU16(header + 6);
        layout.planes = ReadU16(header + 8);
        layout.bitCount = ReadU16(header + 10);
        layout.compression = kRgb;
        layout.paletteEntrySize = 3;
    }
    if (tableEntries == 0 && (layout.bitCount == 1 || layout.bitCount == 4 || layout.bitCount == 8))
        tableEntries = std::uint64_t{1} << layout.bitCount;

    layout.paletteOffset = afterHeader;
    layout.paletteEntries = tableEntries;
    // The whole table the header declares must be in the file, even the
    // entries beyond those an index can reach. That is checked with the
    // pixel data, after the block is allocated.
    const std::uint64_t tableBytes = tableEntries * layout.paletteEntrySize;
    layout.tableInFile = size - afterHeader >= tableBytes;

    if (hasFileHeader) {
        layout.pixelOffset = ReadU32(data + 10);
    } else {
        layout.pixelOffset = afterHeader + tableBytes;
    }
    return HeaderResult::kOk;
}

// The pixel kinds the reader converts; everything else is refused.
bool IsSupportedKind(const Layout& layout)
{
    if (layout.planes != 1)
        return false;
    switch (layout.compression) {
    case kRgb:
        switch (layout.bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: return true;
        default: return false;
        }
    case kRle8: return layout.bitCount == 8 && !layout.topDown;
    case kRle4: return layout.bitCount == 4 && !layout.topDown;
    case kBitFields: {
        const std::uint32_t* m = layout.masks;
        if (layout.bitCount == 16)
            return (m[0] == 0x7c00 && m[1] == 0x03e0 && m[2] == 0x001f) ||
                   (m[0] == 0xf800 && m[1] == 0x07e0 && m[2] == 0x001f);
        if (layout.bitCount == 32)
            return m[0] == 0x00ff0000 && m[1] == 0x0000ff00 && m[2] == 0x000000ff;
        return false;
    }
    default: return false;
    }
}

void LoadPalette(const FileMapping& file, const Layout& layout, Palette& palette)
{
    const std::uint64_t usable = layout.paletteEntries < 256 ? layout.paletteEntries : 256;
    const unsigned char* entry = file.data() + layout.paletteOffset;
    palette.entries.fill(kOutsideTable);
    for (std::uint64_t i = 0; i < usable; ++i, entry += layout.paletteEntrySize)
        palette.entries[i] = Pack(entry[2], entry[1], entry[0]);
}

}  // namespace

extern "C" PictureImage* LoadBmpImage(const char* name)
{
    FileMapping file;
    if (name == nullptr || !file.Open(name)) {
        const std::string text = std::string("Failed to open DIB file ") + (name ? name : "") + ".\n";
        ShowFailure(text.c_str());
        return nullptr;
    }

    Layout layout;
    switch (ParseHeaders(file, layout)) {
    case HeaderResult::kUnknownFormat: ShowFailure(kUnknownFormat); return nullptr;
    case HeaderResult::kBroken: ShowFailure(kConversionError); return nullptr;
    case HeaderResult::kOk: break;
    }
    if (layout.width <= 0 || layout.rows <= 0) {
        ShowFailure(kConversionError);
        return nullptr;
    }

    // Run-length pictures may leave pixels unset, so their block starts
    // zeroed; every other kind writes every byte.
    const std::uint64_t blockBytes =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.rows) * 3;
    const bool runLength = layout.compression == kRle8 || layout.compression == kRle4;
    Block block;
    if (blockBytes <= kMaxBlockBytes) {
        const std::size_t bytes = static_cast<std::size_t>(blockBytes);
        block.reset(static_cast<unsigned char*>(runLength ? std::calloc(bytes, 1) : std::malloc(bytes)));
    }
    if (!block) {
        ShowFailure(kOutOfMemory);
        return nullptr;
    }

    if (!layout.tableInFile || !IsSupportedKind(layout)) {
        ShowFailure(kConversionError);
        return nullptr;
    }
    Palette palette;
    LoadPalette(file, layout, palette);
    if (!Converter(file, layout, palette, block.get()).Run()) {
        ShowFailure(kConversionError);
        return nullptr;
    }

    auto* image = static_cast<PictureImage*>(std::malloc(sizeof(PictureImage)));
    if (image == nullptr) {
        ShowFailure(kOutOfMemory);
        return nullptr;
    }
    image->width = layout.width;
    image->height = layout.rows;
    image->pixels = block.release();
    return image;
}
