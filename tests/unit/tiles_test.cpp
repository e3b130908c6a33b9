// The tile field and the frame renderer: the generated field, the motion of
// one frame, the hold between pictures, the picture switch and the end.
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"
#include "recorded_frame.h"
#include "test_support.h"
#include "tiles.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    // Draws one frame and reads it back as a scene.
    ::testing::AssertionResult DrawAndRead(scene::Frame* frame)
    {
        glrec::Reset();
        if (DrawFrame() != 1)
            return ::testing::AssertionFailure() << "DrawFrame did not return 1";
        return scene::ReadFrame(glrec::Calls(), frame);
    }
};

// Flight vectors of the first tiles, and what the first frame makes of them.
struct Flight {
    int k;
    float x, y, z;                 // flight, and the offset before the first frame
    float afterX, afterY, afterZ;  // offset after it: (80000 - k) x flight x 0.0000125
};
const Flight kFlights[] = {
    {0, -1.59f, -1.33f, -1.34f, -1.59f, -1.33f, -1.34f},
    {1, -1.0f, 1.69f, 0.76f, -0.999987483f, 1.68997872f, 0.759990513f},
    {2, 0.78f, -0.42f, 0.38f, 0.779980421f, -0.419989526f, 0.379990518f},
    {3, -1.36f, -0.95f, 0.55f, -1.35994899f, -0.949964404f, 0.549979389f},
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
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(f.k);
        EXPECT_FLOAT_EQ(tileField[f.k].flight.x, f.x);
        EXPECT_FLOAT_EQ(tileField[f.k].flight.y, f.y);
        EXPECT_FLOAT_EQ(tileField[f.k].flight.z, f.z);
        EXPECT_FLOAT_EQ(tileField[f.k].offset.x, f.x);
        EXPECT_FLOAT_EQ(tileField[f.k].offset.y, f.y);
        EXPECT_FLOAT_EQ(tileField[f.k].offset.z, f.z);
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
    // 384 draws in all: the generator stands where 384 draws from 1 leave it.
    EXPECT_EQ(randomState, 484391809u);
}

