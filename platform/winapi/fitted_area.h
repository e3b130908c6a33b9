// A changed display mode on a screen that keeps its own: the mode's client
// area shown as a monitor in that mode would show it, as large as fits,
// the aspect kept, centred, never stretched.
#ifndef TELVO_WINAPI_FITTED_AREA_H
#define TELVO_WINAPI_FITTED_AREA_H

namespace telvo::winapi {

struct FittedRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a client area of the first size sits when fitted into a drawable of
// the second: scaled to fill it in one direction, the aspect kept, centred
// (an odd margin's extra pixel on the right or at the top).
FittedRect FitClientArea(int clientWidth, int clientHeight, int drawableWidth, int drawableHeight);

}  // namespace telvo::winapi

#endif
