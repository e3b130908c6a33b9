// Optional log of buffer swaps for the frame-rate benchmark: with
// TELVO_FRAME_LOG=path set, every SwapBuffers is timestamped and the times
// (microseconds since the first swap, one per line) are written to path when
// the process exits. Off by default; costs one branch per swap then.
#include "platform_state.h"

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
    std::vector<std::chrono::steady_clock::time_point> swaps;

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
        if (!f) return;
        for (const auto& t : swaps) {
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - swaps.front()).count();
            std::fprintf(f, "%lld\n", static_cast<long long>(us));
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

void LogFrameSwap()
{
    FrameLog& log = FrameLog::Log();
    if (log.enabled) log.swaps.push_back(std::chrono::steady_clock::now());
}

}  // namespace telvo::sdl
