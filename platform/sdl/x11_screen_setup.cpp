/*
 * Records, changes and restores CRTC configurations through XRandR. RecordScreen fills a
 * ScreenSetup that RestoreScreen later compares with the live state, and SwitchFirstOutput changes
 * the mode of a single CRTC without resizing the root window. Callers must record before they
 * switch, since the switch keeps no copy of the old mode. Replies allocated by Xlib are held in
 * unique_ptrs that call the matching XRRFree function.
 */
#include "x11_screen_setup.h"

#include <cmath>
#include <memory>
#include <optional>

namespace telvo::sdl::x11 {
namespace {

struct FreeResources {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct FreeCrtc {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
struct FreeOutput {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
using Resources = std::unique_ptr<XRRScreenResources, FreeResources>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, FreeCrtc>;
using OutputInfo = std::unique_ptr<XRROutputInfo, FreeOutput>;

bool HasRandr(Display* dpy)
{
    int eventBase, errorBase;
    return XRRQueryExtension(dpy, &eventBase, &errorBase);
}

// The root window's size now; Xlib's DisplayWidth() keeps the size the
// connection started with.
void RootSize(Display* dpy, int& width, int& height)
{
    ::Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

// Frames a second of a mode, as the monitor would run it.
double RefreshOf(const XRRModeInfo& m)
{
    // The rate is the dot clock over all dots of a frame, blanking included: 148500000 / (2200 *
    // 1125) = 60. An interlaced field carries half the lines, so 74250000 / (2200 * 562.5) is 60
    // as well. Zero totals give 0 instead of a division by zero.
    double lines = m.vTotal;
    if (m.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (m.modeFlags & RR_Interlace)
        lines /= 2;
    return m.hTotal && lines > 0 ? static_cast<double>(m.dotClock) / (m.hTotal * lines) : 0;
}

const XRRModeInfo* ModeInfo(const XRRScreenResources& res, RRMode id)
{
    for (int i = 0; i < res.nmode; ++i)
        if (res.modes[i].id == id)
            return &res.modes[i];
    return nullptr;
}

// SDL's order of displays: the primary output first, then the others as
// the server lists them; only connected outputs that are lit count.
std::optional<RROutput> FirstOutput(Display* dpy, const XRRScreenResources& res)
{
    auto lit = [&](RROutput id) {
        OutputInfo info(XRRGetOutputInfo(dpy, const_cast<XRRScreenResources*>(&res), id));
        return info && info->connection == RR_Connected && info->crtc != None;
    };
    RROutput primary = XRRGetOutputPrimary(dpy, DefaultRootWindow(dpy));
    // A primary output that is unplugged or dark is passed over, and the search goes on through
    // the list.
    if (primary != None && lit(primary))
        return primary;
    for (int i = 0; i < res.noutput; ++i)
        if (lit(res.outputs[i]))
            return res.outputs[i];
    return std::nullopt;
}

}  // namespace

bool RecordScreen(Display* dpy, ScreenSetup& setup)
{
    if (!HasRandr(dpy))
        return false;
    Resources res(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
    if (!res)
        return false;
    int screen = DefaultScreen(dpy);
    RootSize(dpy, setup.width, setup.height);
    // The millimetres date from when the connection was opened, unlike the live pixel size read
    // above.
    setup.widthMm = DisplayWidthMM(dpy, screen);
    setup.heightMm = DisplayHeightMM(dpy, screen);
    // The same setup may be filled again, as the display guard does each time it is armed, so old
    // entries go first.
    setup.crtcs.clear();
    for (int i = 0; i < res->ncrtc; ++i) {
        CrtcInfo info(XRRGetCrtcInfo(dpy, res.get(), res->crtcs[i]));
        if (!info)
            continue;
        // A CRTC that is off is recorded too, with no mode and no outputs, so that a restore can
        // turn it off again. The outputs are copied because info is freed at the end of each pass.
        setup.crtcs.push_back({res->crtcs[i], info->x, info->y, info->mode, info->rotation,
                               std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
    }
    return true;
}

void RestoreScreen(Display* dpy, const ScreenSetup& setup)
{
    ::Window root = DefaultRootWindow(dpy);
    int width, height;
    RootSize(dpy, width, height);
    // The server rejects a CRTC that reaches outside the screen, and a screen too small for its
    // active CRTCs. So going from 1024x768 back to 1920x1080 sets the size before the CRTCs, and
    // going from 2560x1440 back to 1920x1080 sets it after them.
    bool growScreen = setup.width > width || setup.height > height;
    bool resizeScreen = setup.width != width || setup.height != height;
    if (growScreen)
        XRRSetScreenSize(dpy, root, setup.width, setup.height, setup.widthMm, setup.heightMm);
    if (Resources res{XRRGetScreenResourcesCurrent(dpy, root)}) {
        for (const CrtcSetup& c : setup.crtcs) {
            CrtcInfo now(XRRGetCrtcInfo(dpy, res.get(), c.crtc));
            // Skipping CRTCs that already match spares their monitors a needless mode set. One
            // that can't be read counts as different and is written.
            bool same = now && now->mode == c.mode && now->x == c.x && now->y == c.y && now->rotation == c.rotation;
            if (same)
                continue;
            XRRSetCrtcConfig(dpy, res.get(), c.crtc, CurrentTime, c.x, c.y, c.mode, c.rotation,
                             const_cast<RROutput*>(c.outputs.data()), static_cast<int>(c.outputs.size()));
        }
    }
    if (resizeScreen && !growScreen)
        XRRSetScreenSize(dpy, root, setup.width, setup.height, setup.widthMm, setup.heightMm);
    XSync(dpy, False);
}

bool SwitchFirstOutput(Display* dpy, int width, int height, int refreshHz, OutputArea& area)
{
    if (!HasRandr(dpy))
        return false;
    Resources res(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
    if (!res)
        return false;
    std::optional<RROutput> output = FirstOutput(dpy, *res);
    if (!output)
        return false;
    OutputInfo out(XRRGetOutputInfo(dpy, res.get(), *output));
    if (!out)
        return false;
    CrtcInfo crtc(XRRGetCrtcInfo(dpy, res.get(), out->crtc));
    if (!crtc)
        return false;

    const XRRModeInfo* best = nullptr;
    for (int i = 0; i < out->nmode; ++i) {
        const XRRModeInfo* m = ModeInfo(*res, out->modes[i]);
        if (!m || static_cast<int>(m->width) != width || static_cast<int>(m->height) != height)
            continue;
        // The strict comparison lets the mode listed first win a tie: for 60 Hz, 50 and 70 are
        // equally near.
        if (!best || std::abs(RefreshOf(*m) - refreshHz) < std::abs(RefreshOf(*best) - refreshHz))
            best = m;
    }
    if (!best)
        return false;

    // Modes are sized before rotation: 1920x1080 on an output turned by 90 degrees covers an area
    // 1080 wide and 1920 high.
    bool sideways = crtc->rotation & (RR_Rotate_90 | RR_Rotate_270);
    area = {crtc->x, crtc->y, sideways ? height : width, sideways ? width : height};
    if (crtc->mode == best->id)
        return true;
    // Passing all the CRTC's present outputs keeps any that mirror this one lit.
    Status status = XRRSetCrtcConfig(dpy, res.get(), out->crtc, CurrentTime, crtc->x, crtc->y, best->id, crtc->rotation,
                                     crtc->outputs, crtc->noutput);
    if (status != RRSetConfigSuccess)
        return false;
    CrtcInfo now(XRRGetCrtcInfo(dpy, res.get(), out->crtc));
    return now && now->mode == best->id;
}

}  // namespace telvo::sdl::x11
