#include "start_scene.h"

#include "display.h"
#include "pictures.h"
#include "tiles.h"

#include <GL/gl.h>

const UINT pollPeriodMs = 260;

int StartScene(void)
{
    // Armed before the pictures load, so a poll may already be due when the
    // loop starts; it does nothing until the kit is set up.
    SetTimer(windowHandle, POLL_TIMER_ID, pollPeriodMs, NULL);

    if (!LoadPictureTextures())
        return 0;

    InitTileField();

    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    rotationAngle = 180.0f;

    // Started last, once everything is loaded, so the sound begins just
    // before the first frame. Every kit failure ends the process with its
    // own message (error mode 1).
    SSND_Init(1);
    SSND_GetCaps();
    SSND_PrepareMPG("./data/fast_intro.mp3", 0, 0, 60000, 0);
    SSND_PlayMPG();
    return 1;
}
