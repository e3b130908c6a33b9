#include "photo_sources.h"

#include "parallel.h"
#include "photo_file.h"
#include "show_folder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sys/stat.h>
#include <utility>

namespace telvo::make {
namespace fs = std::filesystem;
namespace {

// The names of photos in folders; anything else there (videos, sidecar
// files, notes) is left out unread.
const char* const kPhotoExtensions[] = {"jpg",  "jpeg", "jpe", "jfif", "png",  "webp", "tif",
                                        "tiff", "gif",  "bmp", "heic", "heif", "hif",  "avif"};

std::string LowerExtension(const fs::path& path)
{
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool PhotoByName(const fs::path& path)
{
    std::string ext = LowerExtension(path);
    for (const char* known : kPhotoExtensions)
        if (ext == known)
            return true;
    return false;
}

bool Hidden(const fs::path& path)
{
    std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

// "YYYY:MM:DD HH:MM:SS" at the start of an EXIF date's text, and not the
// all-zero date some cameras write when their clock was never set.
bool ExifDate(const std::string& text, std::string* date)
{
    static const char kShape[] = "dddd:dd:dd dd:dd:dd";
    if (text.size() < sizeof kShape - 1)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof kShape; ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return false;
    }
    if (text.compare(0, 4, "0000") == 0)
        return false;
    *date = text.substr(0, sizeof kShape - 1);
    return true;
}

std::string LocalDate(long seconds)
{
    std::time_t t = seconds;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
    return text;
}

struct Found {
    std::string path;
    std::string why;  // set when it cannot even be looked at
};

// The files of one input: itself, or a folder's photos by name, in name
// order, hidden files and folders left out.
void Walk(const std::string& input, std::vector<Found>* found, PhotoCollection* out,
          std::set<std::pair<dev_t, ino_t>>* seen)
{
    auto once = [&](const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !seen->insert({st.st_dev, st.st_ino}).second)
            return false;  // the same file reached twice
        return true;
    };
    std::error_code ec;
    fs::file_status status = fs::status(input, ec);
    if (ec || !fs::exists(status)) {
        out->skipped.push_back({input, "no such file or folder"});
        return;
    }
    if (!fs::is_directory(status)) {
        if (once(input))
            found->push_back({input, fs::is_regular_file(status) ? "" : "not a file"});
        return;
    }
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
        out->skipped.push_back({input, "cannot read the folder: " + ec.message()});
        return;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            out->skipped.push_back({input, "cannot read all of the folder: " + ec.message()});
            break;
        }
        const fs::path& p = it->path();
        // Hidden files and folders, and shows made earlier (their pictures
        // are not photos of the user's).
        if (Hidden(p) || (it->is_directory(ec) && MadeByTelvoMake(p.string()))) {
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec))
            continue;
        if (!PhotoByName(p)) {
            std::string ext = LowerExtension(p);
            out->ignored[ext.empty() ? "(no extension)" : "." + ext]++;
            continue;
        }
        files.push_back(p.string());
    }
    std::sort(files.begin(), files.end(), NaturalLess);
    for (auto& f : files)
        if (once(f))
            found->push_back({f, ""});
}

// A file's bytes hashed (64-bit FNV-1a); 0 for a file that cannot be read.
std::uint64_t ContentHash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::uint64_t hash = 14695981039346656037ull;
    std::vector<char> buffer(1 << 16);
    do {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[std::size_t(i)])) * 1099511628211ull;
    } while (in);
    return hash;
}

bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), std::size_t(fa.gcount())) != 0)
            return false;
        if (!fa || !fb)
            return fa.eof() && fb.eof();
    }
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = a[i], cb = b[j];
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // By value: leading zeros off, then the longer run is larger.
            std::size_t zi = i, zj = j;
            while (zi + 1 < ei && a[zi] == '0')
                ++zi;
            while (zj + 1 < ej && b[zj] == '0')
                ++zj;
            if (ei - zi != ej - zj)
                return ei - zi < ej - zj;
            int c = a.compare(zi, ei - zi, b, zj, ej - zj);
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb)
            return la < lb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;  // the same to a reader: keep a fixed order all the same
}

