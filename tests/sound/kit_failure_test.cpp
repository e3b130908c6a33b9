// Every failure the kit reports, each from a real cause where one can be
// made: the box (text, caption, no owner, MB_OK), the output already shut
// down and nothing left open when it shows, and exit status 0.
#include "capture_output.h"
#include "descriptors.h"
#include "fake_platform.h"
#include "fixtures.h"
#include "kit_support.h"
#include "platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soundtest {
namespace {

// Global so that the box handler can look at it while the box shows. It stays null in the cases
// that run on SDL's own drivers.
std::shared_ptr<Capture> activeCapture;
int descriptorsBefore = 0;

void UseCapture(bool refuseOpen = false)
{
    activeCapture = std::make_shared<Capture>(Capture::Playback::Instant);
    activeCapture->refuseOpen = refuseOpen;
    Capture::Install(activeCapture);
}

bool AudioDown()
{
    // SDL's audio must be down in every case. Where a capture is in use, its system must also be
    // stopped and its output closed.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        return false;
    return !activeCapture || (!activeCapture->Started() && !activeCapture->OutputOpen());
}

// Leaves `extra` bytes of address space above what the process uses now,
// so that larger allocations fail for real.
void LimitAddressSpace(std::size_t extra)
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    // The first field of statm is the total program size in pages. With 50000 pages of 4096 bytes
    // and an extra of 256 MiB, the limit is 204800000 + 268435456 bytes.
    statm >> pages;
    rlim_t limit = rlim_t(pages * std::size_t(sysconf(_SC_PAGESIZE)) + extra);
    // The hard limit is lowered too, which an ordinary process cannot undo, so this belongs only
    // in a death test's child.
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
}

std::string Stereo() { return EncodedTone({44100, 2, 2.0, 128}); }

