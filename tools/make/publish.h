// Publishing a made show: the web page (a static site of the page and the
// show's data) and the Windows program (a zip of telvo.exe and the data).
// Both come with the package (share/telvo/web, share/telvo/windows beside
// telvo-make), or from the build tree when telvo-make runs uninstalled.
#ifndef TELVO_MAKE_PUBLISH_H
#define TELVO_MAKE_PUBLISH_H

#include "show_folder.h"

#include <string>
#include <vector>

namespace telvo::make {

struct WebPage {
    std::string dir;                 // where index.html, index.js and index.wasm are
    std::vector<std::string> files;  // those, and the page's other files
};

struct WindowsProgram {
    std::string program;  // telvo.exe
    std::string readme;   // README.txt, or empty
};

// Where they are; throws OutputError saying how to build them.
WebPage FindWebPage();
WindowsProgram FindWindowsProgram();

// The page's index.html with its <title> and og:title saying `title`
// (HTML-escaped; "telvo" when empty).
std::string TitledPage(const std::string& html, const std::string& title);
// show.json: {"title": "..."}.
std::string ShowJson(const std::string& title);

// The site: the page, show.json and `dataDir`'s files under data/.
void WriteSite(const StagedFolder& site, const WebPage& page, const std::string& dataDir, const std::string& title);

// The site's poster, a still of the show's first hold, by the page's own
// poster script (scripts/make-poster.sh, installed as libexec/telvo/make-poster)
// with the telvo-record beside telvo-make; false, with why, where it cannot
// be made.
bool MakePoster(const StagedFolder& site, const std::string& dataDir, std::string* error);

// The zip: one folder named for it, holding telvo.exe, README.txt and
// data\ with `dataDir`'s files; its comment marks it as telvo-make's.
void WriteZip(const StagedFile& zip, const WindowsProgram& program, const std::string& dataDir);
bool ZipMadeByTelvoMake(const std::string& path);

}  // namespace telvo::make

#endif
