// The title cards: text centred, wrapped and shrunk to fit, white on a
// darkened, blurred copy of the first photo, or on black. Rendered at the
// picture's shape on screen, so that the squeeze into the texture does not
// show in the letters.
#ifndef TELVO_MAKE_TITLE_CARDS_H
#define TELVO_MAKE_TITLE_CARDS_H

#include <vips/vips8>

#include <string>

namespace telvo::make {

enum class CardLook {
    kPresenter,  // "Ana presents": smaller
    kTitle,      // the title, and the subtitle in its look
};

// The cards' background at `width` x `height`: the photo darkened and
// blurred, or black where there is no photo or `plain`.
vips::VImage CardBackground(const vips::VImage* photo, int width, int height, bool plain);

// `text` (UTF-8, any characters; empty for no text) on the background.
// Throws std::invalid_argument for text that is not UTF-8.
vips::VImage MakeCard(const vips::VImage& background, const std::string& text, CardLook look);

}  // namespace telvo::make

#endif
