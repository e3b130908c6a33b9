// The OpenGL 1.1 calls the program makes, over WebGL (see fixed_function.h).
#include "fixed_function.h"

#include "matrix.h"
#include "webgl_device.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

namespace telvo::web::gl {
namespace {

constexpr int kFloatsPerVertex = 6;
// The device's index buffer holds 16-bit indices: at most 65536 vertices a
// draw.
constexpr int kMaxQuads = 16384;

struct Texture {
    int device = 0;  // the device's number; 0 until the name is first bound
    int width = 0;   // of level 0; 0 while it has no image
    int height = 0;
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLint wrapS = GL_REPEAT;
    GLint wrapT = GL_REPEAT;
    bool mipmaps = false;  // a level above 0 was given
};

struct Context {
    bool made = false;
    bool current = false;
    int webglVersion = 0;

    GLenum matrixMode = GL_MODELVIEW;
    Matrix modelView;
    Matrix projection;
    Matrix clipOf;  // projection x model-view, made anew when either changes
    bool clipStale = false;

    bool texturing = false;  // GL_TEXTURE_2D
    bool depthTest = false;
    GLenum depthFunc = GL_LESS;
    GLenum shadeModel = GL_SMOOTH;
    GLint viewport[4] = {0, 0, 0, 0};
    bool viewportSet = false;
    GLfloat clearColor[4] = {0, 0, 0, 0};
    GLfloat clearDepth = 1;
    GLint unpackAlignment = 4;
    GLint packAlignment = 4;

    // Texture names: index = name; name 0 is the default texture.
    std::vector<Texture> textures = std::vector<Texture>(1);
    GLuint nextName = 1;
    GLuint bound = 0;

    // The primitive being given, and the vertices waiting for the device.
    bool inBegin = false;
    GLenum mode = 0;
    int primitiveVertices = 0;  // of the quad being given
    GLfloat s = 0, t = 0;
    std::vector<float> vertices;
    int quads = 0;
    int batchTexture = -1;  // the device texture of the waiting quads

    // What the device was last told.
    bool appliedDepthTest = false;
    GLenum appliedDepthFunc = GL_LESS;
    GLint appliedViewport[4] = {-1, -1, -1, -1};

