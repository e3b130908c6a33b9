// The yardstick for the start-up figure: a bare SDL2 program that does the
// least a full-screen picture show must do before its first frame. It opens
// a 640 x 480 full-screen window with a GL context in the SDL way (the mode
// switched by SDL for its full-screen window), reads the same 22 pictures
// with stb_image (SDL's own BMP reader for the run-length encoded ones,
// which stb_image does not read), uploads them as textures, draws the first
// one over the screen and swaps. Run from the folder that holds ./data.
// A picture neither reads is left out, and said so on stderr.
#include "pictures.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <stb_image.h>

#include <cstdio>

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_first_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "bare_first_frame: %s\n", SDL_GetError());
        return 1;
    }

    GLuint textures[PICTURE_COUNT] = {};
    glGenTextures(PICTURE_COUNT, textures);
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        int width, height, channels;
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (stbi_uc* pixels = stbi_load(pictureFiles[i], &width, &height, &channels, 3)) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
            stbi_image_free(pixels);
        } else if (SDL_Surface* read = SDL_LoadBMP(pictureFiles[i])) {
            SDL_Surface* rgb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGB24, 0);
            SDL_FreeSurface(read);
            if (!rgb)
                return 1;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, rgb->pitch / 3);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, rgb->w, rgb->h, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb->pixels);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            SDL_FreeSurface(rgb);
        } else {
            // Neither reads every header the sample set uses; the
            // yardstick then does less work, not more.
            std::fprintf(stderr, "bare_first_frame: skipped %s: %s\n", pictureFiles[i], SDL_GetError());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
    SDL_GL_SwapWindow(window);

    glDeleteTextures(PICTURE_COUNT, textures);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
