#include "fitted_area.h"

#include <cstdint>

namespace telvo::winapi {

FittedRect FitClientArea(int clientWidth, int clientHeight, int drawableWidth, int drawableHeight)
{
    if (clientWidth <= 0 || clientHeight <= 0)
        return {0, 0, drawableWidth, drawableHeight};
    int64_t cw = clientWidth, ch = clientHeight, dw = drawableWidth, dh = drawableHeight;
    FittedRect r;
    if (dw * ch > dh * cw) {  // wider than the client area: bars left and right
        r.height = drawableHeight;
        r.width = static_cast<int>((dh * cw + ch / 2) / ch);
    } else {  // narrower or the same shape: bars above and below, if any
        r.width = drawableWidth;
        r.height = static_cast<int>((dw * ch + cw / 2) / cw);
    }
    r.x = (drawableWidth - r.width) / 2;
    r.y = (drawableHeight - r.height) / 2;
    return r;
}

}  // namespace telvo::winapi
