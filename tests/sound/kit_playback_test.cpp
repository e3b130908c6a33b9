// The kit playing streams into the capturing output: what reaches the
// device, how it is buffered, and how it ends.
#include "capture_output.h"
#include "descriptors.h"
#include "fake_platform.h"
#include "fixtures.h"
#include "kit_support.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>

namespace soundtest {
namespace {

using namespace std::chrono_literals;

// The size Prepare passes by default. The other constants rest on it, and
// ExpectStreamedInFullBuffers takes it as the upper bound for one buffer.
constexpr std::size_t kBufferSize = 60000;
// The lower bound for a buffer that isn't the stream's last. A buffer holding just under 55000
// bytes still has room for a whole 4608-byte frame (54999 + 4608 = 59607), so it need not go out
// yet. With such frames, eleven give 50688 bytes and twelve give 55296, which reaches the target.
constexpr std::size_t kFillTarget = kBufferSize - 5000;
// The most one frame decodes to: 1152 stereo samples of 2 bytes.
constexpr std::size_t kFrameBytes = 4608;

class SoundKit : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    void TearDown() override
    {
        // With manual playback, SSND_FreeMPG waits until the queued buffers finish, so a test that
        // stops early on a failed ASSERT would hang here without this release. The count is simply
        // far above the four that may be queued. The pointer is null when a test ends before
        // calling Use.
        if (capture_)
            capture_->Release(1 << 20);
        SSND_FreeMPG();
        SSND_Uninit();
        // Comes last, so the kit has freed its stream and shut down while the capture is still
        // installed.
        Capture::Uninstall();
    }

    // Call this before SSND_Init, as each test here does, so the capture is in place when the kit
    // starts its output. The returned reference stays good for the whole test because capture_
    // holds the object; a second call would replace it.
    Capture& Use(Capture::Playback playback, double speed = 1.0)
    {
        capture_ = std::make_shared<Capture>(playback, speed);
        Capture::Install(capture_);
        return *capture_;
    }

    std::shared_ptr<Capture> capture_;
};

// The buffering every complete run must show: one buffer per call while the
// stream lasts, each holding at least the fill target, never more than four
// queued, and nothing after the end.
void ExpectStreamedInFullBuffers(const std::vector<Handed>& calls, const Capture& capture)
{
    // A run has at least SSND_PlayMPG and the empty poll that ends it. Stopping here on fewer also
    // keeps back() off an empty vector.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back().buffers, 0) << "a poll after the end still handed something over";
    // Leaves out the last call, the empty poll. With five calls, 0 to 3 must each hand over one
    // buffer, 0 to 2 must reach the fill target, and 3 carries the rest and may be short.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].buffers, 1) << "call " << i;
        EXPECT_LE(calls[i].bytes, kBufferSize) << "call " << i;
        // Only the rest at the end of the stream may be short.
        if (i + 2 < calls.size()) {
            EXPECT_GE(calls[i].bytes, kFillTarget) << "call " << i;
        }
    }
    EXPECT_LE(capture.MaxQueued(), 4);
}

struct ToneCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters and digits. The other case structs follow the same rule.
    const char* name;
    Tone tone;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToneCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class StreamFormats : public SoundKit, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(StreamFormats, DeviceGetsTheWholeDecodeInOrderInFullBuffers)
{
    const Tone& tone = GetParam().tone;
    std::string path = EncodedTone(tone);
    telvo::sound::PcmFormat expectedFormat;
    Bytes expected = ReferenceDecode(path, &expectedFormat);
    // Checks the fixture before the kit: if the encoder had changed the rate or the channel count,
    // the comparisons with the tone below would blame the wrong side.
    ASSERT_EQ(expectedFormat.rate, tone.rate);
    ASSERT_EQ(expectedFormat.channels, tone.channels);

    // Played at 20 times real time: buffers finish while the polls go on.
    Capture& capture = Use(Capture::Playback::Timed, 20.0);
    Prepare(path);
    ASSERT_EQ(capture.Opens().size(), 1u);
    EXPECT_EQ(capture.Opens()[0].rate, tone.rate);
    EXPECT_EQ(capture.Opens()[0].channels, tone.channels);
    EXPECT_EQ(capture.Written(), 0u) << "nothing is handed over before SSND_PlayMPG";

    std::vector<Handed> calls = PlayToEnd(capture);
    ExpectStreamedInFullBuffers(calls, capture);
    // The end has to be lasting: further polls must neither restart the stream nor hand over an
    // empty buffer.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Measure(capture, SSND_Poll).buffers, 0);

    Bytes played = capture.Pcm();
    // The sizes are compared on their own so that a failure shows both numbers. The contents go
    // through EXPECT_TRUE because EXPECT_EQ would try to print the two byte vectors.
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected) << "the PCM handed to the device differs from libmpg123's decode";

    ASSERT_EQ(SSND_FreeMPG(), 0);
    EXPECT_EQ(capture.Closes(), 1);
    // Buffers may still be queued when the stream is freed, since playback is timed. None of them
    // may be cut off by the close.
    EXPECT_EQ(capture.DroppedAtClose(), 0);
    EXPECT_TRUE(fake::Boxes().empty());
}

