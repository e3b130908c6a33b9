// Linked into telvo-unpaced, the program for the tests and benchmarks that
// run the show as fast as it draws: the layer's hook lifts the pace of 60
// frames a second and the retrace wait before main() runs. Nothing else
// differs from telvo.
#include "layer_hooks.h"

namespace {

const bool lifted = [] {
    telvo::sdl::LayerHooks hooks;
    hooks.unpaced = true;
    telvo::sdl::SetLayerHooks(std::move(hooks));
    return true;
}();

}  // namespace
