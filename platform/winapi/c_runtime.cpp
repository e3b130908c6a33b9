// Where the Windows C runtime and the C libraries of the systems that stand
// in for Windows (glibc, Emscripten's) differ in a way the program can see.
// The program is linked with its calls to these functions wrapped
// (-Wl,--wrap, see CMakeLists.txt), so its own code and the static libraries
// linked into it (the reader, the sound kit) get the Windows behaviour;
// shared libraries keep their own C library's.
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

extern "C" {

std::FILE* __real_fopen(const char* path, const char* mode);

// glibc opens a directory for reading; the Windows runtime refuses it (with
// EACCES), so a directory where a file should be counts as a missing file.
std::FILE* __wrap_fopen(const char* path, const char* mode)
{
    std::FILE* f = __real_fopen(path, mode);
    if (!f)
        return nullptr;
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(f);
        errno = EACCES;
        return nullptr;
    }
    return f;
}

}  // extern "C"
