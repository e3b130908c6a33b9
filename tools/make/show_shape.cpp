/*
 * Gives a slot's picture file name without its folders, and a length in seconds as text for people
 * to read.
 */
#include "show_shape.h"

#include <cmath>
#include <cstdio>

namespace telvo::make {

std::string SlotFileName(int slot)
{
    std::string path = pictureFiles[slot];
    return path.substr(path.rfind('/') + 1);
}

std::string MinutesSeconds(double seconds)
{
    // Rounded before the split, so 59.6 becomes 60 and reads "1:00", not "0:60".
    long s = long(std::lround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace telvo::make
