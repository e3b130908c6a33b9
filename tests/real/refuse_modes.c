/* Preloaded into the program by the real runs: the X server's display-mode
 * switch fails, as it can on a real card, although the mode is listed. */
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

Status XRRSetCrtcConfig(Display* dpy, XRRScreenResources* resources, RRCrtc crtc, Time timestamp, int x, int y,
                        RRMode mode, Rotation rotation, RROutput* outputs, int noutputs)
{
    (void)dpy, (void)resources, (void)crtc, (void)timestamp, (void)x, (void)y;
    (void)mode, (void)rotation, (void)outputs, (void)noutputs;
    return RRSetConfigFailed;
}
