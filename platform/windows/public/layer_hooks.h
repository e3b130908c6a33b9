// The Windows backend's test seam: what a test build of the program sets
// before WinMain runs (tests/unpaced). The program sets none of it and the
// backend then behaves as it always does.
#ifndef TELVO_WINDOWS_LAYER_HOOKS_H
#define TELVO_WINDOWS_LAYER_HOOKS_H

namespace telvo::windows {

struct LayerHooks {
    // Swaps present as fast as the driver lets them, with swap interval 0
    // and no deadlines: for the benchmarks that measure what the program
    // can draw.
    bool unpaced = false;
};

void SetLayerHooks(const LayerHooks& hooks);
const LayerHooks& Hooks();

}  // namespace telvo::windows

#endif
