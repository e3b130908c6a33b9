// The BMP reader on small hand-built files: what each accepted kind yields,
// pixel by pixel, and which message each refused file gets.
#include "bmp_fixtures.h"
#include "descriptors.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

using bmpfix::BmpSpec;
using bmpfix::Bytes;
using bmpfix::Colour;

namespace bmpfix {
// It stands in Colour's own namespace because googletest finds PrintTo by the argument's type. The
// casts make the channels print as numbers, not as characters.
void PrintTo(const Colour& c, std::ostream* os) { *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")"; }
}  // namespace bmpfix

namespace {

// The refusal tests compare these texts with the box word for word, so a change of wording in the
// reader has to be made here too.
const char kUnknown[] = "Unknown DIB file format.";
const char kConversion[] = "Image file conversion error.";
const char kMemory[] = "Out of memory.";

const Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
const Colour kGrey{128, 128, 128}, kTeal{0, 128, 128}, kGold{250, 200, 20};

struct Expected {
    int width;
    int height;
    std::vector<Colour> pixels;  // bottom row first, as the block holds them
};

// One row of the tables below. The file is kept as a function, so its bytes are built when a test
// asks for them and not when the list is made.
struct ReaderCase {
    const char* name;
    std::function<Bytes()> file;
    Expected expected;  // used when `refusal` is null
    const char* refusal = nullptr;
};

// Without this, googletest would describe a failing case by dumping the bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// All 16 entries differ, so a wrong index shows up as a wrong colour. Entry 1 is (16, 239, 5) and
// entry 15 is (240, 15, 75); entry 0 is (0, 255, 0), not black.
std::vector<Colour> Palette16()
{
    std::vector<Colour> p;
    for (int i = 0; i < 16; ++i)
        p.push_back(Colour{static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i * 16),
                           static_cast<unsigned char>(i * 5)});
    return p;
}

// Red equals the index, which makes a mismatch easy to read back: entry 7 is (7, 93, 248).
std::vector<Colour> Palette256()
{
    std::vector<Colour> p;
    for (int i = 0; i < 256; ++i)
        p.push_back(Colour{static_cast<unsigned char>(i), static_cast<unsigned char>(i ^ 0x5a),
                           static_cast<unsigned char>(255 - i)});
    return p;
}

// Gives 16-bit pixels in file order, low byte first: 0x7C00 becomes 00 7C.
Bytes Le16(std::initializer_list<unsigned> values)
{
    Bytes out;
    for (unsigned v : values) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    return out;
}

// The pixels are listed in file row order and height must be positive here, since Rows24 loops up
// to it. Top-down cases negate the height afterwards.
BmpSpec Rgb24(int width, int height, const std::vector<Colour>& pixels)
{
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.pixels = bmpfix::Rows24(width, height, pixels);
    return s;
}

// Needs width * height indexes, in file row order. For a 3 x 2 picture, row 1 is taken from
// indexes 3 to 5.
BmpSpec Indexed8(int width, int height, std::vector<Colour> palette, const Bytes& indexes)
{
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bitCount = 8;
    // The count has to be read before the palette is moved away on the next line.
    s.coloursUsed = static_cast<uint32_t>(palette.size());
    s.palette = std::move(palette);
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y)
        rows.emplace_back(indexes.begin() + y * width, indexes.begin() + (y + 1) * width);
    s.pixels = bmpfix::PaddedRows(height, rows);
    return s;
}

// The stream goes into the file exactly as given, without row filling, because run-length data
// marks its own line ends. Eight bits select compression 1, and four bits compression 2.
BmpSpec Rle(int bits, int width, int height, std::vector<Colour> palette, Bytes stream)
{
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bitCount = static_cast<uint16_t>(bits);
    s.compression = bits == 8 ? 1 : 2;
    s.coloursUsed = static_cast<uint32_t>(palette.size());
    s.palette = std::move(palette);
    s.pixels = std::move(stream);
    return s;
}

// Turns a function that makes a BmpSpec into one that makes the file's bytes. The maker is
// captured by value, so the result can outlive the list-building function.
template <typename F>
std::function<Bytes()> Spec(F make)
{
    return [make] { return bmpfix::BuildBmp(make()); };
}

