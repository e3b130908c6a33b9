// Time from the start of the program to its first frame on the screen: the
// display opened, the 22 pictures read and uploaded, the soundtrack started,
// one frame drawn and swapped. Runs the real system code on the real
// platform, in the working directory's ./data.
//
// Prints one line: total milliseconds, and the part spent in the picture
// loading (measured on its own afterwards, with the context still current).
#include "display.h"
#include "pictures.h"
#include "platform.h"
#include "tiles.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main()
{
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    if (!OpenDisplayWindow("telvo", 640, 480, 16, 1))
        return 1;
    DrawFrame();
    SwapBuffers(deviceContext);
    glFinish();
    auto firstFrame = clock::now();

    // The picture loading alone, once more into fresh slots.
    std::memset(pictureTextures, 0, sizeof(pictureTextures));
    auto loadStart = clock::now();
    LoadPictureTextures();
    glFinish();
    auto loadEnd = clock::now();

    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("first_frame_ms %.1f pictures_ms %.1f\n", ms(firstFrame - start), ms(loadEnd - loadStart));

    SSND_FreeMPG();
    SSND_Uninit();
    CloseDisplayWindow();
    return 0;
}
