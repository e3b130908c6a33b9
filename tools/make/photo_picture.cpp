/*
 * Makes a canvas from a photo in two stages: FitPhoto decodes it at the proportions it has on
 * screen, and Squeeze scales that image to the texture's size, by a different factor in each
 * direction. ToRgb8 serves both stages, so what reaches the canvas is three bands of 8 bits.
 * libvips puts work off until pixels are asked for, so the two places that ask, copy_memory and
 * write, are where decoding and scaling really happen.
 */
#include "photo_picture.h"

#include "bmp_writer.h"
#include "photo_file.h"
#include "picture_art.h"
#include "show_shape.h"

#include <algorithm>
#include <cmath>

namespace telvo::make {

static_assert(sizeof(Rgb) == 3, "a canvas holds packed RGB triples");

PictureShape::PictureShape(int width, int height) : width_(width), height_(height)
{
    // Keep every texture pixel's worth of detail in both directions.
    screenWidth_ = std::max(width, int(std::lround(height * kScreenAspect)));
    // Taken from the final width, so the proportions hold whichever side decided it. Were the
    // aspect 1.5, a 256 x 256 texture would give 384 x 256, and a 1024 x 256 one 1024 x 683.
    screenHeight_ = int(std::lround(screenWidth_ / kScreenAspect));
}

vips::VImage ToRgb8(vips::VImage image)
{
    // Alpha goes first, since it counts as a band and would upset the band tests below.
    if (image.has_alpha())
        image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{0.0}));
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    // Extra bands are dropped; a single grey band is joined with two copies of itself to make
    // three.
    if (image.bands() > 3)
        image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    else if (image.bands() < 3)
        image = image.bandjoin({image, image}).extract_band(0, vips::VImage::option()->set("n", 3));
    return image;
}

vips::VImage PictureShape::FitPhoto(const std::string& path, Fit fit) const
{
    // Outside the try, so its own PhotoError passes unchanged. It must outlive the pixel reading
    // below.
    PhotoFile file(path);
    try {
        // Shrunk on load, turned upright by its orientation tag, and its
        // colours taken into sRGB (CMYK through a fallback profile); a
        // truncated file is an error, not a grey band.
        auto options = vips::VImage::option()
                           ->set("height", screenHeight_)
                           ->set("size", VIPS_SIZE_BOTH)
                           ->set("option_string", "fail_on=truncated");
        if (fit == Fit::kCrop)
            options->set("crop", VIPS_INTERESTING_ATTENTION);
        vips::VImage image = ToRgb8(file.Thumbnail(screenWidth_, options));
        // Without the crop one side may fall short: an upright 2:3 photo on a 900 x 600 screen
        // comes out 400 x 600 and gets 250 black columns on each side.
        if (image.width() != screenWidth_ || image.height() != screenHeight_)
            image = image.gravity(VIPS_COMPASS_DIRECTION_CENTRE, screenWidth_, screenHeight_,
                                  vips::VImage::option()->set("extend", VIPS_EXTEND_BLACK));
        // Decoded now, while the file is open.
        return image.copy_memory();
    } catch (const vips::VError& e) {
        throw PhotoError(VipsErrorText(e));
    }
}

Canvas PictureShape::Squeeze(const vips::VImage& screen) const
{
    vips::VImage image = screen;
    if (image.width() != width_ || image.height() != height_) {
        image = image.resize(double(width_) / image.width(),
                             vips::VImage::option()->set("vscale", double(height_) / image.height()));
        // The scale's rounding may leave a pixel more or less.
        if (image.width() != width_ || image.height() != height_)
            image = image.gravity(VIPS_COMPASS_DIRECTION_NORTH_WEST, width_, height_,
                                  vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    image = ToRgb8(image);
    Canvas out(width_, height_);
    // The target only wraps the canvas's memory, so the write lands in `out`, which must stay
    // alive and unresized until it is done. The layout must match exactly, hence the conversion
    // just before.
    vips::VImage target = vips::VImage::new_from_memory(out.pixels.data(), out.pixels.size() * sizeof(Rgb), width_,
                                                        height_, 3, VIPS_FORMAT_UCHAR);
    image.write(target);
    return out;
}

Canvas PictureShape::Black() const { return Canvas(width_, height_); }

std::vector<std::uint8_t> EncodePicture(const Canvas& picture)
{
    return EncodeBmp(picture, BmpOptions{BmpKind::kRgb24});
}

}  // namespace telvo::make
