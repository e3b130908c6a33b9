// Photos made for telvo-make's tests, each of a kind a phone or a camera
// writes: the same upright picture of four coloured quarters stored as
// JPEG (also sideways with an orientation tag, and in CMYK), PNG (with
// alpha, in 16 bits, in grey), WebP, TIFF, GIF, BMP and HEIC; and files
// that are not readable photos.
#ifndef TELVO_TESTS_MAKE_PHOTO_FIXTURES_H
#define TELVO_TESTS_MAKE_PHOTO_FIXTURES_H

#include <cstdint>
#include <string>

namespace makefix {

struct Colour {
    int r, g, b;
};

// The quarters of the upright picture: top left, top right, bottom left,
// bottom right.
constexpr Colour kTopLeft{220, 30, 30}, kTopRight{30, 200, 40}, kBottomLeft{30, 50, 220}, kBottomRight{240, 220, 40};

enum class Kind {
    kJpeg,
    kJpegSideways,    // stored turned a quarter, EXIF orientation 6
    kJpegOtherWay,    // stored turned a quarter the other way, orientation 8
    kJpegUpsideDown,  // stored turned half round, orientation 3
    kJpegCmyk,
    kPngAlpha,  // the bottom right quarter transparent
    kPng16,
    kPngGrey,
    kWebp,
    kTiff,
    kGif,
    kBmp,
    kHeic,
};

// Writes the upright picture, `width` x `height`, as `kind`; false when
// this machine's libvips cannot write that kind (HEIC without an encoder).
bool WritePhoto(const std::string& path, Kind kind, int width, int height);

// A JPEG of one colour with an EXIF date taken ("YYYY:MM:DD HH:MM:SS").
void WriteDatedJpeg(const std::string& path, Colour colour, const std::string& taken);

// A camera-sized JPEG whose detail (noise over the quarters, shifted by
// `seed`) makes it as large and as slow to decode as a real photo.
void WriteCameraJpeg(const std::string& path, int width, int height, int seed);

// A flat grey panorama with a busy patch of colour near its right end.
void WritePanoramaWithPatch(const std::string& path);

// Not readable photos: the first half of a JPEG; text; nothing; a PNG
// whose header claims 30000 x 30000 pixels.
void WriteTruncatedJpeg(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
void WriteBombPng(const std::string& path);

// Once, before the others.
void StartVips(const char* argv0);

}  // namespace makefix

#endif
