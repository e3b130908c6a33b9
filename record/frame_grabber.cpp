/*
 * Copies the GL's read framebuffer into memory, through a ring of pixel-buffer objects or directly
 * on a software renderer. The first Grab or ReadsAtOnce runs Start, which picks the way and needs
 * a current context. Grab fills one slot and, once enough are waiting, HandOnOldest maps the
 * oldest for the callback; Drain empties the ring at the end, before Release.
 */
#include "frame_grabber.h"

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace telvo::record {
namespace {

// The buffer-object entry points are beyond OpenGL 1.1 and come from the
// driver at run time.
struct BufferApi {
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLMAPBUFFERPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;

    // SDL looks the functions up in the current context's driver. One missing entry makes the
    // whole set unusable.
    bool Load()
    {
        genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(SDL_GL_GetProcAddress("glGenBuffers"));
        deleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteBuffers"));
        bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(SDL_GL_GetProcAddress("glBindBuffer"));
        bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(SDL_GL_GetProcAddress("glBufferData"));
        mapBuffer = reinterpret_cast<PFNGLMAPBUFFERPROC>(SDL_GL_GetProcAddress("glMapBuffer"));
        unmapBuffer = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(SDL_GL_GetProcAddress("glUnmapBuffer"));
        return genBuffers && deleteBuffers && bindBuffer && bufferData && mapBuffer && unmapBuffer;
    }
};

BufferApi& Api()
{
    static BufferApi api;
    return api;
}

}  // namespace

bool FrameGrabber::Start()
{
    // Set before the checks, so a failed start is not repeated at every picture.
    started_ = true;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    for (const char* software : {"llvmpipe", "softpipe", "swrast"})
        direct_ = direct_ || (renderer && std::strstr(renderer, software));
    // No buffers are made and no entry points loaded on this way, so callers use Read, not Grab.
    if (direct_)
        return true;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Pixel-buffer objects are core from OpenGL 2.1.
    if (!version || !(version[0] > '2' || (version[0] == '2' && version[2] >= '1')) || !Api().Load()) {
        failed_ = true;
        return false;
    }
    Api().genBuffers(kRing, buffers_);
    for (unsigned b : buffers_) {
        Api().bindBuffer(GL_PIXEL_PACK_BUFFER, b);
        // Null data reserves the storage only. The cast comes first so that the product is
        // computed in the wider type.
        Api().bufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(width_) * height_ * 4, nullptr, GL_STREAM_READ);
    }
    Api().bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

bool FrameGrabber::Grab(std::int64_t tag, const Ready& ready)
{
    if (!started_)
        Start();
    if (failed_)
        return false;
    // Rows of 4-byte pixels meet this alignment at any width, so they follow each other without
    // padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a buffer bound here, the null pointer given to glReadPixels is offset 0 in that buffer,
    // and the call need not wait for the copy. Unbinding afterwards lets Read pass a real address.
    Api().bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[next_]);
    // BGRA is the layout the drivers keep their colour buffers in: the copy
    // needs no swizzling.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    Api().bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    tags_[next_] = tag;
    next_ = (next_ + 1) % kRing;
    ++waiting_;
    if (waiting_ > kLag)
        HandOnOldest(ready);
    return !failed_;
}

bool FrameGrabber::ReadsAtOnce()
{
    if (!started_)
        Start();
    return direct_;
}

void FrameGrabber::Read(std::uint8_t* bgra)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
}

void FrameGrabber::HandOnOldest(const Ready& ready)
{
    // After the third grab next_ is 0 and waiting_ is 3, so slot (0 - 3 + 3) % 3 = 0 is the
    // oldest.
    int oldest = (next_ - waiting_ + kRing) % kRing;
    Api().bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest]);
    const void* pixels = Api().mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (pixels) {
        // The callback must finish with the pixels before it returns: unmapping ends the pointer's
        // life.
        ready(static_cast<const std::uint8_t*>(pixels), tags_[oldest]);
        Api().unmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        failed_ = true;
    }
    Api().bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    --waiting_;
}

void FrameGrabber::Drain(const Ready& ready)
{
    // A buffer that does not map sets failed_ and ends the loop.
    while (started_ && !failed_ && waiting_ > 0)
        HandOnOldest(ready);
}

void FrameGrabber::Release()
{
    if (started_ && !failed_ && !direct_)
        Api().deleteBuffers(kRing, buffers_);
    started_ = false;
    waiting_ = 0;
}

}  // namespace telvo::record
