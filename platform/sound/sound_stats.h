// A diagnostic a backend offers from its audio system (StreamFreed,
// wave_output.h): with TELVO_SOUND_STATS naming a file, what the kit told
// of the stream it freed is written there, "underruns N" (for a report of
// sound that stutters, and the long-run checks). Nothing without it.
#ifndef TELVO_SOUND_SOUND_STATS_H
#define TELVO_SOUND_SOUND_STATS_H

#include "wave_output.h"

namespace telvo::sound {

void WriteSoundStats(const StreamReport& report);

}  // namespace telvo::sound

#endif
