#include "file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvo::bmp {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileMapping::~FileMapping()
{
    if (data_ != nullptr)
        ::munmap(const_cast<unsigned char*>(data_), size_);
}

bool FileMapping::Open(const char* name)
{
    FileDescriptor fd(::open(name, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return false;
    if (static_cast<std::uint64_t>(info.st_size) > SIZE_MAX)
        return false;
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    // Populated up front: the whole file is read once, front to back, and
    // taking the pages in one go is cheaper than faulting each in.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (data == MAP_FAILED)
        return false;
    data_ = static_cast<const unsigned char*>(data);
    size_ = size;
    return true;
}

}  // namespace telvo::bmp
