// Runs inputs through a fuzz target's entry function, as the fuzzer would,
// without the fuzzer: every file named, and every file under every directory
// named (recursively, in name order). Directories that do not exist are
// reported and skipped, so absent reference material does not fail a run.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Larger files are not inputs the fuzzer would make; they only slow the run.
constexpr std::size_t kMaxInput = 4u << 20;

void Collect(const std::string& path, std::vector<std::string>& files)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::printf("absent, skipped: %s\n", path.c_str());
        return;
    }
    if (S_ISREG(info.st_mode)) {
        if (std::size_t(info.st_size) <= kMaxInput)
            files.push_back(path);
        return;
    }
    if (!S_ISDIR(info.st_mode))
        return;
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            // Dot files and notes beside the inputs are not inputs.
            if (name.empty() || name[0] == '.' || name.rfind("README", 0) == 0)
                continue;
            names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        Collect(path + "/" + name, files);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        Collect(argv[i], files);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return files.empty() ? 77 : 0;
}
