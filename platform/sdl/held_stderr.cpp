#include "held_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace telvo::sdl {

HeldStderr::HeldStderr()
{
    // Where anything fails, stderr is simply left as it is.
    std::fflush(stderr);
    held_ = memfd_create("telvo-held-stderr", MFD_CLOEXEC);
    if (held_ < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        close(held_);
        saved_ = held_ = -1;
    }
}

void HeldStderr::End(bool writeOut)
{
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (writeOut && lseek(held_, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(held_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            for (ssize_t done = 0; n > 0 && done < n;) {
                ssize_t w = write(STDERR_FILENO, buffer + done, size_t(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                done += w;
            }
        }
    }
    close(held_);
    held_ = -1;
}

}  // namespace telvo::sdl
