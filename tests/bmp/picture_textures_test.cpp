// ReadPicture and LoadPictureTextures over the real reader, with the fake
// platform taking the message boxes and the GL recorder the uploads.
#include "bmp_fixtures.h"
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"

#include <GL/glu.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using bmpfix::Bytes;
using bmpfix::Colour;

// A fresh working directory with an empty data/ for the test's lifetime.
class DataDir {
public:
    DataDir()
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/telvo-pictures-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directory(root_ + "/data");
        // Saved before the switch so that the destructor can go back. The switch itself is needed
        // because the names in pictureFiles are relative: "./data/01.bitmap" is looked up from the
        // current directory.
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(root_);
    }
    ~DataDir()
    {
        // Step out before deleting, so that the process is not left in a directory that is gone.
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // `file` as listed in pictureFiles ("./data/...").
    void Write(const char* file, const Bytes& bytes) const
    {
        // Opening truncates, so a second Write to the same name replaces the picture. Empty bytes
        // leave a file of length zero, which is not the same case as a missing file.
        std::ofstream out(root_ + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string root_;
    std::string previous_;
};

// A 24-bit picture whose pixels tell slot and position apart.
std::vector<Colour> PatternPixels(int width, int height, int slot)
{
    // Red holds the slot, green the column, blue the row. Values are cut to a byte: column 13
    // gives 260, stored as 4, so green repeats after 64 columns. Blue starts at 1, so the first
    // row is never wholly black in slot 0.
    std::vector<Colour> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(Colour{static_cast<unsigned char>(slot * 10), static_cast<unsigned char>(x * 20),
                                    static_cast<unsigned char>(y * 30 + 1)});
    return pixels;
}

// Built from the same PatternPixels as PatternBlock, so the two describe one picture: this one as
// a file, the other as the bytes expected in the GL.
Bytes PatternBmp(int width, int height, int slot)
{
    bmpfix::BmpSpec s;
    s.width = width;
    s.height = height;
    s.pixels = bmpfix::Rows24(width, height, PatternPixels(width, height, slot));
    return bmpfix::BuildBmp(s);
}

// The tight form of the pattern: three bytes a pixel in R, G, B order, with no fill between rows.
// A 4 by 2 picture gives 24 bytes.
Bytes PatternBlock(int width, int height, int slot)
{
    Bytes block;
    for (const Colour& c : PatternPixels(width, height, slot)) {
        block.push_back(c.r);
        block.push_back(c.g);
        block.push_back(c.b);
    }
    return block;
}

// GoogleTest builds a new fixture for each test, and data_ is a member, so the working directory
// is already the empty one when SetUp and the test body run.
class PictureTexturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        glrec::Reset();
        // The slots are global and outlive a test. Clearing them first means that a zero seen
        // later is a slot this test left unfilled.
        std::memset(pictureTextures, 0, sizeof pictureTextures);
        // Has to follow fake::Reset, which forgets the window and the focus. The handle is kept to
        // check who owns the message box.
        focus_ = bmpfix::FocusedWindow();
    }
    DataDir data_;
    HWND focus_ = nullptr;
};

TEST_F(PictureTexturesTest, ListHoldsTheTwentyTwoFilesInSlotOrder)
{
    // More names than PICTURE_COUNT would not compile; fewer would leave null entries, which
    // EXPECT_STREQ tells from a real name.
    const char* expected[PICTURE_COUNT] = {"./data/01empty.bitmap",    "./data/02introscreen.bitmap",
                                           "./data/03delmarin.bitmap", "./data/04title.bitmap",
                                           "./data/01.bitmap",         "./data/02.bitmap",
                                           "./data/03.bitmap",         "./data/04.bitmap",
                                           "./data/05.bitmap",         "./data/06.bitmap",
                                           "./data/07.bitmap",         "./data/08.bitmap",
                                           "./data/09.bitmap",         "./data/10.bitmap",
                                           "./data/11.bitmap",         "./data/12.bitmap",
                                           "./data/o01.bitmap",        "./data/o02.bitmap",
                                           "./data/o03.bitmap",        "./data/o04.bitmap",
                                           "./data/o05.bitmap",        "./data/o06.bitmap"};
    for (int i = 0; i < PICTURE_COUNT; ++i)
        EXPECT_STREQ(pictureFiles[i], expected[i]) << "slot " << i;
}

