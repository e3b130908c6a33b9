/*
 * Builds a show from the options: the output places are staged first, then one thread makes the
 * soundtrack while a few workers fit the photos, and the results are committed at the end. A photo
 * goes from candidate to chosen index, to a fitted picture in a scratch folder, to a numbered slot
 * in the data folder. The site and the zip are written from that data folder, so the soundtrack
 * must be finished and the slots filled before them. Failures of the music, the photos and the
 * staging come out as MakeError with a message for the user.
 */
#include "make_show.h"

#include "mp3_writer.h"
#include "music.h"
#include "parallel.h"
#include "photo_file.h"
#include "photo_picture.h"
#include "photo_sources.h"
#include "publish.h"
#include "show_folder.h"
#include "show_shape.h"
#include "title_cards.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace telvo::make {
namespace fs = std::filesystem;
namespace {

// Photos are decoded two at a time, each on one libvips thread (see
// main): a decode is mostly one thread's work, and each in flight holds
// its photo shrunk on load (about 1500 x 1000 of a phone's 24 megapixels)
// and the crop's analysis. Measured in bench/README-make.md: more workers
// or threads add memory and, on a busy machine, no speed.
unsigned PhotoWorkers()
{
    // The library may answer 0 when it cannot tell the number of cores; that counts as one.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One core gives 0, raised to 1; two or three give 1; four or more give 2.
    return std::clamp(cores / 2, 1u, 2u);
}

// A name as the user can type it again: quoted where a shell would split
// or expand it. For the summary only; nothing here runs a shell.
std::string Typed(const std::string& text)
{
    // Empty text is not plain, so it is shown as a pair of quotes and does not vanish from the
    // command.
    bool plain = !text.empty() &&
                 text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789_-./+:,=@%") == std::string::npos &&
                 text[0] != '-';
    if (plain)
        return text;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The sign is written for positive numbers too, so a gain reads as a change: 4.5 with one digit
// gives +4.5.
std::string Fixed(double v, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", digits, v);
    return text;
}

// The music's thread: joined however the run ends, told to stop first when
// the run ends early.
class MusicThread {
public:
    explicit MusicThread(const StopFlag& stop) : stop_(&stop) {}
    ~MusicThread()
    {
        // Raised before the join, or an early end would wait for the whole soundtrack. After
        // Finish the thread is already joined and this costs nothing. An error that Finish did not
        // collect is dropped here, since a destructor must not throw.
        stop_.Raise();
        Join();
    }
    template <typename F>
    void Start(F work)
    {
        // The thread holds this object's address, so the object must stay where it is while it
        // runs. Start is for one use: assigning over a thread that is still joinable ends the
        // program.
        thread_ = std::thread([this, work] {
            try {
                work(stop_);
            } catch (...) {
                // An exception that left the thread's function would terminate the program, so it
                // is carried over to Finish. It is read only after the join, which makes it
                // visible there without a lock.
                error_ = std::current_exception();
            }
        });
    }
    // Waits for it; rethrows what it threw.
    void Finish()
    {
        Join();
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void Join()
    {
        // False when the thread was never started or is already joined, so Finish followed by the
        // destructor joins once.
        if (thread_.joinable())
            thread_.join();
    }
    StopFlag stop_;
    std::thread thread_;
    std::exception_ptr error_;
};

void CheckText(const char* option, const std::string& text)
{
    if (!g_utf8_validate(text.c_str(), gssize(text.size()), nullptr))
        throw MakeError(std::string(option) + " is not UTF-8 text");
}

// Links `from` as `to`, or copies it where the file system has no links.
void Place(const std::string& from, const std::string& to)
{
    // Places that repeat a photo can share one file through hard links. Whatever the reason a link
    // fails, the copy is tried, and only the copy's error is reported.
    if (::link(from.c_str(), to.c_str()) == 0)
        return;
    std::error_code ec;
    fs::copy_file(from, to, ec);
    if (ec)
        throw WriteError("cannot write " + to + ": " + ec.message());
}

}  // namespace

std::string MakeShow(const Options& o, const StopFlag& stop, Progress& progress)
{
    // A steady clock, so that setting the system's time during the run does not distort the
    // duration in the summary.
    const auto started = std::chrono::steady_clock::now();
    CheckText("--presenter", o.presenter);
    CheckText("--subtitle", o.subtitle);
    CheckText("--title", o.title);

    // What publishing needs, and every output's place, before any work.
    WebPage page;
    WindowsProgram program;
    try {
        // Looked for only when asked for, so a run without a site or a zip does not fail for lack
        // of their parts.
        if (!o.web.empty())
            page = FindWebPage();
        if (!o.windows.empty())
            program = FindWindowsProgram();
    } catch (const OutputError& e) {
        throw MakeError(e.what());
    }
    std::vector<std::string> inputs = o.inputs;
    if (!o.music.empty())
        inputs.push_back(o.music);
    // These stay null for outputs not asked for; the later steps and the summary test the
    // pointers, not the options.
    std::unique_ptr<StagedFolder> show, site;
    std::unique_ptr<StagedFile> zip;
    try {
        std::vector<std::string> notShow = inputs, notSite = inputs;
        if (!o.web.empty())
            notShow.push_back(o.web);
        notSite.push_back(o.output);
        show = std::make_unique<StagedFolder>(o.output, o.force, notShow);
        if (!o.web.empty())
            site = std::make_unique<StagedFolder>(o.web, o.force, notSite);
        if (!o.windows.empty())
            zip = std::make_unique<StagedFile>(o.windows, o.force, ZipMadeByTelvoMake);
    } catch (const OutputError& e) {
        throw MakeError(e.what());
    }
    const std::string data = show->Staging() + "/data";
    // The scratch folder lies in the same staging folder as the data, where hard links between the
    // two can normally be made. It must be gone before the commit, or it would become part of the
    // show.
    const std::string work = show->Staging() + "/fitted";
    fs::create_directories(data);
    fs::create_directories(work);

    // The music first: a piece that does not decode ends the run before
    // the photos' work. It is then measured and made on a thread of its own
    // while the photos are.
    if (!o.music.empty()) {
        try {
            CheckMusic(o.music);
        } catch (const MusicError& e) {
            throw MakeError(o.music + ": " + e.what());
        }
    }
    // Filled by the music thread and read here only after Finish has joined it, so neither needs a
    // lock.
    MusicInfo music;
    MusicReport musicReport;
    MusicThread musicThread(stop);
    const std::string soundtrack = data + "/fast_intro.mp3";
    // This thread reports its progress while the photo steps report theirs, so Progress has to
    // accept calls from several threads at once.
    musicThread.Start([&](const StopFlag& musicStop) {
        if (o.music.empty()) {
            WriteSilence(soundtrack, kShowSamples);
            return;
        }
        // The piece is decoded once in full just to learn its length, which decides whether it is
        // cut, looped or played whole.
        music = ProbeMusic(o.music, musicStop);
        musicReport = MakeSoundtrack(o.music, music, o.loop, o.normalize, soundtrack, musicStop,
                                     [&](double share) { progress.Music(share); });
    });

    // The photos: their headers, their order, and the 18 the show gets.
    const unsigned workers = PhotoWorkers();
    PhotoCollection found = CollectPhotos(o.inputs, o.order, workers, stop,
                                          [&](std::size_t done, std::size_t all) { progress.PhotosLooked(done, all); });
    for (const Skipped& s : found.skipped)
        progress.Line("skipped " + s.path + ": " + s.reason);
    std::vector<Skipped> skipped = found.skipped;
    std::vector<Photo> candidates = found.photos;

    // Each chosen photo fitted and written once, under a number of its own;
    // one that fails to decode is left out and the choice made again.
    const PictureShape shape(o.pictureWidth, o.pictureHeight);
    // Keyed by path, so a photo that fills several places, or is chosen again in a later round, is
    // decoded for its slot only once.
    std::map<std::string, std::string> fitted;  // photo -> its picture in `work`
    std::vector<std::size_t> chosen;
    // Counts on through all rounds, so a later picture never takes the file name of a failed one.
    int written = 0;
    // Each further round starts with at least one candidate fewer, so the loop ends. With 20
    // candidates of which one chosen photo fails, 19 remain, 18 are chosen anew, and only those
    // without a picture are decoded.
    for (;;) {
        if (candidates.empty())
            throw MakeError("no photo could be read");
        chosen = ChoosePhotos(candidates.size(), kPhotoSlots);
        // The choice repeats indexes when there are fewer photos than places; the search keeps
        // each index once, so 5 candidates give at most 5 pieces of work.
        std::vector<std::size_t> todo;
        for (std::size_t c : chosen)
            if (!fitted.count(candidates[c].path) && std::find(todo.begin(), todo.end(), c) == todo.end())
                todo.push_back(c);
        // Sized before the workers start: each writes only its own element, so no lock is needed.
        // The file names are handed out on this thread for the same reason.
        std::vector<std::string> errors(todo.size()), files(todo.size());
        for (std::size_t i = 0; i < todo.size(); ++i)
            files[i] = work + "/" + std::to_string(written++) + ".bitmap";
        // Progress goes on from earlier rounds: with 17 fitted and one to do, the next report is
        // 18 of 18.
        const std::size_t before = fitted.size();
        ParallelFor(
            todo.size(), workers,
            [&](std::size_t i) {
                // Outside the try, so that a stop is not noted down as a fault of this photo.
                stop.Check();
                try {
                    vips::VImage image = shape.FitPhoto(candidates[todo[i]].path, o.fit);
                    WriteWholeFile(files[i], EncodePicture(shape.Squeeze(image)));
                } catch (const PhotoError& e) {
                    errors[i] = e.what();
                } catch (const vips::VError& e) {
                    errors[i] = VipsErrorText(e);
                }
            },
            [&](std::size_t done) { progress.PhotosFitted(int(before + done), int(before + todo.size())); });
        stop.Check();
        std::set<std::string> failed;
        for (std::size_t i = 0; i < todo.size(); ++i) {
            const std::string& path = candidates[todo[i]].path;
            // An empty text marks success. The map is filled here, after the workers are done,
            // because it is not guarded against use by several threads.
            if (errors[i].empty()) {
                fitted[path] = files[i];
            } else {
                progress.Line("skipped " + path + ": " + errors[i]);
                skipped.push_back({path, errors[i]});
                failed.insert(path);
            }
        }
        if (failed.empty())
            break;
        // Erasing shifts the indexes, so `chosen` no longer fits the list; the next round makes it
        // anew before anything uses it. On leaving the loop the two always match.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const Photo& p) { return failed.count(p.path) > 0; }),
                         candidates.end());
    }

    // The pictures in their slots: black, the three cards on the first
    // photo, then the photos.
    try {
        WriteWholeFile(data + "/" + SlotFileName(kBlackSlot), EncodePicture(shape.Black()));
        // Fitted a second time because the loop keeps only encoded pictures, already squeezed,
        // while the cards are drawn on the picture before that step. One background then serves
        // all three.
        vips::VImage first = shape.FitPhoto(candidates[chosen[0]].path, o.fit);
        vips::VImage background = CardBackground(&first, shape.ScreenWidth(), shape.ScreenHeight(), o.plainCards);
        const struct {
            int slot;
            const std::string& text;
            CardLook look;
        } cards[] = {{kPresenterSlot, o.presenter, CardLook::kPresenter},
                     {kSubtitleSlot, o.subtitle, CardLook::kTitle},
                     {kTitleSlot, o.title, CardLook::kTitle}};
        for (const auto& card : cards) {
            stop.Check();
            WriteWholeFile(data + "/" + SlotFileName(card.slot),
                           EncodePicture(shape.Squeeze(MakeCard(background, card.text, card.look))));
        }
    } catch (const PhotoError& e) {
        throw MakeError("the title cards' photo " + candidates[chosen[0]].path +
                        " could not be read again: " + e.what());
    } catch (const vips::VError& e) {
        throw MakeError("the title cards could not be made: " + VipsErrorText(e));
    }
    // Every chosen path has its picture by now, so the lookup finds an entry and does not insert
    // an empty one.
    for (int k = 0; k < kPhotoSlots; ++k)
        Place(fitted[candidates[chosen[std::size_t(k)]].path], data + "/" + SlotFileName(kFirstPhotoSlot + k));
    // Linked slots keep their contents: this removes only the other name of each file.
    fs::remove_all(work);

    try {
        // Must come before publishing, which reads the data folder, and before the summary, which
        // reads what the thread found out.
        musicThread.Finish();
    } catch (const MusicError& e) {
        throw MakeError(o.music + ": " + e.what());
    }

    // Published from the made data, then everything put in place.
    std::string posterProblem;
    if (site) {
        WriteSite(*site, page, data, o.title);
        // A missing poster is reported but does not end the run; the site goes out without one.
        if (!MakePoster(*site, data, &posterProblem))
            progress.Line("the site has no poster: " + posterProblem);
    }
    if (zip)
        WriteZip(*zip, program, data);
    // The last check: from here on a stop request is not looked at, so it cannot fall between two
    // commits.
    stop.Check();
    try {
        show->Commit();
        if (site)
            site->Commit();
        if (zip)
            zip->Commit();
    } catch (const OutputError& e) {
        throw MakeError(e.what());
    }
    progress.Close();

    // The summary.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string s;
    char line[512];
    std::snprintf(line, sizeof line, "Made the show in %s (%.1f s).\n", show->Target().c_str(), took);
    s += line;
    // A set, because `chosen` repeats photos when there are too few: 5 photos in 18 places count
    // as 5.
    std::set<std::size_t> distinct(chosen.begin(), chosen.end());
    const char* orderName = o.order == Order::kDate   ? "by date taken"
                            : o.order == Order::kName ? "by name"
                                                      : "as given";
    // Photos that failed to decode have left the candidates, so 20 found with one failure reads as
    // 19 read, 1 skipped.
    s += "Photos: " + std::to_string(candidates.size()) + " read, " + std::to_string(skipped.size()) + " skipped";
    if (!skipped.empty())
        s += " (each said why above)";
    s += "; " + std::to_string(distinct.size()) + " in the show, " + orderName;
    if (candidates.size() > std::size_t(kPhotoSlots))
        s += ", chosen evenly from " + std::to_string(candidates.size());
    else if (candidates.size() < std::size_t(kPhotoSlots))
        s += ", repeated in order to fill " + std::to_string(kPhotoSlots) + " places";
    s += ".\n";
    if (!found.ignored.empty()) {
        int all = 0;
        std::string kinds;
        for (const auto& [ext, n] : found.ignored) {
            all += n;
            kinds += (kinds.empty() ? "" : ", ") + ext + " " + std::to_string(n);
        }
        s += "Left out " + std::to_string(all) + " files that are not photos by their names (" + kinds + ").\n";
    }
    for (int k = 0; k < kPhotoSlots; ++k) {
        const Photo& p = candidates[chosen[std::size_t(k)]];
        // The note that a time is the file's own appears only when the order is by date, where
        // that time decided the photo's place.
        s += "  " + SlotFileName(kFirstPhotoSlot + k) + "  " + p.path + "  (" + p.taken +
             (p.takenFromExif || o.order != Order::kDate ? "" : ", the file's time") + ")\n";
    }
    if (o.music.empty()) {
        s += "Music: none; the soundtrack is " + MinutesSeconds(kShowSeconds) + " of silence.\n";
    } else {
        s += "Music: " + o.music + ", " + music.format + ", " + MinutesSeconds(music.seconds) + "; ";
        switch (musicReport.shape) {
        case MusicReport::Shape::kCut:
            s += "cut at the show's end, " + MinutesSeconds(kShowSeconds) + ", with a " +
                 std::to_string(int(kFadeOutSeconds)) + " s fade-out";
            break;
        case MusicReport::Shape::kLooped:
            snprintf(line, sizeof line, "repeated %d times with %.1f s crossfades to fill the show's %s",
                     musicReport.copies, musicReport.crossfade, MinutesSeconds(kShowSeconds).c_str());
            s += line;
            break;
        case MusicReport::Shape::kWhole:
            s += "played once, then silence to the show's end at " + MinutesSeconds(kShowSeconds);
            if (musicReport.tooShortToLoop)
                s += " (too short to loop)";
            break;
        }
        if (musicReport.normalized) {
            s += "; normalised to " + std::to_string(int(kTargetLoudness)) + " LUFS (it was " +
                 Fixed(musicReport.loudness, 1) + " LUFS: " + Fixed(musicReport.gain, 1) + " dB";
            if (musicReport.limited)
                s += ", peaks held below " + std::to_string(int(kPeakCeiling)) + " dBTP";
            s += ")";
        } else {
            s += "; its loudness kept";
        }
        // Counted from the samples given to the encoder, so for a piece played once this can be
        // shorter than the show.
        s += ". The soundtrack lasts " + MinutesSeconds(musicReport.seconds) + ".\n";
    }
    s += "\nPlay it:     telvo " + Typed(show->Target()) + "\n";
    s += "Record it:   cd " + Typed(show->Target()) + " && telvo-record show.mp4\n";
    if (site)
        s += "Web site:    " + site->Target() + " (copy the folder to any web server)\n";
    if (zip)
        s += "Windows:     " + zip->Target() + " (unpack it, double-click telvo.exe)\n";
    // Names only the options not used yet: a run that made the site but no zip suggests just
    // --windows.
    if (!site || !zip)
        s += std::string("Publish it:  the same command with") + (site ? "" : " --web SITE_DIR") +
             (zip ? "" : " --windows ZIP") + "\n";
    return s;
}

}  // namespace telvo::make
