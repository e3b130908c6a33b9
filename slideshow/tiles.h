// The tile field and the frame renderer: each picture cut into 16 x 8 tiles
// that close in while the picture turns, the previous one behind it.
#ifndef TELVO_TILES_H
#define TELVO_TILES_H

#include <stdint.h>

#define TILE_COLUMNS 16
#define TILE_ROWS 8
#define TILE_COUNT (TILE_COLUMNS * TILE_ROWS)
// Tile steps in one cycle: 625 drawn frames of 128 tiles.
#define CYCLE_STEPS 80000
#define HOLD_MS 7000

struct Triple {
    float x, y, z;
};

struct TileRecord {
    Triple offset;  // translation applied in the current frame
    Triple flight;  // random flight vector, fixed after initialisation
    Triple base;    // resting translation, always (0, 0, -2.5)
};

extern TileRecord tileField[TILE_COUNT];
extern TileRecord backdropField[TILE_COUNT];
extern int32_t incomingPicture;
extern int32_t backdropPicture;
extern int32_t stepCounter;
extern unsigned char holdPending;
extern uint32_t holdUntilMs;
extern uint32_t randomState;
// Tilt of the incoming picture about the X axis, in degrees.
extern float rotationAngle;

// The tile field's generator: bits 16 to 30 of the next state, 0..32767.
int NextRandom(void);
void InitTileField(void);
int DrawFrame(void);

#endif