std::string EscapeRegex(const std::string& text)
{
    // The box texts go into a regular expression, where their brackets and dots would have a
    // meaning of their own: (4999) becomes \(4999\).
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// One row of the table. The run function is a plain pointer, so its lambda can capture nothing and
// has to make all it needs itself. It should not return: the kit is expected to end the process
// after its box.
struct FailureCase {
    const char* name;
    const char* text;
    void (*run)();
    bool limitsMemory = false;
};

// Without this GoogleTest would print the parameter as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    {"NoAudioDriver", "Can't find usable driver.",
     [] {
         setenv("SDL_AUDIODRIVER", "telvo-no-such-driver", 1);
         SSND_Init(1);
     }},
    {"NoOutputDevice", "Error getting audio device capabilities",
     [] {
         // ALSA with a configuration that defines no device at all.
         std::string conf = WriteScratch("empty-alsa.conf", {});
         setenv("SDL_AUDIODRIVER", "alsa", 1);
         setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
         SSND_Init(1);
         // The expected text belongs to this call, so SSND_Init has to get through with the empty
         // configuration.
         SSND_GetCaps();
     }},
    {"BufferTooSmall", "Buffer size too small (4999)",
     [] {
         UseCapture();
         std::string path = Stereo();
         SSND_Init(1);
         SSND_GetCaps();
         // One byte below the smallest size accepted, the 5000 that KitFailureBoundary tests.
         SSND_PrepareMPG(path.c_str(), 0, 0, 4999, 0);
     }},
    {"MissingFile", "File ./data/fast_intro.mp3 not found.",
     [] {
         UseCapture();
         // The relative path must lead nowhere, so the case moves to a directory that has no data
         // folder. Status 5 tells a failed setup from the kit's own exit with 0.
         if (chdir(ScratchDir().c_str()) != 0)
             std::_Exit(5);
         SSND_Init(1);
         SSND_GetCaps();
         SSND_PrepareMPG("./data/fast_intro.mp3", 0, 0, 60000, 0);
     }},
    {"EmptyFile", "Can't fill BitStream!",
     [] {
         UseCapture();
         std::string path = WriteScratch("empty.mp3", {});
         SSND_Init(1);
         SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
     }},
    {"DirectoryInsteadOfFile", "File ./data/fast_intro.mp3 not found.",
     [] {
         // As the Windows runtime sees it: a directory does not open as a file.
         UseCapture();
         // A directory takes the very place of the file in MissingFile, and the expected text is
         // the same.
         std::string dir = ScratchDir() + "/dir-as-soundtrack";
         if (mkdir(dir.c_str(), 0755) != 0 || mkdir((dir + "/data").c_str(), 0755) != 0 ||
             mkdir((dir + "/data/fast_intro.mp3").c_str(), 0755) != 0 || chdir(dir.c_str()) != 0)
             std::_Exit(5);
         SSND_Init(1);
         SSND_GetCaps();
         SSND_PrepareMPG("./data/fast_intro.mp3", 0, 0, 60000, 0);
     }},
    {"OffsetPastTheEnd", "Can't fill BitStream!",
     [] {
         UseCapture();
         std::string path = Stereo();
         SSND_Init(1);
         // Two seconds at 128 kbit/s are about 32000 bytes, so this offset lies far behind the end
         // and nothing is left to read, as with the empty file.
         SSND_PrepareMPG(path.c_str(), 10000000, 0, 60000, 0);
     }},
    {"NotMpegAudio", "Bad or unsupported MPEG file.",
     [] {
         UseCapture();
         std::string line = "This is a text file, not an MPEG audio stream.\n";
         Bytes text;
         // Much more text than the 60000-byte buffer holds, so the stream is refused for what it
         // contains and not for being too short.
         while (text.size() < 150000)
             text.insert(text.end(), line.begin(), line.end());
         std::string path = WriteScratch("text.mp3", text);
         SSND_Init(1);
         SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
     }},
    {"OnlyAnId3v2Tag", "Bad or unsupported MPEG file.",
     [] {
         UseCapture();
         // The file ends with the tag, 4010 bytes in all, and no audio follows it.
         std::string path = WriteScratch("tag-only.mp3", Id3v2Tag(4000));
         SSND_Init(1);
         SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
     }},
    {"StreamBuffersTooLarge", "SSND_malloc() : insufficient memory! (1073741824 bytes were needed)",
     [] {
         UseCapture();
         std::string path = Stereo();
         SSND_Init(1);
         // Set after the tone is encoded and the kit is started, so that neither runs into the
         // limit. The buffer of 1 << 30 bytes is the 1073741824 in the expected text and cannot
         // fit into 256 MiB.
         LimitAddressSpace(std::size_t(256) << 20);
         SSND_PrepareMPG(path.c_str(), 0, 0, 1 << 30, 0);
     },
     true},
    {"UnofferedOutputFormat", "MPEG Decoder init failed.",
     [] {
         UseCapture();
         std::string path = Stereo();
         SSND_Init(1);
         // Only the third argument differs from the calls that work: it is 1 where they pass 0.
         SSND_PrepareMPG(path.c_str(), 0, 1, 60000, 0);
     }},
    {"DeviceBuffersTooLarge", "Audio initialization failed.",
     [] {
         // Room for the input and decoded buffers of 256 MiB each, not for
         // the four device buffers.
         UseCapture();
         std::string path = Stereo();
         SSND_Init(1);
         // The two buffers take 512 of the 768 MiB, which leaves at most 256 for everything that
         // comes after them.
         LimitAddressSpace(std::size_t(768) << 20);
         SSND_PrepareMPG(path.c_str(), 0, 0, 256 << 20, 0);
     },
     true},
    {"DeviceCannotOpen", "Error during waveOutOpen!",
     [] {
         // SDL's file-writing driver cannot create its output file.
         std::string path = Stereo();
         setenv("SDL_AUDIODRIVER", "disk", 1);
         // The directory does not exist, so the driver starts but opening the device fails.
         setenv("SDL_DISKAUDIOFILE", "/nonexistent-telvo-dir/out.raw", 1);
         SSND_Init(1);
         SSND_GetCaps();
         SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
     }},
    {"DeviceRefusesFormat", "Error during waveOutOpen!",
     [] {
         // The capture starts normally and turns down only the Open call, so the failure comes as
         // late as in DeviceCannotOpen.
         UseCapture(true);
         std::string path = Stereo();
         SSND_Init(1);
         SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
     }},
    {"BrokenInTheFirstBuffer", "Bad sync in MPEG file.",
     [] {
         UseCapture();
         Bytes file = ReadAll(Stereo());
         // A frame at this rate is about 418 bytes, so this leaves the first few frames whole and
         // blanks nearly five in a row. The damage lies well inside the first 60000 bytes, so it
         // is met while preparing.
         std::fill(file.begin() + 2500, file.begin() + 4500, 0);
         std::string path = WriteScratch("broken-early.mp3", file);
         SSND_Init(1);
         SSND_PrepareMPG(path.c_str(), 0, 0, 60000, 0);
     }},
};

class KitFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs in the child process of a death test and reports on stderr, the stream that EXPECT_EXIT
// matches.
void RunUntilTheBox(const FailureCase& failure)
{
    fake::Reset();
    // The state is taken while the box shows, so a shutdown that came only after the box would
    // print as running or leaked.
    fake::OnBox([](const fake::Box& box) {
        std::fprintf(stderr, "BOX owned=%s caption=[%s] type=%u text=[%s] audio=%s descriptors=%s\n",
                     box.owner ? "yes" : "no", box.caption.c_str(), box.type, box.text.c_str(),
                     AudioDown() ? "down" : "running",
                     testcommon::OpenDescriptors() == descriptorsBefore ? "same" : "leaked");
        std::fflush(stderr);
    });
    // Scratch files first, so that only what the kit opens is counted.
    ScratchDir();
    descriptorsBefore = testcommon::OpenDescriptors();
    failure.run();
    std::fprintf(stderr, "the kit returned\n");
    // Reached only if the kit came back from its failure. Status 3 cannot be mistaken for the
    // expected 0.
    std::_Exit(3);
}

TEST_P(KitFailure, ShowsItsBoxWithTheOutputDownAndExitsWithZero)
{
    const FailureCase& failure = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (failure.limitsMemory)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
    // In this style the child starts the test program afresh, without threads left from earlier
    // tests. Changes to its environment, working directory and memory limit end with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Must keep to the format that RunUntilTheBox prints, field by field.
    std::string expected = "BOX owned=no caption=\\[SkySOUND v0\\.61\\.000\\] type=0 text=\\[" +
                           EscapeRegex(failure.text) + "\\] audio=down descriptors=same";
    EXPECT_EXIT(RunUntilTheBox(failure), ::testing::ExitedWithCode(0), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, KitFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and each must be unique.
                             return std::string(info.param.name);
                         });

TEST(KitFailureEnd, AProgramsOwnEndTakesThePlaceOfExitAfterTheBox)
{
    // The recorder's way: the kit's failure fails the recording instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto failWithOwnEnd = [] {
        fake::Reset();
        fake::OnBox([](const fake::Box& box) { std::fprintf(stderr, "BOX [%s]\n", box.text.c_str()); });
        // The end set here leaves with 7, which differs both from the kit's usual 0 and from the 3
        // of a kit that returned.
        telvo::sound::SetProgramEnd([] {
            std::fprintf(stderr, "the program's own end\n");
            std::exit(7);
        });
        setenv("SDL_AUDIODRIVER", "telvo-no-such-driver", 1);
        SSND_Init(1);
        std::fprintf(stderr, "the kit returned\n");
        std::_Exit(3);
    };
    // The pattern has the two lines directly after each other, so the box must come first and the
    // program's end right behind it.
    EXPECT_EXIT(failWithOwnEnd(), ::testing::ExitedWithCode(7),
                "BOX \\[Can't find usable driver\\.\\]\nthe program's own end");
}

TEST(KitFailureBoundary, BufferOfExactlyTheMinimumIsAccepted)
{
    fake::Reset();
    auto capture = std::make_shared<Capture>(Capture::Playback::Instant);
    Capture::Install(capture);
    std::string path = Stereo();
    ASSERT_EQ(SSND_Init(1), 0);
    // The other side of the limit in BufferTooSmall: 4999 is refused there, and 5000 must pass
    // without a box.
    EXPECT_EQ(SSND_PrepareMPG(path.c_str(), 0, 0, 5000, 0), 0);
    EXPECT_TRUE(fake::Boxes().empty());
    SSND_FreeMPG();
    SSND_Uninit();
    Capture::Uninstall();
}

}  // namespace
}  // namespace soundtest
