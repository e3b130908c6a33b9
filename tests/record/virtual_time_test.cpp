// The recording's clock and the sound device that plays in its time, alone
// and under the sound kit: when frames and sound start and end, and that a
// wait for the device is a wait in virtual time, never in real time.
#include "fake_platform.h"
#include "fixtures.h"
#include "platform.h"
#include "virtual_audio.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using telvo::record::VirtualClock;

// A frame number times this gives the tick on which the frame starts, so frame 3 begins at 3 *
// kFrame. The cases below place waits on and around such starts.
constexpr std::int64_t kFrame = VirtualClock::kTicksPerFrame;

TEST(VirtualClock, EachPresentFillsTheNextFrameAndMovesOnByOneFrame)
{
    // Now() counts ticks from 0, while NowMs() counts from kStartMs. The two can be compared only
    // once that offset is taken into account.
    VirtualClock clock(60);
    EXPECT_EQ(clock.NowMs(), VirtualClock::kStartMs);
    EXPECT_EQ(clock.Present(), 0);
    EXPECT_EQ(clock.Present(), 1);
    EXPECT_EQ(clock.Present(), 2);
    EXPECT_EQ(clock.Now(), 3 * kFrame);
    EXPECT_EQ(clock.NowMs(), VirtualClock::kStartMs + 50);  // 3/60 s
}

TEST(VirtualClock, APresentAfterAWaitFillsTheFirstFrameStartingAfterIt)
{
    struct Case {
        std::int64_t waitUntil;
        std::int64_t slot;
    } cases[] = {
        {3 * kFrame, 3},      // the wait ends on a frame's start
        {3 * kFrame + 1, 4},  // just after: that frame already shows the old picture
        {4 * kFrame - 1, 4},
        {2 * kFrame, 3},  // before now: no effect
    };
    for (const Case& c : cases) {
        VirtualClock clock(60);
        // These use up frames 0 to 2 and leave the clock exactly on the start of frame 3, the
        // earliest that any case can still fill.
        for (int i = 0; i < 3; ++i)
            clock.Present();
        clock.AdvanceTo(c.waitUntil);
        EXPECT_EQ(clock.Present(), c.slot) << "wait until " << c.waitUntil;
    }
}

TEST(VirtualClock, MillisecondsFollowAnyFrameRate)
{
    for (int fps : {24, 25, 30, 50, 60, 144}) {
        VirtualClock clock(fps);
        // As many presents as there are frames in a second must add up to exactly 1000 ms. Whole
        // milliseconds per frame would drift: at 144 fps a frame lasts 6.94 ms, and 144 steps of 6
        // ms give only 864.
        for (int i = 0; i < fps; ++i)
            clock.Present();
        EXPECT_EQ(clock.NowMs(), VirtualClock::kStartMs + 1000) << fps << " fps";
    }
}

// What the device played, as the sink saw it.
struct Stretch {
    std::vector<std::uint8_t> pcm;
    std::int64_t at;
};

class Sink final : public telvo::record::SoundSink {
public:
    bool OpenSound(const telvo::sound::PcmFormat& f) override
    {
        format = f;
        return true;
    }
    void Played(const std::uint8_t* pcm, std::size_t frames, std::int64_t at) override
    {
        // The bytes are copied, so the record does not depend on the caller's memory afterwards.
        // One sample frame is 4 bytes, two channels of 16 bits.
        played.push_back({std::vector<std::uint8_t>(pcm, pcm + frames * 4), at});
    }
    // All of it laid out at its place, silence between.
    std::vector<std::uint8_t> Track() const
    {
        // Resizing to a stretch's place fills any gap with zeros. After 735 frames (2940 bytes), a
        // stretch at 1470 first grows the track to 5880 bytes. Stretches must come in playing
        // order without overlap, since resizing to an earlier place would cut off sound already
        // laid down.
        std::vector<std::uint8_t> track;
        for (const auto& p : played) {
            track.resize(std::size_t(p.at) * 4, 0);
            track.insert(track.end(), p.pcm.begin(), p.pcm.end());
        }
        return track;
    }
    telvo::sound::PcmFormat format;
    std::vector<Stretch> played;
};

class VirtualDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = telvo::record::NewVirtualAudioSystem(clock, sink);
        output = system->NewOutput();
        ASSERT_TRUE(output->Open(telvo::sound::PcmFormat{44100, 2},
                                 [this](const telvo::sound::WaveBuffer& b) { done.push_back(b.slot); }));
    }

    // The slot must be 0 to 3. The WaveBuffer only points into buffers[slot], so a slot must not
    // be written again while the device still holds it. The fill byte slot + 1 is never zero and
    // so differs from silence.
    void Write(int slot, std::size_t frames)
    {
        buffers[slot].assign(frames * 4, std::uint8_t(slot + 1));
        output->Write(telvo::sound::WaveBuffer{buffers[slot].data(), buffers[slot].size(), slot});
    }

    // The rate here must stay the one that SetUp opens the device with, or the expected ends no
    // longer fit what the device plays.
    std::int64_t SampleTicks(std::int64_t samples) { return samples * clock.TicksPerSample(44100); }

    // Declared before the system and the output, the clock and the sink are destroyed after them,
    // so the device never outlives what it was built on.
    VirtualClock clock{60};
    Sink sink;
    std::unique_ptr<telvo::sound::AudioSystem> system;
    std::unique_ptr<telvo::sound::WaveOutput> output;
    std::vector<int> done;
    std::vector<std::uint8_t> buffers[4];
};

TEST_F(VirtualDevice, BuffersPlayBackToBackAndAreDoneWhenTheClockPassesTheirEnd)
{
    Write(0, 1000);
    Write(1, 1000);
    // One sample short of the first buffer's end, so a report that comes early shows here.
    clock.AdvanceTo(SampleTicks(999));
    EXPECT_TRUE(done.empty());
    clock.AdvanceTo(SampleTicks(1000));
    EXPECT_EQ(done, std::vector<int>{0});
    clock.AdvanceTo(SampleTicks(2000));
    EXPECT_EQ(done, (std::vector<int>{0, 1}));
    ASSERT_EQ(sink.played.size(), 2u);
    EXPECT_EQ(sink.played[0].at, 0);
    EXPECT_EQ(sink.played[1].at, 1000);
}

TEST_F(VirtualDevice, ABufferWrittenWhileTheDeviceIsDryStartsWhenWritten)
{
    Write(0, 735);  // one frame at 60 fps
    clock.Present();
    clock.Present();  // the device has been dry for a frame
    // Two presents put the clock at 2 * 735 = 1470 samples, while the first buffer ended at 735.
    // The second must start at 1470 and not right behind the first.
    Write(1, 100);
    clock.AdvanceTo(SampleTicks(2000));
    ASSERT_EQ(sink.played.size(), 2u);
    EXPECT_EQ(sink.played[1].at, 1470) << "the gap of silence is where the device had nothing";
}

TEST_F(VirtualDevice, FinishingTheOldestMovesTheClockToItsEndExactly)
{
    // Starts the sound at 735 samples instead of 0. The first buffer then ends at 735 + 13824 =
    // 14559, which is not on a frame's start, so rounding to frames would show.
    clock.Present();
    Write(0, 13824);
    Write(1, 13824);
    ASSERT_TRUE(output->FinishOldest());
    EXPECT_EQ(clock.Now(), kFrame + SampleTicks(13824));
    EXPECT_EQ(done, std::vector<int>{0});
    ASSERT_TRUE(output->FinishOldest());
    EXPECT_EQ(done, (std::vector<int>{0, 1}));
    EXPECT_FALSE(output->FinishOldest()) << "nothing left to play";
}

