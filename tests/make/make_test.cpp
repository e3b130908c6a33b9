// telvo-make's parts on small photos made here: every kind of photo read
// upright into a picture our own reader reads, broken ones refused with
// their reason, the choice of 18, the order and what a folder holds
// besides photos, the command line, and the web page's title.
#include "fake_platform.h"
#include "make_show.h"
#include "options.h"
#include "photo_file.h"
#include "photo_fixtures.h"
#include "photo_picture.h"
#include "photo_sources.h"
#include "platform.h"
#include "publish.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace telvo::make;
using makefix::Colour;
using makefix::Kind;

namespace {

class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/telvo-make-test.XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A picture as our reader reads it back from its file.
struct ReadBack {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
    Colour At(int x, int y) const
    {
        const unsigned char* p = &rgb[(std::size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

ReadBack ReadWithOurReader(const std::string& path)
{
    ReadBack out;
    PictureImage* image = LoadBmpImage(path.c_str());
    EXPECT_NE(image, nullptr) << "our reader refused " << path;
    if (!image)
        return out;
    out.width = image->width;
    out.height = image->height;
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    // The block is bottom row first.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgb[std::size_t(y) * out.width * 3],
                    image->pixels + std::size_t(out.height - 1 - y) * out.width * 3, std::size_t(out.width) * 3);
    std::free(image->pixels);
    std::free(image);
    return out;
}

// The photo made into a picture file, read back.
ReadBack MakePicture(const std::string& photo, Fit fit, const std::string& out, int w = 1024, int h = 512)
{
    PictureShape shape(w, h);
    WriteWholeFile(out, EncodePicture(shape.Squeeze(shape.FitPhoto(photo, fit))));
    return ReadWithOurReader(out);
}

int Distance(Colour a, Colour b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// A colour's grey as libvips makes it (from its lightness).
Colour Grey(Colour c)
{
    auto flat = vips::VImage::black(1, 1, vips::VImage::option()->set("bands", 3))
                    .new_from_image(std::vector<double>{double(c.r), double(c.g), double(c.b)})
                    .cast(VIPS_FORMAT_UCHAR)
                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    int y = int(flat.colourspace(VIPS_INTERPRETATION_B_W).getpoint(0, 0)[0]);
    return {y, y, y};
}

// Whether `got` leads with the channel `want` leads with: its strongest,
// or where two are strong alike (yellow) its weakest.
bool SameHue(Colour got, Colour want)
{
    int g[3] = {got.r, got.g, got.b}, w[3] = {want.r, want.g, want.b};
    int sorted[3] = {w[0], w[1], w[2]};
    std::sort(sorted, sorted + 3);
    if (sorted[2] - sorted[1] < 40)
        return std::min_element(g, g + 3) - g == std::min_element(w, w + 3) - w;
    return std::max_element(g, g + 3) - g == std::max_element(w, w + 3) - w;
}

::testing::AssertionResult Near(Colour got, Colour want, int tolerance)
{
    if (tolerance == 0 ? SameHue(got, want) : Distance(got, want) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.r << "," << got.g << "," << got.b << ") is not near (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

class MakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        makefix::StartVips("make_tests");
        OpenPhotoLoaders();
    }
    void SetUp() override { fake::Reset(); }
    TempDir dir;
};

struct KindCase {
    const char* name;
    Kind kind;
    int width, height;  // upright
    int tolerance;      // 0: the hue only (CMYK cannot hold these colours)
    bool grey = false, transparentCorner = false;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PhotoKinds : public MakeTest, public ::testing::WithParamInterface<KindCase> {};

// Each kind comes out upright, in its colours, at the texture's size: the
// whole photo on black (--fit contain), each quarter where it belongs.
TEST_P(PhotoKinds, ComeOutUprightInTheirColours)
{
    const KindCase& c = GetParam();
    std::string photo = dir / c.name;
    if (!makefix::WritePhoto(photo, c.kind, c.width, c.height))
        GTEST_SKIP() << "this libvips cannot write " << c.name;
    ReadBack picture = MakePicture(photo, Fit::kContain, dir / "out.bitmap");
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 512);
    // Where the photo lies in the picture: fitted in the 1.4:1 screen
    // shape, then squeezed with it.
    double photoAspect = double(c.width) / c.height, screenAspect = 1.4;
    double shownWidth = photoAspect < screenAspect ? photoAspect / screenAspect : 1.0;
    double shownHeight = photoAspect < screenAspect ? 1.0 : screenAspect / photoAspect;
    auto at = [&](double fx, double fy) {
        int x = int(1024 * (0.5 + (fx - 0.5) * shownWidth)), y = int(512 * (0.5 + (fy - 0.5) * shownHeight));
        return picture.At(x, y);
    };
    Colour want[4] = {makefix::kTopLeft, makefix::kTopRight, makefix::kBottomLeft, makefix::kBottomRight};
    if (c.grey)
        for (Colour& w : want)
            w = Grey(w);
    if (c.transparentCorner)
        want[3] = {0, 0, 0};
    EXPECT_TRUE(Near(at(0.25, 0.25), want[0], c.tolerance)) << "top left";
    EXPECT_TRUE(Near(at(0.75, 0.25), want[1], c.tolerance)) << "top right";
    EXPECT_TRUE(Near(at(0.25, 0.75), want[2], c.tolerance)) << "bottom left";
    EXPECT_TRUE(Near(at(0.75, 0.75), want[3], c.tolerance)) << "bottom right";
    if (shownWidth < 0.95) {
        EXPECT_TRUE(Near(picture.At(4, 256), {0, 0, 0}, 8)) << "the bar left of a tall photo is black";
        EXPECT_TRUE(Near(picture.At(1019, 256), {0, 0, 0}, 8)) << "the bar right of a tall photo is black";
    }
    EXPECT_TRUE(fake::Boxes().empty()) << "our reader complained: " << fake::Boxes()[0].text;
}

INSTANTIATE_TEST_SUITE_P(Make, PhotoKinds,
                         ::testing::Values(KindCase{"plain.jpg", Kind::kJpeg, 700, 500, 30},
                                           // A phone's portrait photo: stored sideways, orientation 6.
                                           KindCase{"sideways.jpg", Kind::kJpegSideways, 500, 700, 30},
                                           // Held the other way round: orientation 8, and upside down, 3.
                                           KindCase{"other-way.jpg", Kind::kJpegOtherWay, 500, 700, 30},
                                           KindCase{"upside-down.jpg", Kind::kJpegUpsideDown, 700, 500, 30},
                                           // A CMYK scan: its colours in sRGB again, as far as CMYK holds them.
                                           KindCase{"cmyk.jpg", Kind::kJpegCmyk, 700, 500, 0},
                                           KindCase{"alpha.png", Kind::kPngAlpha, 700, 500, 8, false, true},
                                           KindCase{"deep.png", Kind::kPng16, 700, 500, 8},
                                           KindCase{"grey.png", Kind::kPngGrey, 700, 500, 12, true},
                                           KindCase{"photo.webp", Kind::kWebp, 700, 500, 30},
                                           KindCase{"scan.tif", Kind::kTiff, 700, 500, 8},
                                           KindCase{"first-frame.gif", Kind::kGif, 700, 500, 40},
                                           KindCase{"old.bmp", Kind::kBmp, 700, 500, 8},
                                           KindCase{"phone.heic", Kind::kHeic, 500, 700, 40}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The default fit crops where the photo is interesting: a panorama's busy
// patch near its right end stays in the picture, which a crop about the
// middle would lose.
TEST_F(MakeTest, CropKeepsTheInterestingPart)
{
    makefix::WritePanoramaWithPatch(dir / "pano.jpg");
    ReadBack picture = MakePicture(dir / "pano.jpg", Fit::kCrop, dir / "out.bitmap");
    ASSERT_EQ(picture.width, 1024);
    int busy = 0;
    for (int y = 0; y < picture.height; y += 4)
        for (int x = 0; x < picture.width; x += 4)
            busy += Distance(picture.At(x, y), {128, 128, 128}) > 40;
    EXPECT_GT(busy, 1000) << "the patch is not in the picture";
}

// A picture size of one's own: still read by our reader, still its size.
TEST_F(MakeTest, OtherPictureSizes)
{
    makefix::WritePhoto(dir / "plain.jpg", Kind::kJpeg, 700, 500);
    for (auto [w, h] : {std::pair{64, 64}, {256, 1024}, {2048, 1024}}) {
        ReadBack picture = MakePicture(dir / "plain.jpg", Fit::kCrop, dir / "out.bitmap", w, h);
        EXPECT_EQ(picture.width, w);
        EXPECT_EQ(picture.height, h);
        fs::remove(dir / "out.bitmap");
    }
}

struct BrokenCase {
    const char* name;
    void (*write)(const std::string&);
    const char* reason;  // a part of the reason given
    bool headerReads;    // refused only when decoded
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenPhotos : public MakeTest, public ::testing::WithParamInterface<BrokenCase> {};

// A photo that does not decode is refused with a reason a person can act
// on: from its header where that tells, else when it is decoded.
TEST_P(BrokenPhotos, AreRefusedWithTheirReason)
{
    const BrokenCase& c = GetParam();
    std::string path = dir / c.name;
    c.write(path);
    Photo photo;
    std::string reason;
    bool read = ReadPhotoHeader(path, &photo, &reason);
    if (!c.headerReads) {
        EXPECT_FALSE(read);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        return;
    }
    ASSERT_TRUE(read) << reason;
    PictureShape shape(1024, 512);
    try {
        shape.FitPhoto(path, Fit::kCrop);
        FAIL() << "a broken photo was read";
    } catch (const PhotoError& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Make, BrokenPhotos,
    ::testing::Values(BrokenCase{"truncated.jpg", makefix::WriteTruncatedJpeg, "Premature end", true},
                      BrokenCase{"notes.jpg", [](const std::string& p) { makefix::WriteText(p, "not a photo\n"); },
                                 "not a photo of a kind", false},
                      BrokenCase{"empty.jpg", [](const std::string& p) { makefix::WriteText(p, ""); }, "empty file",
                                 false},
                      BrokenCase{"bomb.png", makefix::WriteBombPng, "more than 250 megapixels", false}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) {
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

TEST(ChoosePhotos, FewerAreRepeatedInOrderMoreSpreadEvenly)
{
    std::vector<std::size_t> three = ChoosePhotos(3, 18);
    ASSERT_EQ(three.size(), 18u);
    for (std::size_t k = 0; k < 18; ++k)
        EXPECT_EQ(three[k], k % 3);
    std::vector<std::size_t> exact = ChoosePhotos(18, 18);
    for (std::size_t k = 0; k < 18; ++k)
        EXPECT_EQ(exact[k], k);
    for (std::size_t count : {19u, 40u, 5000u}) {
        std::vector<std::size_t> chosen = ChoosePhotos(count, 18);
        ASSERT_EQ(chosen.size(), 18u);
        EXPECT_EQ(chosen.front(), 0u) << count;
        EXPECT_EQ(chosen.back(), count - 1) << count;
        // Even: every gap within one of the mean gap.
        double mean = double(count - 1) / 17;
        for (std::size_t k = 1; k < 18; ++k) {
            EXPECT_GT(chosen[k], chosen[k - 1]) << count;
            EXPECT_LE(std::abs(double(chosen[k] - chosen[k - 1]) - mean), 1.0) << count << " at " << k;
        }
        EXPECT_EQ(chosen, ChoosePhotos(count, 18)) << "the same choice every time";
    }
    EXPECT_EQ(ChoosePhotos(1, 18), std::vector<std::size_t>(18, 0));
    EXPECT_TRUE(ChoosePhotos(0, 18).empty());
}

// A phone's folder: photos with dates taken that their names do not
// follow, a hidden file and folder, sidecar files and a video, the same
// photo twice under two names.
TEST_F(MakeTest, FolderIsReadByDateTakenWithoutWhatIsNotAPhoto)
{
    fs::create_directories(dir / "DCIM/.thumbnails");
    for (int i = 0; i < 40; ++i) {
        char name[64], date[32];
        std::snprintf(name, sizeof name, "DCIM/IMG_%d.jpg", 40 - i);
        std::snprintf(date, sizeof date, "2023:%02d:%02d 09:30:00", 1 + i / 28, 1 + i % 28);
        makefix::WriteDatedJpeg(dir / name, {i * 6, 100, 200 - i * 4}, date);
    }
    fs::copy_file(dir / "DCIM/IMG_7.jpg", dir / "DCIM/IMG_7 (1).jpg");
    // A photo without a date taken, and its copy made a day later (a
    // second import): a copy all the same, whatever its file's time.
    ASSERT_TRUE(makefix::WritePhoto(dir / "DCIM/shared.jpg", makefix::Kind::kJpeg, 300, 200));
    fs::copy_file(dir / "DCIM/shared.jpg", dir / "DCIM/shared (1).jpg");
    fs::last_write_time(dir / "DCIM/shared (1).jpg",
                        fs::last_write_time(dir / "DCIM/shared.jpg") + std::chrono::hours(24));
    makefix::WriteDatedJpeg(dir / "DCIM/.hidden.jpg", {1, 2, 3}, "2020:01:01 00:00:00");
    makefix::WriteDatedJpeg(dir / "DCIM/.thumbnails/t.jpg", {1, 2, 3}, "2020:01:01 00:00:00");
    makefix::WriteText(dir / "DCIM/IMG_1.xmp", "<x/>");
    makefix::WriteText(dir / "DCIM/clip.mp4", "....");
    StopFlag stop;
    PhotoCollection byDate = CollectPhotos({dir / "DCIM"}, Order::kDate, 4, stop, {});
    ASSERT_EQ(byDate.photos.size(), 41u);
    for (std::size_t i = 1; i < byDate.photos.size(); ++i)
        EXPECT_LT(byDate.photos[i - 1].taken, byDate.photos[i].taken);
    EXPECT_EQ(fs::path(byDate.photos.front().path).filename(), "IMG_40.jpg");
    EXPECT_TRUE(byDate.photos.front().takenFromExif);
    EXPECT_EQ(fs::path(byDate.photos.back().path).filename(), "shared.jpg");
    EXPECT_EQ((std::map<std::string, int>{{".mp4", 1}, {".xmp", 1}}), byDate.ignored);
    ASSERT_EQ(byDate.skipped.size(), 2u);
    for (const Skipped& copy : byDate.skipped)
        EXPECT_NE(copy.reason.find("the same photo as"), std::string::npos) << copy.path << ": " << copy.reason;

    PhotoCollection byName = CollectPhotos({dir / "DCIM"}, Order::kName, 4, stop, {});
    ASSERT_EQ(byName.photos.size(), 41u);
    EXPECT_EQ(fs::path(byName.photos[0].path).filename(), "IMG_1.jpg");
    EXPECT_EQ(fs::path(byName.photos[1].path).filename(), "IMG_2.jpg") << "IMG_2 before IMG_10";
    EXPECT_EQ(fs::path(byName.photos[9].path).filename(), "IMG_10.jpg");

    // As given: files in the order listed, whatever their dates and names.
    PhotoCollection given = CollectPhotos({dir / "DCIM/IMG_3.jpg", dir / "DCIM/IMG_1.jpg", dir / "DCIM/IMG_2.jpg"},
                                          Order::kGiven, 4, stop, {});
    ASSERT_EQ(given.photos.size(), 3u);
    EXPECT_EQ(fs::path(given.photos[0].path).filename(), "IMG_3.jpg");
    EXPECT_EQ(fs::path(given.photos[2].path).filename(), "IMG_2.jpg");
}

TEST(NaturalLess, OrdersNamesAsAPersonReadsThem)
{
    const std::vector<std::string> sorted = {"IMG_2.jpg",  "IMG_10.jpg", "IMG_010a.jpg",
                                             "img_11.jpg", "Trip/a.jpg", "trip/b.jpg"};
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(NaturalLess(sorted[i], sorted[j]), i < j) << sorted[i] << " / " << sorted[j];
}

struct LineCase {
    std::vector<std::string> args;
    Parsed parsed;
    const char* error;  // a part of the complaint
};

TEST(ParseOptions, TakesTheLineAndSaysWhatIsWrongWithIt)
{
    const LineCase cases[] = {
        {{"a", "-o", "s"}, Parsed::kRun, ""},
        {{"--picture-size=512x256", "a", "--output=s"}, Parsed::kRun, ""},
        {{"-o", "s", "--", "-leading-dash.jpg"}, Parsed::kRun, ""},
        {{"a"}, Parsed::kError, "no SHOW_DIR"},
        {{"-o", "s"}, Parsed::kError, "no photo"},
        {{"a", "-o"}, Parsed::kError, "needs a value"},
        {{"a", "-o", "s", "--picture-size", "1000x500"}, Parsed::kError, "power of two"},
        {{"a", "-o", "s", "--picture-size", "8192x512"}, Parsed::kError, "4096"},
        {{"a", "-o", "s", "--picture-size", "32x32"}, Parsed::kError, "from 64"},
        {{"a", "-o", "s", "--order", "size"}, Parsed::kError, "date, name or given"},
        {{"a", "-o", "s", "--fit", "fill"}, Parsed::kError, "crop or contain"},
        {{"a", "-o", "s", "--loop=yes"}, Parsed::kError, "takes no value"},
        {{"-x.jpg", "-o", "s"}, Parsed::kError, "goes after --"},
        {{"--help"}, Parsed::kHelp, ""},
        {{"--version"}, Parsed::kVersion, ""},
    };
    for (const LineCase& c : cases) {
        Options o;
        std::string error;
        EXPECT_EQ(ParseOptions(c.args, &o, &error), c.parsed) << c.args[0] << " ...: " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    Options o;
    std::string error;
    ASSERT_EQ(ParseOptions({"--picture-size=512x256", "x", "--music", "m.ogg", "--loop", "--no-normalize", "--fit",
                            "contain", "--order", "name", "--title", "T", "-o", "s", "--", "-y.png"},
                           &o, &error),
              Parsed::kRun);
    EXPECT_EQ(o.pictureWidth, 512);
    EXPECT_EQ(o.pictureHeight, 256);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"x", "-y.png"}));
    EXPECT_TRUE(o.loop);
    EXPECT_FALSE(o.normalize);
    EXPECT_EQ(o.fit, Fit::kContain);
    EXPECT_EQ(o.order, Order::kName);
}

// The page's title tags say the show's title, escaped for HTML; the rest
// of the page stays as it was.
TEST(TitledPage, RewritesTheTitleTagsOnly)
{
    const std::string page = "<!doctype html>\n<head>\n<title>telvo</title>\n"
                             "<meta property=\"og:title\" content=\"telvo\">\n"
                             "<meta property=\"og:description\" content=\"A show\">\n</head>\n";
    std::string made = TitledPage(page, "Ana & Bo's <trip> \"2024\"");
    EXPECT_NE(made.find("<title>Ana &amp; Bo&#39;s &lt;trip&gt; &quot;2024&quot;</title>\n"), std::string::npos)
        << made;
    EXPECT_NE(made.find("<meta property=\"og:title\" content=\"Ana &amp; Bo&#39;s &lt;trip&gt; &quot;2024&quot;\">"),
              std::string::npos)
        << made;
    EXPECT_NE(made.find("content=\"A show\""), std::string::npos);
    EXPECT_EQ(TitledPage(page, ""), page);
    EXPECT_EQ(ShowJson("Ana \"A\" \\ \n"), "{\"title\": \"Ana \\\"A\\\" \\\\ \\u000a\"}\n");
}

}  // namespace
