// A stand-in for libGL and libGLU in the unit tests: every OpenGL call the
// system makes is recorded with its arguments instead of drawn.
#ifndef TELVO_TESTS_GL_RECORDER_H
#define TELVO_TESTS_GL_RECORDER_H

#include <GL/gl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace glrec {

struct Call {
    std::string name;
    std::vector<double> args;    // numeric arguments in order, as passed
    const void* data = nullptr;  // the pointer argument, if any (texture images)
};

// Fresh state: empty log, logging on, texture names counting from 1,
// GL_MAX_TEXTURE_SIZE 4096, version "1.1 Recorder" (no non-power-of-two).
void Reset();

// The log of calls since Reset (only while logging is on).
const std::vector<Call>& Calls();
std::vector<std::string> Names();
// Keeps long runs cheap: with logging off only the counters below move.
void SetLogging(bool on);

// Always kept, whatever the logging: calls per name, and every texture bound.
std::size_t Count(const std::string& name);
const std::vector<GLuint>& Binds();

// What glGetIntegerv(GL_MAX_TEXTURE_SIZE) and glGetString(GL_VERSION /
// GL_EXTENSIONS) answer.
void SetMaxTextureSize(GLint size);
void SetVersion(const std::string& version, const std::string& extensions = "");

// The bytes handed to glTexImage2D calls, copied (width*height*3 at the
// current unpack alignment), one entry per call.
struct Upload {
    GLint internalFormat;
    GLsizei width, height;
    GLint unpackAlignment;
    std::vector<unsigned char> bytes;
};
const std::vector<Upload>& Uploads();

}  // namespace glrec

#endif
