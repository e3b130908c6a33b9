#include "tiles.h"

#include "pictures.h"
#include "platform.h"

#include <GL/gl.h>

// Every constant is single precision; the arithmetic on them runs in double
// and each result is stored back in single precision.
static const float scatterStep = 0.01f;
static const float scatterOrigin = 2.0f;
static const float depthFlip = -1.0f;
static const float restingDepth = -2.5f;
static const float closingRate = 0.0000125f;  // 1 / 80000
static const float tiltStep = 0.87f;
static const float gridRight = 1.35f;
static const float tileStretch = 1.4f;
static const float rowHeight = 0.25f;
static const float columnWidth = 0.125f;
static const float gridTop = 0.93f;
static const float textureColumn = 0.0625f;
static const float textureRow = 0.125f;
static const float one = 1.0f;

TileRecord tileField[TILE_COUNT];
TileRecord backdropField[TILE_COUNT];
int32_t incomingPicture = 1;
int32_t backdropPicture = 0;
int32_t stepCounter = 0;
unsigned char holdPending = 0;
uint32_t holdUntilMs = 0;
uint32_t randomState = 1;
float rotationAngle = 0.0f;

int NextRandom(void)
{
    randomState = randomState * 214013u + 2531011u;
    return (int)((randomState >> 16) & 0x7fff);
}

static float ScatterValue(int draw)
{
    return (float)((double)(draw % 400) * (double)scatterStep - (double)scatterOrigin);
}

void InitTileField(void)
{
    for (int k = 0; k < TILE_COUNT; k++) {
        float x = ScatterValue(NextRandom());
        float y = ScatterValue(NextRandom());
        float z = (float)((double)ScatterValue(NextRandom()) * (double)depthFlip);
        Triple scatter = {x, y, z};
        Triple rest = {0.0f, 0.0f, restingDepth};
        tileField[k].offset = scatter;
        tileField[k].flight = scatter;
        tileField[k].base = rest;
        backdropField[k].offset.x = 0.0f;
        backdropField[k].offset.y = 0.0f;
        backdropField[k].offset.z = 0.0f;
        backdropField[k].base = rest;
    }
}

// Tile k = 16 r + c: row 0 at the top, column 0 at the right.
static void DrawTileQuad(int k)
{
    int r = k / TILE_COLUMNS;
    int c = k % TILE_COLUMNS;
    float sLeft = (float)((double)one - (double)(c + 1) * (double)textureColumn);
    float sRight = (float)((double)one - (double)c * (double)textureColumn);
    float tTop = (float)((double)one - (double)r * (double)textureRow);
    float tBottom = (float)((double)one - (double)(r + 1) * (double)textureRow);
    float xLeft = (float)((double)gridRight - (double)(c + 1) * (double)columnWidth * (double)tileStretch);
    float xRight = (float)((double)gridRight - (double)c * (double)columnWidth * (double)tileStretch);
    float yTop = (float)((double)gridTop - (double)r * (double)rowHeight);
    float yBottom = (float)((double)gridTop - (double)(r + 1) * (double)rowHeight);

    glBegin(GL_QUADS);
    glTexCoord2f(sLeft, tTop);
    glVertex3f(xLeft, yTop, 0.0f);
    glTexCoord2f(sRight, tTop);
    glVertex3f(xRight, yTop, 0.0f);
    glTexCoord2f(sRight, tBottom);
    glVertex3f(xRight, yBottom, 0.0f);
    glTexCoord2f(sLeft, tBottom);
    glVertex3f(xLeft, yBottom, 0.0f);
    glEnd();
}

static float ClosingOffset(int32_t n, float flight)
{
    return (float)((double)(CYCLE_STEPS - n) * (double)flight * (double)closingRate);
}

int DrawFrame(void)
{
    // After the last picture the quit message is on its way; nothing beyond
    // the last slot is ever bound.
    if (incomingPicture >= PICTURE_COUNT)
        return 1;

    // Unsigned compare: a reading equal to the mark is still held.
    if (holdUntilMs >= timeGetTime())
        return 1;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, restingDepth);
    glRotatef(rotationAngle, 1.0f, 0.0f, 0.0f);

    // Incoming tiles: the translations accumulate, so tile k sits at the sum
    // of the offsets of tiles 0..k, each one from the frame before.
    glBindTexture(GL_TEXTURE_2D, pictureTextures[incomingPicture]);
    for (int k = 0; k < TILE_COUNT; k++) {
        TileRecord* tile = &tileField[k];
        glTranslatef(tile->offset.x, tile->offset.y, tile->offset.z);
        int32_t n = stepCounter;
        stepCounter = n + 1;
        tile->offset.x = ClosingOffset(n, tile->flight.x);
        tile->offset.y = ClosingOffset(n, tile->flight.y);
        tile->offset.z = ClosingOffset(n, tile->flight.z);
        DrawTileQuad(k);
    }

    // Backdrop: whole and flat, one unit further back every 10000 steps. In
    // the last frame of a cycle it stays untranslated, in front of the near
    // plane, and so unseen.
    glBindTexture(GL_TEXTURE_2D, pictureTextures[backdropPicture]);
    for (int k = 0; k < TILE_COUNT; k++) {
        TileRecord* tile = &backdropField[k];
        glLoadIdentity();
        if (stepCounter != CYCLE_STEPS) {
            int32_t d = stepCounter / 10000;
            tile->offset.z = (float)((double)tile->base.z - (double)d);
            glTranslatef(tile->offset.x, tile->offset.y, tile->offset.z);
        }
        DrawTileQuad(k);
    }

    if (holdPending == 1) {
        holdUntilMs = timeGetTime() + HOLD_MS;
        holdPending = 0;
    }

    if (stepCounter == CYCLE_STEPS) {
        holdPending = 1;
        backdropPicture = incomingPicture;
        incomingPicture = incomingPicture + 1;
        stepCounter = 0;
        rotationAngle = 0.0f;
        if (incomingPicture == PICTURE_COUNT)
            PostQuitMessage(0);
        return 1;
    }

    rotationAngle = (float)((double)rotationAngle + (double)tiltStep);
    return 1;
}
