// Decode throughput of our BMP reader against SDL2's SDL_LoadBMP and
// stb_image on the same 1024 x 1024 pictures (24-bit, 8-bit indexed, RLE8),
// in MB of decoded 24-bit pixels per second.
//
// Each decoder turns the file into a picture it hands back; SDL's own
// result keeps the file's layout (BGR rows, or 8-bit indexes with a
// palette), so it is also timed with the conversion to RGB bytes that makes
// its result the same as ours. stb_image has no RLE support.
//
// Usage: bmp_decode_bench [ROUNDS]   (default 7; the best round counts)
#include "platform.h"

#include <SDL.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The reader reports failures through these; none is expected here.
extern "C" int MessageBoxA(HWND, LPCSTR text, LPCSTR, UINT)
{
    std::fprintf(stderr, "reader refused a picture: %s\n", text);
    // exit never returns, which is why this int function needs no return statement. The first
    // refused picture ends the whole run with status 1.
    std::exit(1);
}
extern "C" HWND GetFocus(void) { return nullptr; }

namespace {

// Rows of 1024 pixels take 3072 bytes at 24 bits and 1024 at 8 bits, both multiples of four as BMP
// rows must be. File24 and File8 therefore write no row padding; a side that broke this would need
// it added there.
constexpr int kSide = 1024;

// Stores the low byte first, as BMP fields require, and drops bits above 16. The vector must
// already reach at + 1, since nothing here grows it.
void Put16(std::vector<unsigned char>& v, size_t at, unsigned value)
{
    v[at] = static_cast<unsigned char>(value);
    v[at + 1] = static_cast<unsigned char>(value >> 8);
}

void Put32(std::vector<unsigned char>& v, size_t at, uint32_t value)
{
    Put16(v, at, value & 0xffff);
    Put16(v, at + 2, value >> 16);
}

// A picture with smooth gradients and flat shapes, so that the RLE file
// carries both long runs and literal stretches, as real artwork does.
unsigned IndexAt(int x, int y)
{
    // Offsets run from -512 to 511, so the sum of squares is at most 524288 and ring stays within
    // 0 to 15.
    const int dx = x - kSide / 2, dy = y - kSide / 2;
    const int ring = static_cast<int>(std::sqrt(double(dx * dx + dy * dy))) / 48;
    // Even rings are flat: ring 2 gives 16 + 46 = 62 for all its pixels. In odd rings a step of
    // one in x adds 7 plus 0 to 32, never a multiple of 256, so two neighbours in a row differ and
    // no run forms there.
    if ((ring & 1) == 0)
        return static_cast<unsigned>(16 + (ring * 23) % 200);
    // Textured bands: neighbouring pixels differ.
    return static_cast<unsigned>((x * 7 + y * 3 + ((x * y) >> 5)) & 255);
}

std::vector<unsigned char> Header(uint16_t bits, uint32_t compression, uint32_t paletteEntries, size_t pixelBytes)
{
    // File header, info header and palette come before the pixels: 54 bytes for the 24-bit file,
    // 54 + 256 * 4 = 1078 for the indexed ones. The zero fill leaves every field not set below at
    // 0.
    const size_t offset = 14 + 40 + paletteEntries * 4;
    std::vector<unsigned char> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, static_cast<uint32_t>(offset + pixelBytes));
    Put32(f, 10, static_cast<uint32_t>(offset));
    Put32(f, 14, 40);
    Put32(f, 18, kSide);
    // A positive height means the bottom row is stored first, so y = 0 in the builders is the
    // lowest row of the picture.
    Put32(f, 22, kSide);
    Put16(f, 26, 1);
    Put16(f, 28, bits);
    // 0 means plain rows and 1 means RLE8; the pixel bytes appended by the caller must match.
    Put32(f, 30, compression);
    Put32(f, 34, static_cast<uint32_t>(pixelBytes));
    Put32(f, 46, paletteEntries);
    // Palette entries are blue, green, red and a reserved byte that stays 0. Entry 60 becomes 60,
    // 195 and 300 & 255 = 44.
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        f[54 + i * 4] = static_cast<unsigned char>(i);
        f[54 + i * 4 + 1] = static_cast<unsigned char>(255 - i);
        f[54 + i * 4 + 2] = static_cast<unsigned char>((i * 5) & 255);
    }
    return f;
}