bool ReadPhotoHeader(const std::string& path, Photo* photo, std::string* reason)
{
    try {
        PhotoFile file(path);
        vips::VImage header = file.Header();
        photo->path = path;
        photo->kind = file.Kind();
        photo->size = file.Size();
        photo->width = header.width();
        photo->height = header.height();
        if (std::uint64_t(photo->width) * std::uint64_t(photo->height) > kMaxPhotoPixels) {
            *reason = "too large: " + std::to_string(photo->width) + " x " + std::to_string(photo->height) +
                      " pixels, more than " + std::to_string(kMaxPhotoPixels / 1000000) + " megapixels";
            return false;
        }
        photo->takenFromExif = false;
        if (header.get_typeof("exif-ifd2-DateTimeOriginal") != 0)
            photo->takenFromExif = ExifDate(header.get_string("exif-ifd2-DateTimeOriginal"), &photo->taken);
        if (!photo->takenFromExif)
            photo->taken = LocalDate(file.ModifiedSeconds());
        return true;
    } catch (const PhotoError& e) {
        *reason = e.what();
    } catch (const vips::VError& e) {
        *reason = VipsErrorText(e);
    }
    return false;
}

PhotoCollection CollectPhotos(const std::vector<std::string>& inputs, Order order, unsigned workers,
                              const StopFlag& stop, const std::function<void(std::size_t, std::size_t)>& progress)
{
    PhotoCollection out;
    std::vector<Found> found;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& input : inputs) {
        stop.Check();
        Walk(input, &found, &out, &seen);
    }

    std::vector<Photo> photos(found.size());
    std::vector<std::string> reasons(found.size());
    std::vector<char> read(found.size(), 0);
    ParallelFor(
        found.size(), workers,
        [&](std::size_t i) {
            stop.Check();
            if (!found[i].why.empty()) {
                reasons[i] = found[i].why;
                return;
            }
            read[i] = ReadPhotoHeader(found[i].path, &photos[i], &reasons[i]) ? 1 : 0;
            photos[i].given = i;
        },
        [&](std::size_t done) {
            if (progress)
                progress(done, found.size());
        });
    stop.Check();

    for (std::size_t i = 0; i < found.size(); ++i) {
        if (read[i])
            out.photos.push_back(std::move(photos[i]));
        else
            out.skipped.push_back({found[i].path, reasons[i]});
    }

    switch (order) {
    case Order::kDate:
        std::stable_sort(out.photos.begin(), out.photos.end(), [](const Photo& a, const Photo& b) {
            if (a.taken != b.taken)
                return a.taken < b.taken;
            return NaturalLess(a.path, b.path);
        });
        break;
    case Order::kName:
        std::stable_sort(out.photos.begin(), out.photos.end(),
                         [](const Photo& a, const Photo& b) { return NaturalLess(a.path, b.path); });
        break;
    case Order::kGiven: break;
    }

    // Copies of the same photo (a phone's "IMG_1234 (1).jpg"): the first
    // kept. Only photos alike in size and pixels (not in their dates, which
    // for a photo without a date taken are the files' times, and a copy's
    // is its own) are read whole, each once for its hash, and only those of
    // one hash compared byte for byte: a folder of thousands costs no more
    // than one read of the few alike.
    using Shape = std::tuple<std::uint64_t, int, int>;
    std::map<Shape, int> alike;
    for (const Photo& p : out.photos)
        ++alike[Shape{p.size, p.width, p.height}];
    std::map<std::pair<Shape, std::uint64_t>, std::vector<std::size_t>> byContent;  // -> indices into kept
    std::vector<Photo> kept;
    for (Photo& p : out.photos) {
        const Shape shape{p.size, p.width, p.height};
        if (alike[shape] > 1) {
            std::vector<std::size_t>& same = byContent[{shape, ContentHash(p.path)}];
            auto copy = std::find_if(same.begin(), same.end(),
                                     [&](std::size_t k) { return SameContent(kept[k].path, p.path); });
            if (copy != same.end()) {
                out.skipped.push_back({p.path, "the same photo as " + kept[*copy].path});
                continue;
            }
            same.push_back(kept.size());
        }
        kept.push_back(std::move(p));
    }
    out.photos = std::move(kept);
    return out;
}

std::vector<std::size_t> ChoosePhotos(std::size_t count, int slots)
{
    std::vector<std::size_t> chosen;
    if (count == 0 || slots <= 0)
        return chosen;
    for (int k = 0; k < slots; ++k) {
        if (count <= std::size_t(slots))
            chosen.push_back(std::size_t(k) % count);
        else if (slots == 1)
            chosen.push_back(0);
        else  // k * (count - 1) / (slots - 1), rounded to the nearest
            chosen.push_back((2 * std::size_t(k) * (count - 1) + std::size_t(slots - 1)) /
                             (2 * std::size_t(slots - 1)));
    }
    return chosen;
}

}  // namespace telvo::make
