// One frame of the show as the GL recorder logged it, read back as a scene:
// the clear, the camera, then two passes (the incoming picture, the
// backdrop), each a texture and its 128 tiles. Tests look at the scene, not
// at offsets into the call log.
#ifndef TELVO_TESTS_RECORDED_FRAME_H
#define TELVO_TESTS_RECORDED_FRAME_H

#include "gl_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace scene {

struct Corner {
    double s, t;     // glTexCoord2f
    double x, y, z;  // glVertex3f
};

struct Tile {
    bool identity = false;            // a glLoadIdentity before it
    std::vector<double> translation;  // its glTranslatef, empty if none
    std::array<Corner, 4> corners{};  // one GL_QUADS quad
};

struct Pass {
    GLenum target = 0;  // of the glBindTexture that starts it
    GLuint texture = 0;
    std::vector<Tile> tiles;
};

struct Frame {
    GLbitfield clearMask = 0;
    std::vector<double> camera;  // glTranslatef after the first glLoadIdentity
    std::vector<double> tilt;    // glRotatef
    Pass incoming;
    Pass backdrop;
};

// Reads `calls`, which must be exactly one drawn frame, into `frame`; fails
// with the first call out of place.
::testing::AssertionResult ReadFrame(const std::vector<glrec::Call>& calls, Frame* frame);

}  // namespace scene

#endif
