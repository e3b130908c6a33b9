/*
 * Puts a finished show into the form it is handed out in: a web site folder, or a zip with the
 * Windows program. The Find functions look around the running executable first and then at paths
 * fixed at build time, and their results tell the writers what to copy. WriteSite, MakePoster and
 * WriteZip send their output to staging paths, not to the final target. The zip's archive comment
 * links WriteZip with ZipMadeByTelvoMake, which recognises earlier output by it.
 */
#include "publish.h"

#include "mp3_writer.h"
#include "run_program.h"
#include "show_shape.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace telvo::make {
namespace fs = std::filesystem;
namespace {

// Matched as a prefix when a zip is recognised, so changing this text would make zips already
// written look foreign.
const char kZipComment[] = "made by telvo-make";

// The folder telvo-make runs from; where /proc is not mounted (a chroot),
// the one it is installed in.
fs::path SelfDir()
{
    std::error_code ec;
    // The link gives the real executable, so a start through a symlink still finds the files
    // installed around it.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(TELVO_INSTALL_BINDIR) : self.parent_path();
}

// share/telvo/NAME beside the installed telvo-make (bin/ ../share/telvo).
fs::path Installed(const char* name) { return SelfDir().parent_path() / "share" / "telvo" / name; }

bool IsFile(const fs::path& p)
{
    // With an error code, a path that is missing or cannot be examined is simply not a file, and
    // nothing is thrown.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw OutputError("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result goes into an element's text and into a quoted attribute, so quotes are escaped too: a
// bare one would end the attribute early. Line breaks become spaces to keep a title on one line.
std::string HtmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\n':
        case '\r': out += ' '; break;
        default: out += c;
        }
    }
    return out;
}

// Gives the inside of a JSON string; the caller adds the quotes around it.
std::string JsonEscaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The data folder's files, in name order.
std::vector<fs::path> DataFiles(const std::string& dataDir)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dataDir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Directory iteration has no promised order; sorting gives the same sequence on each run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

WebPage FindWebPage()
{
    for (const fs::path& dir : {Installed("web"), fs::path(TELVO_WEB_PAGE_DIR)}) {
        // One folder must hold all three, so a page is never mixed from two builds. An empty path
        // is passed over, as it would otherwise mean the current folder.
        if (dir.empty() || !IsFile(dir / "index.html") || !IsFile(dir / "index.js") || !IsFile(dir / "index.wasm"))
            continue;
        WebPage page;
        page.dir = dir.string();
        // The page and what it loads beside itself: its scripts, its
        // poster; not the folders of the build tree around it.
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            std::string ext = entry.path().extension().string();
            // Not the sample set's poster and title: the show gets its own.
            if (entry.is_regular_file() && name != "show.json" && name.rfind("poster.", 0) != 0 &&
                (name.rfind("index.", 0) == 0 || ext == ".svg" || ext == ".ico" || ext == ".png"))
                page.files.push_back(name);
        }
        std::sort(page.files.begin(), page.files.end());
        return page;
    }
    throw OutputError(std::string("no web page to publish: neither ") + Installed("web").string() + " nor " +
                      TELVO_WEB_PAGE_DIR +
                      " holds index.html, index.js and index.wasm (scripts/build-web.sh builds "
                      "them)");
}

// The installed program wins over the built one. The README is optional: an empty path tells
// WriteZip to leave it out.
WindowsProgram FindWindowsProgram()
{
    const fs::path installed = Installed("windows"), built = TELVO_WINDOWS_PROGRAM_DIR;
    if (!installed.empty() && IsFile(installed / "telvo.exe"))
        return {(installed / "telvo.exe").string(),
                IsFile(installed / "README.txt") ? (installed / "README.txt").string() : ""};
    if (IsFile(built / "telvo.exe"))
        return {(built / "telvo.exe").string(),
                IsFile(built / "packaging" / "README.txt") ? (built / "packaging" / "README.txt").string() : ""};
    throw OutputError("no Windows program to publish: neither " + (installed / "telvo.exe").string() + " nor " +
                      (built / "telvo.exe").string() + " is there (scripts/build-windows.sh builds it)");
}

// Works line by line, so a title is replaced only where both of its tags stand on one line, and
// only the first such line counts. An empty title becomes "telvo". Each line gets its newline
// back, so the result ends in one even if the page did not.
std::string TitledPage(const std::string& html, const std::string& title)
{
    const std::string shown = HtmlEscaped(title.empty() ? "telvo" : title);
    std::istringstream in(html);
    std::string out, line;
    bool titled = false;
    while (std::getline(in, line)) {
        std::size_t open = line.find("<title>"), close = line.find("</title>");
        const std::string og = "property=\"og:title\"";
        if (!titled && open != std::string::npos && close != std::string::npos && close > open) {
            line = line.substr(0, open) + "<title>" + shown + line.substr(close);
            titled = true;
        } else if (line.find("<meta") != std::string::npos && line.find(og) != std::string::npos) {
            std::size_t content = line.find("content=\"");
            // 9 is the length of content=" with its quote, so the search starts inside the value
            // and stops at its closing quote. Without that attribute `end` stays npos and the line
            // is left as it was.
            std::size_t end = content == std::string::npos ? content : line.find('"', content + 9);
            if (end != std::string::npos)
                line = line.substr(0, content + 9) + shown + line.substr(end);
        }
        out += line;
        out += '\n';
    }
    return out;
}

std::string ShowJson(const std::string& title) { return "{\"title\": \"" + JsonEscaped(title) + "\"}\n"; }

