/*
 * Paints one numbered picture into a caller's canvas in three layers, each overwriting the last: a
 * background pattern, a frame, then the slot number. For each pixel the background is a brightness
 * from 0 to 1 computed from position and theme, optionally rounded to a few steps, and only then
 * turned into a colour whose hue comes from the slot. Nothing is random or kept between calls, so
 * equal arguments give equal pixels.
 */
#include "picture_art.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Digits 0-9, 5 x 7 cells, top row first.
const char* const kDigits[10][7] = {
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};

constexpr double kPi = 3.14159265358979323846;

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

// A colour of the slot's own hue family: hue from the slot, t in [0, 1]
// from dark to light.
Rgb Tint(int slot, double t, double hueShift = 0.0)
{
    // The golden-ratio step keeps neighbouring slots far apart in hue: slot 1 lands at 0.618 of a
    // turn, slot 2 at 1.236, which wraps to 0.236.
    const double hue = std::fmod(slot * 0.61803398875 + hueShift, 1.0) * 2 * kPi;
    const double r = 0.5 + 0.5 * std::cos(hue);
    const double g = 0.5 + 0.5 * std::cos(hue - 2 * kPi / 3);
    const double b = 0.5 + 0.5 * std::cos(hue + 2 * kPi / 3);
    // The 0.25 floor keeps every channel present, so at t = 1 the weakest is still 64 rather than
    // 0.
    return Rgb{Clamp(255 * t * (0.25 + 0.75 * r)), Clamp(255 * t * (0.25 + 0.75 * g)),
               Clamp(255 * t * (0.25 + 0.75 * b))};
}

// Rounds to the nearest fifth, giving six levels for t in [0, 1]; 0.55 becomes 0.6.
double Posterize(double t, bool flat) { return flat ? std::floor(t * 5.0 + 0.5) / 5.0 : t; }

double Background(Theme theme, double u, double v, int slot)
{
    // u, v in [-1, 1], v up.
    const double r = std::sqrt(u * u + v * v);
    const double a = std::atan2(v, u);
    switch (theme) {
    case Theme::kRadial: return 1.0 - std::min(1.0, r / 1.42);
    case Theme::kChecker: {
        // Squares per half picture, as u + 1 spans 2: slot 4 gives 8, so 16 across.
        const int cells = 4 + slot % 5;
        const int cx = static_cast<int>(std::floor((u + 1) * cells));
        const int cy = static_cast<int>(std::floor((v + 1) * cells));
        return ((cx + cy) & 1) ? 0.95 : 0.3;
    }
    case Theme::kRings: return 0.55 + 0.45 * std::cos(r * (10 + slot % 7) * kPi / 2);
    case Theme::kStripes: return 0.5 + 0.5 * std::sin((u + v * 0.6) * (6 + slot % 4) * kPi);
    case Theme::kPlasma: return 0.5 + 0.25 * std::sin(u * 5.0 + slot) + 0.25 * std::sin(v * 7.0 + u * 3.0);
    case Theme::kStar: {
        // A whole number of points makes the cosine meet itself where atan2 jumps from pi to -pi,
        // so no seam shows on the left.
        const double points = 5 + slot % 4;
        const double edge = 0.55 + 0.3 * std::cos(a * points);
        return r < edge ? 0.95 - 0.4 * r : 0.2 + 0.3 * (v + 1) / 2;
    }
    // Twelve bands cycle through 0, 0.35 and 0.7; the left-to-right ramp adds at most 0.3, keeping
    // the sum within 1.
    case Theme::kBands: return (static_cast<int>(std::floor((v + 1) * 6)) % 3) / 2.0 * 0.7 + 0.3 * (u + 1) / 2;
    }
    return 0.5;
}

// The slot number, white with a black rim, about half the picture's height.
void PaintNumber(Canvas& canvas, int slot)
{
    // The slot must not be negative, since a minus sign has no row in kDigits.
    const std::string text = std::to_string(slot);
    // Each digit takes five columns plus a gap, without the last gap: two digits need 11.
    const int columns = static_cast<int>(text.size()) * 6 - 1;
    // The tighter of the two limits wins: at 256 x 256, two digits get min(18, 17) = 17 pixels per
    // cell.
    const int cell = std::max(1, std::min(canvas.height / 2 / 7, canvas.width * 3 / 4 / columns));
    const int left = (canvas.width - columns * cell) / 2;
    const int top = (canvas.height - 7 * cell) / 2;
    auto inGlyph = [&](int x, int y) {
        const int gx = (x - left);
        const int gy = (y - top);
        // This must come before the divisions, which truncate towards zero and would put gx = -1
        // in column 0.
        if (gx < 0 || gy < 0 || gx >= columns * cell || gy >= 7 * cell)
            return false;
        const int cx = gx / cell;
        const int ch = cx / 6;
        const int col = cx % 6;
        if (col == 5)
            return false;
        return kDigits[text[ch] - '0'][gy / cell][col] == '#';
    };
    const int rim = std::max(1, cell / 5);
    // Marking the digits first lets the rim search below test neighbours by lookup, independent of
    // colours already painted.
    std::vector<uint8_t> mask(canvas.pixels.size(), 0);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (inGlyph(x, y))
                mask[static_cast<size_t>(y) * canvas.width + x] = 2;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            if (mask[static_cast<size_t>(y) * canvas.width + x] == 2) {
                canvas.at(x, y) = Rgb{255, 255, 255};
                continue;
            }
            bool near = false;
            for (int dy = -rim; dy <= rim && !near; ++dy)
                for (int dx = -rim; dx <= rim && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < canvas.width && ny < canvas.height &&
                           mask[static_cast<size_t>(ny) * canvas.width + nx] == 2;
                }
            if (near)
                canvas.at(x, y) = Rgb{0, 0, 0};
        }
}

}  // namespace

void PaintPicture(Canvas& canvas, int slot, Theme theme, bool flatColours)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            // Sampling at pixel centres keeps u and v strictly inside -1 and 1; v is flipped
            // because row 0 is the top.
            const double u = (x + 0.5) / canvas.width * 2 - 1;
            const double v = 1 - (y + 0.5) / canvas.height * 2;
            // With flatColours the hue shift is dropped too, so six tints, the frame, black and
            // white make nine colours at most.
            const double t = Posterize(Background(theme, u, v, slot), flatColours);
            // A second hue across the picture so gradients read as colour.
            canvas.at(x, y) = Tint(slot, 0.15 + 0.85 * t, 0.15 * (u + 1) * (flatColours ? 0 : 1));
        }
    // A frame in the slot's complementary hue marks the picture's edges.
    const int border = std::max(2, canvas.width / 64);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (x < border || y < border || x >= canvas.width - border || y >= canvas.height - border)
                canvas.at(x, y) = Tint(slot, 1.0, 0.5);
    PaintNumber(canvas, slot);
}
