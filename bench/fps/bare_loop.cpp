// The reference for the frame-rate benchmark: the show's first cycle drawn by
// a bare SDL2 loop, without the Win32 layer, the window procedure or the
// sound kit. Same window (full screen in the desktop mode), same pixel
// format, same GL state, the same 256 quads per frame moving the same way,
// one SDL event poll per frame as the program's loop peeks once per pass.
//
//   bare_loop DATA_DIR FRAMES_OUT
//
// Draws the 625 frames of the first cycle and writes one line per swap:
// microseconds since the first swap.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Vec3 {
    float x, y, z;
};
// offset is the translation used for drawing, flight the starting displacement that an incoming
// tile's offset shrinks from, and base the resting position whose z the backdrop recedes from.
struct Tile {
    Vec3 offset, flight, base;
};

Tile incoming[128];
Tile backdrop[128];
// The fixed seed gives the same tile paths on every run, which keeps runs comparable.
uint32_t rngState = 1;

int NextDraw()
{
    // Unsigned overflow wraps, as the generator needs. From seed 1 the state becomes 2745024, and
    // its bits 16 to 30 give 41 as the first draw.
    rngState = rngState * 214013u + 2531011u;
    return static_cast<int>((rngState >> 16) & 0x7fff);
}

void InitTiles()
{
    for (int k = 0; k < 128; ++k) {
        // Each value lies between -2.00 and 1.99; the first draw, 41, gives -1.59. Separate
        // statements fix the draw order as x, y, z, so reordering them changes every tile.
        float x = static_cast<float>((NextDraw() % 400) * 0.01f - 2.0f);
        float y = static_cast<float>((NextDraw() % 400) * 0.01f - 2.0f);
        float z = static_cast<float>(((NextDraw() % 400) * 0.01f - 2.0f) * -1.0f);
        incoming[k] = {{x, y, z}, {x, y, z}, {0, 0, -2.5f}};
        backdrop[k] = {{0, 0, 0}, {0, 0, 0}, {0, 0, -2.5f}};
    }
}

void Quad(int r, int c)
{
    // Cuts the picture into 16 columns and 8 rows, with column 0 at the right edge. For c = 0, x
    // runs from 1.175 to 1.35 and s from 0.9375 to 1; for r = 0, y runs from 0.93 down to 0.68 and
    // t from 1 to 0.875.
    double s0 = 1.0 - (c + 1) * 0.0625f, s1 = 1.0 - c * 0.0625f;
    double t0 = 1.0 - r * 0.125f, t1 = 1.0 - (r + 1) * 0.125f;
    double x0 = 1.35f - (c + 1) * 0.125f * 1.4f, x1 = 1.35f - c * 0.125f * 1.4f;
    double y0 = 0.93f - r * 0.25f, y1 = 0.93f - (r + 1) * 0.25f;
    glBegin(GL_QUADS);
    glTexCoord2f(float(s0), float(t0));
    glVertex3f(float(x0), float(y0), 0.0f);
    glTexCoord2f(float(s1), float(t0));
    glVertex3f(float(x1), float(y0), 0.0f);
    glTexCoord2f(float(s1), float(t1));
    glVertex3f(float(x1), float(y1), 0.0f);
    glTexCoord2f(float(s0), float(t1));
    glVertex3f(float(x0), float(y1), 0.0f);
    glEnd();
}

