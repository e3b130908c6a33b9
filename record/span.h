// What one recording takes of the show, in drawn frames, so that several
// processes can record it together, each a stretch, and their files be
// joined into the one the show gives recorded whole.
#ifndef TELVO_RECORD_SPAN_H
#define TELVO_RECORD_SPAN_H

#include <cstdint>

namespace telvo::record {

// What a recording takes of the show. A recording of the whole show has the
// defaults; one of several processes that record it together takes a
// stretch of its pictures, or its sound.
struct Span {
    // The pictures from the display frame of drawn frame `firstDrawn`
    // (counted from the show's first, 0) up to, not with, the display frame
    // of drawn frame `endDrawn`; -1: to the end of the show, with the frames
    // the display shows while the last sound plays out. The frames between
    // two drawn ones (the holds, the waits for the sound device) belong to
    // the stretch of the drawn frame before them.
    std::int64_t firstDrawn = 0;
    std::int64_t endDrawn = -1;
    bool pictures = true;
    // The sound: always the whole show's.
    bool sound = true;
};

}  // namespace telvo::record

#endif
