/*
 * Turns the command line into an Options and holds the usage and help texts. ParseOptions walks
 * the arguments once, left to right, collecting photos and folders as inputs and storing each
 * option's value straight into the caller's Options, whose initial values serve as the defaults.
 * Its result tells the caller whether to run, show the help or the version, or report the error
 * text; parsing itself prints nothing. Paths are kept as plain text, and whether they exist is not
 * looked at here.
 */
#include "options.h"

#include "show_shape.h"

#include <cstdio>
#include <cstdlib>

namespace telvo::make {

// Visible to other files only because options.h declares it extern first: a const at namespace
// scope would otherwise be private to this one.
const char kUsage[] = "usage: telvo-make [options] PHOTO_OR_FOLDER... -o SHOW_DIR\n"
                      "       telvo-make --help | --version\n";

// The whole text is one printf format with two %s, filled by kUsage and the show's length, so a
// literal percent sign added to it must be written %%. The other figures are typed in by hand: the
// 6 s fade and 3 s crossfade repeat constants in music.h, the 64 to 4096 range repeats ParseSize,
// and 1024x512 repeats the defaults in Options. Change them together.
void PrintHelp()
{
    std::printf("%s\n"
                "Makes a show of your own photos and music: writes SHOW_DIR/data/ with the 22\n"
                "pictures and the soundtrack that telvo reads, so that\n"
                "  telvo SHOW_DIR                           plays it full screen\n"
                "  cd SHOW_DIR && telvo-record show.mp4     records it to a video file\n"
                "\n"
                "The show's first picture is black, the next three are title cards, and 18\n"
                "photos follow. Folders are read through, hidden files left out. JPEG, PNG,\n"
                "WebP, TIFF, GIF (its first frame), BMP and HEIC/AVIF are read; each photo is\n"
                "turned upright by its orientation tag and converted to sRGB. Fewer than 18\n"
                "photos are repeated in order; of more, 18 are chosen evenly over the order.\n"
                "\n"
                "Photos:\n"
                "  --order date|name|given  by the date taken (else the file's time; the\n"
                "                   default), by file name, or as listed\n"
                "  --fit crop|contain  fill the picture, cropping where the photo is least\n"
                "                   interesting (the default), or show all of it on black\n"
                "  --picture-size WxH  the pictures' size, powers of two from 64 to 4096\n"
                "                   (default 1024x512: sharp at 640x480 and in HD)\n"
                "Title cards (each on a darkened, blurred copy of the first photo):\n"
                "  --presenter TEXT  the first card (\"Ana presents\")\n"
                "  --subtitle TEXT   the second card, in the title's look\n"
                "  --title TEXT      the third card; also the web page's title\n"
                "  --plain-cards     cards on black instead of the photo\n"
                "Music:\n"
                "  --music FILE     any format FFmpeg reads (MP3, Ogg, Opus, FLAC, M4A, WAV,\n"
                "                   ...). The show lasts %s: a longer piece is cut there with\n"
                "                   a fade-out over its last 6 s; a shorter one plays once.\n"
                "                   Without it the show is silent.\n"
                "  --loop           repeat a shorter piece, with a 3 s crossfade, to fill the\n"
                "                   show\n"
                "  --no-normalize   keep the piece's loudness (else -16 LUFS, EBU R128)\n"
                "Publishing:\n"
                "  --web SITE_DIR   also a web site of the show, ready to copy to a web server\n"
                "  --windows ZIP    also a Windows zip: telvo.exe with the show's data\n"
                "Output:\n"
                "  -o, --output SHOW_DIR  where the show is made\n"
                "  --force          replace SHOW_DIR (or SITE_DIR, ZIP) even when it is not\n"
                "                   one telvo-make made\n"
                "  --help, --version\n"
                "\n"
                "Each output is written beside its place and renamed into it once complete,\n"
                "so an interrupted run (Ctrl+C, a full disk) leaves the earlier one as it was.\n"
                "A photo that cannot be read is skipped with a line saying why.\n"
                "\n"
                "Exit status: 0 when the show was made; 1 when it could not be (no photo could\n"
                "be read, the music does not decode, an output cannot be written), with the\n"
                "reason, and nothing written; 2 for a wrong command line; 130 when interrupted.\n"
                "\n"
                "Example:\n"
                "  telvo-make ~/Pictures/Trip --music song.ogg --title \"Our trip\" -o trip\n",
                kUsage, MinutesSeconds(kShowSeconds).c_str());
}

namespace {

// Taking 1 away flips the lowest set bit and the zeros below it, so the AND is zero when only one
// bit was set: 512 & 511 is 0, but 768 & 767 is 512. Zero would pass that test too, hence the
// check for v > 0.
bool PowerOfTwo(long v) { return v > 0 && (v & (v - 1)) == 0; }

// Reads "1024x512" into 1024 and 512. Both outputs are written only once the whole text has
// passed, so a refused size leaves the caller's values as they were.
bool ParseSize(const std::string& text, int* width, int* height)
{
    const char* s = text.c_str();
    char* end = nullptr;
    long w = std::strtol(s, &end, 10);
    // strtol leaves end at s when it found no digits, which refuses "x512"; after the digits an x
    // of either case must follow.
    if (end == s || (*end != 'x' && *end != 'X'))
        return false;
    const char* h0 = end + 1;
    long h = std::strtol(h0, &end, 10);
    // Refuses a missing height, as in "1024x", and anything after it, as in "1024x512px".
    if (end == h0 || *end != '\0')
        return false;
    // The range is tested while the values are still long, so the narrowing to int below cannot
    // lose anything. A number too big for long comes back from strtol as its largest value and
    // fails here as well.
    if (!PowerOfTwo(w) || !PowerOfTwo(h) || w < 64 || h < 64 || w > 4096 || h > 4096)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

}  // namespace

// Options take effect as they are met: a repeated one overwrites the earlier value, while inputs
// add up. On kError the settings read before the mistake stay in `o`, so it is not to be used
// then.
Parsed ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error)
{
    bool optionsOver = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // An empty argument and a lone "-" count as inputs, and so does everything after "--",
        // which lets a file name start with a dash.
        if (optionsOver || arg.empty() || arg[0] != '-' || arg == "-") {
            o->inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsOver = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only long options are split at "=", and at the first one: "--title=a=b" gives the option
        // "--title" and the value "a=b". "-o=trip" stays whole and ends up as an unknown option.
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                // Kept apart from the value itself, so that "--title=" means an empty title and
                // does not swallow the next argument.
                inlineValue = true;
            }
        }
        // The option's value: after "=", else the next argument.
        auto take = [&](std::string* into) {
            if (inlineValue) {
                *into = value;
                return true;
            }
            // The next argument is taken whatever it looks like, so "--title --loop" makes the
            // title "--loop". Moving i on here, through the reference, keeps the main loop from
            // reading the value again as an input or option.
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            *into = args[++i];
            return true;
        };
        // `to` is the value to store, since normalize starts true and its option switches it off,
        // while the other flags switch something on.
        auto flag = [&](bool* into, bool to) {
            if (inlineValue) {
                *error = arg + " takes no value";
                return false;
            }
            *into = to;
            return true;
        };
        // Holds the values that must be checked or turned into an enum before they reach `o`.
        std::string v;
        // Help and version return at once, ahead of the checks for an output and inputs, so they
        // work alone on the line. A mistake in an earlier argument is still reported first.
        if (arg == "--help" || arg == "-h")
            return Parsed::kHelp;
        if (arg == "--version")
            return Parsed::kVersion;
        if (arg == "-o" || arg == "--output") {
            if (!take(&o->output))
                return Parsed::kError;
        } else if (arg == "--presenter") {
            if (!take(&o->presenter))
                return Parsed::kError;
        } else if (arg == "--subtitle") {
            if (!take(&o->subtitle))
                return Parsed::kError;
        } else if (arg == "--title") {
            if (!take(&o->title))
                return Parsed::kError;
        } else if (arg == "--music") {
            if (!take(&o->music))
                return Parsed::kError;
        } else if (arg == "--web") {
            if (!take(&o->web))
                return Parsed::kError;
        } else if (arg == "--windows") {
            if (!take(&o->windows))
                return Parsed::kError;
        } else if (arg == "--order") {
            if (!take(&v))
                return Parsed::kError;
            if (v == "date")
                o->order = Order::kDate;
            else if (v == "name")
                o->order = Order::kName;
            else if (v == "given")
                o->order = Order::kGiven;
            else {
                *error = "--order is date, name or given, not \"" + v + "\"";
                return Parsed::kError;
            }
        } else if (arg == "--fit") {
            if (!take(&v))
                return Parsed::kError;
            if (v == "crop")
                o->fit = Fit::kCrop;
            else if (v == "contain")
                o->fit = Fit::kContain;
            else {
                *error = "--fit is crop or contain, not \"" + v + "\"";
                return Parsed::kError;
            }
        } else if (arg == "--picture-size") {
            if (!take(&v))
                return Parsed::kError;
            if (!ParseSize(v, &o->pictureWidth, &o->pictureHeight)) {
                *error = "--picture-size is WxH, each a power of two from 64 to 4096, not \"" + v + "\"";
                return Parsed::kError;
            }
        } else if (arg == "--plain-cards") {
            if (!flag(&o->plainCards, true))
                return Parsed::kError;
        } else if (arg == "--loop") {
            if (!flag(&o->loop, true))
                return Parsed::kError;
        } else if (arg == "--no-normalize") {
            if (!flag(&o->normalize, false))
                return Parsed::kError;
        } else if (arg == "--force") {
            if (!flag(&o->force, true))
                return Parsed::kError;
        } else {
            *error = "unknown option " + arg + " (a file whose name starts with - goes after --)";
            return Parsed::kError;
        }
    }
    // Checked after the loop because -o may stand anywhere among the inputs. "--output=" also ends
    // here, its value being empty.
    if (o->output.empty()) {
        *error = "no SHOW_DIR: say where the show goes with -o SHOW_DIR";
        return Parsed::kError;
    }
    if (o->inputs.empty()) {
        *error = "no photo or folder of photos given";
        return Parsed::kError;
    }
    return Parsed::kRun;
}

}  // namespace telvo::make
