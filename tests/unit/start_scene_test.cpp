// The start-up sequence: its order, the state it leaves, and the early end
// when no picture loads.
#include "display.h"
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"
#include "start_scene.h"
#include "test_support.h"
#include "tiles.h"

#include <gtest/gtest.h>

namespace {

class StartSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::ResetAll();
        // A window for the timer to live on.
        WNDCLASSA wc{};
        wc.lpszClassName = "OpenGL";
        RegisterClassA(&wc);
        windowHandle = CreateWindowExA(0, "OpenGL", "t", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        // Drops the calls made above, so that the first one logged is StartScene's own.
        fake::ClearLog();
        glrec::Reset();
    }
};

TEST_F(StartSceneTest, RunsItsStepsInOrderAndStartsTheSoundLast)
{
    support::ScratchDir dir;
    dir.WriteAllPictures();
    ASSERT_EQ(StartScene(), 1);

    EXPECT_EQ(fake::Calls().front().name, "SetTimer");
    EXPECT_EQ(fake::Calls().front().args, "1,260");
    EXPECT_EQ(fake::CallNames({"SetTimer", "SSND_Init", "SSND_GetCaps", "SSND_PrepareMPG", "SSND_PlayMPG"}),
              (std::vector<std::string>{"SetTimer", "SSND_Init", "SSND_GetCaps", "SSND_PrepareMPG", "SSND_PlayMPG"}));
    // These argument checks run only for calls that are present; the order check above has made
    // sure that both are.
    for (const auto& c : fake::Calls()) {
        if (c.name == "SSND_Init") {
            EXPECT_EQ(c.args, "1");
        }
        if (c.name == "SSND_PrepareMPG") {
            EXPECT_EQ(c.args, "./data/fast_intro.mp3,0,0,60000,0");
        }
    }

    // The fixed GL state comes after the last texture upload.
    std::vector<std::string> names = glrec::Names();
    auto lastUpload = std::find(names.rbegin(), names.rend(), "glTexImage2D");
    ASSERT_NE(lastUpload, names.rend());
    // Names and Calls run in parallel. The distance from rbegin is the number of calls after the
    // last upload: in a log of 10 with the upload at index 6 it is 3, and tail is entries 7 to 9.
    std::vector<glrec::Call> tail(glrec::Calls().end() - (lastUpload - names.rbegin()), glrec::Calls().end());
    std::vector<glrec::Call> state;
    // Texture set-up calls may still follow the last upload; they are left out, so that the seven
    // fixed-state calls remain.
    for (const auto& c : tail)
        if (c.name != "glTexParameteri" && c.name != "glPixelStorei" && c.name != "glBindTexture")
            state.push_back(c);
    // Must stop the test on a mismatch, because the loop below uses state's size to index
    // expected, which has seven rows.
    ASSERT_EQ(state.size(), 7u);
    const std::pair<const char*, std::vector<double>> expected[] = {
        {"glEnable", {GL_TEXTURE_2D}},
        {"glShadeModel", {GL_SMOOTH}},
        {"glClearColor", {0, 0, 0, 0}},
        {"glClearDepth", {1.0}},
        {"glEnable", {GL_DEPTH_TEST}},
        {"glDepthFunc", {GL_LEQUAL}},
        {"glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}},
    };
    for (size_t i = 0; i < state.size(); i++) {
        EXPECT_EQ(state[i].name, expected[i].first);
        EXPECT_EQ(state[i].args, expected[i].second) << state[i].name;
    }

    EXPECT_EQ(rotationAngle, 180.0f);
    EXPECT_FLOAT_EQ(tileField[0].flight.x, -1.59f);
    for (int i = 0; i < PICTURE_COUNT; i++)
        EXPECT_NE(pictureTextures[i], 0u) << i;
    EXPECT_EQ(fake::TimerPeriod(1), 260u);
}

TEST_F(StartSceneTest, NoPictureEndsStartUpBeforeTheSoundKit)
{
    support::ScratchDir dir;  // data/ is empty
    EXPECT_EQ(StartScene(), 0);
    // The timer is set before the pictures are loaded, so it is the one call left. No box appears
    // either: reporting the failure is up to the caller.
    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"SetTimer"}));
    EXPECT_TRUE(fake::Boxes().empty());
    EXPECT_EQ(glrec::Count("glEnable"), 0u);
    // Filling the field draws random numbers and so changes randomState; the starting value of 1
    // shows that none was drawn.
    EXPECT_EQ(randomState, 1u);  // the tile field was not filled
}

}  // namespace
