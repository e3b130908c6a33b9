/*
 * Runs the kit's calls against a capture and finds each call's effect by comparing the capture
 * before and after it. PlayToEnd is built on Measure and expects a stream that is already
 * prepared.
 */
#include "kit_support.h"

#include "platform.h"

#include <gtest/gtest.h>

namespace soundtest {

void Prepare(const std::string& path, int bufferSize)
{
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(SSND_Init(1), 0);
    ASSERT_EQ(SSND_GetCaps(), 0);
    ASSERT_EQ(SSND_PrepareMPG(path.c_str(), 0, 0, bufferSize, 0), 0);
}

Handed Measure(Capture& capture, int (*operation)())
{
    std::size_t before = capture.Written();
    operation();
    std::vector<CapturedBuffer> after = capture.Buffers();
    Handed handed;
    for (std::size_t i = before; i < after.size(); ++i) {
        ++handed.buffers;
        handed.bytes += after[i].pcm.size();
    }
    return handed;
}

std::vector<Handed> PlayToEnd(Capture& capture)
{
    std::vector<Handed> calls;
    calls.push_back(Measure(capture, SSND_PlayMPG));
    // A generous bound: the longest fixture needs a few dozen polls.
    for (int i = 0; i < 5000; ++i) {
        calls.push_back(Measure(capture, SSND_Poll));
        if (calls.back().buffers == 0)
            break;
    }
    return calls;
}

}  // namespace soundtest
