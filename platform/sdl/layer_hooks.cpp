#include "layer_hooks.h"

namespace telvo::sdl {
namespace {

LayerHooks& TheHooks()
{
    static LayerHooks* hooks = new LayerHooks;  // outlives every exit handler
    return *hooks;
}

bool dropped = false;

}  // namespace

void SetLayerHooks(LayerHooks hooks) { TheHooks() = std::move(hooks); }

const LayerHooks& Hooks() { return TheHooks(); }

void DropDrawing(bool drop) { dropped = drop; }

bool DrawingDropped() { return dropped; }

}  // namespace telvo::sdl
