/*
 * Parses a recorded call log from front to back into a Frame, taking the expected order of calls
 * as its grammar. ReadFrame reads the clear and the camera calls, then hands the same Reader to
 * ReadPass twice, so the second pass starts where the first stopped. The Reader's position is the
 * shared state: a matching call moves it on, a mismatch leaves it. The first failure goes straight
 * back to the caller, with the frame filled up to that point.
 */
#include "recorded_frame.h"

#include <string>

namespace scene {
namespace {

constexpr int kTiles = 128;

class Reader {
public:
    explicit Reader(const std::vector<glrec::Call>& calls) : calls_(calls) {}

    // The next call if it is named `name`, else null (and the reader keeps
    // its place).
    const glrec::Call* Take(const char* name, std::size_t argCount)
    {
        // The size is tested first, so the end of the log counts as a mismatch. A wrong argument
        // count does too, which is what lets callers index args without checks of their own.
        if (next_ >= calls_.size() || calls_[next_].name != name || calls_[next_].args.size() != argCount)
            return nullptr;
        return &calls_[next_++];
    }

    ::testing::AssertionResult Want(const char* name, std::size_t argCount, const glrec::Call** call)
    {
        *call = Take(name, argCount);
        if (*call)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "call " << next_ << ": wanted " << name << " with " << argCount << " arguments, found "
               << (next_ < calls_.size() ? calls_[next_].name : std::string("the end of the log"));
    }

    ::testing::AssertionResult AtEnd() const
    {
        if (next_ == calls_.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "call " << next_ << ": " << calls_[next_].name << " after the backdrop's last tile";
    }

private:
    // Held by reference, and Take returns pointers into it, so the log must stay alive and
    // unchanged while a frame is read.
    const std::vector<glrec::Call>& calls_;
    std::size_t next_ = 0;
};

::testing::AssertionResult ReadPass(Reader& in, Pass* pass)
{
    const glrec::Call* c;
    if (auto r = in.Want("glBindTexture", 2, &c); !r)
        return r;
    pass->target = GLenum(c->args[0]);
    pass->texture = GLuint(c->args[1]);
    pass->tiles.assign(kTiles, Tile{});
    for (Tile& tile : pass->tiles) {
        // This call and the translation are optional: a missing one is recorded in the tile for
        // the test to judge, and the position stays put for glBegin.
        tile.identity = in.Take("glLoadIdentity", 0) != nullptr;
        if (const glrec::Call* t = in.Take("glTranslatef", 3))
            tile.translation = t->args;
        if (auto r = in.Want("glBegin", 1, &c); !r)
            return r;
        if (c->args[0] != GL_QUADS)
            return ::testing::AssertionFailure() << "a tile drawn as primitive " << c->args[0] << ", not GL_QUADS";
        for (Corner& corner : tile.corners) {
            const glrec::Call *tc, *v;
            if (auto r = in.Want("glTexCoord2f", 2, &tc); !r)
                return r;
            if (auto r = in.Want("glVertex3f", 3, &v); !r)
                return r;
            corner = Corner{tc->args[0], tc->args[1], v->args[0], v->args[1], v->args[2]};
        }
        if (auto r = in.Want("glEnd", 0, &c); !r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult ReadFrame(const std::vector<glrec::Call>& calls, Frame* frame)
{
    Reader in(calls);
    const glrec::Call* c;
    if (auto r = in.Want("glClear", 1, &c); !r)
        return r;
    frame->clearMask = GLbitfield(c->args[0]);
    if (auto r = in.Want("glLoadIdentity", 0, &c); !r)
        return r;
    if (auto r = in.Want("glTranslatef", 3, &c); !r)
        return r;
    frame->camera = c->args;
    if (auto r = in.Want("glRotatef", 4, &c); !r)
        return r;
    frame->tilt = c->args;
    if (auto r = ReadPass(in, &frame->incoming); !r)
        return r << " (incoming pass)";
    if (auto r = ReadPass(in, &frame->backdrop); !r)
        return r << " (backdrop pass)";
    return in.AtEnd();
}

}  // namespace scene
