// One photo file as libvips reads it. libvips takes options from a file
// name ("a.jpg[shrink=2]") and picks its loader by the content, any of them;
// so the file is opened here and handed over as a stream of ours, and only
// the loaders of the kinds telvo-make reads are let run (OpenPhotoLoaders).
// A bitmap, which only the ImageMagick loader reads and not from a stream,
// is mapped and handed over as memory, once its first bytes say "BM".
#ifndef TELVO_MAKE_PHOTO_FILE_H
#define TELVO_MAKE_PHOTO_FILE_H

#include "photo_sources.h"

#include <vips/vips8>

#include <stdexcept>
#include <string>

namespace telvo::make {

// Why a photo cannot be read, in a few words.
struct PhotoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Blocks every libvips loader but those of the kinds telvo-make reads. Once,
// before any photo is opened.
void OpenPhotoLoaders();

class PhotoFile {
public:
    // Opens it and tells its kind by its first bytes; throws PhotoError.
    explicit PhotoFile(const std::string& path);
    ~PhotoFile();
    PhotoFile(const PhotoFile&) = delete;
    PhotoFile& operator=(const PhotoFile&) = delete;

    PhotoKind Kind() const { return kind_; }
    std::uint64_t Size() const { return size_; }
    long ModifiedSeconds() const { return modified_; }

    // The image with its header read, its pixels not yet decoded.
    vips::VImage Header() const;
    // vips_thumbnail of it: shrunk on load, turned upright, in sRGB.
    vips::VImage Thumbnail(int width, vips::VOption* options) const;

private:
    int fd_ = -1;
    void* mapped_ = nullptr;  // a bitmap's bytes
    std::uint64_t size_ = 0;
    long modified_ = 0;
    PhotoKind kind_ = PhotoKind::kJpeg;
};

// The text libvips left in its error buffer, on one line, and the buffer
// cleared.
std::string VipsErrorText(const vips::VError& error);

}  // namespace telvo::make

#endif