    // The unsupported uses reported so far.
    struct Use {
        const char* call;
        unsigned value;
    };
    std::vector<Use> reported;
};

Context& Gl()
{
    static Context context;
    return context;
}

bool Active() { return Gl().current; }

Matrix& CurrentMatrix()
{
    Context& c = Gl();
    return c.matrixMode == GL_PROJECTION ? c.projection : c.modelView;
}

void MatrixChanged() { Gl().clipStale = true; }

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The device texture the bound texture draws with: 0 (white) when
// texturing is off or the texture cannot be sampled, as OpenGL 1.1 draws
// then: as if texturing were off, in the current colour, which the program
// never changes from white.
int EffectiveTexture()
{
    Context& c = Gl();
    if (!c.texturing)
        return 0;
    const Texture& t = c.textures[c.bound];
    if (t.device == 0 || t.width == 0 || t.height == 0)
        return 0;
    bool mipmapFilter = t.minFilter != GL_NEAREST && t.minFilter != GL_LINEAR;
    if (mipmapFilter && !t.mipmaps)
        return 0;
    // WebGL 1 has no mipmaps for a texture whose sides are not powers of
    // two (which goes to it with a border, see glTexImage2D).
    if (c.webglVersion < 2 && (!IsPowerOfTwo(t.width) || !IsPowerOfTwo(t.height)) && mipmapFilter)
        return 0;
    return t.device;
}

// Tells the device the state the next quads are drawn under: when they
// are the first to wait.
void ApplyState()
{
    Context& c = Gl();
    if (c.appliedDepthTest != c.depthTest || c.appliedDepthFunc != c.depthFunc) {
        telvo_gl_depth_test(c.depthTest ? 1 : 0, int(c.depthFunc));
        c.appliedDepthTest = c.depthTest;
        c.appliedDepthFunc = c.depthFunc;
    }
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && c.appliedViewport[i] == c.viewport[i];
    if (!same && c.viewportSet) {
        telvo_gl_viewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        for (int i = 0; i < 4; ++i)
            c.appliedViewport[i] = c.viewport[i];
    }
}

bool StateApplied()
{
    Context& c = Gl();
    bool same = c.appliedDepthTest == c.depthTest && c.appliedDepthFunc == c.depthFunc;
    for (int i = 0; i < 4; ++i)
        same = same && (c.appliedViewport[i] == c.viewport[i] || !c.viewportSet);
    return same;
}

// Draws what waits in the vertex buffer, under the state it was given in.
void DrawWaiting()
{
    Context& c = Gl();
    if (c.quads == 0)
        return;
    telvo_gl_draw(c.batchTexture, c.vertices.data(), c.quads);
    c.vertices.clear();
    c.quads = 0;
}

Texture* BoundTexture(GLenum target, const char* call)
{
    if (target != GL_TEXTURE_2D) {
        ReportUnsupported(call, target);
        return nullptr;
    }
    Context& c = Gl();
    Texture& t = c.textures[c.bound];
    if (t.device == 0)
        t.device = telvo_gl_new_texture();
    return &t;
}

// The image with a border of one texel all round that holds the opposite
// edge (the corners the opposite corners), rows without fill.
std::vector<unsigned char> Framed(const unsigned char* pixels, int width, int height, int components, long rowBytes)
{
    int framedWidth = width + 2;
    std::vector<unsigned char> framed(std::size_t(framedWidth) * std::size_t(height + 2) * std::size_t(components));
    for (int y = -1; y <= height; ++y) {
        const unsigned char* row = pixels + long((y + height) % height) * rowBytes;
        unsigned char* out = framed.data() + std::size_t(y + 1) * std::size_t(framedWidth) * std::size_t(components);
        for (int x = -1; x <= width; ++x)
            std::memcpy(out + std::size_t(x + 1) * std::size_t(components),
                        row + std::size_t((x + width) % width) * std::size_t(components), std::size_t(components));
    }
    return framed;
}

void SetCapability(const char* call, GLenum cap, bool on)
{
    if (!Active())
        return;
    Context& c = Gl();
    switch (cap) {
    case GL_TEXTURE_2D: c.texturing = on; break;
    case GL_DEPTH_TEST: c.depthTest = on; break;
    default: ReportUnsupported(call, cap); break;
    }
}

int ComponentsOf(GLenum format)
{
    switch (format) {
    case GL_LUMINANCE:
    case GL_ALPHA: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

}  // namespace

void ContextMade(int webglVersion)
{
    // A new context starts from OpenGL's initial state.
    Context& c = Gl();
    c = Context();
    c.made = true;
    c.webglVersion = webglVersion;
}

void MakeCurrent(bool current) { Gl().current = current && Gl().made; }

void Flush()
{
    if (Active())
        DrawWaiting();
}

void MultiplyCurrent(const double m[16])
{
    if (!Active())
        return;
    MultiplyDouble(CurrentMatrix(), m);
    MatrixChanged();
}

void ReportUnsupported(const char* call, unsigned value)
{
    Context& c = Gl();
    for (const Context::Use& use : c.reported)
        if (use.call == call && use.value == value)
            return;
    c.reported.push_back({call, value});
    // "call(0x0000) is not supported by this page's OpenGL"
    static const char kTail[] = ") is not supported by this page's OpenGL";
    char text[64 + sizeof kTail] = {0};
    std::size_t n = std::strlen(call);
    n = n > 48 ? 48 : n;
    std::memcpy(text, call, n);
    text[n++] = '(';
    text[n++] = '0';
    text[n++] = 'x';
    int digits = value > 0xffff ? 8 : 4;
    for (int d = digits - 1; d >= 0; --d)
        text[n++] = "0123456789ABCDEF"[(value >> (4 * d)) & 0xf];
    std::memcpy(text + n, kTail, sizeof kTail);
    telvo_gl_report(text);
}

}  // namespace telvo::web::gl

using namespace telvo::web::gl;

extern "C" {

const GLubyte* GLAPIENTRY glGetString(GLenum name)
{
    if (!Active())
        return nullptr;
    const char* text = nullptr;
    switch (name) {
    case GL_VENDOR: text = "telvo"; break;
    case GL_RENDERER: text = Gl().webglVersion >= 2 ? "OpenGL 1.1 over WebGL 2" : "OpenGL 1.1 over WebGL 1"; break;
    case GL_VERSION: text = "1.1"; break;
    // Textures of any size, as the extension says: WebGL 2 takes them as
    // they are, and under WebGL 1 the GL gives them a border that repeats
    // (see glTexImage2D), so pictures go up at their own size under both.
    case GL_EXTENSIONS: text = "GL_ARB_texture_non_power_of_two"; break;
    default: ReportUnsupported("glGetString", name); return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

void GLAPIENTRY glGetIntegerv(GLenum name, GLint* values)
{
    if (!Active() || !values)
        return;
    Context& c = Gl();
    switch (name) {
    // Under WebGL 1, room for the border of a texture whose sides are not
    // powers of two.
    case GL_MAX_TEXTURE_SIZE: values[0] = telvo_gl_max_texture_size() - (c.webglVersion < 2 ? 2 : 0); break;
    case GL_UNPACK_ALIGNMENT: values[0] = c.unpackAlignment; break;
    case GL_PACK_ALIGNMENT: values[0] = c.packAlignment; break;
    case GL_TEXTURE_BINDING_2D: values[0] = GLint(c.bound); break;
    case GL_MATRIX_MODE: values[0] = GLint(c.matrixMode); break;
    case GL_VIEWPORT:
        for (int i = 0; i < 4; ++i)
            values[i] = c.viewport[i];
        break;
    default: ReportUnsupported("glGetIntegerv", name); break;
    }
}

void GLAPIENTRY glEnable(GLenum cap) { SetCapability("glEnable", cap, true); }
void GLAPIENTRY glDisable(GLenum cap) { SetCapability("glDisable", cap, false); }

void GLAPIENTRY glDepthFunc(GLenum func)
{
    if (!Active())
        return;
    if (func < GL_NEVER || func > GL_ALWAYS) {
        ReportUnsupported("glDepthFunc", func);
        return;
    }
    Gl().depthFunc = func;
}

void GLAPIENTRY glShadeModel(GLenum mode)
{
    if (!Active())
        return;
    // The program's colour is the same at every vertex: smooth and flat
    // shading draw alike.
    if (mode != GL_SMOOTH && mode != GL_FLAT)
        ReportUnsupported("glShadeModel", mode);
    else
        Gl().shadeModel = mode;
}

void GLAPIENTRY glHint(GLenum target, GLenum mode)
{
    if (!Active())
        return;
    // A hint may be ignored; WebGL interpolates in perspective in any case.
    switch (target) {
    case GL_PERSPECTIVE_CORRECTION_HINT:
    case GL_POINT_SMOOTH_HINT:
    case GL_LINE_SMOOTH_HINT:
    case GL_POLYGON_SMOOTH_HINT:
    case GL_FOG_HINT: break;
    default: ReportUnsupported("glHint", target); return;
    }
    if (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE)
        ReportUnsupported("glHint", mode);
}

void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    if (!Active())
        return;
    auto clamp = [](GLclampf v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    GLfloat* color = Gl().clearColor;
    color[0] = clamp(red);
    color[1] = clamp(green);
    color[2] = clamp(blue);
    color[3] = clamp(alpha);
}

void GLAPIENTRY glClearDepth(GLclampd depth)
{
    if (!Active())
        return;
    Gl().clearDepth = GLfloat(depth < 0 ? 0 : depth > 1 ? 1 : depth);
}

void GLAPIENTRY glClear(GLbitfield mask)
{
    if (!Active())
        return;
    Context& c = Gl();
    if (mask & ~GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT))
        ReportUnsupported("glClear", mask);
    DrawWaiting();
    const GLfloat* color = c.clearColor;
    telvo_gl_clear((mask & GL_COLOR_BUFFER_BIT) ? 1 : 0, (mask & GL_DEPTH_BUFFER_BIT) ? 1 : 0, color[0], color[1],
                   color[2], color[3], c.clearDepth);
}

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (!Active() || width < 0 || height < 0)
        return;
    Context& c = Gl();
    GLint wanted[4] = {x, y, width, height};
    for (int i = 0; i < 4; ++i)
        c.viewport[i] = wanted[i];
    c.viewportSet = true;
}

void GLAPIENTRY glMatrixMode(GLenum mode)
{
    if (!Active())
        return;
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION)
        ReportUnsupported("glMatrixMode", mode);
    else
        Gl().matrixMode = mode;
}

void GLAPIENTRY glLoadIdentity(void)
{
    if (!Active())
        return;
    CurrentMatrix() = Matrix();
    MatrixChanged();
}

void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    if (!Active())
        return;
    Translate(CurrentMatrix(), x, y, z);
    MatrixChanged();
}

void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    if (!Active())
        return;
    Rotate(CurrentMatrix(), angle, x, y, z);
    MatrixChanged();
}

