/*
 * Puts the module-wide state the tests share back to fixed values and gives a test a temporary
 * working directory filled with solid-colour bitmaps. ScratchDir changes the current directory of
 * the whole process, so relative paths resolve inside it until its destructor runs.
 * WriteAllPictures takes file names from pictureFiles, builds each image with SolidBmp and hands
 * the bytes to Write, which relies on the data directory the constructor made.
 */
#include "test_support.h"

#include "display.h"
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"
#include "tiles.h"
#include "window_proc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace support {

void ResetAll()
{
    fake::Reset();
    glrec::Reset();
    std::memset(keys, 0, sizeof(keys));
    active = 1;
    fullscreen = 1;
    windowHandle = nullptr;
    deviceContext = nullptr;
    renderingContext = nullptr;
    std::memset(pictureTextures, 0, sizeof(pictureTextures));
    std::memset(tileField, 0, sizeof(tileField));
    std::memset(backdropField, 0, sizeof(backdropField));
    incomingPicture = 1;
    backdropPicture = 0;
    stepCounter = 0;
    holdPending = 0;
    holdUntilMs = 0;
    // The generator tests expect known draws from this seed, so another value would change the
    // tile field they compare with.
    randomState = 1;
    rotationAngle = 0.0f;
}

static void Put16(std::vector<unsigned char>& v, size_t at, unsigned value)
{
    // Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. The caller must have sized
    // v already.
    v[at] = static_cast<unsigned char>(value);
    v[at + 1] = static_cast<unsigned char>(value >> 8);
}

static void Put32(std::vector<unsigned char>& v, size_t at, unsigned value)
{
    Put16(v, at, value & 0xffff);
    Put16(v, at + 2, value >> 16);
}

std::vector<unsigned char> SolidBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    // BMP rows are padded to a multiple of 4 bytes: width 4 needs 12 bytes as it is, width 5 grows
    // from 15 to 16.
    size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    size_t size = 54 + row * static_cast<size_t>(height);
    std::vector<unsigned char> v(size, 0);
    v[0] = 'B';
    v[1] = 'M';
    Put32(v, 2, static_cast<unsigned>(size));
    // Pixels start right after the 14-byte file header and the 40-byte info header, hence 54.
    Put32(v, 10, 54);
    Put32(v, 14, 40);
    Put32(v, 18, static_cast<unsigned>(width));
    Put32(v, 22, static_cast<unsigned>(height));
    Put16(v, 26, 1);
    Put16(v, 28, 24);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            size_t at = 54 + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
            v[at] = b;
            v[at + 1] = g;
            v[at + 2] = r;
        }
    return v;
}

ScratchDir::ScratchDir()
{
    char buffer[4096];
    previous_ = getcwd(buffer, sizeof(buffer)) ? buffer : ".";
    std::string pattern = (std::filesystem::temp_directory_path() / "telvo-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    std::filesystem::create_directories(path_ + "/data");
    if (chdir(path_.c_str()) != 0)
        throw std::runtime_error("chdir failed");
}

ScratchDir::~ScratchDir()
{
    if (chdir(previous_.c_str()) != 0) {
        // Nothing sensible to do in a destructor; the tests run on.
    }
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path_ + "/data/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::WriteAllPictures()
{
    for (int i = 0; i < PICTURE_COUNT; i++) {
        std::string name = pictureFiles[i];
        // Keeps what follows the last slash; without one, rfind gives npos, which wraps to 0 here
        // and keeps the whole name.
        name = name.substr(name.rfind('/') + 1);
        // Red differs from picture to picture: with 22 of them it runs from 0 to 210, which still
        // fits a byte.
        Write(name, SolidBmp(4, 4, static_cast<unsigned char>(i * 10), 100, 200));
    }
}

}  // namespace support
