#include "runtime_startup.h"

#include "platform_state.h"
#include "x11_display_guard.h"

namespace telvo::sdl {

void StartRuntime()
{
    StartDisplayGuard();
    CatchCloseSignals(OnCloseSignal);
}

}  // namespace telvo::sdl