void WriteSite(const StagedFolder& site, const WebPage& page, const std::string& dataDir, const std::string& title)
{
    for (const std::string& name : page.files) {
        std::string from = (fs::path(page.dir) / name).string();
        if (name == "index.html") {
            std::string html = TitledPage(ReadText(from), title);
            site.WriteFile(name, std::vector<std::uint8_t>(html.begin(), html.end()));
        } else {
            site.CopyFile(from, name);
        }
    }
    // An untitled show gets no show.json, although its page still carries the fallback title.
    if (!title.empty()) {
        std::string json = ShowJson(title);
        site.WriteFile("show.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    }
    for (const fs::path& file : DataFiles(dataDir))
        site.CopyFile(file.string(), "data/" + file.filename().string());
}

// Returns an empty string instead of throwing when there is no script; MakePoster turns that into
// its error text.
std::string FindPosterCommand()
{
    fs::path installed = SelfDir().parent_path() / "libexec" / "telvo" / "make-poster";
    if (IsFile(installed))
        return installed.string();
    if (IsFile(TELVO_POSTER_SCRIPT))
        return TELVO_POSTER_SCRIPT;
    return "";
}

bool MakePoster(const StagedFolder& site, const std::string& dataDir, std::string* error)
{
    std::string command = FindPosterCommand();
    if (command.empty()) {
        *error = "the poster script is not installed";
        return false;
    }
    // The recorder beside telvo-make, as installed or built.
    fs::path recorder = SelfDir() / "telvo-record";
    if (!IsFile(recorder)) {
        *error = "no telvo-record beside telvo-make";
        return false;
    }
    ::setenv("TELVO_RECORD", recorder.c_str(), 1);
    int status = RunProgram({command, dataDir, site.Staging() + "/poster.jpg"}, error);
    // A more exact message already in `error` is kept; only an empty one is filled with the
    // status.
    if (status != 0 && error->empty())
        *error = command + " failed (status " + std::to_string(status) + ")";
    return status == 0;
}

// Adding an entry mostly just notes its source; libzip reads the files and writes the archive in
// zip_close. The program and the data files must therefore stay in place until then.
void WriteZip(const StagedFile& zipFile, const WindowsProgram& program, const std::string& dataDir)
{
    int error = 0;
    zip_t* zip = zip_open(zipFile.Staging().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw WriteError("cannot make " + zipFile.Target() + ": " + text);
    }
    // Does not return. The message is copied before the discard, because zip_strerror's text
    // belongs to the archive.
    auto fail = [&](const std::string& what) {
        std::string text = what + ": " + zip_strerror(zip);
        zip_discard(zip);
        throw WriteError(text);
    };
    // Entries sit under one folder named after the final target, not the staging file: Summer.zip
    // unpacks to Summer/telvo.exe and Summer/data/.
    std::string folder = fs::path(zipFile.Target()).stem().string();
    if (folder.empty())
        folder = "telvo";
    auto addFile = [&](const std::string& from, const std::string& name) {
        zip_source_t* source = zip_source_file(zip, from.c_str(), 0, -1);
        if (!source)
            fail("cannot read " + from);
        // Once added, the source belongs to the archive; only after a failed add is it still ours
        // to free.
        if (zip_file_add(zip, (folder + "/" + name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail("cannot add " + from);
        }
    };
    auto addText = [&](const std::string& text, const std::string& name) {
        // libzip copies the buffer (freep = 1 takes it over).
        void* copy = std::malloc(text.size() ? text.size() : 1);
        std::memcpy(copy, text.data(), text.size());
        zip_source_t* source = zip_source_buffer(zip, copy, text.size(), 1);
        // The buffer passes to the source only when one is made, so here it has to be freed by
        // hand. Further down, freeing the source frees the buffer as well.
        if (!source) {
            std::free(copy);
            fail("cannot add " + name);
        }
        if (zip_file_add(zip, (folder + "/" + name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail("cannot add " + name);
        }
    };
    // Explicit entries, so the data folder exists after unpacking even if no file goes into it.
    if (zip_dir_add(zip, (folder + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0 ||
        zip_dir_add(zip, (folder + "/data/").c_str(), ZIP_FL_ENC_UTF_8) < 0)
        fail("cannot make " + zipFile.Target());
    addFile(program.program, "telvo.exe");
    if (!program.readme.empty()) {
        // The README names the release's folder; this zip's has its own name.
        std::string readme = ReadText(program.readme);
        const std::string release = std::string("telvo-") + TELVO_VERSION + "-win32";
        // The search goes on behind the inserted name. If the zip's own name contains the release
        // name, starting again at `at` would find it in the replacement and never end.
        for (std::size_t at = readme.find(release); at != std::string::npos;
             at = readme.find(release, at + folder.size()))
            readme.replace(at, release.size(), folder);
        addText(readme, "README.txt");
    }
    for (const fs::path& file : DataFiles(dataDir))
        addFile(file.string(), "data/" + file.filename().string());
    std::string comment = std::string(kZipComment) + " " + TELVO_VERSION;
    zip_set_archive_comment(zip, comment.c_str(), zip_uint16_t(comment.size()));
    // A failed close leaves the archive open, so `fail` can still read its error and discard it.
    if (zip_close(zip) < 0)
        fail("cannot write " + zipFile.Target());
}

bool ZipMadeByTelvoMake(const std::string& path)
{
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    int length = 0;
    const char* comment = zip_get_archive_comment(zip, &length, ZIP_FL_ENC_RAW);
    // The length is passed along because the comment comes as raw bytes. Testing only the start
    // accepts whatever version follows the text.
    bool ours = comment && std::string(comment, std::size_t(length)).rfind(kZipComment, 0) == 0;
    // Closes without writing anything. It also frees the comment, so the comparison has to come
    // first.
    zip_discard(zip);
    return ours;
}

}  // namespace telvo::make