std::vector<unsigned char> File24()
{
    std::vector<unsigned char> px;
    px.reserve(size_t{kSide} * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Bytes go out as blue, green, red. The shift by two maps 0..1023 onto 0..255, so the
            // gradients never wrap.
            px.push_back(static_cast<unsigned char>(x >> 2));
            px.push_back(static_cast<unsigned char>(y >> 2));
            px.push_back(static_cast<unsigned char>(IndexAt(x, y)));
        }
    // The header comes after the pixels because it records their size; this matters most for RLE8,
    // whose size is known only once encoded.
    std::vector<unsigned char> f = Header(24, 0, 0, px.size());
    f.insert(f.end(), px.begin(), px.end());
    return f;
}

std::vector<unsigned char> File8()
{
    std::vector<unsigned char> px;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            px.push_back(static_cast<unsigned char>(IndexAt(x, y)));
    std::vector<unsigned char> f = Header(8, 0, 256, px.size());
    f.insert(f.end(), px.begin(), px.end());
    return f;
}

// Encodes each row greedily: three or more equal pixels become a run, anything else a literal
// stretch that ends where the next such run starts. Runs never cross a row end.
std::vector<unsigned char> FileRle8()
{
    std::vector<unsigned char> px;
    for (int y = 0; y < kSide; ++y) {
        int x = 0;
        while (x < kSide) {
            int run = 1;
            // The run length is stored in one byte, hence the stop at 255; a longer flat stretch
            // is continued by the next pass.
            while (x + run < kSide && run < 255 && IndexAt(x + run, y) == IndexAt(x, y))
                ++run;
            if (run >= 3) {
                px.push_back(static_cast<unsigned char>(run));
                px.push_back(static_cast<unsigned char>(IndexAt(x, y)));
                x += run;
                continue;
            }
            int n = 0;
            // Stops before three equal pixels so that they become a run next time. At n = 0 that
            // test fails, since run was below 3, so n is at least 1 and x moves on. The limit of
            // 254 is even, so a full stretch needs no padding.
            while (x + n < kSide && n < 254 &&
                   !(x + n + 2 < kSide && IndexAt(x + n, y) == IndexAt(x + n + 1, y) &&
                     IndexAt(x + n, y) == IndexAt(x + n + 2, y)))
                ++n;
            // After a zero byte, counts 0, 1 and 2 are escape codes for end of row, end of picture
            // and a position jump. One or two pixels must therefore be written as runs of length
            // 1.
            if (n < 3) {
                for (int i = 0; i < n; ++i) {
                    px.push_back(1);
                    px.push_back(static_cast<unsigned char>(IndexAt(x + i, y)));
                }
            } else {
                px.push_back(0);
                px.push_back(static_cast<unsigned char>(n));
                for (int i = 0; i < n; ++i)
                    px.push_back(static_cast<unsigned char>(IndexAt(x + i, y)));
                // Literal stretches are padded to an even length. Five pixels take 0, 5, five
                // indexes and a 0, eight bytes in all.
                if (n & 1)
                    px.push_back(0);
            }
            x += n;
        }
        px.push_back(0);
        // Each row closes with 0 0, but the last with 0 1, which ends the picture.
        px.push_back(y + 1 == kSide ? 1 : 0);
    }
    std::vector<unsigned char> f = Header(8, 1, 256, px.size());
    f.insert(f.end(), px.begin(), px.end());
    return f;
}

struct Decoder {
    const char* name;
    // Each call opens the file, decodes it and releases the result, so reading and freeing are
    // part of the measured time.
    std::function<bool(const char*)> decode;  // false: this decoder cannot read the kind
};

