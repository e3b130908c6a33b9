// GLU's two calls the program makes, over the GL of this folder.
#include <GL/gl.h>
#include <GL/glu.h>

#include "fixed_function.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace telvo::web::gl {
namespace {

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
}  // namespace telvo::web::gl

using namespace telvo::web::gl;

extern "C" {

// The projection as GLU computes it, in double precision, and multiplied
// onto the current matrix; a degenerate one (aspect 0, as a minimised
// window reports, or no depth) leaves the matrix as it is.
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    double radians = fovy / 2 * M_PI / 180;
    double deltaZ = zFar - zNear;
    double sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0)
        return;
    double cotangent = std::cos(radians) / sine;
    double m[16] = {0};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    MultiplyCurrent(m);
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