// The rates below 32000 are MPEG-2 ones, whose Layer III frames hold 576 samples per channel
// instead of 1152. A mono frame is then 1152 bytes, and 48 of them are needed to pass the fill
// target, against twelve for MPEG-1 stereo.
INSTANTIATE_TEST_SUITE_P(Tones, StreamFormats,
                         ::testing::Values(ToneCase{"Mono32k", {32000, 1, 4.0, 64}},
                                           ToneCase{"Stereo44k", {44100, 2, 4.0, 128}},
                                           ToneCase{"Stereo48k", {48000, 2, 4.0, 192}},
                                           ToneCase{"Mono48k", {48000, 1, 2.0, 96}},
                                           ToneCase{"Mono22kLowRate", {22050, 1, 4.0, 32}},
                                           ToneCase{"Stereo24kLowRate", {24000, 2, 3.0, 64}},
                                           ToneCase{"Mono16kLowRate", {16000, 1, 3.0, 24}}),
                         [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

TEST_F(SoundKit, SmallestBufferSizeStillStreamsEveryFrame)
{
    std::string path = EncodedTone({44100, 2, 1.0, 128});
    Bytes expected = ReferenceDecode(path);
    Capture& capture = Use(Capture::Playback::Instant);
    // 5000 is the lower limit: ErrorModeZeroReturnsCodesAndReleasesTheStream expects 4999 to be
    // refused. One 4608-byte frame fits and a second would not (9216), so the full-buffer check
    // does not apply, and each buffer only has to be non-empty and within its size.
    Prepare(path, 5000);
    std::vector<Handed> calls = PlayToEnd(capture);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].buffers, 1);
        EXPECT_LE(calls[i].bytes, 5000u);
        EXPECT_GT(calls[i].bytes, 0u);
    }
    EXPECT_TRUE(capture.Pcm() == expected);
}

struct LeadCase {
    const char* name;
    // A plain function pointer, so the lambdas in the case list must not capture anything.
    Bytes (*lead)();
};

void PrintTo(const LeadCase& c, std::ostream* os) { *os << c.name; }

class LeadingData : public SoundKit, public ::testing::WithParamInterface<LeadCase> {};

