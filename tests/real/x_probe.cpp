// Looks at and pokes the X server the way a user or a window manager would,
// for the real-run tests:
//   x_probe find NAME      ids of mapped top-level windows titled NAME (a
//                          window manager's frame: the client inside it)
//   x_probe geometry ID    "x y width height" of a window, on the root
//   x_probe top            id of the top-most mapped top-level window
//   x_probe close ID       ask the window to close (WM_DELETE_WINDOW), as a
//                          window manager does when its close button is hit
//   x_probe cursor         "hidden" or "shown": the pointer's cursor image
//   x_probe pixels ID RRGGBB
//                          what the window shows: "CHECKSUM PERMILLE", a
//                          checksum of its pixels and the share of them (per
//                          thousand) that have the colour RRGGBB
// Exit status 1 when nothing matched, 2 on usage or connection errors.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string NameOf(Display* dpy, Window w)
{
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!name.empty())
            return name;
    }
    char* legacy = nullptr;
    if (XFetchName(dpy, w, &legacy) && legacy) {
        name = legacy;
        XFree(legacy);
    }
    return name;
}

std::vector<Window> MappedTopLevels(Display* dpy)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> result;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return result;
    for (unsigned i = 0; i < n; ++i) {  // bottom to top
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
            result.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return result;
}

// The mapped windows directly inside w: a window manager's frame holds its
// client there.
std::vector<Window> MappedChildren(Display* dpy, Window w)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> result;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
        return result;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
            result.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return result;
}

Window ParseId(const char* s) { return static_cast<Window>(std::strtoul(s, nullptr, 0)); }

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x_probe: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    std::string cmd = argv[1];
    int status = 1;

    if (cmd == "find" && argc == 3) {
        // A window manager's frame holds its client inside unnamed windows
        // of its own: one level down under most, two under kwin (frame,
        // then wrapper).
        constexpr int kFrameDepth = 3;
        for (Window w : MappedTopLevels(dpy)) {
            std::vector<Window> level{w};
            for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
                std::vector<Window> unnamed;
                for (Window c : level) {
                    std::string name = NameOf(dpy, c);
                    if (name == argv[2]) {
                        std::printf("0x%lx\n", c);
                        status = 0;
                    } else if (name.empty()) {
                        for (Window child : MappedChildren(dpy, c))
                            unnamed.push_back(child);
                    }
                }
                level = std::move(unnamed);
            }
        }
    } else if (cmd == "top" && argc == 2) {
        auto windows = MappedTopLevels(dpy);
        if (!windows.empty()) {
            std::printf("0x%lx\n", windows.back());
            status = 0;
        }
    } else if (cmd == "geometry" && argc == 3) {
        Window w = ParseId(argv[2]), child;
        XWindowAttributes a;
        int x, y;
        if (XGetWindowAttributes(dpy, w, &a) &&
            XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) {
            std::printf("%d %d %d %d\n", x, y, a.width, a.height);
            status = 0;
        }
    } else if (cmd == "close" && argc == 3) {
        Window w = ParseId(argv[2]);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(dpy, w, False, NoEventMask, &e))
            status = 0;
        XSync(dpy, False);
    } else if (cmd == "cursor" && argc == 2) {
        int eventBase, errorBase;
        if (XFixesQueryExtension(dpy, &eventBase, &errorBase)) {
            if (XFixesCursorImage* img = XFixesGetCursorImage(dpy)) {
                bool visible = false;
                for (int i = 0; i < img->width * img->height; ++i)
                    if ((img->pixels[i] >> 24) & 0xff)
                        visible = true;
                std::printf("%s\n", visible ? "shown" : "hidden");
                XFree(img);
                status = 0;
            }
        }
    } else if (cmd == "pixels" && argc == 4) {
        Window w = ParseId(argv[2]);
        unsigned long colour = std::strtoul(argv[3], nullptr, 16);
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, w, &a) && a.width > 0 && a.height > 0) {
            if (XImage* image = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
                unsigned long long sum = 1469598103934665603ull, matching = 0;
                for (int y = 0; y < a.height; ++y) {
                    for (int x = 0; x < a.width; ++x) {
                        unsigned long p = XGetPixel(image, x, y) & 0xffffff;
                        sum = (sum ^ p) * 1099511628211ull;
                        if (p == colour)
                            ++matching;
                    }
                }
                std::printf("%016llx %llu\n", sum, matching * 1000 / (unsigned long long)(a.width * a.height));
                XDestroyImage(image);
                status = 0;
            }
        }
    } else {
        status = 2;
    }
    XCloseDisplay(dpy);
    return status;
}
