// make_pictures OUTDIR: writes the show's 22 sample pictures into OUTDIR,
// each with its slot number large on a background of its own, spread over
// the bitmap kinds the reader accepts.
#include "bmp_writer.h"
#include "picture_art.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

struct Sample {
    const char* file;
    int width, height;
    Theme theme;
    BmpOptions options;
};

// Slot order, as the show loads them. All sides are powers of two except
// slot 1's width, which gives its 24-bit rows two fill bytes each.
const Sample kSamples[] = {
    {"01empty.bitmap", 256, 256, Theme::kRadial, {BmpKind::kRgb24}},
    {"02introscreen.bitmap", 250, 256, Theme::kStripes, {BmpKind::kRgb24}},
    {"03delmarin.bitmap", 256, 256, Theme::kRings, {BmpKind::kIndexed8}},
    {"04title.bitmap", 512, 256, Theme::kStar, {BmpKind::kRle8}},
    {"01.bitmap", 256, 256, Theme::kChecker, {BmpKind::kIndexed4}},
    {"02.bitmap", 256, 256, Theme::kBands, {BmpKind::kRle4}},
    {"03.bitmap", 256, 256, Theme::kRadial, {BmpKind::kIndexed1}},
    {"04.bitmap", 256, 256, Theme::kPlasma, {BmpKind::kRgb16}},
    {"05.bitmap", 256, 256, Theme::kRings, {BmpKind::kRgb32}},
    {"06.bitmap", 256, 256, Theme::kChecker, {BmpKind::kIndexed8, true}},
    {"07.bitmap", 256, 256, Theme::kStar, {BmpKind::kRgb24, false, true}},
    {"08.bitmap", 256, 256, Theme::kStripes, {BmpKind::kRgb24, false, false, true}},
    {"09.bitmap", 256, 256, Theme::kPlasma, {BmpKind::kBitFields565}},
    {"10.bitmap", 256, 256, Theme::kRadial, {BmpKind::kBitFields888}},
    {"11.bitmap", 256, 256, Theme::kBands, {BmpKind::kRgb24, true}},
    {"12.bitmap", 128, 128, Theme::kStar, {BmpKind::kIndexed4, true, true}},
    {"o01.bitmap", 512, 512, Theme::kPlasma, {BmpKind::kRgb24}},
    {"o02.bitmap", 256, 256, Theme::kRings, {BmpKind::kRle8}},
    {"o03.bitmap", 256, 128, Theme::kChecker, {BmpKind::kRle4}},
    {"o04.bitmap", 256, 256, Theme::kStripes, {BmpKind::kIndexed8, false, true}},
    {"o05.bitmap", 256, 256, Theme::kStar, {BmpKind::kRgb32, false, false, true}},
    {"o06.bitmap", 256, 256, Theme::kRadial, {BmpKind::kIndexed1, true}},
};

bool IsIndexed(BmpKind kind)
{
    return kind == BmpKind::kIndexed8 || kind == BmpKind::kIndexed4 || kind == BmpKind::kIndexed1 ||
           kind == BmpKind::kRle8 || kind == BmpKind::kRle4;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "make_pictures: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    int slot = 0;
    for (const Sample& s : kSamples) {
        Canvas canvas(s.width, s.height);
        PaintPicture(canvas, slot, s.theme, IsIndexed(s.options.kind));
        const std::vector<uint8_t> bytes = EncodeBmp(canvas, s.options);
        const std::string path = dir + "/" + s.file;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
        ++slot;
    }
    return 0;
}
