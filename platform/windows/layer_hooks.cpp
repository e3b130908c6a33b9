/*
 * Holds the hooks in a function-local static, built on first use, so start-up code can set them.
 */
#include "layer_hooks.h"

namespace telvo::windows {
namespace {

LayerHooks& TheHooks()
{
    static LayerHooks hooks;
    return hooks;
}

}  // namespace

void SetLayerHooks(const LayerHooks& hooks) { TheHooks() = hooks; }

const LayerHooks& Hooks() { return TheHooks(); }

}  // namespace telvo::windows
