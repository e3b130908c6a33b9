/*
 * Implements the OpenGL and GLU entry points with C linkage, so code linked against them leaves a
 * log instead of reaching a driver. Each entry point except glGetError passes through Record,
 * which counts the call and, while logging is on, appends it to the log. The log shares one State
 * object with the pixel store alignments, the next texture name and the answers to queries, so a
 * glPixelStorei call changes how later glTexImage2D and gluScaleImage calls measure their rows.
 * Tests call Reset first, run the code, then read the results through the glrec accessors. Nothing
 * is locked, so the calls must not overlap across threads.
 */
#include "gl_recorder.h"

#include <GL/glu.h>

#include <cstring>
#include <map>

namespace glrec {
namespace {

// The member initialisers are the reset state: a new field needs its starting value here, because
// Reset only assigns a default State.
struct State {
    std::vector<Call> calls;
    bool logging = true;
    std::map<std::string, std::size_t> counts;
    // Texture names in bind order, repeats and 0 included, whatever the target.
    std::vector<GLuint> binds;
    // Starts at 1 because GL reserves texture name 0 for the default texture.
    GLuint nextTexture = 1;
    GLint maxTextureSize = 4096;
    std::string version = "1.1 Recorder";
    std::string extensions;
    // Both alignments start at 4, GL's own initial value.
    GLint unpackAlignment = 4;
    GLint packAlignment = 4;
    std::vector<Upload> uploads;
};

// Built on first use, so a call made during static initialisation elsewhere still finds a
// constructed state.
State& S()
{
    static State state;
    return state;
}

// Keeps the data pointer itself, not the bytes behind it, so a test may compare it later but may
// read through it only while the caller's block lives.
void Record(const char* name, std::initializer_list<double> args, const void* data = nullptr)
{
    State& s = S();
    s.counts[name]++;
    if (s.logging)
        s.calls.push_back(Call{name, std::vector<double>(args), data});
}

// Bytes from the start of one RGB row to the next, rounded up to the alignment, which must be
// positive. Width 5 at alignment 4 gives 15 raw bytes, then 18 / 4 * 4 = 16; width 4 gives 12 and
// stays 12.
std::size_t RowBytes(GLsizei width, GLint alignment)
{
    std::size_t raw = static_cast<std::size_t>(width) * 3;
    std::size_t a = static_cast<std::size_t>(alignment);
    return (raw + a - 1) / a * a;
}

}  // namespace

// Assigns into the same object, so references from Calls, Binds and Uploads still name the live
// vectors, but their old elements are gone.
void Reset() { S() = State(); }
const std::vector<Call>& Calls() { return S().calls; }

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const Call& c : S().calls)
        names.push_back(c.name);
    return names;
}

void SetLogging(bool on) { S().logging = on; }

std::size_t Count(const std::string& name)
{
    // Looks up with find because operator[] would add an entry for a name that was only asked
    // about.
    auto it = S().counts.find(name);
    return it == S().counts.end() ? 0 : it->second;
}

const std::vector<GLuint>& Binds() { return S().binds; }
void SetMaxTextureSize(GLint size) { S().maxTextureSize = size; }

void SetVersion(const std::string& version, const std::string& extensions)
{
    S().version = version;
    S().extensions = extensions;
}

const std::vector<Upload>& Uploads() { return S().uploads; }

}  // namespace glrec

using glrec::Record;
using glrec::S;

extern "C" {

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    Record("glViewport", {double(x), double(y), double(w), double(h)});
}
void GLAPIENTRY glMatrixMode(GLenum mode) { Record("glMatrixMode", {double(mode)}); }
void GLAPIENTRY glLoadIdentity(void) { Record("glLoadIdentity", {}); }
void GLAPIENTRY glEnable(GLenum cap) { Record("glEnable", {double(cap)}); }
void GLAPIENTRY glDisable(GLenum cap) { Record("glDisable", {double(cap)}); }
void GLAPIENTRY glShadeModel(GLenum mode) { Record("glShadeModel", {double(mode)}); }
void GLAPIENTRY glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { Record("glClearColor", {r, g, b, a}); }
void GLAPIENTRY glClearDepth(GLclampd depth) { Record("glClearDepth", {depth}); }
void GLAPIENTRY glDepthFunc(GLenum func) { Record("glDepthFunc", {double(func)}); }
void GLAPIENTRY glHint(GLenum target, GLenum mode) { Record("glHint", {double(target), double(mode)}); }
void GLAPIENTRY glClear(GLbitfield mask) { Record("glClear", {double(mask)}); }
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) { Record("glTranslatef", {x, y, z}); }
void GLAPIENTRY glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z) { Record("glRotatef", {a, x, y, z}); }
void GLAPIENTRY glBegin(GLenum mode) { Record("glBegin", {double(mode)}); }
void GLAPIENTRY glEnd(void) { Record("glEnd", {}); }
void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) { Record("glTexCoord2f", {s, t}); }
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Record("glVertex3f", {x, y, z}); }
void GLAPIENTRY glFlush(void) { Record("glFlush", {}); }
void GLAPIENTRY glFinish(void) { Record("glFinish", {}); }
GLenum GLAPIENTRY glGetError(void) { return GL_NO_ERROR; }

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture)
{
    // Pushed outside Record so that the list grows with logging off too.
    S().binds.push_back(texture);
    Record("glBindTexture", {double(target), double(texture)});
}

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures)
{
    Record("glGenTextures", {double(n)}, textures);
    // Names count upwards and are not reused until Reset, so a test can predict them: after a
    // reset, a request for two gives 1 and 2.
    for (GLsizei i = 0; i < n; i++)
        textures[i] = S().nextTexture++;
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    Record("glTexParameteri", {double(target), double(pname), double(param)});
}