// The best time per decode of each decoder. Rounds take the decoders in
// turn, so that a change in the machine's load falls on all of them alike.
std::vector<double> BestSeconds(const std::vector<Decoder>& decoders, const char* path, int rounds, int perRound)
{
    // 1e30 is only a start value that the first finished round replaces; rounds must be at least 1
    // for that.
    std::vector<double> best(decoders.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (size_t d = 0; d < decoders.size(); ++d) {
            if (best[d] < 0)
                continue;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < perRound; ++i)
                if (!decoders[d].decode(path)) {
                    // -1 marks the decoder as unable to read this file. Later rounds skip it, and
                    // the check after the loop keeps the cut-short time from replacing the mark.
                    best[d] = -1;
                    break;
                }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (best[d] >= 0)
                best[d] = std::min(best[d], took.count() / perRound);
        }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number gives 0 from atoi and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int perRound = 20;
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/telvo-bmp-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;

    struct Kind {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string path;
    };
    std::vector<Kind> kinds = {{"24-bit", File24(), ""}, {"8-bit", File8(), ""}, {"RLE8", FileRle8(), ""}};
    for (Kind& k : kinds) {
        k.path = std::string(dir) + "/" + k.name + ".bmp";
        FILE* f = std::fopen(k.path.c_str(), "wb");
        std::fwrite(k.bytes.data(), 1, k.bytes.size(), f);
        // Closing flushes the bytes, so the decoders find a complete file when they open it by
        // path.
        std::fclose(f);
    }

    // The first entry is the baseline for the last column of the table, so our reader has to stay
    // at index 0.
    const std::vector<Decoder> decoders = {
        {"telvo LoadBmpImage",
         [](const char* p) {
             PictureImage* im = LoadBmpImage(p);
             if (!im)
                 return false;
             // The pixels are a separate allocation and go first, because their pointer is read
             // from the picture struct.
             std::free(im->pixels);
             std::free(im);
             return true;
         }},
        {"SDL_LoadBMP (file layout)",
         [](const char* p) {
             SDL_Surface* s = SDL_LoadBMP(p);
             if (!s)
                 return false;
             SDL_FreeSurface(s);
             return true;
         }},
        {"SDL_LoadBMP + to RGB24",
         [](const char* p) {
             SDL_Surface* s = SDL_LoadBMP(p);
             if (!s)
                 return false;
             SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
             SDL_FreeSurface(s);
             if (!rgb)
                 return false;
             SDL_FreeSurface(rgb);
             return true;
         }},
        {"stb_image (RGB)",
         [](const char* p) {
             int w, h, n;
             // The final 3 asks for RGB whatever the file holds, so indexed pictures are expanded
             // through their palette; n still receives the file's own channel count.
             unsigned char* px = stbi_load(p, &w, &h, &n, 3);
             if (!px)
                 return false;
             stbi_image_free(px);
             return true;
         }},
    };

    const double megabytes = double(kSide) * kSide * 3 / 1e6;
    std::printf("picture %d x %d, %.2f MB of RGB pixels; best of %d rounds of %d decodes\n\n", kSide, kSide, megabytes,
                rounds, perRound);
    std::printf("%-8s %-28s %10s %10s %14s\n", "kind", "decoder", "ms", "MB/s", "ours faster by");
    for (const Kind& k : kinds) {
        const std::vector<double> seconds = BestSeconds(decoders, k.path.c_str(), rounds, perRound);
        for (size_t i = 0; i < decoders.size(); ++i) {
            if (seconds[i] < 0) {
                std::printf("%-8s %-28s %10s %10s %14s\n", k.name, decoders[i].name, "-", "-", "cannot read");
                continue;
            }
            // At 2 ms per decode the speed is 3.145728 / 0.002, about 1573 MB/s. If ours takes 2
            // ms and another 5 ms, that row shows 2.50; our own row shows 1.00.
            std::printf("%-8s %-28s %10.3f %10.0f %14.2f\n", k.name, decoders[i].name, seconds[i] * 1e3,
                        megabytes / seconds[i], seconds[i] / seconds[0]);
        }
        std::printf("\n");
    }
    // rmdir removes only an empty directory, so the pictures have to go first.
    for (const Kind& k : kinds)
        std::remove(k.path.c_str());
    rmdir(dir);
    return 0;
}
