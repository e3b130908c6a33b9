/*
 * Keeps one process-wide set of hooks, created on first use, which SetLayerHooks replaces as a
 * whole; the switch for dropping drawing is passed on to winapi.
 */
#include "layer_hooks.h"

#include "windowing.h"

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

void DropDrawing(bool drop) { winapi::SetDrawingDropped(drop); }

bool DrawingDropped() { return winapi::DrawingDropped(); }

}  // namespace telvo::sdl
