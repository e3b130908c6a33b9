// The tile field and the frame renderer: the generated field, the motion of
// one frame, the hold between pictures, the picture switch and the end.
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"
#include "test_support.h"
#include "tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class TilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::ResetAll();
        for (int i = 0; i < PICTURE_COUNT; i++)
            pictureTextures[i] = 100 + i;
        InitTileField();
        rotationAngle = 180.0f;
        fake::SetClock(1000);
    }

    // Runs frames with the GL log off, keeping the clock past any hold.
    void RunFrames(int count)
    {
        glrec::SetLogging(false);
        for (int i = 0; i < count; i++) {
            fake::SetClock(std::max<DWORD>(holdUntilMs + 1, 1000));
            ASSERT_EQ(DrawFrame(), 1);
        }
        glrec::SetLogging(true);
    }

    // The calls of the backdrop pass in the last logged frame: everything
    // after the second glBindTexture.
    std::vector<glrec::Call> BackdropPass()
    {
        const auto& calls = glrec::Calls();
        int binds = 0;
        std::vector<glrec::Call> pass;
        for (const auto& c : calls) {
            if (c.name == "glBindTexture")
                binds++;
            else if (binds == 2)
                pass.push_back(c);
        }
        return pass;
    }
};

TEST_F(TilesTest, GeneratorStartsFromOneAndGivesTheKnownDraws)
{
    randomState = 1;
    EXPECT_EQ(NextRandom() % 400, 41);
    EXPECT_EQ(NextRandom() % 400, 67);
    EXPECT_EQ(NextRandom() % 400, 334);
    // Draws stay within 15 bits whatever the state.
    randomState = 0xffffffffu;
    for (int i = 0; i < 1000; i++) {
        int d = NextRandom();
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
    }
}

TEST_F(TilesTest, FieldHoldsTheKnownFlightVectors)
{
    struct Row {
        int k;
        float x, y, z;
    };
    const Row rows[] = {
        {0, -1.59f, -1.33f, -1.34f},
        {1, -1.0f, 1.69f, 0.76f},
        {2, 0.78f, -0.42f, 0.38f},
        {3, -1.36f, -0.95f, 0.55f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.k);
        EXPECT_FLOAT_EQ(tileField[r.k].flight.x, r.x);
        EXPECT_FLOAT_EQ(tileField[r.k].flight.y, r.y);
        EXPECT_FLOAT_EQ(tileField[r.k].flight.z, r.z);
        EXPECT_FLOAT_EQ(tileField[r.k].offset.x, r.x);
        EXPECT_FLOAT_EQ(tileField[r.k].offset.y, r.y);
        EXPECT_FLOAT_EQ(tileField[r.k].offset.z, r.z);
    }
    for (int k = 0; k < TILE_COUNT; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tileField[k].base.x, 0.0f);
        EXPECT_EQ(tileField[k].base.z, -2.5f);
        EXPECT_EQ(backdropField[k].base.z, -2.5f);
        EXPECT_EQ(backdropField[k].offset.x, 0.0f);
        EXPECT_EQ(backdropField[k].offset.z, 0.0f);
        EXPECT_EQ(backdropField[k].flight.x, 0.0f);
        EXPECT_GE(tileField[k].flight.x, -2.0f);
        EXPECT_LE(tileField[k].flight.x, 1.99f + 1e-6f);
        EXPECT_GE(tileField[k].flight.z, -1.99f - 1e-6f);
        EXPECT_LE(tileField[k].flight.z, 2.0f);
    }
    // 384 draws in all: the generator's state is the one after them.
    uint32_t state = 1;
    for (int i = 0; i < 384; i++)
        state = state * 214013u + 2531011u;
    EXPECT_EQ(randomState, state);
}

