#include "layer_hooks.h"

namespace telvo::sdl {
namespace {

LayerHooks& TheHooks()
{
    static LayerHooks* hooks = new LayerHooks;  // outlives every exit handler
    return *hooks;
}

}  // namespace

void SetLayerHooks(LayerHooks hooks) { TheHooks() = std::move(hooks); }

const LayerHooks& Hooks() { return TheHooks(); }

}  // namespace telvo::sdl
