// The process's open file descriptors, as /proc/self/fd lists them.
#ifndef TELVO_TESTS_DESCRIPTORS_H
#define TELVO_TESTS_DESCRIPTORS_H

#include <string>

namespace testcommon {

// How many descriptors are open; with `path`, only those open on that file.
// -1 when /proc/self/fd cannot be read.
int OpenDescriptors(const std::string& path = "");

}  // namespace testcommon

#endif