// Expected pixels are written out by hand or taken from the palette, not computed by a second
// decoder, so an error in the reader cannot be mirrored here.
std::vector<ReaderCase> AcceptedCases()
{
    // Ten colours, for five columns and two rows. Each row is 15 bytes plus one fill byte, so a
    // reader that kept the fill would shift the whole upper row.
    const std::vector<Colour> five = {kRed, kGreen, kBlue, kWhite, kGrey, kTeal, kGold, kBlack, kRed, kBlue};
    const std::vector<Colour> p16 = Palette16();
    const std::vector<Colour> p256 = Palette256();
    return {
        {"TwentyFourBitRowsFiveWideDropTheirFillByte", Spec([five] { return Rgb24(5, 2, five); }), {5, 2, five}},
        {"EightBitPixelsAreTheirTableEntries",
         Spec([] {
             // Three index bytes leave one fill byte per row. Its value 0xEE is index 238, far
             // beyond the four entries, so taking it for a pixel would get the file refused.
             return Indexed8(3, 2, {kTeal, kGold, kRed, kBlue}, {3, 0, 1, 2, 2, 3});
         }),
         {3, 2, {kBlue, kTeal, kGold, kRed, kRed, kBlue}}},
        {"OneBitPixelsComeHighBitFirst",
         Spec([] {
             BmpSpec s;
             s.width = 10;
             s.height = 2;
             s.bitCount = 1;
             s.palette = {kBlack, kGold};  // coloursUsed 0: two entries for 1 bit
             // 0xA0 is 10100000 and 0x40 starts with 01, so the bottom row has gold at columns 0,
             // 2 and 9. The upper row's 0x01 and 0xC0 put gold at columns 7, 8 and 9.
             s.pixels = bmpfix::PaddedRows(2, {{0xA0, 0x40}, {0x01, 0xC0}});
             return s;
         }),
         {10, 2, {kGold,  kBlack, kGold,  kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kGold,
                  kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kGold,  kGold,  kGold}}},
        {"FourBitPixelsComeHighNibbleFirst",
         Spec([p16] {
             BmpSpec s;
             s.width = 5;
             s.height = 1;
             s.bitCount = 4;
             s.palette = p16;
             // The nibbles read 1, F, 2, 3, 4; the sixth, a 0, lies past the width of five and
             // must not become a pixel.
             s.pixels = bmpfix::PaddedRows(1, {{0x1F, 0x23, 0x40}});
             return s;
         }),
         {5, 1, {p16[1], p16[15], p16[2], p16[3], p16[4]}}},
        {"SixteenBitFiveFiveFiveWidensToFullScale",
         Spec([] {
             BmpSpec s;
             s.width = 3;
             s.height = 1;
             s.bitCount = 16;
             // The third pixel holds red 3, green 16 and blue 1 out of 31. Scaled by 255 / 31 and
             // rounded they give 25, 132 and 8; widening red by repeating its top bits would give
             // 24 instead.
             s.pixels = bmpfix::PaddedRows(1, {Le16({0x7C00, 0x03FF, (3u << 10) | (16u << 5) | 1u})});
             return s;
         }),
         {3, 1, {kRed, {0, 255, 255}, {25, 132, 8}}}},
        {"SixteenBitFieldsFiveSixFive",
         Spec([] {
             BmpSpec s;
             s.width = 2;
             s.height = 1;
             s.bitCount = 16;
             s.compression = 3;
             s.masks = {0xF800, 0x07E0, 0x001F};
             // Green has six bits here and is scaled by 63: 32 * 255 / 63 is 129.5 and rounds to
             // 130. Red 1 of 31 gives 8, and blue 31 gives 255.
             s.pixels = bmpfix::PaddedRows(1, {Le16({0x07E0, (1u << 11) | (32u << 5) | 31u})});
             return s;
         }),
         {2, 1, {kGreen, {8, 130, 255}}}},
        {"SixteenBitFieldsWithTheFiveFiveFiveMasks",
         Spec([] {
             BmpSpec s;
             s.width = 1;
             s.height = 1;
             s.bitCount = 16;
             s.compression = 3;
             // These masks spell out the layout that 16-bit pixels have without masks, so 0x001F
             // is again full blue.
             s.masks = {0x7C00, 0x03E0, 0x001F};
             s.pixels = bmpfix::PaddedRows(1, {Le16({0x001F})});
             return s;
         }),
         {1, 1, {kBlue}}},
        {"ThirtyTwoBitIgnoresTheFourthByte",
         Spec([] {
             BmpSpec s;
             s.width = 2;
             s.height = 1;
             s.bitCount = 32;
             // Stored as blue, green, red and one spare byte. The spare bytes are 0xFF and 0x00,
             // so a reader that let them affect the colour would be caught by one or the other.
             s.pixels = {10, 20, 30, 0xFF, 1, 2, 3, 0x00};
             return s;
         }),
         {2, 1, {{30, 20, 10}, {3, 2, 1}}}},
        {"ThirtyTwoBitFieldsEightEightEight",
         Spec([] {
             BmpSpec s;
             s.width = 1;
             s.height = 2;
             s.bitCount = 32;
             s.compression = 3;
             // The masks name the usual 32-bit order, so the result must match that of a file
             // without masks. They also move the pixels 12 bytes further back.
             s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
             s.pixels = {10, 20, 30, 0x77, 40, 50, 60, 0x88};
             return s;
         }),
         {1, 2, {{30, 20, 10}, {60, 50, 40}}}},
        {"CoreHeaderSizesAreUnsignedSixteenBit",
         Spec([p256] {
             BmpSpec s;
             s.headerSize = 12;
             s.width = 0x8001;  // negative if taken as signed
             s.height = 1;
             s.bitCount = 8;
             s.palette = p256;  // three-byte entries, 256 of them for 8 bits
             // The row is 32769 bytes long, so three fill bytes follow it.
             Bytes row(0x8001);
             for (size_t x = 0; x < row.size(); ++x)
                 row[x] = static_cast<unsigned char>(x * 7);
             s.pixels = bmpfix::PaddedRows(1, {row});
             return s;
         }),
         {0x8001, 1,
          [p256] {
              std::vector<Colour> v;
              // The index wraps as the stored byte does: at x = 37, 37 * 7 = 259 becomes 3.
              for (size_t x = 0; x < 0x8001; ++x)
                  v.push_back(p256[(x * 7) & 255]);
              return v;
          }()}},
        {"CoreHeaderTwentyFourBit",
         Spec([five] {
             BmpSpec s = Rgb24(5, 2, five);
             // The pixel rows do not depend on the header kind, so the same picture is expected
             // from both.
             s.headerSize = 12;
             return s;
         }),
         {5, 2, five}},
        {"BareBitmapPixelsFollowItsColourTable",
         Spec([] {
             BmpSpec s = Indexed8(2, 2, {kRed, kGreen, kBlue}, {0, 1, 2, 0});
             // With no offset field, the start of the pixels has to be worked out: 40 header bytes
             // and 3 entries of 4 bytes make 52.
             s.fileHeader = false;
             return s;
         }),
         {2, 2, {kRed, kGreen, kBlue, kRed}}},
        {"BareCoreBitmapWithThreeByteEntries",
         Spec([p16] {
             BmpSpec s;
             s.fileHeader = false;
             s.headerSize = 12;
             s.width = 3;
             s.height = 1;
             s.bitCount = 4;
             // The pixels start at 12 + 16 * 3 = 60. Counting four bytes per entry would give 76,
             // past the end of this file.
             s.palette = p16;
             s.pixels = bmpfix::PaddedRows(1, {{0xE5, 0x90}});
             return s;
         }),
         {3, 1, {p16[14], p16[5], p16[9]}}},
        {"TopDownPictureIsTurnedBottomUp",
         Spec([] {
             // File rows top first: red green, then blue white.
             BmpSpec s = Rgb24(2, 2, {kRed, kGreen, kBlue, kWhite});
             // Negated only after the rows are laid out. The bytes stay the same, but the first
             // file row now means the top one.
             s.height = -2;
             return s;
         }),
         {2, 2, {kBlue, kWhite, kRed, kGreen}}},
        {"TopDownIndexedRowsDoNotTouchEachOther",
         Spec([] {
             // With three rows the outer two change places and the middle one stays. Each row has
             // its own content, so one overwritten during the turn would show.
             BmpSpec s = Indexed8(3, 3, {kRed, kGreen, kBlue, kGold}, {0, 1, 2, 3, 3, 3, 2, 1, 0});
             s.height = -3;
             return s;
         }),
         {3, 3, {kBlue, kGreen, kRed, kGold, kGold, kGold, kRed, kGreen, kBlue}}},
        {"RunLengthSinglePixelsLeaveSkippedOnesBlack",
         Spec([] {
             // One green, skip one, one green, end of line; then a run of
             // 2 and a lone blue at the row's end.
             return Rle(8, 4, 2, {kRed, kGreen, kBlue}, {1, 1, 0, 2, 1, 0, 1, 1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 2, 0, 1});
         }),
         {4, 2, {kGreen, kBlack, kGreen, kBlack, kRed, kRed, kBlack, kBlue}}},
        {"RunLengthFourBitSingleOfAPair",
         Spec([p16] {
             // A run of one takes only the high nibble, 5. The delta then skips a pixel and the
             // bitmap ends, and both remaining pixels must be black although entry 0 of the table
             // is green.
             return Rle(4, 3, 1, p16, {1, 0x5A, 0, 2, 1, 0, 0, 1});
         }),
         {3, 1, {p16[5], kBlack, kBlack}}},
        {"FileHeaderOffsetIsWherePixelsStart",
         Spec([] {
             BmpSpec s = Rgb24(1, 1, {kGold});
             // Six bytes that belong to nothing. A reader starting right behind the header, at 54,
             // would show the colour (9, 9, 9).
             Bytes gap = {9, 9, 9, 9, 9, 9};
             s.pixels.insert(s.pixels.begin(), gap.begin(), gap.end());
             s.offsetOverride = 14 + 40 + 6;
             return s;
         }),
         {1, 1, {kGold}}},
        {"ColourTableLongerThanAnIndexReaches",
         Spec([p256] {
             std::vector<Colour> big = p256;
             // Entries 256 to 299 cannot be reached by a byte index, but they take up room in the
             // file and the header counts them.
             big.resize(300, kWhite);
             return Indexed8(2, 1, big, {255, 7});
         }),
         {2, 1, {p256[255], p256[7]}}},
        {"LastRowWithoutItsFillIsStillWhole",
         [] {
             // Each row is three colour bytes and one fill byte. Seven of the eight remain, while
             // the header still announces eight, and no colour is lost.
             Bytes f = bmpfix::BuildBmp(Rgb24(1, 2, {kRed, kBlue}));
             f.pop_back();  // the last row's one fill byte
             return f;
         },
         {1, 2, {kRed, kBlue}}},
        {"RunLengthEightBit",
         Spec([] {
             // Row 0: a run of 3 red, then an absolute run green blue red
             // (3 bytes, so one pad byte). A delta (1, 1) from (6, 0) to
             // (7, 1), one green, end of line, two blue, end of bitmap.
             return Rle(8, 8, 3, {kRed, kGreen, kBlue},
                        {3, 0, 0, 3, 1, 2, 0, 0xAB, 0, 2, 1, 1, 1, 1, 0, 0, 2, 2, 0, 1});
         }),
         {8, 3, {kRed,   kRed,   kRed,   kGreen, kBlue, kRed,  kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
                 kBlack, kBlack, kBlack, kGreen, kBlue, kBlue, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}}},
        {"RunLengthFourBit",
         Spec([p16] {
             // Run of 5 alternating 1/2; absolute 3 pixels 3,4,5 (2 bytes,
             // no pad); EOL; absolute 5 pixels (3 bytes + pad); EOB.
             return Rle(4, 8, 2, p16, {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 1});
         }),
         {8,
          2,
          {p16[1], p16[2], p16[1], p16[2], p16[1], p16[3], p16[4], p16[5], p16[6], p16[7], p16[8], p16[9], p16[10],
           kBlack, kBlack, kBlack}}},
    };
}

