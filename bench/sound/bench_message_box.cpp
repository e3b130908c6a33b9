// The benchmarks run the kit without the windowing layer; a failure the kit
// reports is printed instead of shown.
#include "platform.h"

#include <cstdio>

extern "C" int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}
