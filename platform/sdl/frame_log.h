// The frame log (TELVO_FRAME_LOG=path, frame_log.cpp): one line per swap.
#ifndef TELVO_SDL_FRAME_LOG_H
#define TELVO_SDL_FRAME_LOG_H

namespace telvo::sdl {

void LogFrameSwap(bool drawn);

}  // namespace telvo::sdl

#endif
