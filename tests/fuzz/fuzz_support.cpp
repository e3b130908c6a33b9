/*
 * Gives a fuzz target its input as a file on disk and checks that the code under test closes the
 * descriptors it opens. WriteInput rewrites one scratch file per process, while DescriptorWatch
 * compares a small window of descriptors before and after the call. Failures end in Broken, which
 * aborts so that libFuzzer reports the current input as a crash.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

std::string ScratchPath(const char* target)
{
    // /dev/shm keeps the write of every input off the disk.
    const char* dir =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    // The process id keeps parallel fuzzer processes from overwriting each other's input.
    return std::string(dir) + "/telvo-fuzz-" + target + "-" + std::to_string(getpid());
}

std::string& Scratch()
{
    static std::string path;
    return path;
}

void RemoveScratch()
{
    if (!Scratch().empty())
        unlink(Scratch().c_str());
}

}  // namespace

const std::string& WriteInput(const char* target, const std::uint8_t* data, std::size_t size)
{
    std::string& path = Scratch();
    if (path.empty()) {
        path = ScratchPath(target);
        // Registered after the path string is constructed, so it runs before that string is
        // destroyed. An abort skips it and leaves the file behind.
        std::atexit(RemoveScratch);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Broken("the scratch file opens", path);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            Broken("the scratch file takes the input", path);
        }
        done += std::size_t(n);
    }
    close(fd);
    return path;
}

int LowestFreeDescriptor()
{
    // Duplicating with a minimum of 0 yields the lowest unused number; descriptor 0 must be open.
    int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        Broken("a descriptor can be made");
    close(fd);
    return fd;
}

unsigned DescriptorWatch::OpenInWindow() const
{
    unsigned open = 0;
    for (int i = 0; i < kWindow; ++i)
        if (fcntl(lowestFree_ + i, F_GETFD) != -1)
            open |= 1u << i;
    return open;
}

void DescriptorWatch::Before()
{
    lowestFree_ = LowestFreeDescriptor();
    open_ = OpenInWindow();
}

void DescriptorWatch::After(const char* who)
{
    const unsigned open = OpenInWindow();
    // Only newly opened descriptors count: 0100 before and 0101 after leaves bit 0, which is
    // lowestFree_ itself.
    for (int i = 0; i < kWindow; ++i)
        if ((open & ~open_) & (1u << i))
            Broken("no descriptor left open",
                   std::string(who) + " left descriptor " + std::to_string(lowestFree_ + i) + " open");
}

void Broken(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "\nfuzz: broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
