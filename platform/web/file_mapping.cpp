// The reader's files in the page: the data folder the page fetched at start
// lives in Emscripten's in-memory file system, so a file is "mapped" by
// reading it whole into a block of its own.
#include "file_mapping.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace telvo::bmp {

FileMapping::~FileMapping() { std::free(const_cast<unsigned char*>(data_)); }

bool FileMapping::Open(const char* name)
{
    struct stat info;
    // Only a regular file with something in it, as a mapping takes it.
    if (!name || ::stat(name, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return false;
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    auto size = static_cast<std::size_t>(info.st_size);
    auto* data = static_cast<unsigned char*>(std::malloc(size));
    bool read = data && std::fread(data, 1, size, f) == size;
    std::fclose(f);
    if (!read) {
        std::free(data);
        return false;
    }
    data_ = data;
    size_ = size;
    return true;
}

}  // namespace telvo::bmp
