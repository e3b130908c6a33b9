// make_test_photos DIR SET: the photos a real run of telvo-make's tests
// needs, written into DIR:
//   kinds   one upright picture in every kind telvo-make reads, a broken
//           JPEG, a text file named .jpg, an empty file and a PNG bomb
//   dated N N JPEGs of distinct colours and dates taken, named so that
//           their name order is not their date order
//   big N   N photos of 1800 x 1200 (for the run that is interrupted)
//   camera N W H  N photos of W x H with a camera's detail (noise over
//           the quarters), as large as a phone's JPEGs (the benchmark)
#include "photo_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_test_photos DIR kinds|dated N|big N\n");
        return 2;
    }
    try {
        makefix::StartVips(argv[0]);
        std::string dir = argv[1], set = argv[2];
        int n = argc > 3 ? std::atoi(argv[3]) : 0;
        using makefix::Kind;
        if (set == "kinds") {
            const struct {
                const char* name;
                Kind kind;
            } kinds[] = {{"plain.jpg", Kind::kJpeg},    {"sideways.jpg", Kind::kJpegSideways},
                         {"cmyk.jpg", Kind::kJpegCmyk}, {"alpha.png", Kind::kPngAlpha},
                         {"deep.png", Kind::kPng16},    {"grey.png", Kind::kPngGrey},
                         {"photo.webp", Kind::kWebp},   {"scan.tif", Kind::kTiff},
                         {"anim.gif", Kind::kGif},      {"old.bmp", Kind::kBmp},
                         {"phone.heic", Kind::kHeic}};
            for (const auto& k : kinds)
                makefix::WritePhoto(dir + "/" + k.name, k.kind, k.kind == Kind::kJpegSideways ? 500 : 700,
                                    k.kind == Kind::kJpegSideways ? 700 : 500);
            makefix::WriteTruncatedJpeg(dir + "/broken.jpg");
            makefix::WriteText(dir + "/notes.jpg", "not a photo\n");
            makefix::WriteText(dir + "/empty.png", "");
            makefix::WriteBombPng(dir + "/bomb.png");
        } else if (set == "dated") {
            for (int i = 0; i < n; ++i) {
                char name[64], date[32];
                // Names run backwards against the dates.
                std::snprintf(name, sizeof name, "/IMG_%04d.jpg", n - i);
                std::snprintf(date, sizeof date, "2023:%02d:%02d 12:00:00", 1 + i / 28, 1 + i % 28);
                makefix::WriteDatedJpeg(dir + name, {(i * 37) % 256, (i * 91) % 256, (i * 53) % 256}, date);
            }
        } else if (set == "big") {
            for (int i = 0; i < n; ++i)
                makefix::WritePhoto(dir + "/big" + std::to_string(i) + ".jpg", makefix::Kind::kJpeg, 1800, 1200);
        } else if (set == "camera" && argc > 5) {
            for (int i = 0; i < n; ++i)
                makefix::WriteCameraJpeg(dir + "/DSC" + std::to_string(1000 + i) + ".jpg", std::atoi(argv[4]),
                                         std::atoi(argv[5]), i);
        } else {
            std::fprintf(stderr, "make_test_photos: unknown set %s\n", set.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_photos: %s\n", e.what());
        return 1;
    }
    return 0;
}
