// Linked into telvo-unpaced.exe, the Windows program for the benchmarks
// that measure what it can draw: the backend's hook lifts the show's pace
// from before WinMain runs. Nothing else differs from telvo.exe.
#include "layer_hooks.h"

namespace {

const bool lifted = [] {
    telvo::windows::LayerHooks hooks;
    hooks.unpaced = true;
    telvo::windows::SetLayerHooks(hooks);
    return true;
}();

}  // namespace
