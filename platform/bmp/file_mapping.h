// A file mapped read-only for the duration of one call of the reader. One
// implementation per system, in its backend's folder: POSIX
// (platform/sdl/file_mapping_posix.cpp), Windows
// (platform/windows/file_mapping.cpp) and the page's in-memory files
// (platform/web/file_mapping.cpp).
#ifndef TELVO_BMP_FILE_MAPPING_H
#define TELVO_BMP_FILE_MAPPING_H

#include <cstddef>
#include <cstdint>

namespace telvo::bmp {

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // False when the file cannot be opened or mapped: also for anything but
    // a regular file, and for an empty file, which Windows cannot map.
    bool Open(const char* name);

    const unsigned char* data() const { return data_; }
    std::uint64_t size() const { return size_; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace telvo::bmp

#endif
