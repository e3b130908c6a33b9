// The file of a recording in parallel, joined from its workers' files: the
// sound track of the one that recorded the sound, and the pictures of the
// stretches one after another, their packets taken as they are (nothing is
// encoded again) with their time stamps moved to their place in the show.
// What the container then indexes (its cues, its sample tables, the
// durations) is written by its muxer as for a file recorded in one process.
#ifndef TELVO_RECORD_SEGMENT_JOIN_H
#define TELVO_RECORD_SEGMENT_JOIN_H

#include "formats.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telvo::record {

struct JoinPiece {
    std::string path;
    // The display frames it holds: from `firstFrame` up to, not with,
    // `endFrame`, its first packet a key frame showing `firstFrame`.
    std::int64_t firstFrame = 0;
    std::int64_t endFrame = 0;
    // How many frames its encoder decodes ahead of showing (its
    // reordering); the same for every piece.
    std::int64_t pictureDelay = 0;
};

// Writes `out` in `format`: the pictures of `pieces` (in the show's order,
// each starting where the one before ends), at `fps`, and the sound of the
// file `sound`, which ends at `soundEnd` in its stream's time base (-1: as
// its last packet says). False with `error` when a file cannot be read or
// written, or the pieces do not fit together, or when `cancelled` says so.
bool JoinSegments(const std::string& out, const Format& format, int fps, const std::string& sound,
                  std::int64_t soundEnd, const std::vector<JoinPiece>& pieces, const std::function<bool()>& cancelled,
                  std::string* error);

}  // namespace telvo::record

#endif
