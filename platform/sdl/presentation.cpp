// Presenting what the program draws. OpenGL leaves the back buffer undefined
// after a swap, and drivers that flip buffers then show whatever the other
// buffer held: a loop that swaps without drawing (the show's hold between two
// pictures) would flash stale or garbage frames. So every context draws into
// a framebuffer object of its own, sized to the window's drawable, and each
// SwapBuffers copies that whole framebuffer into the back buffer first: the
// screen shows the last frame drawn until another is drawn, whatever the
// driver does with its buffers. A GL without framebuffer objects (and blits)
// gets plain swaps.
#include "platform_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <string>

namespace telvo::sdl {

struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

namespace {

bool MajorVersionAtLeast(int major)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && std::atoi(version) >= major;
}

template <typename F>
bool Load(F& f, const char* name, const char* suffix)
{
    std::string full = std::string(name) + suffix;
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(full.c_str()));
    return f != nullptr;
}

// The calls of GL 3.0 / ARB_framebuffer_object, or of the two EXT extensions
// that came before them (same enums). Null when the GL has neither.
std::unique_ptr<FramebufferCalls> LoadFramebufferCalls()
{
    const char* suffix = nullptr;
    if (MajorVersionAtLeast(3) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) suffix = "";
    else if (SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object") &&
             SDL_GL_ExtensionSupported("GL_EXT_framebuffer_blit"))
        suffix = "EXT";
    if (!suffix) return nullptr;
    auto f = std::make_unique<FramebufferCalls>();
    bool all = Load(f->genFramebuffers, "glGenFramebuffers", suffix) &&
               Load(f->deleteFramebuffers, "glDeleteFramebuffers", suffix) &&
               Load(f->bindFramebuffer, "glBindFramebuffer", suffix) &&
               Load(f->checkFramebufferStatus, "glCheckFramebufferStatus", suffix) &&
               Load(f->framebufferRenderbuffer, "glFramebufferRenderbuffer", suffix) &&
               Load(f->genRenderbuffers, "glGenRenderbuffers", suffix) &&
               Load(f->deleteRenderbuffers, "glDeleteRenderbuffers", suffix) &&
               Load(f->bindRenderbuffer, "glBindRenderbuffer", suffix) &&
               Load(f->renderbufferStorage, "glRenderbufferStorage", suffix) &&
               Load(f->blitFramebuffer, "glBlitFramebuffer", suffix);
    return all ? std::move(f) : nullptr;
}

void DrawableSize(const Window& w, int* width, int* height)
{
    SDL_GL_GetDrawableSize(w.sdl.get(), width, height);
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

// Scissoring also clips blits; the program's own setting is put back after.
class ScissorOff {
public:
    ScissorOff() : was_(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE)
    {
        if (was_) glDisable(GL_SCISSOR_TEST);
    }
    ~ScissorOff()
    {
        if (was_) glEnable(GL_SCISSOR_TEST);
    }
    ScissorOff(const ScissorOff&) = delete;
    ScissorOff& operator=(const ScissorOff&) = delete;

private:
    bool was_;
};

// Copies the source's picture into the target, top edges together (a window
// grows and shrinks at its bottom and right edges).
void CopyTopAligned(const FramebufferCalls& f, GLuint from, int fromW, int fromH, GLuint to, int toH)
{
    f.bindFramebuffer(GL_READ_FRAMEBUFFER, from);
    f.bindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    ScissorOff scissor;
    int dy = toH - fromH;
    f.blitFramebuffer(0, 0, fromW, fromH, 0, dy, fromW, dy + fromH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Makes a framebuffer of width x height with the window's own colour and
// depth resolution; false (and nothing left behind) when the GL refuses it.
bool MakeFramebuffer(const FramebufferCalls& f, const Presentation& like, int width, int height,
                     Presentation& made)
{
    made = Presentation{};
    made.colorFormat = like.colorFormat;
    made.depthFormat = like.depthFormat;
    made.width = width;
    made.height = height;
    f.genFramebuffers(1, &made.framebuffer);
    f.genRenderbuffers(1, &made.color);
    f.genRenderbuffers(1, &made.depth);
    f.bindRenderbuffer(GL_RENDERBUFFER, made.color);
    f.renderbufferStorage(GL_RENDERBUFFER, made.colorFormat, width, height);
    f.bindRenderbuffer(GL_RENDERBUFFER, made.depth);
    f.renderbufferStorage(GL_RENDERBUFFER, made.depthFormat, width, height);
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);
    f.bindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, made.color);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, made.depth);
    if (f.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    f.deleteFramebuffers(1, &made.framebuffer);
    f.deleteRenderbuffers(1, &made.color);
    f.deleteRenderbuffers(1, &made.depth);
    made = Presentation{};
    return false;
}

void DeleteFramebuffer(const FramebufferCalls& f, Presentation& p)
{
    if (!p.framebuffer) return;
    f.deleteFramebuffers(1, &p.framebuffer);
    f.deleteRenderbuffers(1, &p.color);
    f.deleteRenderbuffers(1, &p.depth);
    p.framebuffer = p.color = p.depth = 0;
}

// A new framebuffer starts cleared, like a new window's client area.
void ClearToBlack()
{
    GLfloat colour[4];
    GLfloat depth = 1;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    GLboolean colourMask[4];
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    ScissorOff scissor;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    // The layer's own clear is no frame of the program's.
    bool drawn = DrawnSinceSwap();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetDrawnSinceSwap(drawn);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepth(depth);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
}

}  // namespace

