/*
 * Makes ./data/ stand for the folder that holds the show's pictures by moving the working
 * directory. EnterDataFolder tries its candidates in order; Enter then changes to the parent of a
 * folder already called data, or else builds a temporary directory with a link of that name. Two
 * static path buffers record what was built, an empty string meaning nothing to remove, and
 * RemoveDataLink works from them alone.
 */
#include "data_folder.h"

#include "pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace telvo::record {
namespace {

// The pointer to a folder of another name: a private directory holding a
// symbolic link "data" to it, removed when the process ends.
char linkDir[PATH_MAX];
// The 8 extra bytes leave room for "/data" and its terminator after the longest linkDir.
char linkPath[PATH_MAX + 8];

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HoldsPicture(const std::string& dir)
{
    // An entry has to contain a slash: its tail from the last one, slash included, is appended
    // straight to dir. One regular file is enough.
    for (const char* name : pictureFiles) {
        const char* file = std::strrchr(name, '/');
        struct stat st;
        std::string path = dir + file;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

// The path made absolute, for the messages as much as for the link.
std::string Absolute(const std::string& path)
{
    char resolved[PATH_MAX];
    // realpath fails for a path that does not exist. The text is then joined to the working
    // directory: "./data" in /home/show becomes /home/show/data.
    if (realpath(path.c_str(), resolved))
        return resolved;
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    std::string rest = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + rest : path;
}

// `path` with its "." and ".." steps taken, as far as the text goes.
std::string Lexical(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        // "/opt/bin/../share//x" leaves the parts opt, share and x. A ".." at the root has nothing
        // to take back and is dropped.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string InstalledSampleSet()
{
    std::string sample = TELVO_SAMPLE_DATA;
    if (!sample.empty() && sample[0] == '/')
        return sample;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    // readlink adds no terminator, which is why a byte of the buffer was held back.
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    return Lexical(dir + "/" + sample);
}

namespace {

bool RemoveLinkLater()
{
    static bool registered = false;
    // One registration serves the whole process; a failed one is tried again at the next call.
    if (!registered)
        registered = std::atexit(RemoveDataLink) == 0;
    return registered;
}

// Makes ./data/ the folder `dir` (absolute, a directory).
bool Enter(const std::string& dir, std::string* error)
{
    std::size_t slash = dir.rfind('/');
    if (dir.compare(slash + 1, std::string::npos, "data") == 0) {
        std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
        if (chdir(parent.c_str()) == 0)
            return true;
        *error = "cannot change to " + parent + ": " + std::strerror(errno);
        return false;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/telvo-record.XXXXXX";
    if (pattern.size() >= sizeof linkDir) {
        *error = "TMPDIR is too long";
        return false;
    }
    std::strcpy(linkDir, pattern.c_str());
    if (!mkdtemp(linkDir)) {
        *error = "cannot make a directory in " + pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno);
        linkDir[0] = 0;
        return false;
    }
    std::strcpy(linkPath, linkDir);
    std::strcat(linkPath, "/data");
    // The exit handler is registered before the link is made, so a link is not created without its
    // removal arranged. chdir comes last: a failure in any step leaves the working directory as it
    // was.
    if (!RemoveLinkLater() || symlink(dir.c_str(), linkPath) != 0 || chdir(linkDir) != 0) {
        *error = "cannot point ./data at " + dir + ": " + std::strerror(errno);
        RemoveDataLink();
        return false;
    }
    return true;
}

}  // namespace

void RemoveDataLink()
{
    // The link goes first, since rmdir takes only an empty directory.
    if (linkPath[0]) {
        unlink(linkPath);
        linkPath[0] = 0;
    }
    if (linkDir[0]) {
        rmdir(linkDir);
        linkDir[0] = 0;
    }
}

bool EnterDataFolder(const std::string& given, std::string* chosen, std::string* error)
{
    std::vector<std::string> candidates;
    if (!given.empty()) {
        if (IsDirectory(given + "/data"))
            candidates.push_back(given + "/data");
        candidates.push_back(given);
    } else {
        candidates.push_back("./data");
        std::string installed = InstalledSampleSet();
        if (!installed.empty())
            candidates.push_back(installed);
    }
    std::string looked;
    for (const std::string& candidate : candidates) {
        std::string dir = Absolute(candidate);
        // The first folder with a picture decides. If Enter fails for it, the later candidates are
        // not tried.
        if (IsDirectory(dir) && HoldsPicture(dir)) {
            *chosen = dir;
            return Enter(dir, error);
        }
        looked += (looked.empty() ? "" : ", ") + dir;
    }
    *error =
        "no picture of the show in " + looked + (given.empty() ? "; --data DIR names the folder that holds them" : "");
    return false;
}

}  // namespace telvo::record
