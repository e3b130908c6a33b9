/*
 * Puts an in-memory file in the place of file descriptor 2 on construction and brings the original
 * back in End, which then either replays the held text line by line, leaving out the decoration
 * complaints, or discards it. saved_ doubles as the state: at -1 nothing is held, so a second End,
 * such as the destructor's after Drop, does nothing.
 */
#include "held_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace telvo::sdl {
namespace {

// What libdecor writes while SDL's Wayland driver starts it, where none of
// its plugins is installed.
constexpr const char* kDecorationPluginComplaints[] = {
    "Couldn't open plugin directory",
    "No plugins found, falling back on no decorations",
};

bool IsDecorationPluginComplaint(const std::string& line)
{
    for (const char* complaint : kDecorationPluginComplaints)
        if (line.compare(0, std::strlen(complaint), complaint) == 0)
            return true;
    return false;
}

void WriteAll(const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t w = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        // Any other failure gives up on the rest of this text, as there is nowhere left to report
        // it.
        if (w <= 0)
            break;
        done += static_cast<size_t>(w);
    }
}

}  // namespace

HeldStderr::HeldStderr()
{
    // Where anything fails, stderr is simply left as it is.
    std::fflush(stderr);
    held_ = memfd_create("telvo-held-stderr", MFD_CLOEXEC);
    if (held_ < 0)
        return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
        if (saved_ >= 0)
            close(saved_);
        close(held_);
        saved_ = held_ = -1;
    }
}

void HeldStderr::End(bool writeOut)
{
    if (saved_ < 0)
        return;
    // Text still in stdio's buffer belongs to the held period, so it has to reach the memory file
    // before descriptor 2 is switched back.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    // Writes through descriptor 2 moved the file offset it shares with held_, so reading has to
    // start over from 0.
    if (writeOut && lseek(held_, 0, SEEK_SET) == 0) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(held_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            // The newline stays with its line; a last line without one runs to the end of the
            // text.
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(start, end - start);
            if (!IsDecorationPluginComplaint(line))
                WriteAll(line);
            start = end;
        }
    }
    close(held_);
    held_ = -1;
}

}  // namespace telvo::sdl
