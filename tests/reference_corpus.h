// What a test does where the reference corpus it reads is missing: it skips
// in a plain clone, and fails where the build was told where the corpora are
// (TELVO_REFERENCE_DIR, as CI gives it), so that CI cannot pass without them.
#ifndef TELVO_TESTS_REFERENCE_CORPUS_H
#define TELVO_TESTS_REFERENCE_CORPUS_H

#include <gtest/gtest.h>

#define CORPUS_MISSING(why)           \
    do {                              \
        if (TELVO_REFERENCE_REQUIRED) \
            GTEST_FAIL() << why;      \
        else                          \
            GTEST_SKIP() << why;      \
    } while (0)

#endif
