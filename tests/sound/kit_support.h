// Driving the kit through its operations the way the program does.
#ifndef TELVO_TESTS_SOUND_KIT_SUPPORT_H
#define TELVO_TESTS_SOUND_KIT_SUPPORT_H

#include "capture_output.h"

#include <cstddef>
#include <string>
#include <vector>

namespace soundtest {

// What one SSND_PlayMPG or SSND_Poll handed to the device.
struct Handed {
    int buffers = 0;
    std::size_t bytes = 0;
};

// SSND_Init(1), SSND_GetCaps and SSND_PrepareMPG with the program's values
// (only the buffer size may differ).
void Prepare(const std::string& path, int bufferSize = 60000);

// SSND_PlayMPG, then polls until a poll hands nothing over; returns what
// each call handed (SSND_PlayMPG first, the empty poll last).
std::vector<Handed> PlayToEnd(Capture& capture);

// One call's effect on the capture.
Handed Measure(Capture& capture, int (*operation)());

}  // namespace soundtest

#endif
