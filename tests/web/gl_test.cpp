// The page's OpenGL 1.1 (platform/web/gl/) built natively over a device that
// records what would reach WebGL: the show's own frame becomes a clear and
// one draw per texture; quads are cut where the texture, the depth test or
// the viewport changes; a texture that cannot be sampled draws white; calls
// without a current context reach nothing; what the GL does not carry out is
// reported once.
#include "fake_platform.h"
#include "fixed_function.h"
#include "webgl_device.h"

#include "pictures.h"
#include "tiles.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Draw {
    int texture;
    int quads;
    std::vector<float> vertices;
    bool depthTest;
    int depthFunc;
    int viewport[4];
};

struct Upload {
    int texture, level, format, width, height, bytes, alignment;
    std::vector<unsigned char> pixels;
};

struct Device {
    std::vector<Draw> draws;
    std::vector<Upload> uploads;
    std::vector<std::string> reports;
    std::vector<std::vector<int>> framed;  // texture, width, height
    int clears = 0;
    int textures = 0;
    bool depthTest = false;
    int depthFunc = GL_LESS;
    int viewport[4] = {0, 0, 0, 0};
    int maxTextureSize = 4096;
};

Device device;

}  // namespace

extern "C" {
int telvo_gl_max_texture_size(void) { return device.maxTextureSize; }
void telvo_gl_clear(int, int, float, float, float, float, float) { ++device.clears; }
void telvo_gl_viewport(int x, int y, int width, int height)
{
    int v[4] = {x, y, width, height};
    std::copy(v, v + 4, device.viewport);
}
void telvo_gl_depth_test(int enabled, int func)
{
    device.depthTest = enabled != 0;
    device.depthFunc = func;
}
int telvo_gl_new_texture(void) { return ++device.textures; }
void telvo_gl_tex_image(int texture, int level, int format, int width, int height, const void* pixels, int bytes,
                        int alignment)
{
    auto p = static_cast<const unsigned char*>(pixels);
    device.uploads.push_back({texture, level, format, width, height, bytes, alignment,
                              p ? std::vector<unsigned char>(p, p + bytes) : std::vector<unsigned char>()});
}
void telvo_gl_tex_framed(int texture, int width, int height) { device.framed.push_back({texture, width, height}); }
void telvo_gl_tex_parameter(int, int, int) {}
void telvo_gl_draw(int texture, const float* vertices, int quads)
{
    Draw d{texture, quads, std::vector<float>(vertices, vertices + quads * 24), device.depthTest, device.depthFunc, {}};
    std::copy(device.viewport, device.viewport + 4, d.viewport);
    device.draws.push_back(d);
}
void telvo_gl_report(const char* text) { device.reports.push_back(text); }
}

namespace gl = telvo::web::gl;

namespace {

class WebGlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = Device();
        gl::ContextMade(2);
        gl::MakeCurrent(true);
    }
    void TearDown() override
    {
        gl::Flush();
        gl::MakeCurrent(false);
    }

    // A 2 x 2 RGB texture, sampled linearly: one that draws.
    static GLuint Picture()
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        static const unsigned char pixels[12] = {0};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return name;
    }

    static void Quad(float z = 0)
    {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(-1, -1, z);
        glTexCoord2f(1, 0);
        glVertex3f(1, -1, z);
        glTexCoord2f(1, 1);
        glVertex3f(1, 1, z);
        glTexCoord2f(0, 1);
        glVertex3f(-1, 1, z);
        glEnd();
    }
};

// The show's start-up state and one frame of DrawFrame, as the program
// draws it: one clear, then one draw of 128 quads for the incoming
// picture and one for the backdrop, in that order, with the depth test
// the show set.
TEST_F(WebGlTest, TheShowsFrameIsAClearAndOneDrawPerPicture)
{
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 640.0 / 480.0, double(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int i = 0; i < 2; ++i)
        pictureTextures[i] = Picture();
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    InitTileField();
    rotationAngle = 180.0f;
    fake::SetClock(1000);  // past the hold, which is 0 at the start

    DrawFrame();
    gl::Flush();

    EXPECT_EQ(device.clears, 1);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].texture, 2);  // picture 1 comes in ...
    EXPECT_EQ(device.draws[1].texture, 1);  // ... over picture 0
    for (const Draw& d : device.draws) {
        EXPECT_EQ(d.quads, TILE_COUNT);
        EXPECT_TRUE(d.depthTest);
        EXPECT_EQ(d.depthFunc, GL_LEQUAL);
        EXPECT_EQ(d.viewport[2], 640);
        EXPECT_EQ(d.viewport[3], 480);
    }
    // The backdrop of the first frame stands flat at -2.5: every vertex at
    // the same depth, w = 2.5 after the perspective.
    const std::vector<float>& backdrop = device.draws[1].vertices;
    for (std::size_t v = 0; v < backdrop.size(); v += 6)
        EXPECT_NEAR(backdrop[v + 3], 2.5f, 1e-6f);
    // Its top right corner: x = 1.35 in front of the eye at 2.5, through a
    // vertical field of 45 degrees on a 4:3 picture.
    double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    EXPECT_NEAR(backdrop[6] / backdrop[9], 1.35 * f / (4.0 / 3.0) / 2.5, 1e-5);
    EXPECT_NEAR(backdrop[7] / backdrop[9], 0.93 * f / 2.5, 1e-5);
    EXPECT_TRUE(device.reports.empty()) << device.reports.front();
}

