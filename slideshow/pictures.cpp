#include "pictures.h"

#include <GL/glu.h>
#include <stdio.h>
#include <stdlib.h>

const char* const pictureFiles[PICTURE_COUNT] = {
    "./data/01empty.bitmap", "./data/02introscreen.bitmap", "./data/03delmarin.bitmap",
    "./data/04title.bitmap", "./data/01.bitmap", "./data/02.bitmap", "./data/03.bitmap",
    "./data/04.bitmap", "./data/05.bitmap", "./data/06.bitmap", "./data/07.bitmap",
    "./data/08.bitmap", "./data/09.bitmap", "./data/10.bitmap", "./data/11.bitmap",
    "./data/12.bitmap", "./data/o01.bitmap", "./data/o02.bitmap", "./data/o03.bitmap",
    "./data/o04.bitmap", "./data/o05.bitmap", "./data/o06.bitmap",
};

GLuint pictureTextures[PICTURE_COUNT];

PictureImage* ReadPicture(const char* name)
{
    if (name == NULL)
        return NULL;
    FILE* probe = fopen(name, "r");
    if (probe == NULL)
        return NULL;
    fclose(probe);
    return LoadBmpImage(name);
}

int LoadPictureTextures(void)
{
    int loaded = 0;
    for (int i = 0; i < PICTURE_COUNT; i++) {
        PictureImage* image = ReadPicture(pictureFiles[i]);
        if (image == NULL)
            continue;
        loaded = 1;
        glGenTextures(1, &pictureTextures[i]);
        glBindTexture(GL_TEXTURE_2D, pictureTextures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     image->pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (image->pixels != NULL)
            free(image->pixels);
        free(image);
    }
    return loaded;
}