void GLAPIENTRY glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)
{
    if (!Active())
        return;
    if (zNear <= 0 || zFar <= 0 || left == right || bottom == top || zNear == zFar)
        return;  // GL_INVALID_VALUE: the matrix stays
    double d[16] = {0};
    d[0] = 2 * zNear / (right - left);
    d[5] = 2 * zNear / (top - bottom);
    d[8] = (right + left) / (right - left);
    d[9] = (top + bottom) / (top - bottom);
    d[10] = -(zFar + zNear) / (zFar - zNear);
    d[11] = -1;
    d[14] = -2 * zFar * zNear / (zFar - zNear);
    MultiplyCurrent(d);
}

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures)
{
    if (!Active() || n < 0 || !textures)
        return;
    Context& c = Gl();
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = c.nextName++;
        if (c.textures.size() <= textures[i])
            c.textures.resize(textures[i] + 1);
    }
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    if (!Active())
        return;
    if (target != GL_TEXTURE_2D) {
        ReportUnsupported("glBindTexture", target);
        return;
    }
    Context& c = Gl();
    // A name not given out yet is taken by binding it, as OpenGL 1.1 does.
    if (c.textures.size() <= texture)
        c.textures.resize(texture + 1);
    if (texture >= c.nextName)
        c.nextName = texture + 1;
    c.bound = texture;
}