RenderingContext::RenderingContext() = default;
RenderingContext::~RenderingContext() = default;

void SetUpPresentation(RenderingContext& c, Window& w)
{
    if (!c.presentationTried) {
        c.presentationTried = true;
        c.framebufferCalls = LoadFramebufferCalls();
        if (!c.framebufferCalls) return;
        // Resolution as the window's own buffers have it, asked before our
        // framebuffer is bound.
        GLint red = 0, green = 0, blue = 0, depth = 0;
        glGetIntegerv(GL_RED_BITS, &red);
        glGetIntegerv(GL_GREEN_BITS, &green);
        glGetIntegerv(GL_BLUE_BITS, &blue);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        c.presentation.colorFormat = (red <= 5 && green <= 6 && blue <= 5) ? GL_RGB5 : GL_RGB8;
        c.presentation.depthFormat = depth >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
    }
    if (!c.framebufferCalls) return;
    ResizePresentation(c, w);
}

void ResizePresentation(RenderingContext& c, Window& w)
{
    if (!c.framebufferCalls) return;
    const FramebufferCalls& f = *c.framebufferCalls;
    int width = 0, height = 0;
    DrawableSize(w, &width, &height);
    Presentation& p = c.presentation;
    if (p.framebuffer && p.width == width && p.height == height) {
        f.bindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
        return;
    }
    Presentation made;
    if (!MakeFramebuffer(f, p, width, height, made)) {
        // Keep drawing into the old one rather than lose presentation;
        // without any, draw into the window's buffers directly.
        f.bindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
        if (!p.framebuffer) c.framebufferCalls.reset();
        return;
    }
    ClearToBlack();
    if (p.framebuffer) {
        CopyTopAligned(f, p.framebuffer, p.width, p.height, made.framebuffer, made.height);
        DeleteFramebuffer(f, p);
    }
    p = made;
    f.bindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
}

void PresentFrame(RenderingContext& c, Window& w)
{
    if (!c.framebufferCalls || !c.presentation.framebuffer) {
        SDL_GL_SwapWindow(w.sdl.get());
        return;
    }
    const FramebufferCalls& f = *c.framebufferCalls;
    const Presentation& p = c.presentation;
    int width = 0, height = 0;
    DrawableSize(w, &width, &height);
    CopyTopAligned(f, p.framebuffer, p.width, p.height, 0, height);
    SDL_GL_SwapWindow(w.sdl.get());
    f.bindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
}

bool BindPresentedFrameForReading(int* width, int* height)
{
    PlatformState& s = State();
    RenderingContext* c = FindContext(ToHglrc(s.currentContext));
    Window* w = FindWindow(ToHwnd(s.currentDcWindow));
    if (!c || !w) return false;
    if (c->framebufferCalls && c->presentation.framebuffer) {
        c->framebufferCalls->bindFramebuffer(GL_READ_FRAMEBUFFER, c->presentation.framebuffer);
        *width = c->presentation.width;
        *height = c->presentation.height;
        return true;
    }
    glReadBuffer(GL_BACK);
    DrawableSize(*w, width, height);
    return true;
}

void ResumeDrawing(RenderingContext& c)
{
    if (c.framebufferCalls && c.presentation.framebuffer)
        c.framebufferCalls->bindFramebuffer(GL_FRAMEBUFFER, c.presentation.framebuffer);
}

}  // namespace telvo::sdl
