// The picture set: the 22 picture files and their GL textures.
#ifndef TELVO_PICTURES_H
#define TELVO_PICTURES_H

#include "platform.h"

#include <GL/gl.h>

#define PICTURE_COUNT 22

// The picture files in load order; a name's position is its texture slot.
extern const char* const pictureFiles[PICTURE_COUNT];
// One texture name per slot; 0 where the picture did not load.
extern GLuint pictureTextures[PICTURE_COUNT];

// Null when the file cannot be opened (silently) or the reader refused it
// (after its message box). The caller frees pixels, then the record.
PictureImage* ReadPicture(const char* name);
// Reads and uploads every picture; 1 when at least one loaded, else 0.
int LoadPictureTextures(void);

#endif