void GLAPIENTRY glPixelStorei(GLenum pname, GLint param)
{
    if (pname == GL_UNPACK_ALIGNMENT)
        S().unpackAlignment = param;
    if (pname == GL_PACK_ALIGNMENT)
        S().packAlignment = param;
    Record("glPixelStorei", {double(pname), double(param)});
}

void GLAPIENTRY glGetIntegerv(GLenum pname, GLint* params)
{
    Record("glGetIntegerv", {double(pname)}, params);
    switch (pname) {
    case GL_MAX_TEXTURE_SIZE: *params = S().maxTextureSize; break;
    case GL_UNPACK_ALIGNMENT: *params = S().unpackAlignment; break;
    case GL_PACK_ALIGNMENT: *params = S().packAlignment; break;
    // Other queries get a single 0, so only the first element of a larger result is written.
    default: *params = 0; break;
    }
}

const GLubyte* GLAPIENTRY glGetString(GLenum name)
{
    Record("glGetString", {double(name)});
    switch (name) {
    // The pointer belongs to the state's string and holds only until the next SetVersion or Reset.
    case GL_VERSION: return reinterpret_cast<const GLubyte*>(S().version.c_str());
    case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>(S().extensions.c_str());
    case GL_VENDOR: return reinterpret_cast<const GLubyte*>("telvo tests");
    case GL_RENDERER: return reinterpret_cast<const GLubyte*>("GL recorder");
    default: return nullptr;
    }
}

void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    Record("glTexImage2D",
           {double(target), double(level), double(internalFormat), double(width), double(height), double(border),
            double(format), double(type)},
           pixels);
    // An entry is added even when no bytes are copied, which keeps uploads in step with the calls;
    // the alignment is stored as it stands now, since later calls may change it.
    glrec::Upload upload{internalFormat, width, height, S().unpackAlignment, {}};
    if (pixels && width > 0 && height > 0 && format == GL_RGB && type == GL_UNSIGNED_BYTE) {
        // Reads exactly what a GL would read at the current alignment, so a
        // block that is too short shows up under the address sanitizer.
        std::size_t row = glrec::RowBytes(width, S().unpackAlignment);
        // The last row counts without its padding, as GL does not read past its final pixel: 5 x 2
        // at alignment 4 is 16 * 1 + 15 = 31 bytes.
        std::size_t total = row * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width) * 3;
        const unsigned char* p = static_cast<const unsigned char*>(pixels);
        upload.bytes.assign(p, p + total);
    }
    S().uploads.push_back(std::move(upload));
}

void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    Record("gluPerspective", {fovy, aspect, zNear, zFar});
}

// Nearest-neighbour scaling of RGB bytes, enough to check what reaches the
// upload; honours the unpack and pack alignments like the real one.
GLint GLAPIENTRY gluScaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut,
                               GLsizei hOut, GLenum typeOut, GLvoid* dataOut)
{
    Record("gluScaleImage",
           {double(format), double(wIn), double(hIn), double(typeIn), double(wOut), double(hOut), double(typeOut)},
           dataIn);
    // A refused call is already in the log, and returns before touching the output block.
    if (format != GL_RGB || typeIn != GL_UNSIGNED_BYTE || typeOut != GL_UNSIGNED_BYTE || wIn <= 0 || hIn <= 0 ||
        wOut <= 0 || hOut <= 0)
        return GLU_INVALID_ENUM;
    std::size_t rowIn = glrec::RowBytes(wIn, S().unpackAlignment);
    std::size_t rowOut = glrec::RowBytes(wOut, S().packAlignment);
    const unsigned char* in = static_cast<const unsigned char*>(dataIn);
    unsigned char* out = static_cast<unsigned char*>(dataOut);
    for (GLsizei y = 0; y < hOut; y++) {
        // Multiplies before dividing, as y / hOut alone would be 0. The result stays below hIn
        // because y is below hOut: scaling 3 rows to 4 picks source rows 0, 0, 1, 2.
        std::size_t sy = static_cast<std::size_t>(y) * static_cast<std::size_t>(hIn) / static_cast<std::size_t>(hOut);
        for (GLsizei x = 0; x < wOut; x++) {
            std::size_t sx =
                static_cast<std::size_t>(x) * static_cast<std::size_t>(wIn) / static_cast<std::size_t>(wOut);
            // Copies one whole pixel; padding bytes at the end of an output row are left as they
            // were.
            std::memcpy(out + static_cast<std::size_t>(y) * rowOut + static_cast<std::size_t>(x) * 3,
                        in + sy * rowIn + sx * 3, 3);
        }
    }
    return 0;
}

}  // extern "C"