TEST_F(PictureTexturesTest, NoPictureAtAllIsSilentAndGivesZero)
{
    // The result is 0 when no slot was filled. The tests below get 1 from a single good picture,
    // and also when one file among many is refused.
    EXPECT_EQ(LoadPictureTextures(), 0);
    EXPECT_TRUE(fake::Boxes().empty());
    EXPECT_EQ(glrec::Count("glGenTextures"), 0u);
    EXPECT_EQ(glrec::Count("glTexImage2D"), 0u);
    for (int i = 0; i < PICTURE_COUNT; ++i)
        EXPECT_EQ(pictureTextures[i], 0u) << "slot " << i;
}

TEST_F(PictureTexturesTest, OnlyTheLastPictureFillsOnlyTheLastSlot)
{
    // Slot 21 is the last of the 22. Sides of 4 are powers of two and make rows of 12 bytes, so
    // the picture needs neither rescaling nor another alignment and its bytes can be compared
    // directly.
    data_.Write("./data/o06.bitmap", PatternBmp(4, 4, 21));
    EXPECT_EQ(LoadPictureTextures(), 1);
    EXPECT_TRUE(fake::Boxes().empty());
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(pictureTextures[i], 0u) << "slot " << i;
    EXPECT_NE(pictureTextures[21], 0u);
    ASSERT_EQ(glrec::Uploads().size(), 1u);
    EXPECT_EQ(glrec::Uploads()[0].bytes, PatternBlock(4, 4, 21));
}

TEST_F(PictureTexturesTest, EmptyFileAmongGoodOnesIsReportedAndSkipped)
{
    // Slot 5 is "./data/02.bitmap". It exists but has no content, so it must raise a box, where an
    // absent file is passed over in silence.
    for (int i = 0; i < PICTURE_COUNT; ++i)
        data_.Write(pictureFiles[i], i == 5 ? Bytes{} : PatternBmp(4, 2, i));
    EXPECT_EQ(LoadPictureTextures(), 1);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Failed to open DIB file ./data/02.bitmap.\n");
    EXPECT_EQ(fake::Boxes()[0].caption, "Error");
    EXPECT_EQ(fake::Boxes()[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(fake::Boxes()[0].owner, focus_);
    // A set drops duplicates, so two slots sharing a texture name would bring its size below 21.
    std::set<GLuint> names;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        if (i == 5) {
            EXPECT_EQ(pictureTextures[i], 0u);
            continue;
        }
        EXPECT_NE(pictureTextures[i], 0u) << "slot " << i;
        names.insert(pictureTextures[i]);
    }
    EXPECT_EQ(names.size(), 21u) << "each slot has its own texture";
    // Uploads come in slot order, each with its own picture.
    ASSERT_EQ(glrec::Uploads().size(), 21u);
    // The upload index counts loaded pictures only, so it falls one behind the slot after the gap:
    // slot 6 is upload 5.
    for (int i = 0, upload = 0; i < PICTURE_COUNT; ++i) {
        if (i == 5)
            continue;
        EXPECT_EQ(glrec::Uploads()[upload++].bytes, PatternBlock(4, 2, i)) << "slot " << i;
    }
}

TEST_F(PictureTexturesTest, RefusedPictureKeepsItsSlotAtZero)
{
    for (int i = 0; i < PICTURE_COUNT; ++i)
        data_.Write(pictureFiles[i], PatternBmp(2, 2, i));
    // A BMP starts with a 14-byte file header, so offset 14 is the low byte of the size field that
    // opens the next header. The reader tells header kinds apart by that size. Writing the result
    // replaces the good file of slot 3.
    Bytes v4 = PatternBmp(2, 2, 3);
    v4[14] = 108;  // a header of a later format version
    data_.Write(pictureFiles[3], v4);
    EXPECT_EQ(LoadPictureTextures(), 1);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Unknown DIB file format.");
    EXPECT_EQ(pictureTextures[3], 0u);
    EXPECT_NE(pictureTextures[2], 0u);
    EXPECT_NE(pictureTextures[4], 0u);
}

// The calls of one upload and their arguments, as the GL gets them.
struct Expect {
    std::string name;
    // Held as doubles so that enums, sizes and texture names compare in one vector; a double
    // represents each 32-bit value exactly.
    std::vector<double> args;
};

// State queries are dropped before comparing, so the loader may ask for limits and versions at any
// point without upsetting the expected order. The ASSERT on the count leaves only this helper, not
// the calling test; it keeps the loop from indexing past the recorded calls.
void ExpectCalls(const std::vector<Expect>& expected)
{
    std::vector<glrec::Call> calls;
    for (const glrec::Call& c : glrec::Calls())
        if (c.name != "glGetIntegerv" && c.name != "glGetString")
            calls.push_back(c);
    ASSERT_EQ(calls.size(), expected.size()) << ::testing::PrintToString(glrec::Names());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].name, expected[i].name) << "call " << i;
        EXPECT_EQ(calls[i].args, expected[i].args) << "call " << i << " " << calls[i].name;
    }
}