TEST_F(VirtualDevice, ClosingMidBufferKeepsWhatPlayedAndReportsNothing)
{
    Write(0, 1000);
    Write(1, 1000);
    clock.AdvanceTo(SampleTicks(1500));
    // At 1500 samples the first buffer is over and the second is halfway through. The sink must
    // get the 500 frames already heard, but the cut buffer never counts as done.
    output->Close();
    EXPECT_EQ(done, std::vector<int>{0});
    ASSERT_EQ(sink.played.size(), 2u);
    EXPECT_EQ(sink.played[1].at, 1000);
    EXPECT_EQ(sink.played[1].pcm.size(), 500u * 4);
    clock.AdvanceTo(SampleTicks(5000));
    EXPECT_EQ(done, std::vector<int>{0}) << "a report after Close";
}

// The kit on the virtual device, driven as the program drives it.
class KitInVirtualTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        // The factory captures this fixture, so TearDown has to take it out again before the clock
        // and the sink are gone.
        telvo::sound::SetAudioSystemFactory([this] { return telvo::record::NewVirtualAudioSystem(clock, sink); });
    }
    void TearDown() override
    {
        // The stream goes first, then the kit, then the factory. It also cleans up when an ASSERT
        // has left a test early, and runs again after a test that freed the stream itself.
        SSND_FreeMPG();
        SSND_Uninit();
        telvo::sound::SetAudioSystemFactory(nullptr);
    }

    VirtualClock clock{60};
    Sink sink;
};

TEST_F(KitInVirtualTime, APollWaitingForTheDeviceWaitsInVirtualTimeOnly)
{
    std::string path = soundtest::EncodedTone({44100, 2, 20.0, 128});
    ASSERT_EQ(SSND_Init(1), 0);
    ASSERT_EQ(SSND_GetCaps(), 0);
    ASSERT_EQ(SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0), 0);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SSND_PlayMPG(), 0);
    // Polls with no time passing: three more buffers fill the device, the
    // fifth must wait for the first to finish.
    for (int i = 0; i < 3; ++i)
        SSND_Poll();
    EXPECT_EQ(clock.Now(), 0) << "a poll waited with a buffer free";
    // The clock stood at 0 until here, so whatever it shows afterwards comes from this one wait.
    SSND_Poll();
    ASSERT_EQ(sink.played.size(), 1u);
    std::int64_t firstEnd = std::int64_t(sink.played[0].pcm.size() / 4);
    EXPECT_EQ(clock.Now(), firstEnd * clock.TicksPerSample(44100))
        << "the wait ends exactly when the device finished its oldest buffer";
    // 20 s of sound played out in virtual time, without a real wait.
    while (clock.Now() < 25 * clock.TicksPerSecond()) {
        clock.Present();
        // A frame lasts 16 or 17 whole milliseconds, so a window of 17 in every 260 is not stepped
        // over. That gives a poll about every 260 ms of virtual time.
        if (clock.NowMs() % 260 < 17)
            SSND_Poll();
    }
    SSND_FreeMPG();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the kit waited in real time";
    // Track fills gaps with zeros, so one late buffer would shift everything behind it and break
    // the comparison.
    EXPECT_EQ(sink.Track(), soundtest::ReferenceDecode(path)) << "the device played the decode, no more, no gap";
}

TEST_F(KitInVirtualTime, FreeingPlaysOutTheQueuedSoundInVirtualTime)
{
    std::string path = soundtest::EncodedTone({44100, 2, 20.0, 128});
    SSND_Init(1);
    SSND_GetCaps();
    SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
    SSND_PlayMPG();
    SSND_Poll();
    SSND_Poll();
    std::size_t handed = 0;
    SSND_FreeMPG();
    // Counted from what the sink received, as the test does not know the buffer size. No Present
    // is called here, so the clock moves only by playing the sound out.
    for (const auto& p : sink.played)
        handed += p.pcm.size() / 4;
    EXPECT_EQ(sink.played.size(), 3u) << "every buffer handed over was played";
    EXPECT_EQ(clock.Now(), std::int64_t(handed) * clock.TicksPerSample(44100))
        << "the clock stands where the last sample ended";
}

}  // namespace
