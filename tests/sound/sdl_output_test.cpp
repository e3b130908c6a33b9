// The kit on SDL2 audio for real, with SDL's file-writing driver standing in
// for a sound card: what the device writes is the stream's decode, whole
// and in order, including the buffers still queued when SSND_FreeMPG runs.
#include "fake_platform.h"
#include "fixtures.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

namespace soundtest {
namespace {

std::size_t FirstNonZero(const Bytes& b)
{
    return std::size_t(std::find_if(b.begin(), b.end(), [](std::uint8_t x) { return x != 0; }) - b.begin());
}

class DiskDriver : public ::testing::TestWithParam<Tone> {
protected:
    void SetUp() override
    {
        fake::Reset();
        out_ = ScratchDir() + "/disk-audio.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
        // 15 ms per callback instead of the chunk's 46 ms: three times real
        // time, and still 400 ms of queued sound to cover a poll that the
        // machine delays (a gap would write silence into the file).
        setenv("SDL_DISKAUDIODELAY", "15", 1);
    }
    void TearDown() override
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    std::string out_;
};

TEST_P(DiskDriver, WritesTheDecodeFromItsFirstSampleToItsLast)
{
    std::string path = EncodedTone(GetParam());
    Bytes expected = ReferenceDecode(path);
    ASSERT_EQ(SSND_Init(1), 0);
    ASSERT_EQ(SSND_GetCaps(), 0);
    ASSERT_EQ(SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0), 0);
    SSND_PlayMPG();
    // Just enough polls to hand over the whole stream, so that the last
    // buffers are still queued when SSND_FreeMPG runs; they must reach the
    // device all the same.
    for (std::size_t handed = 55000; handed < expected.size(); handed += 55000)
        SSND_Poll();
    // The freed stream's count of gaps goes to the SDL backend's diagnostic
    // file, where one is named.
    std::string stats = ScratchDir() + "/sound-stats";
    setenv("TELVO_SOUND_STATS", stats.c_str(), 1);
    SSND_FreeMPG();
    unsetenv("TELVO_SOUND_STATS");
    SSND_Uninit();
    EXPECT_TRUE(fake::Boxes().empty());
    Bytes text = ReadAll(stats);
    std::string word;
    int underruns = -1;
    std::istringstream(std::string(text.begin(), text.end())) >> word >> underruns;
    EXPECT_EQ(word, "underruns");
    EXPECT_GE(underruns, 0);

    Bytes written = ReadAll(out_);
    // The device runs silent until the first buffer arrives; after that the
    // decode follows without a gap.
    std::size_t lead = FirstNonZero(written) - FirstNonZero(expected);
    ASSERT_LE(FirstNonZero(expected), FirstNonZero(written));
    ASSERT_EQ(lead % std::size_t(2 * GetParam().channels), 0u);
    ASSERT_GE(written.size(), lead + expected.size()) << "the end of the sound did not reach the device";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + long(lead)));
}

INSTANTIATE_TEST_SUITE_P(Tones, DiskDriver, ::testing::Values(Tone{44100, 2, 3.0, 128}, Tone{22050, 1, 2.0, 48}),
                         [](const ::testing::TestParamInfo<Tone>& info) {
                             return std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.channels) + "ch";
                         });

}  // namespace
}  // namespace soundtest
