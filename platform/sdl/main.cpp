// The runtime start-up of a windowed program: set up what the platform layer
// needs before anything else runs, then hand over to WinMain and end the
// process through the normal exit processing with its result.
#include "platform.h"
#include "platform_state.h"
#include "runtime_startup.h"

#include <cstdio>
#include <string>

int main()
{
    telvo::sdl::StartRuntime();
    // A Windows program always has a desktop to show itself on. Here there
    // may be none, and nothing the program would do then (ask about a
    // window, fail to make one) tells the user why.
    if (!telvo::sdl::EnsureVideo()) {
        if (std::string refusal = telvo::sdl::DisplayRefusal(); !refusal.empty())
            std::fprintf(stderr, "telvo: %s\n", refusal.c_str());
        else
            std::fprintf(stderr, "telvo: cannot open a display: %s\n", telvo::sdl::WhyNoDisplay().c_str());
        return 1;
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW);
}
