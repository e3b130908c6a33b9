// The kit against the MPEG audio conformance streams: the PCM that reaches
// the device stays within 1 LSB of each reference decoder output.
#include "capture_output.h"
#include "fake_platform.h"
#include "fixtures.h"
#include "kit_support.h"
#include "platform.h"
#include "reference_corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <dirent.h>

namespace soundtest {
namespace {

std::string ConformanceDir() { return std::string(TELVO_SHARED_DIR) + "/mp3-conformance"; }

std::vector<std::string> StreamNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(ConformanceDir().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bit") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
        names.push_back("absent");
    return names;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, DevicePcmStaysWithinOneLsbOfTheReference)
{
    std::string base = ConformanceDir() + "/" + GetParam();
    Bytes reference = ReadAll(base + ".pcm");
    if (GetParam() == "absent" || reference.empty())
        CORPUS_MISSING("no conformance streams in " << ConformanceDir());

    fake::Reset();
    auto capture = std::make_shared<Capture>(Capture::Playback::Instant);
    Capture::Install(capture);
    Prepare(base + ".bit");
    PlayToEnd(*capture);
    SSND_FreeMPG();
    SSND_Uninit();
    Capture::Uninstall();
    EXPECT_TRUE(fake::Boxes().empty());

    Bytes played = capture->Pcm();
    ASSERT_FALSE(played.empty());
    // The reference may stop a few frames before the decoder's last output,
    // but nothing of it may be missing.
    EXPECT_GE(played.size(), reference.size());
    std::size_t samples = std::min(played.size(), reference.size()) / 2;
    int largest = 0;
    double squares = 0;
    std::size_t firstBad = samples;
    for (std::size_t i = 0; i < samples; ++i) {
        int a = std::int16_t(played[2 * i] | (played[2 * i + 1] << 8));
        int b = std::int16_t(reference[2 * i] | (reference[2 * i + 1] << 8));
        int d = std::abs(a - b);
        if (d > 1 && firstBad == samples)
            firstBad = i;
        largest = std::max(largest, d);
        squares += double(d) * d;
    }
    double rms = std::sqrt(squares / double(samples));
    RecordProperty("rms_lsb", std::to_string(rms));
    RecordProperty("max_lsb", largest);
    EXPECT_LE(largest, 1) << "first sample off by more than 1 LSB: " << firstBad << " of " << samples;
    // A decoder one LSB off nearly everywhere (a rounding fault) passes the
    // bound above but not this.
    EXPECT_LT(rms, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Streams, Conformance, ::testing::ValuesIn(StreamNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
}  // namespace soundtest
