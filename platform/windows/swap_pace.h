// The Windows program's swaps at the show's pace (swap_pace.cpp).
#ifndef TELVO_WINDOWS_SWAP_PACE_H
#define TELVO_WINDOWS_SWAP_PACE_H

namespace telvo::windows {

// Set before WinMain runs, by telvo-unpaced.exe only (the build for the
// benchmarks that measure what the program can draw): swaps go as fast as
// the driver lets them, with swap interval 0 and no deadlines.
extern bool unpacedSwaps;

}  // namespace telvo::windows

#endif
