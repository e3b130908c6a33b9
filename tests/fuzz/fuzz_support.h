// Shared by the fuzz targets: the input as a file the readers can open, the
// process's open descriptors, and a loud end for a broken promise.
#ifndef TELVO_TESTS_FUZZ_FUZZ_SUPPORT_H
#define TELVO_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Writes the input to this process's own scratch file (one per target and
// process, so parallel workers never share one) and returns its path.
const std::string& WriteInput(const char* target, const std::uint8_t* data, std::size_t size);

// Entries of /proc/self/fd.
int OpenDescriptors();

// Prints the broken promise and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Broken(const char* what, const std::string& detail = "");

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)                \
    do {                                        \
        if (!(cond))                            \
            ::fuzz::Broken(#cond, (detail));    \
    } while (0)

#endif
