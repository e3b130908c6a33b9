// Where WebGL under Emscripten's GL emulation differs from OpenGL 1.1 in a
// way the program meets. The program is linked with these calls wrapped
// (-Wl,--wrap, see CMakeLists.txt):
// - glTexImage2D: OpenGL 1.1 takes a component count (1 to 4) as the
//   internal format, WebGL only the format names;
// - glGetString: WebGL 2 takes textures of any size (WebGL 1 only powers
//   of two, with the program's filters), so under WebGL 2 the extension
//   list names the OpenGL extension that says so, and pictures go to the GL
//   at their own size;
// - glClear and glBegin: note that a frame was drawn since the last swap,
//   for the swap and the frame log.
// And gluScaleImage, which the emulation lacks: under WebGL 1 pictures whose
// sides are not powers of two are scaled first.
#include "web_layer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo::web {
namespace {

bool drawnSinceSwap = false;

int ComponentsOf(GLenum format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

std::size_t RowBytes(GLint width, int components, GLint alignment)
{
    std::size_t bytes = std::size_t(width) * std::size_t(components);
    if (alignment <= 1)
        return bytes;
    return (bytes + std::size_t(alignment) - 1) / std::size_t(alignment) * std::size_t(alignment);
}

// How one destination pixel along an axis is made of source pixels: the
// first of them and the weight of each from there on.
struct Span {
    GLint first = 0;
    std::vector<double> weights;
};

std::vector<Span> Spans(GLint from, GLint to)
{
    std::vector<Span> spans(static_cast<std::size_t>(to));
    double scale = double(from) / double(to);
    for (GLint d = 0; d < to; ++d) {
        Span& span = spans[std::size_t(d)];
        if (to >= from) {
            // Enlarging: the value a linear filter gives at the new pixel's
            // centre, so that the texture, filtered again when drawn, shows
            // what the picture filtered at its own size would.
            double at = (d + 0.5) * scale - 0.5;
            if (at < 0)
                at = 0;
            if (at > from - 1)
                at = from - 1;
            span.first = GLint(std::floor(at));
            double f = at - span.first;
            span.weights = {1 - f};
            if (span.first + 1 < from)
                span.weights.push_back(f);
            continue;
        }
        // Shrinking: the mean of the source pixels the new one covers,
        // each weighted by how much of it is covered.
        double lo = d * scale, hi = (d + 1) * scale;
        span.first = GLint(std::floor(lo));
        double total = 0;
        for (GLint i = span.first; i < from && i < hi; ++i) {
            double w = std::fmin(hi, double(i + 1)) - std::fmax(lo, double(i));
            span.weights.push_back(w > 0 ? w : 0);
            total += w > 0 ? w : 0;
        }
        for (double& w : span.weights)
            w /= total;
    }
    return spans;
}

}  // namespace

bool DrawnSinceSwap() { return drawnSinceSwap; }
void SetDrawnSinceSwap(bool drawn) { drawnSinceSwap = drawn; }

}  // namespace telvo::web

using namespace telvo::web;

extern "C" {

void __real_glClear(GLbitfield mask);
void __real_glBegin(GLenum mode);
const GLubyte* __real_glGetString(GLenum name);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels);

void __wrap_glClear(GLbitfield mask)
{
    SetDrawnSinceSwap(true);
    __real_glClear(mask);
}

void __wrap_glBegin(GLenum mode)
{
    SetDrawnSinceSwap(true);
    __real_glBegin(mode);
}

const GLubyte* __wrap_glGetString(GLenum name)
{
    const GLubyte* value = __real_glGetString(name);
    if (name != GL_EXTENSIONS || State().webglVersion < 2)
        return value;
    static std::string extended;
    extended = value ? reinterpret_cast<const char*>(value) : "";
    extended += extended.empty() ? "GL_ARB_texture_non_power_of_two" : " GL_ARB_texture_non_power_of_two";
    return reinterpret_cast<const GLubyte*>(extended.c_str());
}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels)
{
    static const GLint kFormatOfCount[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    if (internalformat >= 1 && internalformat <= 4)
        internalformat = kFormatOfCount[internalformat];
    __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}

// Scales an image of unsigned bytes: by area where it shrinks, linearly
// where it grows (see Spans). Rows are read with the unpack
// alignment and written with the pack alignment, as OpenGL's pixel store
// says.
GLint APIENTRY gluScaleImage(GLenum format, GLint widthin, GLint heightin, GLenum typein, const void* datain,
                             GLint widthout, GLint heightout, GLenum typeout, void* dataout)
{
    int components = ComponentsOf(format);
    if (components == 0)
        return GLU_INVALID_ENUM;
    if (typein != GL_UNSIGNED_BYTE || typeout != GL_UNSIGNED_BYTE)
        return GLU_INVALID_ENUM;
    if (widthin < 0 || heightin < 0 || widthout < 0 || heightout < 0)
        return GLU_INVALID_VALUE;
    if (widthin == 0 || heightin == 0 || widthout == 0 || heightout == 0)
        return 0;
    if (!datain || !dataout)
        return GLU_INVALID_VALUE;
    GLint unpack = 4, pack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    std::size_t inRow = RowBytes(widthin, components, unpack);
    std::size_t outRow = RowBytes(widthout, components, pack);
    auto in = static_cast<const std::uint8_t*>(datain);
    auto out = static_cast<std::uint8_t*>(dataout);

    std::vector<Span> columns = Spans(widthin, widthout);
    std::vector<Span> rows = Spans(heightin, heightout);
    std::vector<double> line(std::size_t(widthin) * std::size_t(components));
    for (GLint y = 0; y < heightout; ++y) {
        const Span& rowSpan = rows[std::size_t(y)];
        std::fill(line.begin(), line.end(), 0.0);
        for (std::size_t k = 0; k < rowSpan.weights.size(); ++k) {
            const std::uint8_t* src = in + std::size_t(rowSpan.first + GLint(k)) * inRow;
            for (std::size_t i = 0; i < line.size(); ++i)
                line[i] += rowSpan.weights[k] * src[i];
        }
        std::uint8_t* dst = out + std::size_t(y) * outRow;
        for (GLint x = 0; x < widthout; ++x) {
            const Span& colSpan = columns[std::size_t(x)];
            for (int c = 0; c < components; ++c) {
                double v = 0;
                for (std::size_t k = 0; k < colSpan.weights.size(); ++k)
                    v += colSpan.weights[k] * line[std::size_t(colSpan.first + GLint(k)) * components + c];
                long rounded = std::lround(v);
                dst[std::size_t(x) * components + c] = std::uint8_t(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
            }
        }
    }
    return 0;
}

}  // extern "C"
