// The sample pictures' artwork: an RGB canvas and the few ways of filling
// it that tell the slots apart at a glance.
#ifndef TELVO_TOOLS_PICTURE_ART_H
#define TELVO_TOOLS_PICTURE_ART_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top row first

    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class Theme { kRadial, kChecker, kRings, kStripes, kPlasma, kStar, kBands };

// Paints the background of one slot: its theme, in colours drawn from the
// slot number, then the number itself large in the middle.
void PaintPicture(Canvas& canvas, int slot, Theme theme, bool flatColours);

#endif