TEST_F(TilesTest, FirstFrameDrawsTheScatteredTilesTurnedHalfway)
{
    ASSERT_EQ(DrawFrame(), 1);
    const auto& calls = glrec::Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "glClear");
    EXPECT_EQ(calls[0].args[0], double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(calls[1].name, "glLoadIdentity");
    EXPECT_EQ(calls[2].name, "glTranslatef");
    EXPECT_EQ(calls[2].args, (std::vector<double>{0.0, 0.0, -2.5}));
    EXPECT_EQ(calls[3].name, "glRotatef");
    EXPECT_EQ(calls[3].args, (std::vector<double>{180.0, 1.0, 0.0, 0.0}));
    EXPECT_EQ(calls[4].name, "glBindTexture");
    EXPECT_EQ(calls[4].args[1], 101.0);

    // Incoming pass: per tile one translation by the flight vector itself
    // (the initial offset), then its quad.
    std::vector<std::vector<double>> translations;
    size_t i = 5;
    for (int k = 0; k < TILE_COUNT; k++) {
        ASSERT_EQ(calls[i].name, "glTranslatef") << k;
        translations.push_back(calls[i].args);
        ASSERT_EQ(calls[i + 1].name, "glBegin");
        EXPECT_EQ(calls[i + 1].args[0], double(GL_QUADS));
        ASSERT_EQ(calls[i + 10].name, "glEnd");
        i += 11;
    }
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(float(translations[k][0]), tileField[k].flight.x);
        EXPECT_FLOAT_EQ(float(translations[k][2]), tileField[k].flight.z);
    }
    EXPECT_EQ(calls[i].name, "glBindTexture");
    EXPECT_EQ(calls[i].args[1], 100.0);
    EXPECT_EQ(glrec::Count("glBegin"), 256u);
    EXPECT_EQ(glrec::Count("glBindTexture"), 2u);

    EXPECT_EQ(stepCounter, 128);
    EXPECT_EQ(rotationAngle, float(180.0 + double(0.87f)));
    for (int k = 0; k < TILE_COUNT; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tileField[k].offset.x, float(double(80000 - k) * double(tileField[k].flight.x) * double(0.0000125f)));
        EXPECT_EQ(tileField[k].offset.y, float(double(80000 - k) * double(tileField[k].flight.y) * double(0.0000125f)));
    }
}

TEST_F(TilesTest, TileQuadsCoverTheGridAndTheWholeTexture)
{
    ASSERT_EQ(DrawFrame(), 1);
    // The first quad: tile (row 0, column 0), at the top right.
    const auto& calls = glrec::Calls();
    size_t q = 6;  // glBegin of tile 0
    ASSERT_EQ(calls[q].name, "glBegin");
    struct Vertex {
        double s, t, x, y;
    };
    const Vertex expected[4] = {
        {0.9375, 1.0, 1.35 - 0.175, 0.93},
        {1.0, 1.0, 1.35, 0.93},
        {1.0, 0.875, 1.35, 0.68},
        {0.9375, 0.875, 1.35 - 0.175, 0.68},
    };
    for (int v = 0; v < 4; v++) {
        SCOPED_TRACE(v);
        const auto& tc = calls[q + 1 + 2 * v];
        const auto& vx = calls[q + 2 + 2 * v];
        ASSERT_EQ(tc.name, "glTexCoord2f");
        ASSERT_EQ(vx.name, "glVertex3f");
        EXPECT_FLOAT_EQ(float(tc.args[0]), float(expected[v].s));
        EXPECT_FLOAT_EQ(float(tc.args[1]), float(expected[v].t));
        EXPECT_NEAR(vx.args[0], expected[v].x, 1e-6);
        EXPECT_NEAR(vx.args[1], expected[v].y, 1e-6);
        EXPECT_EQ(vx.args[2], 0.0);
    }
    // Over the whole pass: x from -1.45 to 1.35, y from -1.07 to 0.93, and
    // s and t from 0 to 1.
    double minX = 9, maxX = -9, minY = 9, maxY = -9, minS = 9, maxS = -9, minT = 9, maxT = -9;
    int binds = 0;
    for (const auto& c : calls) {
        if (c.name == "glBindTexture" && ++binds == 2)
            break;
        if (c.name == "glVertex3f") {
            minX = std::min(minX, c.args[0]);
            maxX = std::max(maxX, c.args[0]);
            minY = std::min(minY, c.args[1]);
            maxY = std::max(maxY, c.args[1]);
        }
        if (c.name == "glTexCoord2f") {
            minS = std::min(minS, c.args[0]);
            maxS = std::max(maxS, c.args[0]);
            minT = std::min(minT, c.args[1]);
            maxT = std::max(maxT, c.args[1]);
        }
    }
    EXPECT_NEAR(minX, -1.45, 1e-6);
    EXPECT_NEAR(maxX, 1.35, 1e-6);
    EXPECT_NEAR(minY, -1.07, 1e-6);
    EXPECT_NEAR(maxY, 0.93, 1e-6);
    EXPECT_EQ(minS, 0.0);
    EXPECT_EQ(maxS, 1.0);
    EXPECT_EQ(minT, 0.0);
    EXPECT_EQ(maxT, 1.0);
}