// What a quad draws with: its texture where that can be sampled, white
// (device texture 0) where it cannot, as OpenGL 1.1 draws an incomplete
// texture: as if texturing were off.
TEST_F(WebGlTest, QuadsDrawWhiteWhereTheTextureCannotBeSampled)
{
    struct Case {
        const char* what;
        bool texturing;
        bool image;
        GLint minFilter;  // 0: left at OpenGL's default, which wants mipmaps
        int webgl;
        GLsizei width;
        bool expectTexture;
    } cases[] = {
        {"a picture with a linear filter", true, true, GL_LINEAR, 2, 2, true},
        {"texturing off", false, true, GL_LINEAR, 2, 2, false},
        {"no image yet", true, false, GL_LINEAR, 2, 2, false},
        {"the default filter, no mipmaps", true, true, 0, 2, 2, false},
        {"a side of 3 under WebGL 2", true, true, GL_LINEAR, 2, 3, true},
        {"a side of 3 under WebGL 1", true, true, GL_LINEAR, 1, 3, true},
        {"a side of 3 under WebGL 1, mipmapped", true, true, GL_LINEAR_MIPMAP_LINEAR, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.draws.clear();
        gl::ContextMade(c.webgl);
        gl::MakeCurrent(true);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        std::vector<unsigned char> pixels(std::size_t(c.width) * 2 * 3);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (c.image)
            glTexImage2D(GL_TEXTURE_2D, 0, 3, c.width, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        else
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (c.minFilter)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minFilter);
        if (c.texturing)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        Quad();
        gl::Flush();
        ASSERT_EQ(device.draws.size(), 1u);
        if (c.expectTexture)
            EXPECT_NE(device.draws[0].texture, 0);
        else
            EXPECT_EQ(device.draws[0].texture, 0);
    }
    EXPECT_TRUE(device.reports.empty());
}

// Quads wait in one buffer until something changes how they are drawn;
// the state goes to the device before the quads drawn under it.
TEST_F(WebGlTest, QuadsAreCutWhereTheStateChanges)
{
    GLuint a = Picture(), b = Picture();
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, 640, 480);
    glEnable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, a);
    Quad();
    Quad();
    glBindTexture(GL_TEXTURE_2D, a);  // the same texture again: no cut
    Quad();
    glDepthFunc(GL_LEQUAL);
    Quad();
    glViewport(0, 0, 320, 240);
    Quad();
    glBindTexture(GL_TEXTURE_2D, b);
    Quad();
    EXPECT_EQ(device.draws.size(), 3u);  // waiting quads stay until a cut
    glClear(GL_COLOR_BUFFER_BIT);        // a clear comes after what waited
    ASSERT_EQ(device.draws.size(), 4u);
    EXPECT_EQ(device.draws[0].quads, 3);
    EXPECT_EQ(device.draws[0].depthFunc, GL_LESS);
    EXPECT_EQ(device.draws[1].quads, 1);
    EXPECT_EQ(device.draws[1].depthFunc, GL_LEQUAL);
    EXPECT_EQ(device.draws[1].viewport[2], 640);
    EXPECT_EQ(device.draws[2].viewport[2], 320);
    EXPECT_EQ(device.draws[2].texture, device.draws[0].texture);
    EXPECT_NE(device.draws[3].texture, device.draws[0].texture);
    EXPECT_EQ(device.clears, 1);
}

// A quad whose vertices were not all given is not drawn; neither is
// anything outside glBegin/glEnd.
TEST_F(WebGlTest, AnIncompleteQuadIsNotDrawn)
{
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(0, 1, 0);
    glVertex3f(5, 5, 0);
    glEnd();
    glVertex3f(0, 0, 0);
    gl::Flush();
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].quads, 1);
}

