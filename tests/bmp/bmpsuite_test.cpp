// The reader against the BMP Suite: accepted files give the pixels of their
// PNG rendering exactly, refused ones the message their kind calls for, and
// the broken ones of b/ never make it read outside the file.
#include "bmp_fixtures.h"
#include "fake_platform.h"
#include "reference_corpus.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

const std::string kSuite = std::string(TELVO_SHARED_DIR) + "/bmpsuite";

// The files of g/ and q/ the reader takes: 40- and 12-byte headers with 1,
// 4, 8 bits indexed, 16 bits 5-5-5, 24 and 32 bits, RLE8 and RLE4, bit
// fields with the standard masks. The others of g/ and q/ have another
// header size (refused as an unknown format) or a kind outside that list
// (2-bit pixels, other masks, 64 bits, an alpha compression).
const std::set<std::string> kAccepted = {
    "g/pal1.bmp",          "g/pal1bg.bmp",         "g/pal1wb.bmp",
    "g/pal4.bmp",          "g/pal4gs.bmp",         "g/pal4rle.bmp",
    "g/pal8-0.bmp",        "g/pal8.bmp",           "g/pal8gs.bmp",
    "g/pal8nonsquare.bmp", "g/pal8os2.bmp",        "g/pal8rle.bmp",
    "g/pal8topdown.bmp",   "g/pal8w124.bmp",       "g/pal8w125.bmp",
    "g/pal8w126.bmp",      "g/rgb16-565.bmp",      "g/rgb16-565pal.bmp",
    "g/rgb16.bmp",         "g/rgb16bfdef.bmp",     "g/rgb24.bmp",
    "g/rgb24pal.bmp",      "g/rgb32.bmp",          "g/rgb32bfdef.bmp",
    "q/pal1p1.bmp",        "q/pal4rlecut.bmp",     "q/pal4rletrns.bmp",
    "q/pal8offs.bmp",      "q/pal8os2-hs.bmp",     "q/pal8os2-sz.bmp",
    "q/pal8os2sp.bmp",     "q/pal8os2v2-40sz.bmp", "q/pal8oversizepal.bmp",
    "q/pal8rlecut.bmp",    "q/pal8rletrns.bmp",    "q/rgb16faketrns.bmp",
    "q/rgb24largepal.bmp", "q/rgb32fakealpha.bmp",
};

