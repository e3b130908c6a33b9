#include "title_cards.h"

#include "photo_picture.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace telvo::make {
namespace {

// DejaVu (fonts-dejavu-core) by its file where it is there, so that the
// cards look the same whatever fontconfig would pick.
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::string Markup(const std::string& text)
{
    gchar* escaped = g_markup_escape_text(text.c_str(), gssize(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

}  // namespace

vips::VImage CardBackground(const vips::VImage* photo, int width, int height, bool plain)
{
    if (plain || !photo)
        return vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Blurred so that the text stands on colours rather than on detail,
    // darkened so that white reads on any photo.
    double sigma = std::max(2.0, width / 60.0);
    return ToRgb8(photo->gaussblur(sigma).linear(0.4, 0.0)).copy_memory();
}

vips::VImage MakeCard(const vips::VImage& background, const std::string& text, CardLook look)
{
    if (!g_utf8_validate(text.c_str(), gssize(text.size()), nullptr))
        throw std::invalid_argument("is not UTF-8 text");
    bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank)
        return background;
    const int width = background.width(), height = background.height();
    // Letters a 14th or an 8th of the height; wrapped within the middle
    // 84 % of the width; shrunk until they fit 70 % of the height.
    int pixels = look == CardLook::kTitle ? height / 8 : height / 14;
    int boxWidth = width * 84 / 100, boxHeight = height * 70 / 100;
    struct stat st {};
    bool haveFont = ::stat(kFontFile, &st) == 0;
    auto render = [&](bool fit) {
        auto options = vips::VImage::option()
                           ->set("font", ("DejaVu Sans Bold " + std::to_string(pixels)).c_str())
                           ->set("width", boxWidth)
                           ->set("align", VIPS_ALIGN_CENTRE)
                           ->set("wrap", VIPS_TEXT_WRAP_WORD_CHAR);
        // Named once in the process: libvips (8.14) keeps the name it was
        // given as the key of its table of added font files, and frees it
        // with the operation, so that a second operation naming a font
        // file would look it up in freed memory. Once added, the font is
        // fontconfig's for the rest of the run.
        static bool fontAdded = false;
        if (haveFont && !fontAdded) {
            options->set("fontfile", kFontFile);
            fontAdded = true;
        }
        if (fit)
            options->set("height", boxHeight);  // libvips picks the size that fits
        else
            options->set("dpi", 72);  // points are pixels
        return vips::VImage::text(Markup(text).c_str(), options);
    };
    vips::VImage mask = render(false);
    if (mask.width() > boxWidth || mask.height() > boxHeight)
        mask = render(true);
    int left = std::max(0, (width - mask.width()) / 2), top = std::max(0, (height - mask.height()) / 2);
    mask = mask.embed(left, top, width, height).crop(0, 0, width, height);
    vips::VImage white = background.new_from_image(std::vector<double>{255, 255, 255});
    return mask.ifthenelse(white, background, vips::VImage::option()->set("blend", true)).copy_memory();
}

}  // namespace telvo::make
