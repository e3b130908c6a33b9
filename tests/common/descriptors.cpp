/*
 * Counts this process's descriptors by resolving each link under /proc/self/fd and comparing its
 * target with the requested path.
 */
#include "descriptors.h"

#include <dirent.h>
#include <unistd.h>

namespace testcommon {

int OpenDescriptors(const std::string& path)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator, so one byte stays free for it.
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;  // "." and ".."
        target[n] = 0;
        // Targets match only as exact text.
        if (path.empty() || path == target)
            ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace testcommon
