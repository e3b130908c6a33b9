// The runtime start-up of a windowed program: set up what the platform layer
// needs before anything else runs, then hand over to WinMain and end the
// process through the normal exit processing with its result.
#include "platform.h"
#include "runtime_startup.h"

int main()
{
    if (!telvo::sdl::StartProgram())
        return 1;
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW);
}