// These cases leave the expected picture empty and name the message instead. Which message is
// expected also fixes the order of the reader's checks where a file has several faults.
std::vector<ReaderCase> RefusedCases()
{
    // From 40 bytes up, BuildBmp fills the usual fields and pads with zeros, so these files differ
    // from an accepted one only in the header's size.
    auto withHeaderSize = [](uint32_t size) {
        return Spec([size] {
            BmpSpec s = Rgb24(2, 2, {kRed, kRed, kRed, kRed});
            s.headerSize = size;
            return s;
        });
    };
    // The change comes after the pixels are built, so there are always 16 bytes of pixel data,
    // whatever size the header then claims. A claim of 40000 x 40000 needs 4.8 billion bytes at
    // three per pixel, more than 32 bits can count.
    auto rgbWith = [](std::function<void(BmpSpec&)> change) {
        return Spec([change] {
            BmpSpec s = Rgb24(2, 2, {kRed, kGreen, kBlue, kWhite});
            change(s);
            return s;
        });
    };
    // The table has two entries, so index 2 and above is out of range. In the streams, a count and
    // an index form a run; after a 0, the byte 0 ends the line, 1 ends the bitmap, 2 starts a
    // delta, and 3 or more starts an absolute run of that many pixels.
    auto rle8 = [](int width, int height, Bytes stream) {
        return Spec([=] { return Rle(8, width, height, {kRed, kGreen}, stream); });
    };
    return {
        {"HeaderOfOneHundredEightBytes", withHeaderSize(108), {}, kUnknown},
        {"HeaderOfOneHundredTwentyFourBytes", withHeaderSize(124), {}, kUnknown},
        {"HeaderOfSixtyFourBytes", withHeaderSize(64), {}, kUnknown},
        {"NotABitmapAtAll", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, {}, kUnknown},
        {"FileHeaderWithoutBitmapHeader", [] { return Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}; }, {}, kUnknown},
        {"HeaderSizeIsCheckedFirst",
         Spec([] {
             BmpSpec s = Rgb24(1, 1, {kRed});
             // The sizes alone would give the memory message and the bit count the conversion
             // message. Getting the unknown-format one shows that neither was looked at first.
             s.headerSize = 108;
             s.width = 0x7fffffff;
             s.height = 0x7fffffff;
             s.bitCount = 7;
             return s;
         }),
         {},
         kUnknown},
        {"BitmapHeaderCutShort",
         [] {
             Bytes f = bmpfix::BuildBmp(Rgb24(1, 1, {kRed}));
             // The size field survives and says 40, so the kind is known, but only 30 of those
             // bytes are there.
             f.resize(14 + 30);
             return f;
         },
         {},
         kConversion},
        {"ZeroWidth", rgbWith([](BmpSpec& s) { s.width = 0; }), {}, kConversion},
        {"NegativeWidth", rgbWith([](BmpSpec& s) { s.width = -2; }), {}, kConversion},
        {"ZeroHeight", rgbWith([](BmpSpec& s) { s.height = 0; }), {}, kConversion},
        {"MostNegativeHeight", rgbWith([](BmpSpec& s) { s.height = INT32_MIN; }), {}, kConversion},
        {"BlockTooLargeToHold", rgbWith([](BmpSpec& s) { s.width = s.height = 0x7fffffff; }), {}, kMemory},
        {"BlockOfFiveGigabytes", rgbWith([](BmpSpec& s) { s.width = s.height = 40000; }), {}, kMemory},
        {"ImpossibleBlockIsReportedBeforeAnUnknownKind",
         rgbWith([](BmpSpec& s) {
             // The block would take 30 billion bytes. Two-bit pixels on their own give the
             // conversion message, so this case pins the size check as the earlier one.
             s.width = s.height = 100000;
             s.bitCount = 2;
         }),
         {},
         kMemory},
        {"TwoBitPixels", rgbWith([](BmpSpec& s) { s.bitCount = 2; }), {}, kConversion},
        {"ZeroBitPixels", rgbWith([](BmpSpec& s) { s.bitCount = 0; }), {}, kConversion},
        {"SixtyFourBitPixels", rgbWith([](BmpSpec& s) { s.bitCount = 64; }), {}, kConversion},
        {"TwoPlanes", rgbWith([](BmpSpec& s) { s.planes = 2; }), {}, kConversion},
        {"JpegCompression", rgbWith([](BmpSpec& s) { s.compression = 4; }), {}, kConversion},
        {"PngCompression", rgbWith([](BmpSpec& s) { s.compression = 5; }), {}, kConversion},
        {"BitFieldsOnTwentyFourBits",
         rgbWith([](BmpSpec& s) {
             // The masks are the ordinary ones for eight bits per channel; it is their use with
             // 24-bit pixels that is refused.
             s.compression = 3;
             s.masks = {0xFF0000, 0xFF00, 0xFF};
         }),
         {},
         kConversion},
        {"SixteenBitFieldsOtherThanStandard",
         Spec([] {
             BmpSpec s;
             s.bitCount = 16;
             s.compression = 3;
             // Four bits per channel. With 16-bit pixels, the accepted cases use only the 5-5-5
             // and 5-6-5 masks.
             s.masks = {0x0F00, 0x00F0, 0x000F};
             s.pixels = {0, 0, 0, 0};
             return s;
         }),
         {},
         kConversion},
        {"ThirtyTwoBitFieldsOtherThanStandard",
         Spec([] {
             BmpSpec s;
             s.bitCount = 32;
             s.compression = 3;
             // Red and blue have changed places against the accepted masks. The file must be
             // refused, not shown with its colours swapped.
             s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
             s.pixels = {0, 0, 0, 0};
             return s;
         }),
         {},
         kConversion},
        {"BitFieldMasksCutOff",
         [] {
             BmpSpec s;
             s.bitCount = 16;
             s.compression = 3;
             Bytes f = bmpfix::BuildBmp(s);
             // The built file ends at 54 bytes, as no masks or pixels were given. This lengthens
             // it by six zero bytes, half of the 12 that three masks need.
             f.resize(14 + 40 + 6);
             return f;
         },
         {},
         kConversion},
        {"IndexBeyondTheColourTable",
         Spec([] {
             // Two entries allow indexes 0 and 1, so 2 is the first value out of range.
             return Indexed8(2, 1, {kRed, kGreen}, {1, 2});
         }),
         {},
         kConversion},
        {"IndexBeyondTheTableInTheLastPixel",
         Spec([] {
             // Only the last pixel of the upper row is bad, so a check of the first row or the
             // first few pixels would let the file through.
             return Indexed8(3, 2, {kRed, kGreen}, {0, 1, 0, 1, 0, 2});
         }),
         {},
         kConversion},
        {"RunLengthAbsoluteIndexBeyondTheTable", rle8(4, 1, {0, 3, 0, 1, 5, 0, 0, 1}), {}, kConversion},
        {"OneBitIndexBeyondAOneEntryTable",
         Spec([] {
             BmpSpec s;
             s.width = 3;
             s.bitCount = 1;
             s.coloursUsed = 1;
             s.palette = {kGold};
             // 0x20 is 00100000: the third pixel is a 1, and the table has only entry 0.
             s.pixels = bmpfix::PaddedRows(1, {{0x20}});
             return s;
         }),
         {},
         kConversion},
        {"PixelDataCutShort",
         [] {
             Bytes f = bmpfix::BuildBmp(Rgb24(2, 2, {kRed, kGreen, kBlue, kWhite}));
             // Takes away the last row's two fill bytes and one colour byte. Unlike a missing fill
             // byte, this leaves a pixel incomplete.
             f.resize(f.size() - 3);
             return f;
         },
         {},
         kConversion},
        {"PixelOffsetPastTheEnd", rgbWith([](BmpSpec& s) { s.offsetOverride = 0x7ffffff0; }), {}, kConversion},
        {"ColourTableLongerThanTheFile",
         Spec([] {
             BmpSpec s = Indexed8(1, 1, {kRed}, {0});
             // The header claims about 305 million entries while the file holds one, so the count
             // has to be checked against the file's length before the table is read.
             s.coloursUsed = 0x12345678;
             return s;
         }),
         {},
         kConversion},
        {"BareBitmapWhosePixelsAreMissing",
         Spec([] {
             BmpSpec s = Indexed8(4, 4, {kRed}, Bytes(16, 0));
             s.fileHeader = false;
             // Four rows of four bytes need 16; only five are left. There is no file header here,
             // so the reader must find the shortfall from its own computed start.
             s.pixels.resize(5);
             return s;
         }),
         {},
         kConversion},
        {"RunLengthRunPastTheRow", rle8(4, 1, {5, 0, 0, 1}), {}, kConversion},
        {"RunLengthAbsoluteRunPastTheRow", rle8(4, 1, {0, 5, 0, 0, 0, 0, 0, 0, 0, 1}), {}, kConversion},
        {"RunLengthDeltaPastTheRight", rle8(4, 2, {0, 2, 5, 0, 0, 1}), {}, kConversion},
        {"RunLengthDeltaPastTheTop", rle8(4, 2, {0, 2, 0, 3, 0, 1}), {}, kConversion},
        {"RunLengthRunAboveTheTopRow", rle8(4, 1, {0, 0, 1, 0, 0, 1}), {}, kConversion},
        {"RunLengthWithoutEndOfBitmap", rle8(4, 1, {4, 1}), {}, kConversion},
        {"RunLengthDeltaCutOff", rle8(4, 1, {0, 2, 1}), {}, kConversion},
        {"RunLengthAbsoluteRunCutOff", rle8(8, 1, {0, 6, 1, 1, 1}), {}, kConversion},
        {"RunLengthColourBeyondTheTable", rle8(4, 1, {2, 7, 0, 1}), {}, kConversion},
        {"RunLengthTopDown", rle8(4, -1, {4, 1, 0, 1}), {}, kConversion},
        {"RunLengthEightOnFourBitPixels",
         Spec([] {
             BmpSpec s = Rle(8, 4, 1, {kRed}, {4, 0, 0, 1});
             // The stream is a valid 8-bit one, a run of four and an end mark; only the pairing of
             // compression 1 with four-bit pixels is wrong.
             s.bitCount = 4;
             return s;
         }),
         {},
         kConversion},
        {"RunLengthFourRunPastTheRow",
         Spec([] {
             // A run of four in a row of three is refused, not clipped or carried into another
             // row.
             return Rle(4, 3, 1, Palette16(), {4, 0x11, 0, 1});
         }),
         {},
         kConversion},
        {"RunLengthFourAbsoluteRunPastTheRow",
         Spec([] {
             // The same limit for literal pixels: four nibbles in two bytes, one more than the row
             // holds.
             return Rle(4, 3, 1, Palette16(), {0, 4, 0x11, 0x11, 0, 1});
         }),
         {},
         kConversion},
    };
}

