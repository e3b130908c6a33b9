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

// Sees a descriptor that outlives one call of a reader. Before the call it
// notes the lowest free descriptor number, after it checks that this number
// is free again: a descriptor left open takes the lowest free number when it
// is made, so this sees it unless the reader also closed a lower one it had
// opened meanwhile. For that rarer case the whole table (/proc/self/fd) is
// also counted every 256th call and compared with the first count, which
// holds as long as no call leaked anything.
class DescriptorWatch {
public:
    void Before();
    // Aborts, naming `who`, when a descriptor was left open.
    void After(const char* who);

private:
    int lowestFree_ = -1;
    unsigned calls_ = 0;
    int tableSize_ = -1;
};

// Prints the broken promise and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Broken(const char* what, const std::string& detail = "");

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)                \
    do {                                        \
        if (!(cond))                            \
            ::fuzz::Broken(#cond, (detail));    \
    } while (0)

#endif
