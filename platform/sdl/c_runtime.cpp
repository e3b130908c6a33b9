// Where the Windows C runtime and glibc differ in a way the program can see.
// The program is linked with its calls to these functions wrapped (-Wl,--wrap,
// see CMakeLists.txt), so its own code and the libraries linked into it get
// the Windows behaviour; shared libraries keep glibc's.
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
