// The sound kit's operations, logged into the fake platform's call log so
// that tests see their order among the window and GL calls.
#include "fake_platform.h"

#include <string>

extern "C" {

int SSND_Init(int mode)
{
    fake::LogCall("SSND_Init", std::to_string(mode));
    return 0;
}

int SSND_GetCaps(void)
{
    fake::LogCall("SSND_GetCaps");
    return 0;
}

int SSND_PrepareMPG(const char* source, long offset, int flags, int bufferSize, int inputKind)
{
    fake::LogCall("SSND_PrepareMPG", std::string(source ? source : "(null)") + "," + std::to_string(offset) + "," +
                                         std::to_string(flags) + "," + std::to_string(bufferSize) + "," +
                                         std::to_string(inputKind));
    return 0;
}

int SSND_PlayMPG(void)
{
    fake::LogCall("SSND_PlayMPG");
    return 0;
}

int SSND_Poll(void)
{
    fake::LogCall("SSND_Poll");
    return 0;
}

int SSND_FreeMPG(void)
{
    fake::LogCall("SSND_FreeMPG");
    return 0;
}

int SSND_Uninit(void)
{
    fake::LogCall("SSND_Uninit");
    return 0;
}
}
