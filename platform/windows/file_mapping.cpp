// The BMP reader's file mapping on Windows: a read-only view of the whole
// file, released with the mapping object and the file handle before the
// reader returns.
#include "file_mapping.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace telvo::bmp {
namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace

FileMapping::~FileMapping()
{
    if (data_ != nullptr)
        ::UnmapViewOfFile(data_);
}

bool FileMapping::Open(const char* name)
{
    Handle file(::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return false;
    // Devices, pipes and consoles open as files too; only a file on disk
    // has a size to check the headers against.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size == 0 || size > SIZE_MAX)
        return false;
    Handle mapping(::CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid())
        return false;
    const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        return false;
    // The view keeps the mapping object alive; both handles can go now.
    data_ = static_cast<const unsigned char*>(view);
    size_ = static_cast<std::size_t>(size);
    return true;
}

}  // namespace telvo::bmp
