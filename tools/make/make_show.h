// One run of telvo-make: the photos and the music made into the show's data
// folder, and the site and the zip when asked for, each put in place only
// once all of them are whole.
#ifndef TELVO_MAKE_MAKE_SHOW_H
#define TELVO_MAKE_MAKE_SHOW_H

#include "options.h"
#include "progress.h"
#include "stop_flag.h"

#include <stdexcept>
#include <string>

namespace telvo::make {

// Why the show could not be made: the message for the user.
struct MakeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes it; returns the summary for the user. Throws MakeError (nothing was
// put in place) or Stopped.
std::string MakeShow(const Options& options, const StopFlag& stop, Progress& progress);

}  // namespace telvo::make

#endif
