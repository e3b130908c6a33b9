// The one pixel format a backend's window offers: double-buffered RGBA of
// up to `colorBits`, up to `depthBits` of depth, no alpha, accumulation,
// stencil or auxiliary buffers. Whether a request is met by it.
#ifndef TELVO_WINAPI_PIXEL_FORMAT_H
#define TELVO_WINAPI_PIXEL_FORMAT_H

#include "platform.h"

namespace telvo::winapi {

inline bool OffersPixelFormat(const PIXELFORMATDESCRIPTOR& want, int colorBits, int depthBits)
{
    constexpr DWORD kSupportedFlags = PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    return want.iPixelType == PFD_TYPE_RGBA && (want.dwFlags & ~kSupportedFlags) == 0 &&
           (want.dwFlags & PFD_SUPPORT_OPENGL) && want.cColorBits <= colorBits && want.cDepthBits <= depthBits &&
           want.cAlphaBits == 0 && want.cAccumBits == 0 && want.cAccumRedBits == 0 && want.cAccumGreenBits == 0 &&
           want.cAccumBlueBits == 0 && want.cAccumAlphaBits == 0 && want.cStencilBits == 0 && want.cAuxBuffers == 0 &&
           want.iLayerType == PFD_MAIN_PLANE;
}

}  // namespace telvo::winapi

#endif