TEST_F(PictureTexturesTest, UploadCallsInOrderWithTheirArguments)
{
    // Two separated slots show that the calls of one picture end before the next begins. Their
    // rows are 24 and 12 bytes, both multiples of 4, so no glPixelStorei is expected.
    data_.Write(pictureFiles[7], PatternBmp(8, 4, 7));
    data_.Write(pictureFiles[9], PatternBmp(4, 2, 9));
    EXPECT_EQ(LoadPictureTextures(), 1);
    const double tex = GL_TEXTURE_2D;
    // Texture names need the explicit double(), since a braced list refuses to narrow a value that
    // is not a constant. They are read after loading, when the slots are filled. The pixel pointer
    // is not among the arguments; the bytes are checked through Uploads() below.
    ExpectCalls({
        {"glGenTextures", {1}},
        {"glBindTexture", {tex, double(pictureTextures[7])}},
        {"glTexImage2D", {tex, 0, 3, 8, 4, 0, GL_RGB, GL_UNSIGNED_BYTE}},
        {"glTexParameteri", {tex, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
        {"glTexParameteri", {tex, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
        {"glGenTextures", {1}},
        {"glBindTexture", {tex, double(pictureTextures[9])}},
        {"glTexImage2D", {tex, 0, 3, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE}},
        {"glTexParameteri", {tex, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
        {"glTexParameteri", {tex, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
    });
    // glGenTextures wrote straight into the slot.
    const std::vector<glrec::Call>& calls = glrec::Calls();
    for (const glrec::Call& c : calls)
        if (c.name == "glGenTextures") {
            EXPECT_TRUE(c.data == &pictureTextures[7] || c.data == &pictureTextures[9]);
        }
    ASSERT_EQ(glrec::Uploads().size(), 2u);
    EXPECT_EQ(glrec::Uploads()[0].bytes, PatternBlock(8, 4, 7));
    EXPECT_EQ(glrec::Uploads()[1].bytes, PatternBlock(4, 2, 9));
    EXPECT_EQ(glrec::Uploads()[0].internalFormat, 3);
}

// Rows of 5 pixels are 15 bytes: at the default alignment of 4 the GL would
// read 16 a row and run past the block, so the upload runs at 1.
TEST_F(PictureTexturesTest, RowsNotAMultipleOfFourUploadAtAlignmentOne)
{
    // A GL of version 2 takes sides of any length. On an older one 5 by 3 would be scaled to 4 by
    // 2, whose 12-byte rows never need the other alignment.
    glrec::SetVersion("2.1 Recorder");
    data_.Write(pictureFiles[0], PatternBmp(5, 3, 0));
    EXPECT_EQ(LoadPictureTextures(), 1);
    const double tex = GL_TEXTURE_2D;
    // Unpack alignment is GL state that outlasts the call, so it has to go back to 4 or later
    // uploads would inherit the 1.
    ExpectCalls({
        {"glGenTextures", {1}},
        {"glBindTexture", {tex, double(pictureTextures[0])}},
        {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}},
        {"glTexImage2D", {tex, 0, 3, 5, 3, 0, GL_RGB, GL_UNSIGNED_BYTE}},
        {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}},
        {"glTexParameteri", {tex, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
        {"glTexParameteri", {tex, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
    });
    ASSERT_EQ(glrec::Uploads().size(), 1u);
    EXPECT_EQ(glrec::Uploads()[0].unpackAlignment, 1);
    EXPECT_EQ(glrec::Uploads()[0].bytes, PatternBlock(5, 3, 0));
}

// One GL, described by its version, extension string and size limit, with a picture and the size
// at which it should arrive.
struct FitCase {
    const char* name;
    const char* version;
    const char* extensions;
    GLint maxSize;
    int width, height;
    int fitWidth, fitHeight;  // equal to width, height: no rescale
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of FitCase.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class PictureFitTest : public PictureTexturesTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(PictureFitTest, PictureIsRescaledOnlyWhereTheGlCannotTakeIt)
{
    const FitCase& c = GetParam();
    // Must come after the glrec::Reset in SetUp and before loading, which is when the loader
    // decides whether the picture fits.
    glrec::SetVersion(c.version, c.extensions);
    glrec::SetMaxTextureSize(c.maxSize);
    data_.Write(pictureFiles[1], PatternBmp(c.width, c.height, 1));
    EXPECT_EQ(LoadPictureTextures(), 1);
    EXPECT_NE(pictureTextures[1], 0u);
    ASSERT_EQ(glrec::Uploads().size(), 1u);
    const glrec::Upload& up = glrec::Uploads()[0];
    EXPECT_EQ(up.width, c.fitWidth);
    EXPECT_EQ(up.height, c.fitHeight);
    const bool rescaled = c.fitWidth != c.width || c.fitHeight != c.height;
    EXPECT_EQ(glrec::Count("gluScaleImage"), rescaled ? 1u : 0u);
    if (!rescaled) {
        EXPECT_EQ(up.bytes, PatternBlock(c.width, c.height, 1));
        return;
    }
    // The source size must be the picture's own and the target the fitted one, so the change
    // happens in a single scaling step.
    for (const glrec::Call& call : glrec::Calls())
        if (call.name == "gluScaleImage") {
            EXPECT_EQ(call.args, (std::vector<double>{GL_RGB, double(c.width), double(c.height), GL_UNSIGNED_BYTE,
                                                      double(c.fitWidth), double(c.fitHeight), GL_UNSIGNED_BYTE}));
        }
    // The recorder scales nearest-neighbour, so the upload's first pixel is
    // the picture's first and its last row comes from the source row the
    // recorder picks: this picture, right way up, at the alignment it was
    // written with.
    const Bytes block = PatternBlock(c.width, c.height, 1);
    // Bytes in a row, rounded up to the alignment: 4 pixels at alignment 4 give (12 + 3) / 4 * 4 =
    // 12, while 5 pixels would give 16.
    const size_t row =
        (static_cast<size_t>(up.width) * 3 + up.unpackAlignment - 1) / up.unpackAlignment * up.unpackAlignment;
    ASSERT_GE(up.bytes.size(), 3u);
    EXPECT_TRUE(std::equal(up.bytes.begin(), up.bytes.begin() + 3, block.begin()));
    const size_t top = row * static_cast<size_t>(up.height - 1);
    // Nearest-neighbour pick in integer arithmetic. From 7 rows to 8 the last one is 7 * 7 / 8 =
    // 6; from 3 rows to 2 it is 1 * 3 / 2 = 1, which is not the last source row.
    const size_t sourceRow = static_cast<size_t>(up.height - 1) * c.height / up.height;
    const size_t topSource = sourceRow * c.width * 3;
    ASSERT_GE(up.bytes.size(), top + 3);
    // Offset 2 is blue, the channel that carries the row. Red is the same all over the picture and
    // green is 0 in the first column, so neither would show a wrong row.
    EXPECT_EQ(up.bytes[top + 2], block[topSource + 2]) << "last row from source row " << sourceRow;
}

// Without support for odd sizes each side goes to the nearest power of two by itself: 200 lies 56
// from 256 and 72 from 128, so it becomes 256. 12 is as far from 8 as from 16 and goes down. The
// limit also works per side, without keeping the proportions: 300 by 7 under a limit of 100
// becomes 100 by 7.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureFitTest,
    ::testing::Values(FitCase{"PowerOfTwoFits", "1.1 Recorder", "", 4096, 16, 8, 16, 8},
                      FitCase{"OddSidesOnOldGlGoToNearestPowersOfTwo", "1.1 Recorder", "", 4096, 5, 7, 4, 8},
                      FitCase{"WideOddPictureRoundsUpWhereCloser", "1.1 Recorder", "", 4096, 200, 100, 256, 128},
                      FitCase{"OddSidesWithTheExtensionStayAsTheyAre", "1.1 Recorder",
                              "GL_EXT_foo GL_ARB_texture_non_power_of_two GL_EXT_bar", 4096, 5, 3, 5, 3},
                      FitCase{"TieBetweenTwoPowersGoesDown", "1.1 Recorder", "", 4096, 12, 3, 8, 2},
                      FitCase{"ExtensionNameMustMatchWhole", "1.1 Recorder", "GL_ARB_texture_non_power_of_two_x", 4096,
                              5, 7, 4, 8},
                      FitCase{"OddSidesOnNewGlStayAsTheyAre", "2.1 Recorder", "", 4096, 5, 3, 5, 3},
                      FitCase{"LargerThanTheLimitShrinksToIt", "1.1 Recorder", "", 64, 128, 32, 64, 32},
                      FitCase{"LargerThanTheLimitOnNewGl", "3.0 Recorder", "", 100, 300, 7, 100, 7}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(PictureTexturesTest, ReadPictureSkipsMissingAndNullSilently)
{
    EXPECT_EQ(ReadPicture(nullptr), nullptr);
    EXPECT_EQ(ReadPicture("./data/none.bitmap"), nullptr);
    EXPECT_TRUE(fake::Boxes().empty());
    data_.Write("./data/one.bitmap", PatternBmp(3, 2, 4));
    PictureImage* image = ReadPicture("./data/one.bitmap");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    // 3 * 2 pixels of 3 bytes are 18. A BMP pads such 9-byte rows to 12, so this also checks that
    // the fill bytes are left out of the block.
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 18), PatternBlock(3, 2, 4));
    bmpfix::FreeImage(image);
}

}  // namespace

namespace {

// The sample set from the generator: all 22 load, silently, each its own.
TEST_F(PictureTexturesTest, SamplePicturesAllLoad)
{
#ifndef TELVO_MAKE_PICTURES
    GTEST_SKIP() << "make_pictures is not part of this build";
#else
    // The quotes let the generator's path contain spaces. "data" is relative and so names the
    // folder inside the fixture's temporary directory.
    const std::string command = std::string("'") + TELVO_MAKE_PICTURES + "' data";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(LoadPictureTextures(), 1);
    // The streamed part is evaluated only when the check fails, so at(0) is not reached while the
    // list is empty.
    EXPECT_TRUE(fake::Boxes().empty()) << fake::Boxes().at(0).text;
    ASSERT_EQ(glrec::Uploads().size(), size_t{PICTURE_COUNT});
    std::set<Bytes> distinct;
    for (int i = 0; i < PICTURE_COUNT; ++i) {
        EXPECT_NE(pictureTextures[i], 0u) << "slot " << i;
        // Using the slot as upload index holds only because all pictures loaded, which the ASSERT
        // on the count has just established.
        distinct.insert(glrec::Uploads()[i].bytes);
        // The recorder is a GL without non-power-of-two textures, so every
        // upload reaches it with power-of-two sides.
        const GLsizei w = glrec::Uploads()[i].width, h = glrec::Uploads()[i].height;
        // A power of two shares no bit with the number below it: 256 & 255 is 0, while 250 & 249
        // is 248.
        EXPECT_TRUE(w > 0 && (w & (w - 1)) == 0 && h > 0 && (h & (h - 1)) == 0) << "slot " << i;
    }
    EXPECT_EQ(distinct.size(), size_t{PICTURE_COUNT});
    // Slot 1 is the one picture with fill bytes in its rows (250 wide).
    EXPECT_EQ(glrec::Count("gluScaleImage"), 1u);
#endif
}

}  // namespace
