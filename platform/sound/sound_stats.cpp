/*
 * Turns a stream report into one line of text on disk.
 */
#include "sound_stats.h"

#include <cstdio>
#include <cstdlib>

namespace telvo::sound {

void WriteSoundStats(const StreamReport& report)
{
    const char* path = std::getenv("TELVO_SOUND_STATS");
    if (!path || !*path)
        return;
    // Mode "w" truncates, so a later report replaces the earlier one.
    if (std::FILE* f = std::fopen(path, "w")) {
        std::fprintf(f, "underruns %d\n", report.underruns);
        std::fclose(f);
    }
}

}  // namespace telvo::sound