// The listed rendering of this file shows it at its physical aspect (its
// pixels are not square); the reader gives the stored pixels, which the
// "-e" rendering shows one for one.
const std::map<std::string, std::string> kStoredPixelRendering = {
    {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
};

const std::set<std::string> kTexts = {"Unknown DIB file format.", "Image file conversion error.", "Out of memory."};

struct SuiteFile {
    std::string bmp;        // relative to the suite, e.g. "g/pal8.bmp"
    std::string reference;  // file name under reference/, or "-"
};

void PrintTo(const SuiteFile& f, std::ostream* os) { *os << f.bmp; }

bool SuitePresent()
{
    struct stat info;
    return stat((kSuite + "/reference.tsv").c_str(), &info) == 0;
}

std::vector<SuiteFile> ListedFiles(char folder)
{
    std::vector<SuiteFile> files;
    std::ifstream tsv(kSuite + "/reference.tsv");
    std::string line;
    std::getline(tsv, line);  // column names
    while (std::getline(tsv, line)) {
        std::istringstream fields(line);
        SuiteFile f;
        if (std::getline(fields, f.bmp, '\t') && std::getline(fields, f.reference) && !f.bmp.empty() &&
            f.bmp[0] == folder)
            files.push_back(f);
    }
    // A placeholder keeps the suites instantiated when the material is
    // absent; each test then skips, saying why.
    if (files.empty())
        files.push_back(SuiteFile{std::string(1, folder) + "/(bmpsuite missing)", "-"});
    return files;
}

struct Rgba {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;  // top row first, 4 bytes a pixel
};

bool ReadPng(const std::string& path, Rgba& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

uint32_t HeaderSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char b[18] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    const unsigned char* h = (b[0] == 'B' && b[1] == 'M') ? b + 14 : b;
    return h[0] | (h[1] << 8) | (h[2] << 16) | (uint32_t(h[3]) << 24);
}

class SuiteTest : public ::testing::TestWithParam<SuiteFile> {
protected:
    void SetUp() override
    {
        if (!SuitePresent())
            CORPUS_MISSING("BMP Suite not found at " << kSuite);
        fake::Reset();
    }
};

class GoodAndQuestionable : public SuiteTest {};
class Bad : public SuiteTest {};

TEST_P(GoodAndQuestionable, AcceptedKindsMatchTheirRenderingOthersAreRefused)
{
    const SuiteFile& f = GetParam();
    const std::string path = kSuite + "/" + f.bmp;
    PictureImage* image = LoadBmpImage(path.c_str());

    if (kAccepted.count(f.bmp) == 0) {
        EXPECT_EQ(image, nullptr);
        bmpfix::FreeImage(image);
        ASSERT_EQ(fake::Boxes().size(), 1u);
        const uint32_t headerSize = HeaderSize(path);
        if (headerSize != 40 && headerSize != 12)
            EXPECT_EQ(fake::Boxes()[0].text, "Unknown DIB file format.");
        else
            EXPECT_EQ(fake::Boxes()[0].text, "Image file conversion error.");
        return;
    }

    ASSERT_NE(image, nullptr) << fake::Boxes().at(0).text;
    EXPECT_TRUE(fake::Boxes().empty());
    auto special = kStoredPixelRendering.find(f.bmp);
    const std::string reference = special != kStoredPixelRendering.end() ? special->second : f.reference;
    Rgba png;
    ASSERT_TRUE(ReadPng(kSuite + "/reference/" + reference, png)) << reference;
    ASSERT_EQ(image->width, png.width);
    ASSERT_EQ(image->height, png.height);
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < png.height; ++y) {
        // The block is bottom row first, the PNG top row first.
        const unsigned char* ref = png.bytes.data() + static_cast<size_t>(png.height - 1 - y) * png.width * 4;
        for (int x = 0; x < png.width; ++x, ref += 4) {
            bmpfix::Colour got = bmpfix::PixelAt(*image, x, y);
            // Pixels a run-length picture leaves out are transparent in the
            // rendering; the reader leaves them black.
            bmpfix::Colour want = ref[3] == 0 ? bmpfix::Colour{0, 0, 0} : bmpfix::Colour{ref[0], ref[1], ref[2]};
            if (!(got == want)) {
                if (mismatches++ == 0)
                    first = "(" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(got.r) + "," +
                            std::to_string(got.g) + "," + std::to_string(got.b) + " want " + std::to_string(want.r) +
                            "," + std::to_string(want.g) + "," + std::to_string(want.b);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
    bmpfix::FreeImage(image);
}

// Run also under the address sanitizer: a read outside the mapping or a
// write outside the block fails the run there.
TEST_P(Bad, RefusedWithOneMessageOrDecodedWithinBounds)
{
    const SuiteFile& f = GetParam();
    const std::string path = kSuite + "/" + f.bmp;
    PictureImage* image = LoadBmpImage(path.c_str());
    if (image == nullptr) {
        ASSERT_EQ(fake::Boxes().size(), 1u);
        EXPECT_EQ(kTexts.count(fake::Boxes()[0].text), 1u) << fake::Boxes()[0].text;
        EXPECT_EQ(fake::Boxes()[0].caption, "Error");
    } else {
        EXPECT_TRUE(fake::Boxes().empty());
        EXPECT_GT(image->width, 0);
        EXPECT_GT(image->height, 0);
        // Touch every byte of the block: it must be as large as it claims.
        unsigned sum = 0;
        const size_t bytes = static_cast<size_t>(image->width) * image->height * 3;
        for (size_t i = 0; i < bytes; ++i)
            sum += image->pixels[i];
        (void)sum;
    }
    bmpfix::FreeImage(image);
}

// These broken files claim what the reader refuses outright.
TEST(BadSuite, ImpossibleClaimsAreRefused)
{
    if (!SuitePresent())
        CORPUS_MISSING("BMP Suite not found at " << kSuite);
    const std::map<std::string, std::string> expected = {
        {"b/badbitcount.bmp", "Image file conversion error."},  {"b/badheadersize.bmp", "Unknown DIB file format."},
        {"b/badplanes.bmp", "Image file conversion error."},    {"b/badwidth.bmp", "Image file conversion error."},
        {"b/pal8badindex.bmp", "Image file conversion error."}, {"b/reallybig.bmp", "Out of memory."},
        {"b/rletopdown.bmp", "Image file conversion error."},   {"b/shortfile.bmp", "Image file conversion error."},
        {"b/badrle.bmp", "Image file conversion error."},       {"b/badrle4.bmp", "Image file conversion error."},
    };
    for (const auto& [file, text] : expected) {
        fake::Reset();
        const std::string path = kSuite + "/" + file;
        PictureImage* image = LoadBmpImage(path.c_str());
        EXPECT_EQ(image, nullptr) << file;
        bmpfix::FreeImage(image);
        ASSERT_EQ(fake::Boxes().size(), 1u) << file;
        EXPECT_EQ(fake::Boxes()[0].text, text) << file;
    }
}

std::string FileName(const ::testing::TestParamInfo<SuiteFile>& info)
{
    std::string name;
    for (char c : info.param.bmp)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<SuiteFile> GoodAndQuestionableFiles()
{
    std::vector<SuiteFile> files = ListedFiles('g');
    for (const SuiteFile& f : ListedFiles('q'))
        files.push_back(f);
    return files;
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, GoodAndQuestionable, ::testing::ValuesIn(GoodAndQuestionableFiles()), FileName);
INSTANTIATE_TEST_SUITE_P(BmpSuite, Bad, ::testing::ValuesIn(ListedFiles('b')), FileName);

}  // namespace