// Shared set-up for both parameterised suites. The fake platform is reset first, so that boxes
// recorded by an earlier case are not counted in this one.
class ReaderTest : public ::testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override
    {
        fake::Reset();
        focus_ = bmpfix::FocusedWindow();
        // The owner check compares each box with this window; if it were null, a box without an
        // owner would pass.
        ASSERT_NE(focus_, nullptr);
    }
    HWND focus_ = nullptr;
};

// Two separate types, so that each list of cases runs only against its own test body.
class AcceptedTest : public ReaderTest {};
class RefusedTest : public ReaderTest {};

TEST_P(AcceptedTest, YieldsThePixelsBottomRowFirst)
{
    const ReaderCase& c = GetParam();
    bmpfix::TempFile file(c.file());
    PictureImage* image = LoadBmpImage(file.path().c_str());
    // On failure this prints what the reader complained about; the list is tested first because
    // there may be no box to index.
    ASSERT_NE(image, nullptr) << (fake::Boxes().empty() ? "" : fake::Boxes()[0].text);
    EXPECT_TRUE(fake::Boxes().empty());
    EXPECT_EQ(image->width, c.expected.width);
    EXPECT_EQ(image->height, c.expected.height);
    ASSERT_NE(image->pixels, nullptr);
    // Pixels are read through the returned sizes, and comparing them makes sense only once those
    // match. A wrong size has already been reported above.
    if (image->width == c.expected.width && image->height == c.expected.height) {
        std::vector<Colour> got;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                got.push_back(bmpfix::PixelAt(*image, x, y));
        EXPECT_EQ(got, c.expected.pixels);
    }
    bmpfix::FreeImage(image);
    // Checked while the file still exists, as it is removed at the end of the test. The picture
    // must be the reader's own copy, with no descriptor or mapping left behind it.
    EXPECT_EQ(testcommon::OpenDescriptors(file.path()), 0);
    EXPECT_EQ(bmpfix::MappingsOf(file.path()), 0);
}