TEST_P(LeadingData, IsSkippedAndTheStreamPlaysFromItsFirstFrame)
{
    std::string plain = EncodedTone({44100, 2, 2.0, 128});
    // The reference comes from the file without the lead. Any lead byte decoded as sound, or any
    // first frame lost while skipping, makes the comparison fail.
    Bytes expected = ReferenceDecode(plain);
    Bytes file = GetParam().lead();
    Bytes stream = ReadAll(plain);
    file.insert(file.end(), stream.begin(), stream.end());
    std::string path = WriteScratch(std::string("lead-") + GetParam().name + ".mp3", file);

    Capture& capture = Use(Capture::Playback::Instant);
    Prepare(path);
    PlayToEnd(capture);
    EXPECT_TRUE(capture.Pcm() == expected);
    EXPECT_TRUE(fake::Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Leads, LeadingData,
                         ::testing::Values(
                             // Tags larger than the input buffer, as with embedded cover art.
                             LeadCase{"LargeId3v2Tag", [] { return Id3v2Tag(300000); }},
                             LeadCase{"Id3v2TagThenPadding",
                                      [] {
                                          Bytes b = Id3v2Tag(2000);
                                          // Growing the vector appends 30000 zero bytes behind the
                                          // tag, so the first frame does not follow where the tag
                                          // ends and has to be searched for.
                                          b.resize(b.size() + 30000, 0);
                                          return b;
                                      }},
                             LeadCase{"ZeroPaddingLongerThanTheInputBuffer", [] { return Bytes(100000, 0); }},
                             LeadCase{"TextInFront",
                                      [] {
                                          std::string text = "not audio, just a note in front of the stream\n";
                                          Bytes b;
                                          // The text is 46 bytes long, so this puts 9200 bytes in
                                          // front of the stream. It is plain ASCII without a 0xff
                                          // byte, so no frame sync can begin inside it.
                                          for (int i = 0; i < 200; ++i)
                                              b.insert(b.end(), text.begin(), text.end());
                                          return b;
                                      }}),
                         [](const ::testing::TestParamInfo<LeadCase>& info) { return std::string(info.param.name); });

TEST_F(SoundKit, StartOffsetSkipsTheBytesBeforeIt)
{
    std::string plain = EncodedTone({44100, 2, 1.0, 128});
    Bytes expected = ReferenceDecode(plain);
    Bytes file(777, 0xff);  // would read as broken headers if not skipped
    Bytes stream = ReadAll(plain);
    file.insert(file.end(), stream.begin(), stream.end());
    std::string path = WriteScratch("offset.mp3", file);

    Capture& capture = Use(Capture::Playback::Instant);
    ASSERT_EQ(SSND_Init(1), 0);
    // The second argument must equal the 777 filler bytes. The kit is called directly because the
    // Prepare helper passes an offset of 0.
    ASSERT_EQ(SSND_PrepareMPG(path.c_str(), 777, 0, 60000, 0), 0);
    PlayToEnd(capture);
    EXPECT_TRUE(capture.Pcm() == expected);
}

TEST_F(SoundKit, PollWaitsForAFinishedBufferWhenFourAreQueued)
{
    std::string path = EncodedTone({44100, 2, 4.0, 128});
    // Manual buffers stay queued until Release, so the queue can be held at four for as long as
    // the test needs.
    Capture& capture = Use(Capture::Playback::Manual);
    Prepare(path);
    // SSND_PlayMPG hands over the first buffer and the three polls one each, which fills the
    // queue. The tone has to be long enough for a fifth buffer, or the next poll would have
    // nothing to wait for.
    ASSERT_EQ(Measure(capture, SSND_PlayMPG).buffers, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Measure(capture, SSND_Poll).buffers, 1);
    ASSERT_EQ(capture.Outstanding(), 4);

    // The poll is expected to block, so it runs on its own thread. std::launch::async matters: a
    // deferred call would not start, and wait_for would report deferred instead of timeout.
    auto poll = std::async(std::launch::async, [] { return SSND_Poll(); });
    EXPECT_EQ(poll.wait_for(300ms), std::future_status::timeout) << "a fifth buffer was queued without waiting";
    EXPECT_EQ(capture.Written(), 4u);

    // One finished buffer makes room for exactly one more, so the total goes from 4 to 5 while the
    // queue stays at its limit.
    capture.Release(1);
    ASSERT_EQ(poll.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(capture.Written(), 5u);
    // The released buffer counts as played once its done handler has
    // returned, which may be just after the poll it woke has written the
    // fifth.
    EXPECT_TRUE(capture.WaitForOutstanding(4, 5s)) << capture.Outstanding() << " outstanding";
    EXPECT_EQ(capture.MaxQueued(), 4);
}

TEST_F(SoundKit, FreeLetsTheQueuedBuffersPlayOutThenCloses)
{
    std::string path = EncodedTone({44100, 2, 4.0, 128});
    Capture& capture = Use(Capture::Playback::Manual);
    Prepare(path);
    SSND_PlayMPG();
    for (int i = 0; i < 3; ++i)
        SSND_Poll();
    ASSERT_EQ(capture.Outstanding(), 4);

    // On its own thread because SSND_FreeMPG must block until the four buffers are played. Here
    // the timeout is the passing result, and only the release below lets the call return.
    auto freeing = std::async(std::launch::async, [] { return SSND_FreeMPG(); });
    EXPECT_EQ(freeing.wait_for(300ms), std::future_status::timeout) << "closed with buffers still queued";
    EXPECT_EQ(capture.Closes(), 0);

    capture.Release(4);
    ASSERT_EQ(freeing.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(capture.Closes(), 1);
    EXPECT_EQ(capture.DroppedAtClose(), 0);
    for (const CapturedBuffer& b : capture.Buffers()) {
        // A default time_point marks a buffer that never finished. Together with the next check
        // this proves the order: each buffer is done first, and the device is closed afterwards.
        EXPECT_NE(b.done, Clock::time_point{});
        EXPECT_LE(b.done, capture.LastClose());
    }
    // The samples decoded ahead but not handed over are dropped.
    EXPECT_EQ(capture.Written(), 4u);
    EXPECT_EQ(Measure(capture, SSND_Poll).buffers, 0);
}

TEST_F(SoundKit, CallsOutsideAPreparedStreamDoNothing)
{
    std::string path = EncodedTone({44100, 2, 1.0, 128});
    Capture& capture = Use(Capture::Playback::Instant);
    // Taken before the first kit call, so the comparison after SSND_Uninit catches a descriptor
    // that any step in between left open.
    int descriptors = testcommon::OpenDescriptors();

    EXPECT_EQ(SSND_Poll(), 0);  // before SSND_Init, e.g. from a box's message loop
    EXPECT_EQ(SSND_FreeMPG(), 0);
    EXPECT_FALSE(capture.Started());

    ASSERT_EQ(SSND_Init(1), 0);
    EXPECT_TRUE(capture.Started());
    EXPECT_EQ(SSND_Poll(), 0);
    ASSERT_EQ(SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0), 0);
    EXPECT_EQ(Measure(capture, SSND_Poll).buffers, 0) << "a poll before SSND_PlayMPG started playback";
    SSND_PlayMPG();
    SSND_FreeMPG();
    // Read after the free, so only a call on the already released stream could still change it.
    std::size_t written = capture.Written();
    EXPECT_EQ(SSND_Poll(), 0);
    EXPECT_EQ(SSND_FreeMPG(), 0);
    EXPECT_EQ(capture.Written(), written);

    SSND_Uninit();
    EXPECT_FALSE(capture.Started());
    EXPECT_EQ(SSND_Poll(), 0);
    EXPECT_EQ(testcommon::OpenDescriptors(), descriptors);
    EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(SoundKit, PreparingAgainReplacesTheStream)
{
    std::string first = EncodedTone({32000, 1, 1.0, 64});
    std::string second = EncodedTone({48000, 2, 1.0, 128});
    Capture& capture = Use(Capture::Playback::Instant);
    Prepare(first);
    SSND_PlayMPG();
    // One capture collects the sound of both streams. This marks where the first one's bytes end,
    // so everything behind it must be the second stream's decode from its start, with nothing left
    // over from the first.
    std::size_t before = capture.Pcm().size();
    ASSERT_EQ(SSND_PrepareMPG(second.c_str(), 0, 0, 60000, 0), 0);
    // Checked before playing: preparing must itself have closed the device opened for the first
    // stream, as the second needs another rate and channel count.
    EXPECT_EQ(capture.Closes(), 1);
    PlayToEnd(capture);
    Bytes pcm = capture.Pcm();
    EXPECT_TRUE(Bytes(pcm.begin() + long(before), pcm.end()) == ReferenceDecode(second));
    ASSERT_EQ(capture.Opens().size(), 2u);
    EXPECT_EQ(capture.Opens()[1].rate, 48000);
}

struct DamageCase {
    const char* name;
    double at;  // fraction of the file where the damage starts
    // Changes the file in place, starting from the byte offset that the test works out from the
    // fraction.
    void (*damage)(Bytes& file, std::size_t at);
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedStream : public SoundKit, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStream, EndsTheSoundSilentlyWhereTheDamageIs)
{
    std::string plain = EncodedTone({44100, 2, 6.0, 128});
    Bytes full = ReferenceDecode(plain);
    Bytes file = ReadAll(plain);
    std::size_t at = std::size_t(double(file.size()) * GetParam().at);
    GetParam().damage(file, at);
    std::string path = WriteScratch(std::string("damaged-") + GetParam().name + ".mp3", file);

    Capture& capture = Use(Capture::Playback::Instant);
    Prepare(path);
    std::vector<Handed> calls = PlayToEnd(capture);
    EXPECT_EQ(calls.back().buffers, 0);
    // The show goes on: polls keep returning, no box, a normal release.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SSND_Poll(), 0);
    EXPECT_EQ(SSND_FreeMPG(), 0);
    EXPECT_EQ(SSND_Uninit(), 0);
    EXPECT_TRUE(fake::Boxes().empty());

    // Constant bit rate: the damage sits at the same fraction of the decode.
    Bytes played = capture.Pcm();
    // The expected end of the sound, in decoded bytes. Three frames (13824 bytes) of slack either
    // way allow for damage in the middle of a frame and for Layer III frames that take data from
    // earlier ones. With where at 500000, between 486176 and 513824 bytes may be played.
    std::size_t where = std::size_t(double(full.size()) * GetParam().at);
    // The slack is added on this side because the sizes are unsigned: subtracting it from a small
    // where would wrap to a huge number.
    EXPECT_GE(played.size() + 3 * kFrameBytes, where);
    EXPECT_LE(played.size(), where + 3 * kFrameBytes);
    // Compares only what lies at least three frames before the damage, since frames close to it
    // may decode differently. The conditional keeps the subtraction from wrapping, and the minimum
    // keeps the range inside what was played.
    std::size_t intact = std::min(played.size(), where > 3 * kFrameBytes ? where - 3 * kFrameBytes : 0);
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + long(intact), full.begin()))
        << "the sound before the damage is not the stream's";
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStream,
                         ::testing::Values(DamageCase{"TruncatedMidway", 0.55,
                                                      [](Bytes& f, std::size_t at) { f.resize(at); }},
                                           DamageCase{"TruncatedInsideAFrameHeader", 0.4,
                                                      [](Bytes& f, std::size_t at) {
                                                          // Cut two bytes into the next frame header.
                                                          for (std::size_t i = at; i + 1 < f.size(); ++i)
                                                              if (f[i] == 0xff && (f[i + 1] & 0xe0) == 0xe0) {
                                                                  // The test above matches the eleven set bits that
                                                                  // open a frame header: a 0xff byte, then three high
                                                                  // bits. Keeping i + 2 bytes leaves two of the
                                                                  // header's four.
                                                                  f.resize(i + 2);
                                                                  return;
                                                              }
                                                      }},
                                           DamageCase{"ZeroedMidway", 0.5,
                                                      [](Bytes& f, std::size_t at) {
                                                          // Writes 4000 bytes without a bounds check, as the
                                                          // garbage case does too, so the fraction must leave
                                                          // at least that much of the file behind it.
                                                          std::fill(f.begin() + long(at), f.begin() + long(at) + 4000,
                                                                    0);
                                                      }},
                                           DamageCase{"GarbageMidway", 0.6,
                                                      [](Bytes& f, std::size_t at) {
                                                          // The fixed seed gives the same garbage on each run.
                                                          // The unsigned arithmetic wraps modulo 2^32, which
                                                          // is well defined, and clearing the top bit of each
                                                          // byte rules out 0xff.
                                                          std::uint32_t x = 12345;
                                                          for (std::size_t i = at; i < at + 4000; ++i) {
                                                              x = x * 1103515245u + 12345u;
                                                              f[i] = std::uint8_t(x >> 24) & 0x7f;  // no sync bytes
                                                          }
                                                      }}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(SoundKit, RateChangeInsideTheStreamEndsItSilentlyAtTheChange)
{
    std::string first = EncodedTone({44100, 2, 3.0, 128});
    std::string second = EncodedTone({48000, 2, 1.0, 128});
    // Only the first part is decoded for reference, because the sound must stop where the rate
    // changes.
    Bytes expected = ReferenceDecode(first);
    Bytes file = ReadAll(first);
    Bytes tail = ReadAll(second);
    file.insert(file.end(), tail.begin(), tail.end());
    std::string path = WriteScratch("two-rates.mp3", file);

    Capture& capture = Use(Capture::Playback::Instant);
    Prepare(path);
    PlayToEnd(capture);
    Bytes played = capture.Pcm();
    // A second entry would mean that the device was opened again for the 48 kHz part.
    ASSERT_EQ(capture.Opens().size(), 1u);
    EXPECT_EQ(capture.Opens()[0].rate, 44100);
    // Nothing of the 48 kHz part is played, resampled or not.
    EXPECT_LE(played.size(), expected.size() + kFrameBytes);
    EXPECT_GE(played.size() + kFrameBytes, expected.size());
    // The two lengths may differ by up to one frame in either direction, so only the part they
    // share is compared.
    std::size_t common = std::min(played.size(), expected.size());
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + long(common), expected.begin()));
    EXPECT_TRUE(fake::Boxes().empty());
}

TEST_F(SoundKit, ErrorModeZeroReturnsCodesAndReleasesTheStream)
{
    // A file of nothing but the letter x has no 0xff byte and so no frame to find.
    std::string text = WriteScratch("mode0.txt", Bytes(5000, 'x'));
    Capture& capture = Use(Capture::Playback::Instant);
    int descriptors = testcommon::OpenDescriptors();
    ASSERT_EQ(SSND_Init(0), 0);
    // Mode 0 must report each failure through a negative return value and show no box.
    EXPECT_LT(SSND_PrepareMPG("./no/such/file.mp3", 0, 0, 60000, 0), 0);
    EXPECT_LT(SSND_PrepareMPG(text.c_str(), 0, 0, 60000, 0), 0);
    EXPECT_LT(SSND_PrepareMPG(text.c_str(), 0, 0, 4999, 0), 0);
    EXPECT_LT(SSND_PlayMPG(), 0) << "nothing is prepared after a failure";
    EXPECT_EQ(Measure(capture, SSND_Poll).buffers, 0);
    // The device must stay closed when preparing fails, and the descriptor count must be back at
    // its starting value, so the rejected files are closed as well.
    EXPECT_TRUE(capture.Opens().empty());
    EXPECT_EQ(testcommon::OpenDescriptors(), descriptors);
    EXPECT_TRUE(fake::Boxes().empty());
}

// The count of the times the device ran out of buffers while the stream
// still had sound, as the kit tells the audio system when the stream is
// freed.
class Underruns : public SoundKit {
protected:
    static int Counted(const Capture& capture)
    {
        std::vector<telvo::sound::StreamReport> reports = capture.Reports();
        // This has to be an EXPECT, as ASSERT cannot be used in a function that returns a value.
        // The -1 for a missing report then fails the callers' checks instead of calling back() on
        // an empty vector.
        EXPECT_EQ(reports.size(), 1u) << "one report, when the stream was freed";
        return reports.empty() ? -1 : reports.back().underruns;
    }
};

TEST_F(Underruns, DeviceRunningDryBetweenPollsIsCountedButNotTheEnd)
{
    std::string path = EncodedTone({44100, 2, 4.0, 128});
    Capture& capture = Use(Capture::Playback::Manual);
    Prepare(path);
    SSND_PlayMPG();
    // Counts the buffer that SSND_PlayMPG handed over.
    int handed = 1;
    for (;;) {
        capture.Release(1);
        // The device must really be empty before the poll; otherwise the poll could refill it in
        // time and there would be no gap to count.
        ASSERT_TRUE(capture.WaitForOutstanding(0, 5s));
        if (Measure(capture, SSND_Poll).buffers == 0)
            break;
        ++handed;
    }
    ASSERT_GE(handed, 3);
    EXPECT_TRUE(capture.Reports().empty()) << "nothing told before the stream is freed";
    SSND_FreeMPG();
    int counted = Counted(capture);
    // Every buffer but the last ran out with more sound to come.
    EXPECT_GE(counted, 1);
    // With 13 buffers there are 12 gaps between them at most. Running out after the last buffer is
    // the normal end of the sound and must not be counted.
    EXPECT_LE(counted, handed - 1);
}

TEST_F(Underruns, DeviceKeptFedCountsNone)
{
    std::string path = EncodedTone({44100, 2, 4.0, 128});
    Capture& capture = Use(Capture::Playback::Manual);
    Prepare(path);
    SSND_PlayMPG();
    // A second buffer up front gives the device a reserve. In the loop each release leaves one
    // buffer playing and the poll brings the queue back to two, so it does not run dry while sound
    // remains.
    ASSERT_EQ(Measure(capture, SSND_Poll).buffers, 1);
    for (;;) {
        capture.Release(1);
        ASSERT_TRUE(capture.WaitForOutstanding(1, 5s));
        if (Measure(capture, SSND_Poll).buffers == 0)
            break;
    }
    // The loop ends with a buffer still queued, and SSND_FreeMPG would wait for it forever without
    // this release.
    capture.Release(4);
    SSND_FreeMPG();
    EXPECT_EQ(Counted(capture), 0);
}

}  // namespace
}  // namespace soundtest
