// The pace of presented frames, on a clock of the test's own: the deadline
// schedule, how it takes a late frame and a stall, the holds, the choice of
// the swap interval, and the check that finds a retrace that does not pace.
#include "frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvo::pace {
namespace {

using Micros = FramePacer::Micros;
constexpr Micros kSecond = 1'000'000;
constexpr Micros kFrame = kSecond / 60;  // 16666 us, the floor

// A display loop on made-up time: each frame takes renderUs to draw, then
// sleeps until the pacer lets it swap; a swap by the retrace returns at the
// next refresh of a display of refreshHz (0: returns at once).
struct Loop {
    FramePacer pacer;
    Micros now = 5 * kSecond;
    int refreshHz = 0;
    std::vector<Micros> presented;

    explicit Loop(bool byRetrace, int hz = 0) : pacer(byRetrace), refreshHz(hz) {}

    void Frame(Micros renderUs, bool drawn = true)
    {
        now += renderUs;
        Micros at = pacer.SwapAt(now, drawn);
        EXPECT_GE(at, now) << "a swap is never due before now";
        now = at;
        if (drawn && refreshHz > 0) {
            Micros period = kSecond / static_cast<Micros>(refreshHz);
            now = (now / period + 1) * period;
        }
        if (drawn)
            presented.push_back(now);
        pacer.Swapped(now, drawn);
    }
};

TEST(RetraceInterval, WholeMultiplesOf60HzPaceByTheRetraceAlone)
{
    struct Case {
        int hz, interval;
    } cases[] = {{60, 1}, {59, 1}, {61, 1}, {120, 2}, {119, 2}, {121, 2}, {180, 3}, {240, 4},
                 {0, 0},  {50, 0}, {72, 0}, {75, 0},  {90, 0},  {100, 0}, {144, 0}, {165, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RetraceIntervalFor(c.hz), c.interval) << c.hz << " Hz";
}

TEST(FramePacer, DeadlinesGiveSixtyFramesASecondWithoutDrift)
{
    Loop loop(false);
    for (int i = 0; i < 3601; ++i)
        loop.Frame(2000);  // a minute of fast frames
    const auto& t = loop.presented;
    for (size_t i = 1; i < t.size(); ++i) {
        Micros gap = t[i] - t[i - 1];
        ASSERT_TRUE(gap == kFrame || gap == kFrame + 1) << "frame " << i << " came " << gap << " us after the last";
    }
    EXPECT_EQ(t[60] - t[0], kSecond);
    EXPECT_EQ(t[3600] - t[0], 60 * kSecond) << "rounding must not add up over a minute";
}

TEST(FramePacer, ALateFrameIsCaughtUpOnTheSameSchedule)
{
    Loop loop(false);
    for (int i = 0; i < 10; ++i)
        loop.Frame(1000);
    Micros t0 = loop.presented[0];
    loop.Frame(100'000);  // frame 10 is 83 ms late (a sound poll waiting)
    for (int i = 0; i < 15; ++i)
        loop.Frame(1000);
    const auto& t = loop.presented;
    EXPECT_GT(t[10], t0 + 10 * kSecond / 60);
    // Frames 11 to 15 were due during the wait: they follow at once, and
    // the rest keep the schedule of before.
    for (size_t n = 11; n <= 15; ++n)
        EXPECT_EQ(t[n] - t[n - 1], 1000u) << "frame " << n;
    for (size_t n = 16; n < t.size(); ++n)
        EXPECT_EQ(t[n], t0 + n * kSecond / 60) << "frame " << n;
}

TEST(FramePacer, AStallStartsTheScheduleAfreshInsteadOfABurst)
{
    Loop loop(false);
    for (int i = 0; i < 10; ++i)
        loop.Frame(1000);
    loop.Frame(400'000);  // the window hidden, the machine stalled
    Micros restart = loop.presented.back();
    for (int i = 0; i < 30; ++i)
        loop.Frame(1000);
    const auto& t = loop.presented;
    for (size_t n = 11; n < t.size(); ++n) {
        EXPECT_GE(t[n] - t[n - 1], kFrame) << "frame " << n << " came in a burst after the stall";
        EXPECT_EQ(t[n], restart + (n - 10) * kSecond / 60) << "frame " << n;
    }
}

TEST(FramePacer, ASlowRendererIsNotHeldBackFurther)
{
    Loop loop(false);
    for (int i = 0; i < 50; ++i)
        loop.Frame(25'000);  // 40 frames a second at most
    const auto& t = loop.presented;
    for (size_t n = 1; n < t.size(); ++n)
        EXPECT_EQ(t[n] - t[n - 1], 25'000u) << "frame " << n;
}

TEST(FramePacer, HoldsTakeOneFrameEach)
{
    for (bool byRetrace : {false, true}) {
        SCOPED_TRACE(byRetrace ? "by the retrace" : "by deadlines");
        Loop loop(byRetrace, byRetrace ? 60 : 0);
        for (int i = 0; i < 5; ++i)
            loop.Frame(1000);
        Micros before = loop.now;
        for (int i = 0; i < 60; ++i)
            loop.Frame(100, false);
        Micros held = loop.now - before;
        EXPECT_GE(held, 60 * kFrame - 60 * 100 - kFrame);
        EXPECT_LE(held, 60 * kFrame + kFrame);
    }
}

TEST(FramePacer, ARetraceThatPacesIsLeftAlone)
{
    // 60 Hz with interval 1, or 120 Hz with interval 2: the swap returns at
    // the next 1/60 s refresh, and the pacer adds no wait of its own.
    Loop loop(true, 60);
    for (int i = 0; i < 300; ++i) {
        Micros before = loop.now + 2000;
        loop.Frame(2000);
        EXPECT_LE(loop.now - before, kFrame + 1) << "frame " << i << " was held back";
    }
    EXPECT_TRUE(loop.pacer.ByRetrace());
}

TEST(FramePacer, ARetraceThatDoesNotPaceGivesWayToDeadlines)
{
    // The interval was taken but the swaps return at once (a driver setting
    // overrides it, or there is no retrace): after the check's run of
    // frames, the deadlines hold them to 60 a second.
    Loop loop(true, 0);
    for (int i = 0; i < 200; ++i)
        loop.Frame(2000);
    EXPECT_FALSE(loop.pacer.ByRetrace());
    const auto& t = loop.presented;
    size_t settled = FramePacer::kRetraceCheckFrames + 2;
    ASSERT_LT(settled + 60, t.size());
    EXPECT_LT(t[settled - 2] - t[0], kSecond / 2) << "the first run went unpaced";
    for (size_t n = settled + 1; n < t.size(); ++n) {
        Micros gap = t[n] - t[n - 1];
        EXPECT_TRUE(gap == kFrame || gap == kFrame + 1) << "frame " << n << ": " << gap << " us";
    }
}

TEST(FramePacer, HoldsBetweenFastFramesDoNotTripTheRetraceCheck)
{
    // A 144 Hz display taken for the retrace would be found out by the check;
    // frames at 60 Hz interrupted by holds must not be.
    Loop loop(true, 60);
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 20; ++i)
            loop.Frame(1000);
        for (int i = 0; i < 3; ++i)
            loop.Frame(100, false);
    }
    EXPECT_TRUE(loop.pacer.ByRetrace());
    Loop fast(true, 144);
    for (int i = 0; i < 100; ++i)
        fast.Frame(1000);
    EXPECT_FALSE(fast.pacer.ByRetrace()) << "144 frames a second is not the pace";
}

// The swap intervals asked for, and how the pacer paces, as a backend sets
// them up for a display and a driver.
TEST(SwapPace, AsksForTheIntervalThatGivesThePaceAndFallsBackToDeadlines)
{
    struct Case {
        const char* what;
        int hz;
        SwapMode mode;
        bool driverTakesIntervals;
        std::vector<int> asked;
        bool paced, byRetrace;
    };
    const Case cases[] = {
        {"60 Hz", 60, SwapMode::kRetrace, true, {1}, true, true},
        {"120 Hz", 120, SwapMode::kRetrace, true, {2}, true, true},
        {"144 Hz: the retrace and the deadlines", 144, SwapMode::kRetrace, true, {1}, true, false},
        {"an unknown rate", 0, SwapMode::kRetrace, true, {1}, true, false},
        {"120 Hz, a driver without swap control", 120, SwapMode::kRetrace, false, {2, 1}, true, false},
        {"no retrace to wait for, at 60 Hz", 60, SwapMode::kDeadlines, true, {0}, true, false},
        {"unpaced", 60, SwapMode::kUnpaced, true, {0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwapPace pace;
        std::vector<int> asked;
        auto set = [&](int interval) {
            asked.push_back(interval);
            return c.driverTakesIntervals;
        };
        FramePacer* pacer = pace.For(1, 2, c.hz, c.mode, set);
        EXPECT_EQ(asked, c.asked);
        ASSERT_EQ(pacer != nullptr, c.paced);
        if (pacer) {
            EXPECT_EQ(pacer->ByRetrace(), c.byRetrace);
        }
    }
}

TEST(SwapPace, PlansAnewOnlyWhenTheContextItsDrawableOrTheRateChange)
{
    SwapPace pace;
    int asked = 0;
    auto set = [&](int) {
        ++asked;
        return true;
    };
    FramePacer* first = pace.For(1, 2, 60, SwapMode::kRetrace, set);
    ASSERT_NE(first, nullptr);
    first->Swapped(kSecond, true);
    EXPECT_EQ(pace.For(1, 2, 60, SwapMode::kRetrace, set), first) << "the same schedule goes on";
    EXPECT_EQ(asked, 1);
    struct Change {
        const char* what;
        uintptr_t context, drawable;
        int hz;
    };
    const Change changes[] = {
        {"another rate", 1, 2, 120}, {"another context", 3, 2, 120}, {"another window", 3, 4, 120}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        int before = asked;
        ASSERT_NE(pace.For(c.context, c.drawable, c.hz, SwapMode::kRetrace, set), nullptr);
        EXPECT_EQ(asked, before + 1) << "the interval is asked for again";
    }
}

}  // namespace
}  // namespace telvo::pace