void GLAPIENTRY glPixelStorei(GLenum name, GLint value)
{
    if (!Active())
        return;
    Context& c = Gl();
    bool alignment = value == 1 || value == 2 || value == 4 || value == 8;
    if (name == GL_UNPACK_ALIGNMENT && alignment)
        c.unpackAlignment = value;
    else if (name == GL_PACK_ALIGNMENT && alignment)
        c.packAlignment = value;
    else
        ReportUnsupported("glPixelStorei", name);
}

void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    if (!Active())
        return;
    Texture* t = BoundTexture(target, "glTexImage2D");
    if (!t)
        return;
    // OpenGL 1.1 takes a component count (1 to 4) as the internal format;
    // WebGL takes only a format name, the same as the pixels'.
    static const GLenum kFormatOfCount[] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    GLenum internal = internalformat >= 1 && internalformat <= 4 ? kFormatOfCount[internalformat] : internalformat;
    int components = ComponentsOf(format);
    if (components == 0 || internal != format) {
        ReportUnsupported("glTexImage2D", internal != format ? GLenum(internalformat) : format);
        return;
    }
    if (type != GL_UNSIGNED_BYTE) {
        ReportUnsupported("glTexImage2D", type);
        return;
    }
    if (level < 0 || width < 0 || height < 0 || border != 0)
        return;  // GL_INVALID_VALUE
    DrawWaiting();
    Context& c = Gl();
    long rowBytes = (long(width) * components + c.unpackAlignment - 1) / c.unpackAlignment * c.unpackAlignment;
    long bytes = width && height ? rowBytes * (height - 1) + long(width) * components : 0;
    bool padded =
        c.webglVersion < 2 && level == 0 && width > 0 && height > 0 && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height));
    if (padded) {
        // WebGL 1 samples a texture whose sides are not powers of two only
        // clamped to its edge. It goes there with a border of one texel that
        // holds the opposite edge, and the device draws it through that
        // border as OpenGL repeats the texture (or clamps it, as it is told).
        std::vector<unsigned char> framed;
        if (pixels)
            framed = Framed(static_cast<const unsigned char*>(pixels), width, height, components, rowBytes);
        telvo_gl_tex_image(t->device, 0, int(format), width + 2, height + 2, pixels ? framed.data() : nullptr,
                           int(framed.size()), 1);
    } else {
        telvo_gl_tex_image(t->device, level, int(format), width, height, pixels, pixels ? int(bytes) : 0,
                           c.unpackAlignment);
    }
    if (c.webglVersion < 2 && level == 0)
        telvo_gl_tex_framed(t->device, padded ? width : 0, padded ? height : 0);
    if (level == 0) {
        t->width = width;
        t->height = height;
    } else {
        t->mipmaps = true;
    }
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum name, GLint value)
{
    if (!Active())
        return;
    Texture* t = BoundTexture(target, "glTexParameteri");
    if (!t)
        return;
    bool filter = value == GL_NEAREST || value == GL_LINEAR;
    bool mipmapFilter = value == GL_NEAREST_MIPMAP_NEAREST || value == GL_LINEAR_MIPMAP_NEAREST ||
                        value == GL_NEAREST_MIPMAP_LINEAR || value == GL_LINEAR_MIPMAP_LINEAR;
    bool wrap = value == GL_REPEAT || value == GL_CLAMP_TO_EDGE;
    bool known = (name == GL_TEXTURE_MAG_FILTER && filter) ||
                 (name == GL_TEXTURE_MIN_FILTER && (filter || mipmapFilter)) ||
                 ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && wrap);
    if (!known) {
        ReportUnsupported("glTexParameteri", GLenum(value));
        return;
    }
    DrawWaiting();
    if (name == GL_TEXTURE_MIN_FILTER)
        t->minFilter = value;
    else if (name == GL_TEXTURE_WRAP_S)
        t->wrapS = value;
    else if (name == GL_TEXTURE_WRAP_T)
        t->wrapT = value;
    telvo_gl_tex_parameter(t->device, int(name), value);
}