TEST_F(TilesTest, HoldLeavesEverythingAsItIsUntilThePastTheMark)
{
    ASSERT_EQ(DrawFrame(), 1);
    holdUntilMs = 5000;
    float angle = rotationAngle;
    int32_t steps = stepCounter;
    TileRecord before = tileField[5];
    glrec::Reset();

    for (DWORD clock : {4000u, 5000u}) {
        fake::SetClock(clock);
        EXPECT_EQ(DrawFrame(), 1) << clock;
    }
    EXPECT_TRUE(glrec::Calls().empty());
    EXPECT_EQ(rotationAngle, angle);
    EXPECT_EQ(stepCounter, steps);
    EXPECT_EQ(tileField[5].offset.x, before.offset.x);

    fake::SetClock(5001);
    EXPECT_EQ(DrawFrame(), 1);
    EXPECT_FALSE(glrec::Calls().empty());
    EXPECT_EQ(stepCounter, steps + 128);
}

TEST_F(TilesTest, HoldStartsOneFrameAfterTheSwitch)
{
    RunFrames(624);
    EXPECT_EQ(stepCounter, 624 * 128);
    EXPECT_EQ(incomingPicture, 1);

    // The 625th frame switches; the hold is only armed, not started.
    fake::SetClock(20000);
    glrec::Reset();
    ASSERT_EQ(DrawFrame(), 1);
    EXPECT_EQ(holdPending, 1);
    EXPECT_EQ(holdUntilMs, 0u);
    EXPECT_EQ(backdropPicture, 1);
    EXPECT_EQ(incomingPicture, 2);
    EXPECT_EQ(stepCounter, 0);
    EXPECT_EQ(rotationAngle, 0.0f);
    // In the switch frame the backdrop is drawn untranslated (so unseen).
    std::vector<glrec::Call> backdrop = BackdropPass();
    ASSERT_FALSE(backdrop.empty());
    for (size_t i = 0; i < backdrop.size(); i++)
        EXPECT_NE(backdrop[i].name, "glTranslatef") << i;

    // The next frame draws picture 2 in front of picture 1 at angle 0, nearly
    // closed, then starts the hold from a second clock reading.
    fake::SetClock(30000);
    fake::SetClockStep(3);
    glrec::Reset();
    ASSERT_EQ(DrawFrame(), 1);
    EXPECT_EQ(glrec::Binds(), (std::vector<GLuint>{102, 101}));
    EXPECT_EQ(glrec::Calls()[3].args[0], 0.0);
    EXPECT_EQ(holdPending, 0);
    EXPECT_EQ(holdUntilMs, 30003u + 7000u);
    const auto& first = glrec::Calls()[5];
    ASSERT_EQ(first.name, "glTranslatef");
    EXPECT_FLOAT_EQ(float(first.args[0]), float(double(tileField[0].flight.x) * 128 * double(0.0000125f)));
    // Backdrop back at depth 2.5.
    backdrop = BackdropPass();
    ASSERT_EQ(backdrop[1].name, "glTranslatef");
    EXPECT_EQ(backdrop[1].args, (std::vector<double>{0.0, 0.0, -2.5}));

    fake::SetClockStep(0);
    fake::SetClock(37003);
    glrec::Reset();
    EXPECT_EQ(DrawFrame(), 1);
    EXPECT_TRUE(glrec::Calls().empty());
}