TEST_P(RefusedTest, ShowsOneBoxAndGivesNull)
{
    const ReaderCase& c = GetParam();
    bmpfix::TempFile file(c.file());
    PictureImage* image = LoadBmpImage(file.path().c_str());
    EXPECT_EQ(image, nullptr);
    // Does nothing for the expected null; if the reader wrongly returned a picture, the test goes
    // on to here and releases it.
    bmpfix::FreeImage(image);
    // This has to stop the test on a mismatch, since the next line takes the first box.
    ASSERT_EQ(fake::Boxes().size(), 1u);
    const fake::Box& box = fake::Boxes()[0];
    EXPECT_EQ(box.text, c.refusal);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.owner, focus_);
    EXPECT_EQ(testcommon::OpenDescriptors(file.path()), 0);
    EXPECT_EQ(bmpfix::MappingsOf(file.path()), 0);
}

// The names become part of the googletest name, so they must be unique within a list and made of
// letters and digits only.
std::string CaseName(const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, AcceptedTest, ::testing::ValuesIn(AcceptedCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedTest, ::testing::ValuesIn(RefusedCases()), CaseName);

// For files that fail before their format matters; each test makes its own paths, so no case table
// is needed.
class ReaderOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        focus_ = bmpfix::FocusedWindow();
    }
    HWND focus_ = nullptr;
};

