// Linked into telvo-unpaced.exe, the Windows program for the benchmarks
// that measure what it can draw: its swaps go without the show's pace from
// before WinMain runs. Nothing else differs from telvo.exe.
#include "swap_pace.h"

namespace {

const bool lifted = (telvo::windows::unpacedSwaps = true);

}  // namespace
