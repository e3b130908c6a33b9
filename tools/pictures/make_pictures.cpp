// make_pictures OUTDIR: writes the show's 22 sample pictures into OUTDIR,
// each with its slot number large on a background of its own, spread over
// the bitmap kinds the reader accepts, under the names the show reads.
// make_pictures --list: prints those names, one a line.
#include "bmp_writer.h"
#include "picture_art.h"
#include "pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

struct Sample {
    int width, height;
    Theme theme;
    BmpOptions options;
};

// Slot order, as the show loads them. All sides are powers of two except
// slot 1's width, which gives its 24-bit rows two fill bytes each.
const Sample kSamples[] = {
    {256, 256, Theme::kRadial, {BmpKind::kRgb24}},
    {250, 256, Theme::kStripes, {BmpKind::kRgb24}},
    {256, 256, Theme::kRings, {BmpKind::kIndexed8}},
    {512, 256, Theme::kStar, {BmpKind::kRle8}},
    {256, 256, Theme::kChecker, {BmpKind::kIndexed4}},
    {256, 256, Theme::kBands, {BmpKind::kRle4}},
    {256, 256, Theme::kRadial, {BmpKind::kIndexed1}},
    {256, 256, Theme::kPlasma, {BmpKind::kRgb16}},
    {256, 256, Theme::kRings, {BmpKind::kRgb32}},
    {256, 256, Theme::kChecker, {BmpKind::kIndexed8, true}},
    {256, 256, Theme::kStar, {BmpKind::kRgb24, false, true}},
    {256, 256, Theme::kStripes, {BmpKind::kRgb24, false, false, true}},
    {256, 256, Theme::kPlasma, {BmpKind::kBitFields565}},
    {256, 256, Theme::kRadial, {BmpKind::kBitFields888}},
    {256, 256, Theme::kBands, {BmpKind::kRgb24, true}},
    {128, 128, Theme::kStar, {BmpKind::kIndexed4, true, true}},
    {512, 512, Theme::kPlasma, {BmpKind::kRgb24}},
    {256, 256, Theme::kRings, {BmpKind::kRle8}},
    {256, 128, Theme::kChecker, {BmpKind::kRle4}},
    {256, 256, Theme::kStripes, {BmpKind::kIndexed8, false, true}},
    {256, 256, Theme::kStar, {BmpKind::kRgb32, false, false, true}},
    {256, 256, Theme::kRadial, {BmpKind::kIndexed1, true}},
};

static_assert(sizeof kSamples / sizeof kSamples[0] == PICTURE_COUNT, "one sample for each of the show's pictures");

// The file name of slot `slot`, without the folder the show reads it from.
std::string FileName(int slot)
{
    std::string path = pictureFiles[slot];
    return path.substr(path.rfind('/') + 1);
}

bool IsIndexed(BmpKind kind)
{
    return kind == BmpKind::kIndexed8 || kind == BmpKind::kIndexed4 || kind == BmpKind::kIndexed1 ||
           kind == BmpKind::kRle8 || kind == BmpKind::kRle4;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTDIR | --list\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (dir == "--list") {
        for (int slot = 0; slot < PICTURE_COUNT; ++slot)
            std::printf("%s\n", FileName(slot).c_str());
        return 0;
    }
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "make_pictures: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    int slot = 0;
    for (const Sample& s : kSamples) {
        Canvas canvas(s.width, s.height);
        PaintPicture(canvas, slot, s.theme, IsIndexed(s.options.kind));
        const std::vector<uint8_t> bytes = EncodeBmp(canvas, s.options);
        const std::string path = dir + "/" + FileName(slot);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
        ++slot;
    }
    return 0;
}