// Needs a current GL context. Returns 0, GL's name for the default texture, when the picture
// cannot be read or converted.
GLuint LoadTexture(const std::string& path)
{
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded)
        return 0;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!rgb)
        return 0;
    // Bottom row first, rows packed, as the program's reader hands them over.
    std::vector<unsigned char> pixels(static_cast<size_t>(rgb->w) * rgb->h * 3);
    // SDL keeps the top row first while GL puts the first row at t = 0. The flip makes t = 1 the
    // top of the picture, as Quad expects. Copying row by row also drops any padding in the
    // surface's pitch.
    for (int row = 0; row < rgb->h; ++row)
        SDL_memcpy(&pixels[static_cast<size_t>(row) * rgb->w * 3],
                   static_cast<unsigned char*>(rgb->pixels) + static_cast<size_t>(rgb->h - 1 - row) * rgb->pitch,
                   static_cast<size_t>(rgb->w) * 3);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The rows are packed, so with the default alignment of 4 a width whose 3-byte pixels do not
    // fill a multiple of four would come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, rgb->w, rgb->h, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The default minifying filter wants mipmaps, and none are uploaded; without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    SDL_FreeSurface(rgb);
    return texture;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_loop DATA_DIR FRAMES_OUT\n");
        return 2;
    }
    std::string data = argv[1];
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    // These attributes apply to windows created afterwards, so they must precede SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare loop", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    if (!window) {
        std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    // Swaps must not wait for the display's refresh, or the measured rate would be capped by it.
    SDL_GL_SetSwapInterval(0);

    int width = 640, height = 480;
    SDL_GL_GetDrawableSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(width) / double(height), 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    GLuint incomingTexture = LoadTexture(data + "/02introscreen.bitmap");
    GLuint backdropTexture = LoadTexture(data + "/01empty.bitmap");
    InitTiles();
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    std::vector<std::chrono::steady_clock::time_point> swaps;
    // Room for more than the 625 swaps, so the vector never reallocates while frames are being
    // timed.
    swaps.reserve(1024);
    float angle = 180.0f;
    int steps = 0;
    // Each drawn frame adds 128 steps, one per incoming tile, and 80000 / 128 = 625 frames.
    while (steps < 80000) {
        SDL_Event e;
        if (SDL_PollEvent(&e))
            continue;  // one event per pass, like the program's loop
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -2.5f);
        glRotatef(angle, 1.0f, 0.0f, 0.0f);
        glBindTexture(GL_TEXTURE_2D, incomingTexture);
        // The matrix is not reset between these tiles, so tile k sits at the sum of offsets 0 to
        // k, inside the rotation. Each offset is used before it is updated, so a new value shows
        // one frame later.
        for (int k = 0; k < 128; ++k) {
            Tile& t = incoming[k];
            glTranslatef(t.offset.x, t.offset.y, t.offset.z);
            int n = steps++;
            // 80000 * 0.0000125 is 1, so the offset starts at the full flight, is half of it at n
            // = 40000 and almost zero at n = 79999.
            t.offset.x = float((80000 - n) * double(t.flight.x) * 0.0000125f);
            t.offset.y = float((80000 - n) * double(t.flight.y) * 0.0000125f);
            t.offset.z = float((80000 - n) * double(t.flight.z) * 0.0000125f);
            Quad(k / 16, k % 16);
        }
        glBindTexture(GL_TEXTURE_2D, backdropTexture);
        for (int k = 0; k < 128; ++k) {
            glLoadIdentity();
            // Equal only in the last frame, as the incoming loop has already counted its steps.
            // Without the translation the quads lie at z = 0, nearer than the near plane, so the
            // backdrop is clipped away.
            if (steps != 80000) {
                Tile& t = backdrop[k];
                // The integer division moves the backdrop back in whole units, one per 10000
                // steps: z is -2.5 at first and -9.5 at step 79872.
                t.offset.z = float(double(t.base.z) - steps / 10000);
                glTranslatef(t.offset.x, t.offset.y, t.offset.z);
            }
            Quad(k / 16, k % 16);
        }
        // After 624 increments the last frame is drawn at about 722.88 degrees, close to two full
        // turns and so nearly upright.
        angle = float(double(angle) + 0.87f);
        SDL_GL_SwapWindow(window);
        swaps.push_back(std::chrono::steady_clock::now());
    }

    std::FILE* out = std::fopen(argv[2], "w");
    if (!out)
        return 1;
    // Times are relative to the first swap, so the first line is 0; fractions of a microsecond are
    // cut off.
    for (const auto& t : swaps)
        std::fprintf(
            out, "%lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(t - swaps.front()).count()));
    std::fclose(out);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
