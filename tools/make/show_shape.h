// What telvo-make fills: the slots of the show's picture list and the
// show's fixed length, both from the slide show's own constants.
#ifndef TELVO_MAKE_SHOW_SHAPE_H
#define TELVO_MAKE_SHOW_SHAPE_H

#include "frame_pacer.h"
#include "pictures.h"
#include "tiles.h"

#include <cstdint>
#include <string>

namespace telvo::make {

// Slot 0 is only ever the first backdrop; slots 1 to 3 are the title cards.
constexpr int kBlackSlot = 0;
constexpr int kPresenterSlot = 1;
constexpr int kSubtitleSlot = 2;
constexpr int kTitleSlot = 3;
constexpr int kFirstPhotoSlot = 4;
constexpr int kPhotoSlots = PICTURE_COUNT - kFirstPhotoSlot;

// The soundtrack's rate, and the show's length in its samples: a cycle of
// drawn frames for each picture after the first, at the pace the show was
// made for, and a hold after every switch but the last, which ends it.
constexpr int kSampleRate = 44100;
constexpr std::int64_t kShowDrawnFrames = std::int64_t(PICTURE_COUNT - 1) * (CYCLE_STEPS / TILE_COUNT);
constexpr std::int64_t kShowHolds = PICTURE_COUNT - 2;
constexpr std::int64_t kShowSamples =
    kShowDrawnFrames * kSampleRate / pace::kShowFramesPerSecond + kShowHolds * HOLD_MS * kSampleRate / 1000;
static_assert(kShowDrawnFrames * kSampleRate % pace::kShowFramesPerSecond == 0, "a whole number of samples");
constexpr double kShowSeconds = double(kShowSamples) / kSampleRate;

// The tile grid spans 2.8 x 2.0 units: the shape a picture has on screen,
// whatever the size of its texture.
constexpr double kScreenAspect = 2.8 / 2.0;

// The file name of slot `slot` in the show's data folder ("01empty.bitmap").
std::string SlotFileName(int slot);

// "5:58" for 358.75 s.
std::string MinutesSeconds(double seconds);

}  // namespace telvo::make

#endif