// A file of zero bytes is reported as one that could not be opened, not as an unknown format. The
// text holds the full path and ends in a newline.
TEST_F(ReaderOpenTest, EmptyFileNamesItselfInTheBox)
{
    bmpfix::TempFile file({}, "01empty.bitmap");
    EXPECT_EQ(LoadBmpImage(file.path().c_str()), nullptr);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Failed to open DIB file " + file.path() + ".\n");
    EXPECT_EQ(fake::Boxes()[0].caption, "Error");
    EXPECT_EQ(fake::Boxes()[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(fake::Boxes()[0].owner, focus_);
    EXPECT_EQ(testcommon::OpenDescriptors(file.path()), 0);
}

TEST_F(ReaderOpenTest, MissingFileAndDirectoryCannotBeOpened)
{
    bmpfix::TempFile file({1, 2, 3});
    const std::string missing = file.path() + ".missing";
    // Cuts the path at its last slash, which leaves the temporary directory itself. Linux lets a
    // directory be opened for reading, so a successful open alone does not mean there is a file to
    // read.
    const std::string directory = file.path().substr(0, file.path().rfind('/'));
    EXPECT_EQ(LoadBmpImage(missing.c_str()), nullptr);
    EXPECT_EQ(LoadBmpImage(directory.c_str()), nullptr);
    // Boxes are kept in the order of the calls, so the first belongs to the missing file and the
    // second to the directory.
    ASSERT_EQ(fake::Boxes().size(), 2u);
    EXPECT_EQ(fake::Boxes()[0].text, "Failed to open DIB file " + missing + ".\n");
    EXPECT_EQ(fake::Boxes()[1].text, "Failed to open DIB file " + directory + ".\n");
}

TEST_F(ReaderOpenTest, LongNameIsShownWhole)
{
    // The message comes to more than 300 characters and must not be cut to a fixed buffer. Empty
    // and missing files give the same text, so the test holds even where the file system refuses
    // so long a name.
    const std::string name(300, 'x');
    bmpfix::TempFile file({}, name);
    EXPECT_EQ(LoadBmpImage(file.path().c_str()), nullptr);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Failed to open DIB file " + file.path() + ".\n");
}

// Every path out of the reader gives back what it took: run all the cases
// many times over and the process holds no more descriptors than before.
TEST_F(ReaderOpenTest, NoDescriptorOutlivesACall)
{
    // F_GETFD changes nothing and fails with -1 on a number that is not open, so this counts open
    // descriptors among the first 4096.
    auto countDescriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; ++fd)
            if (fcntl(fd, F_GETFD) != -1)
                ++n;
        return n;
    };
    std::vector<ReaderCase> all = AcceptedCases();
    for (ReaderCase& c : RefusedCases())
        all.push_back(c);
    // TempFile can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<bmpfix::TempFile>> files;
    for (const ReaderCase& c : all)
        files.push_back(std::make_unique<bmpfix::TempFile>(c.file()));
    // Taken after all files are written, so that only the reader's calls lie between the two
    // counts.
    const int before = countDescriptors();
    // Accepted and refused files alike go through FreeImage, which takes the null of a refusal. A
    // descriptor lost in one case would be lost three times over.
    for (int round = 0; round < 3; ++round)
        for (const auto& f : files)
            bmpfix::FreeImage(LoadBmpImage(f->path().c_str()));
    EXPECT_EQ(countDescriptors(), before);
}

}  // namespace
