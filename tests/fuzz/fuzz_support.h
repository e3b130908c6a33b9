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

// Sees a descriptor that outlives one call of a reader. A descriptor takes
// the lowest free number when it is made, so one the reader leaves open is
// among the first few numbers free when the call began, unless the reader
// held that many others open at the same time (these readers hold one at a
// time). The watch notes which of the first kWindow numbers from the lowest
// free one are open before the call and checks that the same are open
// after it: a few system calls per input, where reading /proc/self/fd on
// every input cost a good part of the fuzzer's time.
class DescriptorWatch {
public:
    static constexpr int kWindow = 8;

    void Before();
    // Aborts, naming `who`, when a descriptor was left open.
    void After(const char* who);

private:
    unsigned OpenInWindow() const;

    int lowestFree_ = -1;
    unsigned open_ = 0;  // bit i: descriptor lowestFree_ + i is open
};

// Prints the broken promise and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Broken(const char* what, const std::string& detail = "");

}  // namespace fuzz

#define FUZZ_CHECK(cond, detail)             \
    do {                                     \
        if (!(cond))                         \
            ::fuzz::Broken(#cond, (detail)); \
    } while (0)

#endif
