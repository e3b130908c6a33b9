#include "segment_plan.h"

#include "tiles.h"

#include <algorithm>
#include <cstdlib>

namespace telvo::record {
namespace {

// Stretches a worker, on average: enough that the last ones to finish are
// short, few enough that the workers' start and their way through the show
// up to their stretch stay small beside the drawing.
constexpr std::int64_t kStretchesPerJob = 3;
// The shortest stretch, in drawn frames.
constexpr std::int64_t kShortestStretch = 120;

}  // namespace

std::int64_t CycleFrames() { return CYCLE_STEPS / TILE_COUNT; }

std::int64_t HoldFrames(int fps) { return std::int64_t(HOLD_MS) * fps / 1000; }

std::int64_t DisplayFrameOfDrawn(std::int64_t drawn, int fps)
{
    // Each cycle after the first begins with the frame that starts its
    // hold: drawn frame c * CycleFrames() is followed by the hold.
    if (drawn <= 0)
        return 0;
    return drawn + HoldFrames(fps) * ((drawn - 1) / CycleFrames());
}

std::vector<Span> PlanSegments(std::int64_t drawnFrames, std::int64_t frameLimit, int fps, int jobs)
{
    // The drawn frames within the limit, as far as the holds tell: the
    // waits for the sound device can only make them fewer.
    std::int64_t drawn = drawnFrames;
    if (frameLimit > 0) {
        while (drawn > 0 && DisplayFrameOfDrawn(drawn - 1, fps) >= frameLimit)
            --drawn;
    }
    std::int64_t count = std::min<std::int64_t>(std::int64_t(jobs) * kStretchesPerJob, drawn / kShortestStretch);
    std::vector<Span> plan;
    if (count < 2) {
        plan.push_back(Span{0, -1, true, false});
        return plan;
    }
    // Equal stretches, each cut moved to the nearest start of a cycle when
    // one is close: the picture that comes in is a new picture, a key frame
    // there costs little, and its hold follows.
    std::int64_t length = drawn / count;
    std::int64_t cycle = CycleFrames();
    std::int64_t first = 0;
    for (std::int64_t i = 1; i < count; ++i) {
        std::int64_t cut = drawn * i / count;
        std::int64_t cycleStart = (cut + cycle / 2) / cycle * cycle;
        if (std::llabs(cycleStart - cut) <= length / 4)
            cut = cycleStart;
        if (cut - first < kShortestStretch || drawn - cut < kShortestStretch)
            continue;
        plan.push_back(Span{first, cut, true, false});
        first = cut;
    }
    plan.push_back(Span{first, -1, true, false});
    return plan;
}

}  // namespace telvo::record
