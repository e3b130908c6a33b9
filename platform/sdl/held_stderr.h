// What the libraries write to stderr while SDL looks for a display, held
// back until it is known whether one was found. Finding none, SDL has tried
// each of its drivers, and each may have complained in its own words
// (libwayland's "XDG_RUNTIME_DIR is invalid or not set", for one) before
// the program's own line that says why there is no display; those words
// are dropped then. With a display, everything held is written out as it
// came, but for the Wayland decoration library's complaint that it has no
// plugins: it then draws no decorations, which a full-screen window has
// none of anyway.
#pragma once

namespace telvo::sdl {

class HeldStderr {
public:
    HeldStderr();
    ~HeldStderr() { Release(); }
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    // Stderr back where it was, with what was held written to it.
    void Release() { End(true); }
    // Stderr back where it was; what was held is dropped.
    void Drop() { End(false); }

private:
    void End(bool writeOut);
    int saved_ = -1;  // the real stderr while it is held
    int held_ = -1;   // the anonymous file that takes its place
};

}  // namespace telvo::sdl