void GLAPIENTRY glBegin(GLenum mode)
{
    if (!Active())
        return;
    Context& c = Gl();
    if (c.inBegin)
        return;  // GL_INVALID_OPERATION
    c.inBegin = true;
    c.mode = mode;
    c.primitiveVertices = 0;
    if (mode != GL_QUADS) {
        ReportUnsupported("glBegin", mode);
        return;
    }
    // Quads of another texture than those waiting, or under another depth
    // test or viewport, go to a draw of their own.
    int texture = EffectiveTexture();
    if (texture != c.batchTexture || !StateApplied()) {
        DrawWaiting();
        ApplyState();
        c.batchTexture = texture;
    }
    if (c.clipStale) {
        c.clipOf = Multiply(c.projection, c.modelView);
        c.clipStale = false;
    }
}

void GLAPIENTRY glEnd(void)
{
    if (!Active())
        return;
    Context& c = Gl();
    if (!c.inBegin)
        return;
    // The vertices of a quad left incomplete are not drawn.
    if (c.mode == GL_QUADS && c.primitiveVertices > 0)
        c.vertices.resize(c.vertices.size() - std::size_t(c.primitiveVertices) * kFloatsPerVertex);
    c.inBegin = false;
}

void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t)
{
    Context& c = Gl();
    c.s = s;
    c.t = t;
}

void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!Active())
        return;
    Context& c = Gl();
    if (!c.inBegin || c.mode != GL_QUADS)
        return;
    float clip[4];
    TransformPoint(c.clipOf, x, y, z, clip);
    c.vertices.insert(c.vertices.end(), {clip[0], clip[1], clip[2], clip[3], c.s, c.t});
    if (++c.primitiveVertices == 4) {
        c.primitiveVertices = 0;
        if (++c.quads == kMaxQuads)
            DrawWaiting();
    }
}

}  // extern "C"