TEST_F(TilesTest, HoldMarkThatWrapsIsSkipped)
{
    holdPending = 1;
    fake::SetClock(0xFFFFF000u);
    ASSERT_EQ(DrawFrame(), 1);
    EXPECT_EQ(holdUntilMs, 0xFFFFF000u + 7000u);
    EXPECT_LT(holdUntilMs, 7000u);
    fake::SetClock(0xFFFFF001u);
    glrec::Reset();
    EXPECT_EQ(DrawFrame(), 1);
    EXPECT_FALSE(glrec::Calls().empty());
}

TEST_F(TilesTest, BackdropStepsBackEveryTenThousandSteps)
{
    struct Row {
        int frame;
        double z;
    };
    const Row rows[] = {{1, -2.5},   {78, -2.5},  {79, -3.5},  {156, -3.5}, {157, -4.5}, {235, -5.5},
                        {313, -6.5}, {391, -7.5}, {469, -8.5}, {546, -8.5}, {547, -9.5}, {624, -9.5}};
    int drawn = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frame);
        RunFrames(r.frame - 1 - drawn);
        glrec::Reset();
        ASSERT_EQ(DrawFrame(), 1);
        drawn = r.frame;
        std::vector<glrec::Call> backdrop = BackdropPass();
        int translations = 0;
        for (const auto& c : backdrop)
            if (c.name == "glTranslatef") {
                translations++;
                EXPECT_EQ(c.args, (std::vector<double>{0.0, 0.0, r.z}));
            }
        EXPECT_EQ(translations, TILE_COUNT);
        // The backdrop is drawn flat and upright: a fresh identity per tile.
        EXPECT_EQ(std::count_if(backdrop.begin(), backdrop.end(),
                                [](const glrec::Call& c) { return c.name == "glLoadIdentity"; }),
                  TILE_COUNT);
    }
}

TEST_F(TilesTest, TiltAdvancesInSinglePrecisionOverTheCycle)
{
    float expected = 180.0f;
    for (int m = 1; m <= 100; m++) {
        glrec::Reset();
        ASSERT_EQ(DrawFrame(), 1);
        ASSERT_EQ(glrec::Calls()[3].args[0], double(expected)) << m;
        expected = float(double(expected) + double(0.87f));
    }
    EXPECT_EQ(rotationAngle, expected);
}

TEST_F(TilesTest, LastCycleEndsTheShowAndNothingBeyondIsBound)
{
    incomingPicture = 21;
    backdropPicture = 20;
    stepCounter = 80000 - 128;
    ASSERT_EQ(DrawFrame(), 1);
    EXPECT_EQ(incomingPicture, 22);
    EXPECT_EQ(backdropPicture, 21);
    EXPECT_EQ(fake::CallNames({"PostQuitMessage"}).size(), 1u);
    EXPECT_EQ(fake::Calls().back().args, "0");

    glrec::Reset();
    fake::SetClock(1000000);
    EXPECT_EQ(DrawFrame(), 1);
    EXPECT_TRUE(glrec::Binds().empty());
}

TEST_F(TilesTest, WholeShowHasTwentyOneCyclesAndTwentyHolds)
{
    glrec::SetLogging(false);
    int holds = 0;
    uint32_t lastMark = 0;
    int frames = 0;
    while (fake::CallNames({"PostQuitMessage"}).empty()) {
        ASSERT_EQ(incomingPicture - backdropPicture, 1);
        ASSERT_LT(frames, 21 * 625 + 10);
        fake::AdvanceClock(1);
        size_t before = glrec::Count("glClear");
        ASSERT_EQ(DrawFrame(), 1);
        if (glrec::Count("glClear") != before)
            frames++;
        if (holdUntilMs != lastMark) {
            holds++;
            lastMark = holdUntilMs;
            fake::SetClock(holdUntilMs + 1);
        }
    }
    EXPECT_EQ(frames, 21 * 625);
    EXPECT_EQ(holds, 20);
    for (GLuint name : glrec::Binds()) {
        ASSERT_GE(name, 100u);
        ASSERT_LE(name, 121u);
    }
}

}  // namespace
