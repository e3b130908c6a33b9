// LoadBmpImage on arbitrary bytes. A picture either comes back whole (a
// block of width x height RGB pixels, every byte readable, no box shown) or
// is refused with exactly one "Error" box carrying one of the reader's own
// texts; no descriptor outlives the call.
#include "fake_platform.h"
#include "fuzz_support.h"
#include "platform.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsReaderText(const std::string& text, const std::string& path, std::size_t size)
{
    // Only a file that cannot be mapped (here: an empty one) fails to open.
    if (text == "Failed to open DIB file " + path + ".\n")
        return size == 0;
    return size > 0 &&
           (text == "Out of memory." || text == "Unknown DIB file format." || text == "Image file conversion error.");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = fuzz::WriteInput("bmp", data, size);
    fake::Reset();
    static fuzz::DescriptorWatch descriptors;
    descriptors.Before();

    PictureImage* image = LoadBmpImage(path.c_str());

    descriptors.After("the reader");
    const std::vector<fake::Box>& boxes = fake::Boxes();
    if (image == nullptr) {
        FUZZ_CHECK(boxes.size() == 1, "a refused picture shows one box, not " + std::to_string(boxes.size()));
        const fake::Box& box = boxes.front();
        FUZZ_CHECK(box.caption == "Error", box.caption);
        FUZZ_CHECK(box.type == MB_OK, std::to_string(box.type));
        FUZZ_CHECK(IsReaderText(box.text, path, size), box.text);
        return 0;
    }

    FUZZ_CHECK(boxes.empty(), "a picture that loads shows a box: " + boxes.front().text);
    FUZZ_CHECK(image->width > 0 && image->height > 0,
               std::to_string(image->width) + " x " + std::to_string(image->height));
    FUZZ_CHECK(image->pixels != nullptr, "no block");
    // The first and last byte of every row: AddressSanitizer then sees a
    // block shorter than its record says, without walking the whole of a
    // large, mostly untouched block. The sum keeps the reads in.
    const std::size_t rowBytes = std::size_t(image->width) * 3;
    unsigned sum = 0;
    for (std::size_t row = 0; row < std::size_t(image->height); ++row)
        sum += image->pixels[row * rowBytes] + image->pixels[row * rowBytes + rowBytes - 1];
    volatile unsigned sink = sum;
    (void)sink;
    std::free(image->pixels);
    std::free(image);
    return 0;
}