TEST_F(TilesTest, FirstFrameDrawsTheScatteredTilesTurnedHalfway)
{
    scene::Frame frame;
    ASSERT_TRUE(DrawAndRead(&frame));
    EXPECT_EQ(frame.clearMask, GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(frame.camera, (std::vector<double>{0.0, 0.0, -2.5}));
    EXPECT_EQ(frame.tilt, (std::vector<double>{180.0, 1.0, 0.0, 0.0}));
    EXPECT_EQ(frame.incoming.target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(frame.incoming.texture, 101u);
    EXPECT_EQ(frame.backdrop.target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(frame.backdrop.texture, 100u);

    // Each incoming tile moves by its offset, which is still the flight
    // vector itself, with no reset between tiles; each backdrop tile
    // stands alone at depth 2.5.
    for (int k = 0; k < TILE_COUNT; k++) {
        SCOPED_TRACE(k);
        const scene::Tile& in = frame.incoming.tiles[k];
        EXPECT_FALSE(in.identity);
        ASSERT_EQ(in.translation.size(), 3u);
        EXPECT_EQ(float(in.translation[0]), tileField[k].flight.x);
        EXPECT_EQ(float(in.translation[1]), tileField[k].flight.y);
        EXPECT_EQ(float(in.translation[2]), tileField[k].flight.z);
        EXPECT_TRUE(frame.backdrop.tiles[k].identity);
        EXPECT_EQ(frame.backdrop.tiles[k].translation, (std::vector<double>{0.0, 0.0, -2.5}));
    }

    EXPECT_EQ(stepCounter, 128);
    EXPECT_EQ(rotationAngle, 180.869995f);  // 180 + 0.87 in single precision
    for (const Flight& f : kFlights) {
        SCOPED_TRACE(f.k);
        EXPECT_FLOAT_EQ(tileField[f.k].offset.x, f.afterX);
        EXPECT_FLOAT_EQ(tileField[f.k].offset.y, f.afterY);
        EXPECT_FLOAT_EQ(tileField[f.k].offset.z, f.afterZ);
    }
}

TEST_F(TilesTest, TileQuadsCoverTheGridAndTheWholeTexture)
{
    scene::Frame frame;
    ASSERT_TRUE(DrawAndRead(&frame));
    // Tile k = 16 r + c, column 0 at the right: its corners top left, top
    // right, bottom right, bottom left.
    struct Row {
        int k;
        double sLeft, sRight, tTop, tBottom;
        double xLeft, xRight, yTop, yBottom;
    };
    const Row rows[] = {
        {0, 0.9375, 1.0, 1.0, 0.875, 1.175, 1.35, 0.93, 0.68},        // top right
        {15, 0.0, 0.0625, 1.0, 0.875, -1.45, -1.275, 0.93, 0.68},     // top left
        {17, 0.875, 0.9375, 0.875, 0.75, 1.0, 1.175, 0.68, 0.43},     // row 1, column 1
        {112, 0.9375, 1.0, 0.125, 0.0, 1.175, 1.35, -0.82, -1.07},    // bottom right
        {127, 0.0, 0.0625, 0.125, 0.0, -1.45, -1.275, -0.82, -1.07},  // bottom left
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.k);
        const scene::Corner want[4] = {{r.sLeft, r.tTop, r.xLeft, r.yTop, 0},
                                       {r.sRight, r.tTop, r.xRight, r.yTop, 0},
                                       {r.sRight, r.tBottom, r.xRight, r.yBottom, 0},
                                       {r.sLeft, r.tBottom, r.xLeft, r.yBottom, 0}};
        for (int v = 0; v < 4; v++) {
            SCOPED_TRACE(v);
            const scene::Corner& got = frame.incoming.tiles[r.k].corners[v];
            EXPECT_FLOAT_EQ(float(got.s), float(want[v].s));
            EXPECT_FLOAT_EQ(float(got.t), float(want[v].t));
            EXPECT_NEAR(got.x, want[v].x, 1e-6);
            EXPECT_NEAR(got.y, want[v].y, 1e-6);
            EXPECT_EQ(got.z, 0.0);
        }
    }
    // No tile reaches beyond the grid or the texture, and the backdrop is
    // cut into the very same quads.
    for (int k = 0; k < TILE_COUNT; k++) {
        SCOPED_TRACE(k);
        for (const scene::Corner& c : frame.incoming.tiles[k].corners) {
            EXPECT_GE(c.x, -1.45 - 1e-6);
            EXPECT_LE(c.x, 1.35 + 1e-6);
            EXPECT_GE(c.y, -1.07 - 1e-6);
            EXPECT_LE(c.y, 0.93 + 1e-6);
            EXPECT_GE(c.s, 0.0);
            EXPECT_LE(c.s, 1.0);
            EXPECT_GE(c.t, 0.0);
            EXPECT_LE(c.t, 1.0);
        }
        for (int v = 0; v < 4; v++) {
            const scene::Corner& a = frame.incoming.tiles[k].corners[v];
            const scene::Corner& b = frame.backdrop.tiles[k].corners[v];
            EXPECT_TRUE(a.s == b.s && a.t == b.t && a.x == b.x && a.y == b.y && a.z == b.z) << "corner " << v;
        }
    }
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
    scene::Frame frame;
    EXPECT_TRUE(DrawAndRead(&frame));
    EXPECT_EQ(stepCounter, steps + 128);
}

TEST_F(TilesTest, HoldStartsOneFrameAfterTheSwitch)
{
    RunFrames(624);
    EXPECT_EQ(stepCounter, 624 * 128);
    EXPECT_EQ(incomingPicture, 1);

    // The 625th frame switches; the hold is only armed, not started.
    fake::SetClock(20000);
    scene::Frame frame;
    ASSERT_TRUE(DrawAndRead(&frame));
    EXPECT_EQ(holdPending, 1);
    EXPECT_EQ(holdUntilMs, 0u);
    EXPECT_EQ(backdropPicture, 1);
    EXPECT_EQ(incomingPicture, 2);
    EXPECT_EQ(stepCounter, 0);
    EXPECT_EQ(rotationAngle, 0.0f);
    // In the switch frame the backdrop is drawn untranslated (so unseen).
    for (int k = 0; k < TILE_COUNT; k++)
        EXPECT_TRUE(frame.backdrop.tiles[k].translation.empty()) << k;

    // The next frame draws picture 2 in front of picture 1 at angle 0,
    // nearly closed, then starts the hold from a second clock reading.
    fake::SetClock(30000);
    fake::SetClockStep(3);
    ASSERT_TRUE(DrawAndRead(&frame));
    EXPECT_EQ(frame.incoming.texture, 102u);
    EXPECT_EQ(frame.backdrop.texture, 101u);
    EXPECT_EQ(frame.tilt[0], 0.0);
    EXPECT_EQ(holdPending, 0);
    EXPECT_EQ(holdUntilMs, 30003u + 7000u);
    // Tile 0 at its last offset of the cycle before: flight x 128 x 0.0000125.
    const std::vector<double>& first = frame.incoming.tiles[0].translation;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FLOAT_EQ(float(first[0]), -0.00254400005f);
    EXPECT_FLOAT_EQ(float(first[1]), -0.00212799991f);
    EXPECT_FLOAT_EQ(float(first[2]), -0.00214399979f);
    // Backdrop back at depth 2.5.
    EXPECT_EQ(frame.backdrop.tiles[0].translation, (std::vector<double>{0.0, 0.0, -2.5}));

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
    scene::Frame frame;
    EXPECT_TRUE(DrawAndRead(&frame));
}

TEST_F(TilesTest, BackdropStepsBackAndTheTiltTurnsFrameByFrame)
{
    // Frame m of the first cycle: the backdrop's depth, and the tilt summed
    // in single precision from 180 (not 180 + (m - 1) x 0.87).
    struct Row {
        int frame;
        double z;
        float tilt;
    };
    const Row rows[] = {{1, -2.5, 180.0f},        {2, -2.5, 180.869995f},   {3, -2.5, 181.73999f},
                        {78, -2.5, 246.989624f},  {79, -3.5, 247.859619f},  {100, -3.5, 266.129517f},
                        {156, -3.5, 314.849243f}, {157, -4.5, 315.719238f}, {235, -5.5, 383.578857f},
                        {313, -6.5, 451.438477f}, {391, -7.5, 519.298096f}, {469, -8.5, 587.157715f},
                        {546, -8.5, 654.147339f}, {547, -9.5, 655.017334f}, {624, -9.5, 722.006958f}};
    int drawn = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frame);
        RunFrames(r.frame - 1 - drawn);
        scene::Frame frame;
        ASSERT_TRUE(DrawAndRead(&frame));
        drawn = r.frame;
        EXPECT_EQ(frame.tilt, (std::vector<double>{r.tilt, 1.0, 0.0, 0.0}));
        // The backdrop is drawn flat and upright: a fresh identity per tile.
        for (const scene::Tile& tile : frame.backdrop.tiles) {
            EXPECT_TRUE(tile.identity);
            EXPECT_EQ(tile.translation, (std::vector<double>{0.0, 0.0, r.z}));
        }
    }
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

}  // namespace
