/*
 * Builds each test picture as a libvips pipeline in memory and encodes it to a path given by the
 * caller. StartVips has to run first, since the picture writers depend on an initialised libvips.
 * Flat makes one colour and Quarters joins four of them; WritePhoto then turns, converts or
 * extends that upright picture before saving it in the chosen format. The BMP, the cut JPEG, the
 * text and the PNG bomb are assembled as plain bytes and go through WriteBytes instead. Failures
 * surface as exceptions, except that WritePhoto answers false for a HEIC it cannot encode.
 */
#include "photo_fixtures.h"

#include "bmp_writer.h"
#include "picture_art.h"

#include <vips/vips8>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace makefix {
namespace {

using vips::VImage;

// The black image lends only its size and format; the three bands come from the vector of
// components. Components belong in 0..255, as the cast to 8 bits clips them. The final copy tags
// the result sRGB so that savers and colour conversions read it as such.
VImage Flat(int width, int height, Colour c)
{
    return VImage::black(width, height, VImage::option()->set("bands", 3))
        .new_from_image(std::vector<double>{double(c.r), double(c.g), double(c.b)})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The right and bottom parts take what the halving leaves over, so odd sizes still add up: width 5
// gives columns of 2 and 3. Both sides must be at least 2, because libvips refuses an image 0
// pixels wide or high.
VImage Quarters(int width, int height)
{
    int w2 = width / 2, h2 = height / 2;
    VImage top = Flat(w2, h2, kTopLeft).join(Flat(width - w2, h2, kTopRight), VIPS_DIRECTION_HORIZONTAL);
    VImage bottom =
        Flat(w2, height - h2, kBottomLeft).join(Flat(width - w2, height - h2, kBottomRight), VIPS_DIRECTION_HORIZONTAL);
    // Rendering into memory here means the later turns and savers read finished pixels instead of
    // running the joins again.
    return top.join(bottom, VIPS_DIRECTION_VERTICAL).copy_memory();
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that failed to open ignores the write and stays failed, so this one check also
    // reports a missing directory.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The CRC that PNG chunks carry, worked out bit by bit from the low end.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends one PNG chunk: length, type, data, checksum. `type` must have at least four characters,
// as exactly four are read.
void Chunk(std::vector<std::uint8_t>* out, const char* type, const std::vector<std::uint8_t>& data)
{
    // PNG numbers are big-endian: 30000 goes out as 00 00 75 30.
    auto u32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out->push_back(std::uint8_t(v >> s));
    };
    // The length counts the data alone, while the checksum below covers the type and the data; a
    // reader rejects a chunk that mixes these up.
    u32(std::uint32_t(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out->insert(out->end(), typed.begin(), typed.end());
    u32(Crc32(typed.data(), typed.size()));
}

}  // namespace

void StartVips(const char* argv0)
{
    if (VIPS_INIT(argv0) != 0)
        throw std::runtime_error("libvips does not start");
    // With a maximum of 0 libvips keeps no finished operations for reuse, so nothing is held
    // between pictures.
    vips_cache_set_max(0);
}

bool WritePhoto(const std::string& path, Kind kind, int width, int height)
{
    VImage upright = Quarters(width, height);
    switch (kind) {
    case Kind::kJpeg: upright.jpegsave(path.c_str(), VImage::option()->set("Q", 92)); break;
    case Kind::kJpegSideways:
    case Kind::kJpegOtherWay:
    case Kind::kJpegUpsideDown: {
        // Display = stored turned by the orientation: a quarter clockwise
        // (6), a quarter anticlockwise (8), half round (3).
        const bool six = kind == Kind::kJpegSideways, eight = kind == Kind::kJpegOtherWay;
        // The stored pixels are turned the opposite way to what the tag tells a viewer to do. For
        // orientation 6 an upright 500 x 700 picture is stored as 700 x 500, and a quarter
        // clockwise brings it back.
        VImage stored = upright.rot(six ? VIPS_ANGLE_D270 : eight ? VIPS_ANGLE_D90 : VIPS_ANGLE_D180).copy();
        stored.set(VIPS_META_ORIENTATION, six ? 6 : eight ? 8 : 3);
        stored.jpegsave(path.c_str(), VImage::option()->set("Q", 92));
        break;
    }
    case Kind::kJpegCmyk:
        upright.icc_export(VImage::option()->set("output_profile", "cmyk"))
            .jpegsave(path.c_str(), VImage::option()->set("Q", 92));
        break;
    case Kind::kPngAlpha: {
        int w2 = width / 2, h2 = height / 2;
        // Opaque everywhere, then a fully transparent block is laid over the bottom right quarter.
        // It uses the same halving as Quarters, so its edges meet the colour edges at odd sizes
        // too.
        VImage alpha = VImage::black(width, height).new_from_image(255.0).cast(VIPS_FORMAT_UCHAR);
        alpha = alpha.insert(VImage::black(width - w2, height - h2).cast(VIPS_FORMAT_UCHAR), w2, h2);
        upright.bandjoin(alpha).pngsave(path.c_str());
        break;
    }
    // Multiplying by 257 spreads 0..255 over the full 16 bits: 255 becomes 65535 and 30 becomes
    // 7710. The arithmetic yields floating point, hence the second cast.
    case Kind::kPng16:
        (upright.cast(VIPS_FORMAT_USHORT) * 257)
            .cast(VIPS_FORMAT_USHORT)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
            .pngsave(path.c_str(), VImage::option()->set("bitdepth", 16));
        break;
    case Kind::kPngGrey: upright.colourspace(VIPS_INTERPRETATION_B_W).pngsave(path.c_str()); break;
    case Kind::kWebp: upright.webpsave(path.c_str(), VImage::option()->set("Q", 92)); break;
    case Kind::kTiff: upright.tiffsave(path.c_str()); break;
    case Kind::kGif: upright.gifsave(path.c_str()); break;
    case Kind::kBmp: {
        Canvas canvas(width, height);
        std::size_t size = 0;
        void* memory = upright.write_to_memory(&size);
        // Takes the canvas as three packed bytes per pixel, 1,050,000 bytes for 700 x 500. The
        // smaller of the two sizes keeps the copy inside both buffers.
        std::memcpy(canvas.pixels.data(), memory, std::min(size, canvas.pixels.size() * 3));
        g_free(memory);
        WriteBytes(path, EncodeBmp(canvas, BmpOptions{BmpKind::kRgb24}));
        break;
    }
    case Kind::kHeic:
        try {
            upright.heifsave(path.c_str(), VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
        } catch (const vips::VError&) {
            // Clears libvips' error text, so that it does not turn up in a later failure's
            // message, and removes whatever the failed save left at the path.
            vips_error_clear();
            std::remove(path.c_str());
            return false;
        }
        break;
    }
    return true;
}

void WriteDatedJpeg(const std::string& path, Colour colour, const std::string& taken)
{
    VImage image = Flat(96, 64, colour).copy();
    // The text form libvips reads such a field back in, which it also takes.
    std::string field = taken + " (" + taken + ", ASCII, 20 components, 20 bytes)";
    // The 20 components are the 19 characters of a date such as "2023:01:01 12:00:00" and its
    // closing zero byte, so `taken` must have exactly that form.
    image.set("exif-ifd2-DateTimeOriginal", field.c_str());
    // libvips makes an EXIF block of its fields only with one of the
    // first directory's among them.
    image.set("exif-ifd0-Orientation", "1 (Top-left, Short, 1 components, 2 bytes)");
    image.jpegsave(path.c_str());
}

void WriteCameraJpeg(const std::string& path, int width, int height, int seed)
{
    // One band of noise, added to all three colour bands alike. The sum is made in floating point
    // and clipped to 0..255 only at the end, so it cannot wrap round.
    VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 24)->set("seed", seed));
    (Quarters(width, height).cast(VIPS_FORMAT_FLOAT) + noise)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(path.c_str(), VImage::option()->set("Q", 90));
}

void WritePanoramaWithPatch(const std::string& path)
{
    const int width = 1800, height = 400;
    VImage grey = Flat(width, height, Colour{128, 128, 128});
    // Coloured noise: detail, saturation and skin-like tones, what the
    // attention crop looks for.
    VImage noise = VImage::gaussnoise(200, 200, VImage::option()->set("sigma", 60)->set("mean", 128));
    // Three arrangements of the same noise serve as red, green and blue, which makes the grain
    // coloured. The noise has to be square, or the turned copy would not match in size.
    VImage patch = noise.bandjoin(noise.rot(VIPS_ANGLE_D90))
                       .bandjoin(noise.flip(VIPS_DIRECTION_HORIZONTAL))
                       .cast(VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The patch covers columns 1540 to 1739 and rows 100 to 299, leaving 60 grey columns to its
    // right.
    grey.insert(patch, width - 260, 100).jpegsave(path.c_str());
}

void WriteTruncatedJpeg(const std::string& path)
{
    VImage noise =
        VImage::gaussnoise(800, 600, VImage::option()->set("sigma", 50)->set("mean", 128)).cast(VIPS_FORMAT_UCHAR);
    void* buffer = nullptr;
    std::size_t size = 0;
    noise.write_to_buffer(".jpg", &buffer, &size);
    // Noise compresses badly, so the headers are a small part of the file and the cut falls within
    // the picture data. The bytes are copied before the buffer is freed.
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size / 2);
    g_free(buffer);
    WriteBytes(path, bytes);
}

// Empty text still creates the file, with a length of 0.
void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The whole file is 68 bytes, yet its header asks for 30000 x 30000 x 3 bytes, 2.7 GB once
// decoded. The chunk checksums are right, so a reader gets as far as believing the size.
void WriteBombPng(const std::string& path)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::uint32_t side = 30000;
    std::vector<std::uint8_t> header;
    for (int k = 0; k < 2; ++k)
        for (int s = 24; s >= 0; s -= 8)
            header.push_back(std::uint8_t(side >> s));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(&png, "IHDR", header);
    // A stored deflate block of the first row's filter byte and a few
    // pixels: a start, as a bomb's file would make.
    Chunk(&png, "IDAT", {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 0, 0, 0});
    Chunk(&png, "IEND", {});
    WriteBytes(path, png);
}

}  // namespace makefix
