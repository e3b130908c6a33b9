// A photo made into one of the show's pictures: fitted to the picture's
// shape on screen (cropped where it is least interesting, or whole on
// black), upright, sRGB, any alpha on black, then squeezed into the
// texture's power-of-two size, which the grid stretches back onto that
// shape; and the picture written as a 24-bit bottom-up bitmap.
#ifndef TELVO_MAKE_PHOTO_PICTURE_H
#define TELVO_MAKE_PHOTO_PICTURE_H

#include "options.h"

#include <vips/vips8>

#include <cstdint>
#include <string>
#include <vector>

#include "picture_art.h"

namespace telvo::make {

class PictureShape {
public:
    // `width` x `height`: the texture's size.
    PictureShape(int width, int height);

    int TextureWidth() const { return width_; }
    int TextureHeight() const { return height_; }
    // The picture at its shape on screen, before the squeeze: as wide as
    // the texture (or as its height needs), in the grid's proportions.
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }

    // The photo at screen size, decoded into memory; throws PhotoError.
    vips::VImage FitPhoto(const std::string& path, Fit fit) const;
    // An image at screen size squeezed to the texture's, rendered straight
    // into the bitmap writer's canvas.
    Canvas Squeeze(const vips::VImage& screen) const;
    Canvas Black() const;

private:
    int width_, height_, screenWidth_, screenHeight_;
};

// Any image as 8-bit sRGB with three bands, alpha flattened on black.
vips::VImage ToRgb8(vips::VImage image);

// The 24-bit bottom-up bitmap file of a picture.
std::vector<std::uint8_t> EncodePicture(const Canvas& picture);

}  // namespace telvo::make

#endif
