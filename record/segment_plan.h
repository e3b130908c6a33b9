// How a recording in parallel cuts the show into stretches (span.h) for its
// workers: at drawn frames, each stretch's first frame a key frame of its
// own, more stretches than workers so that they stay busy to the end, none
// so short that starting a worker for it costs more than it gains.
#ifndef TELVO_RECORD_SEGMENT_PLAN_H
#define TELVO_RECORD_SEGMENT_PLAN_H

#include "span.h"

#include <cstdint>
#include <vector>

namespace telvo::record {

// The show's drawn frames a cycle (the picture that comes in), and the
// display frames of a hold at `fps`.
std::int64_t CycleFrames();
std::int64_t HoldFrames(int fps);

// About the display frame that shows drawn frame `drawn`: the holds counted,
// not the waits for the sound device, which only ever come on top.
std::int64_t DisplayFrameOfDrawn(std::int64_t drawn, int fps);

// The stretches of pictures for `jobs` workers, in the show's order: the
// first starts at drawn frame 0, each starts where the one before ends, the
// last runs to the end of the show. `drawnFrames`: the show's drawn frames;
// `frameLimit` > 0: only that many display frames are recorded. One stretch
// when the show is too short to share.
std::vector<Span> PlanSegments(std::int64_t drawnFrames, std::int64_t frameLimit, int fps, int jobs);

}  // namespace telvo::record

#endif