// Without a current context (before wglMakeCurrent, after the release) a
// call changes nothing and reaches nothing, as a size report that comes
// before the context must not fail.
TEST_F(WebGlTest, CallsWithoutAContextReachNothing)
{
    gl::MakeCurrent(false);
    glViewport(0, 0, 10, 10);
    glClear(GL_COLOR_BUFFER_BIT);
    Quad();
    GLuint name = 0;
    glGenTextures(1, &name);
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    gl::Flush();
    EXPECT_EQ(device.clears, 0);
    EXPECT_TRUE(device.draws.empty());
}

// The upload's byte count follows the unpack alignment: rows of 250 RGB
// pixels are 750 bytes, 752 at an alignment of 4.
TEST_F(WebGlTest, UploadsTakeTheRowsTheAlignmentSays)
{
    std::vector<unsigned char> pixels(752 * 2);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 250, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 250, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[0].bytes, 752 + 750);
    EXPECT_EQ(device.uploads[0].alignment, 4);
    EXPECT_EQ(device.uploads[0].format, GL_RGB);
    EXPECT_EQ(device.uploads[1].bytes, 750 + 750);
    EXPECT_EQ(device.uploads[1].alignment, 1);
}

// Pictures go up at their own size under both versions: the extension
// list says so. Under WebGL 1 one whose sides are not powers of two goes
// with a border of one texel that repeats the opposite edge (the device
// draws it clamped, through that border); one of powers of two as it is.
TEST_F(WebGlTest, TexturesOfAnySizeUnderBothVersions)
{
    for (int version : {2, 1}) {
        SCOPED_TRACE(version);
        gl::ContextMade(version);
        gl::MakeCurrent(true);
        std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        EXPECT_NE(extensions.find("GL_ARB_texture_non_power_of_two"), std::string::npos);
        EXPECT_EQ(std::atoi(reinterpret_cast<const char*>(glGetString(GL_VERSION))), 1);
        GLint limit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        EXPECT_EQ(limit, version == 1 ? 4094 : 4096);  // room for the border
    }
    // 3 x 2 RGB pixels, each its own value: rows 9 bytes, filled to 12.
    const unsigned char pixels[24] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0, 0, 0};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    ASSERT_EQ(device.uploads.size(), 1u);
    const Upload& up = device.uploads[0];
    EXPECT_EQ(up.width, 5);
    EXPECT_EQ(up.height, 4);
    EXPECT_EQ(up.alignment, 1);
    std::vector<unsigned char> firstChannel;
    for (std::size_t i = 0; i < up.pixels.size(); i += 3)
        firstChannel.push_back(up.pixels[i]);
    const std::vector<unsigned char> framed = {6, 4, 5, 6, 4,  //
                                               3, 1, 2, 3, 1,  //
                                               6, 4, 5, 6, 4,  //
                                               3, 1, 2, 3, 1};
    EXPECT_EQ(firstChannel, framed);
    ASSERT_EQ(device.framed.size(), 1u);
    int texture = up.texture;
    EXPECT_EQ(device.framed[0], (std::vector<int>{texture, 3, 2}));
    // Powers of two go as they are, and the border is taken off. (2 x 2
    // RGB: rows of 6 bytes, filled to 8, the last one not.)
    const unsigned char square[14] = {0};
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, square);
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[1].width, 2);
    EXPECT_EQ(device.framed.back(), (std::vector<int>{texture, 0, 0}));
}

// What the GL does not carry out is said on the console once per call and
// value, and draws nothing instead of something else.
TEST_F(WebGlTest, WhatTheGlLacksIsReportedOnce)
{
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0, 0);
    glVertex3f(1, 0, 0);
    glVertex3f(1, 1, 0);
    glEnd();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 10);
    gl::Flush();
    EXPECT_TRUE(device.draws.empty());
    ASSERT_EQ(device.reports.size(), 4u);
    EXPECT_EQ(device.reports[0], "glEnable(0x0B50) is not supported by this page's OpenGL");
    EXPECT_EQ(device.reports[1], "glEnable(0x0BE2) is not supported by this page's OpenGL");
    EXPECT_EQ(device.reports[2], "glBegin(0x0004) is not supported by this page's OpenGL");
    EXPECT_EQ(device.reports[3], "glPixelStorei(0x0CF2) is not supported by this page's OpenGL");
}

}  // namespace
