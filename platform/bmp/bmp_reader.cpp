#include "platform.h"

#include <cstdio>

PictureImage* LoadBmpImage(const char* name)
{
    char text[512];
    std::snprintf(text, sizeof text, "Failed to open DIB file %s.\n", name);
    MessageBoxA(GetFocus(), text, "Error", MB_OK);
    return nullptr;
}
