// Optional log of buffer swaps, for the frame-rate benchmark and the real
// runs: with TELVO_FRAME_LOG=path set, every SwapBuffers is recorded and the
// log is written to path when the process exits, one line per swap: the
// microseconds since the first swap, then 1 if anything was drawn since the
// swap before, else 0. Off by default; costs one branch per swap then.
#include "frame_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace telvo::sdl {
namespace {

struct FrameLog {
    bool enabled = false;
    std::string path;
    struct Swap {
        std::chrono::steady_clock::time_point at;
        bool drawn;
    };
    std::vector<Swap> swaps;

    FrameLog()
    {
        if (const char* p = std::getenv("TELVO_FRAME_LOG"); p && *p) {
            enabled = true;
            path = p;
            swaps.reserve(1u << 20);
            std::atexit([] { Log().Write(); });
        }
    }

    void Write() const
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return;
        for (const Swap& swap : swaps) {
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(swap.at - swaps.front().at).count();
            std::fprintf(f, "%lld %d\n", static_cast<long long>(us), swap.drawn ? 1 : 0);
        }
        std::fclose(f);
    }

    static FrameLog& Log()
    {
        static FrameLog* log = new FrameLog;  // outlives every exit handler
        return *log;
    }
};

}  // namespace

void LogFrameSwap(bool drawn)
{
    FrameLog& log = FrameLog::Log();
    if (log.enabled)
        log.swaps.push_back({std::chrono::steady_clock::now(), drawn});
}

}  // namespace telvo::sdl
