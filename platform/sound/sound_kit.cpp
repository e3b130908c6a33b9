// The sound kit's operations. First cut: the entry points exist so that the
// program links; decoding and output follow.
#include "platform.h"

extern "C" {
int SSND_Init(int) { return 0; }
int SSND_GetCaps(void) { return 0; }
int SSND_PrepareMPG(const char*, long, int, int, int) { return 0; }
int SSND_PlayMPG(void) { return 0; }
int SSND_Poll(void) { return 0; }
int SSND_FreeMPG(void) { return 0; }
int SSND_Uninit(void) { return 0; }
}
