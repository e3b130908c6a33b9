// The picture set: reads the 22 picture files once at start-up and makes each
// one a texture object, bound later by slot.
#include "pictures.h"

#include <GL/glu.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

GLuint pictureTextures[PICTURE_COUNT];

PictureImage* ReadPicture(const char* name)
{
    if (name == NULL)
        return NULL;
    // A picture that cannot even be opened is skipped without a word; only
    // a file that is there but unreadable earns the reader's message.
    FILE* probe = fopen(name, "r");
    if (probe == NULL)
        return NULL;
    fclose(probe);
    return LoadBmpImage(name);
}

static int IsPowerOfTwo(GLint n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The power of two nearest to n (the lower one on a tie), at most limit.
static GLint NearestPowerOfTwo(GLint n, GLint limit)
{
    GLint lower = 1;
    while (lower <= n / 2)
        lower *= 2;
    GLint chosen = lower;
    if (lower <= 0x3fffffff && n - lower > lower * 2 - n)
        chosen = lower * 2;
    while (chosen > limit && chosen > 1)
        chosen /= 2;
    return chosen;
}

// Whether the GL takes textures whose sides are not powers of two: from
// OpenGL 2.0 on, or with the extension that brought them.
static int HasNonPowerOfTwoTextures(void)
{
    const char* version = (const char*)glGetString(GL_VERSION);
    if (version != NULL && atoi(version) >= 2)
        return 1;
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    if (extensions == NULL)
        return 0;
    const char* wanted = "GL_ARB_texture_non_power_of_two";
    size_t length = strlen(wanted);
    for (const char* p = strstr(extensions, wanted); p != NULL; p = strstr(p + 1, wanted)) {
        if ((p == extensions || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' '))
            return 1;
    }
    return 0;
}

// The size the GL can take for a picture of width x height: unchanged when
// it fits, else each side brought within GL_MAX_TEXTURE_SIZE and, where the
// GL needs them, to powers of two. Returns 1 when a rescale is needed.
static int FitTextureSize(GLint width, GLint height, GLint* fitWidth, GLint* fitHeight)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (limit <= 0)
        limit = 0x7fffffff;
    int anySize = HasNonPowerOfTwoTextures();
    if (!anySize) {
        // Only powers of two are taken at all, the limit included.
        limit = NearestPowerOfTwo(limit, limit);
    }
    *fitWidth = width;
    *fitHeight = height;
    if (!anySize && !IsPowerOfTwo(width))
        *fitWidth = NearestPowerOfTwo(width, limit);
    if (!anySize && !IsPowerOfTwo(height))
        *fitHeight = NearestPowerOfTwo(height, limit);
    if (*fitWidth > limit)
        *fitWidth = limit;
    if (*fitHeight > limit)
        *fitHeight = limit;
    return *fitWidth != width || *fitHeight != height;
}

// Rescales the picture in place to fitWidth x fitHeight. The new block's
// rows are filled to 4 bytes, as gluScaleImage writes them under the default
// pack alignment; *alignedRows tells the upload so. On failure the picture
// is left as it was and still goes to the GL unchanged.
static void ScalePicture(PictureImage* image, GLint fitWidth, GLint fitHeight, int* alignedRows)
{
    size_t rowBytes = ((size_t)fitWidth * 3 + 3) / 4 * 4;
    unsigned char* scaled = (unsigned char*)malloc(rowBytes * (size_t)fitHeight);
    if (scaled == NULL)
        return;
    int tightRows = (image->width * 3) % 4 != 0;
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint result = gluScaleImage(GL_RGB, image->width, image->height, GL_UNSIGNED_BYTE, image->pixels, fitWidth,
                                 fitHeight, GL_UNSIGNED_BYTE, scaled);
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (result != 0) {
        free(scaled);
        return;
    }
    free(image->pixels);
    image->pixels = scaled;
    image->width = fitWidth;
    image->height = fitHeight;
    *alignedRows = 1;
}

static void UploadPicture(GLuint* texture, PictureImage* image)
{
    int alignedRows = 0;
    GLint fitWidth, fitHeight;
    if (image->pixels != NULL && FitTextureSize(image->width, image->height, &fitWidth, &fitHeight))
        ScalePicture(image, fitWidth, fitHeight, &alignedRows);

    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    // The block's rows carry no fill; at the default alignment of 4 the GL
    // would read past the end of a block whose row length is not a multiple.
    int tightRows = !alignedRows && (image->width * 3) % 4 != 0;
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, image->width, image->height, 0, GL_RGB, GL_UNSIGNED_BYTE, image->pixels);
    if (tightRows)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

int LoadPictureTextures(void)
{
    int loaded = 0;
    for (int i = 0; i < PICTURE_COUNT; i++) {
        PictureImage* image = ReadPicture(pictureFiles[i]);
        if (image == NULL)
            continue;
        loaded = 1;
        UploadPicture(&pictureTextures[i], image);
        // Freed before the next file is opened: one pixel block at a time.
        if (image->pixels != NULL)
            free(image->pixels);
        free(image);
    }
    return loaded;
}
