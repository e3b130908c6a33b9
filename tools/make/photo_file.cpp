/*
 * Opens a photo, tells its kind from its first bytes whatever its name says, and hands it to
 * libvips. The constructor opens the file once and keeps the descriptor, so later reads concern
 * that same file even if the path is replaced meanwhile. Header and Thumbnail then read through
 * the descriptor, or through a memory mapping for BMP. OpenPhotoLoaders narrows libvips to the
 * loaders these kinds need, and VipsErrorText makes its errors fit on one line.
 */
#include "photo_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvo::make {
namespace {

// The length test comes first, so a short file never has bytes compared beyond those read. The
// magic is measured with strlen and so cannot contain a zero byte, which is why the TIFF marks are
// compared by hand below.
bool Starts(const unsigned char* head, std::size_t length, const char* magic, std::size_t at = 0)
{
    std::size_t n = std::strlen(magic);
    return length >= at + n && std::memcmp(head + at, magic, n) == 0;
}

}  // namespace

// `kind` is written only when the answer is true. RIFF and ftyp are containers shared with sound
// and video, so these also need the name at byte 8: a WAV file starts with RIFF but has no WEBP
// there.
bool SniffPhotoKind(const unsigned char* head, std::size_t length, PhotoKind* kind)
{
    static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= sizeof kJpeg && std::memcmp(head, kJpeg, sizeof kJpeg) == 0)
        *kind = PhotoKind::kJpeg;
    else if (length >= sizeof kPng && std::memcmp(head, kPng, sizeof kPng) == 0)
        *kind = PhotoKind::kPng;
    else if (Starts(head, length, "GIF87a") || Starts(head, length, "GIF89a"))
        *kind = PhotoKind::kGif;
    else if (Starts(head, length, "RIFF") && Starts(head, length, "WEBP", 8))
        *kind = PhotoKind::kWebp;
    else if (length >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
        *kind = PhotoKind::kTiff;
    else if (Starts(head, length, "BM") && length >= 18)
        *kind = PhotoKind::kBmp;
    else if (Starts(head, length, "ftyp", 4)) {
        // HEIF and AVIF: an ISO media file whose brand is an image's.
        static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim",
                                              "heis", "mif1", "msf1", "avif", "avis"};
        // Only the brand at byte 8 is compared, so an MP4 video whose brand is "isom" is refused
        // although it has ftyp in the same place.
        bool image = false;
        for (const char* brand : kBrands)
            image = image || Starts(head, length, brand, 8);
        if (!image)
            return false;
        *kind = PhotoKind::kHeif;
    } else
        return false;
    return true;
}

void OpenPhotoLoaders()
{
    // Blocking a class blocks those derived from it, so the order matters: everything is shut
    // first, then the chosen loaders are opened again. The other way round would shut them all.
    // For Magick only the loader from memory is opened, which is why BMP files are mapped.
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader :
         {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif", "VipsForeignLoadWebp",
          "VipsForeignLoadTiff", "VipsForeignLoadHeif", "VipsForeignLoadMagickBuffer"})
        vips_operation_block_set(loader, FALSE);
}

// The destructor does not run when a constructor throws, so every failure after the open closes
// the descriptor itself.
PhotoFile::PhotoFile(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        throw PhotoError(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw PhotoError("not a file");
    }
    size_ = std::uint64_t(st.st_size);
    modified_ = long(st.st_mtime);
    // An empty file has no first bytes to judge, and a mapping of length zero would fail.
    if (size_ == 0) {
        ::close(fd_);
        throw PhotoError("empty file");
    }
    unsigned char head[32];
    // pread leaves the file position at the start for the reads that follow. A file under 32 bytes
    // gives fewer, and only the number got is passed on.
    ssize_t got = ::pread(fd_, head, sizeof head, 0);
    if (got < 0) {
        // Saved first because close may change errno.
        int e = errno;
        ::close(fd_);
        throw PhotoError(std::strerror(e));
    }
    if (!SniffPhotoKind(head, std::size_t(got), &kind_)) {
        ::close(fd_);
        throw PhotoError("not a photo of a kind telvo-make reads (JPEG, PNG, WebP, TIFF, GIF, BMP, HEIC, AVIF)");
    }
    if (kind_ == PhotoKind::kBmp) {
        mapped_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped_ == MAP_FAILED) {
            mapped_ = nullptr;
            int e = errno;
            ::close(fd_);
            throw PhotoError(std::strerror(e));
        }
    }
}

PhotoFile::~PhotoFile()
{
    if (mapped_)
        ::munmap(mapped_, size_);
    if (fd_ >= 0)
        ::close(fd_);
}

// Sequential access promises that pixels are read once, from top to bottom. For a BMP the image
// points into the mapping, so it must be gone before this object is.
vips::VImage PhotoFile::Header() const
{
    if (mapped_)
        return vips::VImage::new_from_buffer(mapped_, size_, "",
                                             vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    return vips::VImage::new_from_source(vips::VSource::new_from_descriptor(fd_), "",
                                         vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

vips::VImage PhotoFile::Thumbnail(int width, vips::VOption* options) const
{
    if (mapped_) {
        // The blob does not own the mapping, which outlives the image: the
        // caller copies the result out before this file is closed.
        VipsBlob* blob = vips_blob_new(nullptr, mapped_, size_);
        // The reference made by vips_blob_new is given back on both paths; without the catch, a
        // failed decode would leak the blob.
        try {
            vips::VImage image = vips::VImage::thumbnail_buffer(blob, width, options);
            vips_area_unref(VIPS_AREA(blob));
            return image;
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
    }
    return vips::VImage::thumbnail_source(vips::VSource::new_from_descriptor(fd_), width, options);
}

std::string VipsErrorText(const vips::VError& error)
{
    std::string text = error.what();
    // libvips appends its messages to one shared buffer, so without this the next photo's error
    // would begin with this one's text.
    vips_error_clear();
    // One line: the loader's messages come a line each, the last the most
    // telling; "VipsJpeg: " and the like left off.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Joins the distinct lines with "; ". For example, "VipsJpeg: bad data" twice gives "bad data"
    // once: the colon is at 8, the text after it is kept, and the second is already found in
    // `out`.
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos && colon < 24 && line.compare(0, 4, "Vips") == 0)
            line = line.substr(colon + 2);
        // The stream's own complaint comes before the loader's, which says more.
        if (line.rfind("source: ", 0) == 0)
            line.clear();
        if (!line.empty() && out.find(line) == std::string::npos)
            out += (out.empty() ? "" : "; ") + line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Reached with nothing when the text was empty or each line was dropped.
    return out.empty() ? "libvips could not read it" : out;
}

}  // namespace telvo::make
