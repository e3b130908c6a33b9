// telvo-make's command line.
#ifndef TELVO_MAKE_OPTIONS_H
#define TELVO_MAKE_OPTIONS_H

#include <string>
#include <vector>

namespace telvo::make {

enum class Order { kDate, kName, kGiven };
enum class Fit { kCrop, kContain };

struct Options {
    std::vector<std::string> inputs;  // photos and folders, as given
    std::string output;               // SHOW_DIR
    std::string presenter, subtitle, title;
    bool plainCards = false;
    Order order = Order::kDate;
    Fit fit = Fit::kCrop;
    int pictureWidth = 1024, pictureHeight = 512;
    std::string music;
    bool loop = false;
    bool normalize = true;
    std::string web;      // SITE_DIR, or empty
    std::string windows;  // ZIP, or empty
    bool force = false;
};

enum class Parsed { kRun, kHelp, kVersion, kError };

// Fills `options`; on kError, `error` says what is wrong with the line.
Parsed ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

extern const char kUsage[];
void PrintHelp();

}  // namespace telvo::make

#endif
