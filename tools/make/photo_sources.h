// The photos of the command line: files and folders walked through, each
// photo's header read (its kind, size and date taken), their order, and the
// 18 of them the show gets.
#ifndef TELVO_MAKE_PHOTO_SOURCES_H
#define TELVO_MAKE_PHOTO_SOURCES_H

#include "options.h"
#include "stop_flag.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace telvo::make {

enum class PhotoKind { kJpeg, kPng, kGif, kWebp, kTiff, kBmp, kHeif };

struct Photo {
    std::string path;
    PhotoKind kind = PhotoKind::kJpeg;
    int width = 0, height = 0;  // as stored, before its orientation is applied
    std::string taken;          // "YYYY:MM:DD HH:MM:SS", local time
    bool takenFromExif = false;
    std::uint64_t size = 0;
    std::size_t given = 0;  // the order in which it was found
};

struct Skipped {
    std::string path;
    std::string reason;
};

struct PhotoCollection {
    std::vector<Photo> photos;     // those whose header was read, in the show's order
    std::vector<Skipped> skipped;  // inputs that are not readable photos, and why
    // Files in folders left out by their names (not photos: videos, sidecar
    // files, ...), counted by extension.
    std::map<std::string, int> ignored;
};

// The kind of photo the first bytes of a file say it is; false for any other.
bool SniffPhotoKind(const unsigned char* head, std::size_t length, PhotoKind* kind);

// Reads one photo's header; false, with why in `reason`, when it is not a
// photo telvo-make can read (no known kind, unreadable, too large).
bool ReadPhotoHeader(const std::string& path, Photo* photo, std::string* reason);

// Walks the inputs, reads every photo's header (on `workers` threads) and
// orders them. `progress` is told how many headers of how many are read.
PhotoCollection CollectPhotos(const std::vector<std::string>& inputs, Order order, unsigned workers,
                              const StopFlag& stop, const std::function<void(std::size_t, std::size_t)>& progress);

// Which of `count` ordered photos fill `slots` slots: all in order and
// repeated when there are fewer, else spread evenly from the first to the
// last.
std::vector<std::size_t> ChoosePhotos(std::size_t count, int slots);

// Name order as a person reads it: runs of digits by their value ("IMG_9"
// before "IMG_10").
bool NaturalLess(const std::string& a, const std::string& b);

// The largest photo read, in pixels: a larger one is refused from its
// header, before anything is decoded.
constexpr std::uint64_t kMaxPhotoPixels = 250'000'000;

}  // namespace telvo::make

#endif
