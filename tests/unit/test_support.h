// Shared set-up for the system tests: the system's module-wide state back to
// its start values, and a scratch working directory with data files.
#ifndef TELVO_TESTS_TEST_SUPPORT_H
#define TELVO_TESTS_TEST_SUPPORT_H

#include <string>
#include <vector>

namespace support {

// Every module-wide variable of shell/ and slideshow/ to its start value,
// the fake platform and the GL recorder reset.
void ResetAll();

// A 24-bit bottom-up BMP of width x height, every pixel (r, g, b).
std::vector<unsigned char> SolidBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b);

// Makes a fresh temporary directory the working directory for its lifetime
// (the program reads ./data/...); the previous one comes back afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes data/<name> with the given bytes.
    void Write(const std::string& name, const std::vector<unsigned char>& bytes);
    // Writes all 22 pictures as small solid bitmaps.
    void WriteAllPictures();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace support

#endif
