/*
 * Checks where an output may go, builds it under a hidden name in the target's own parent folder
 * and renames it over the target. The constructors refuse bad targets and make the staging place,
 * the writers fill it, and Commit flushes and renames it. The destructors delete what was not
 * committed, so an exception in between cleans up as it unwinds. Staging and target share a parent
 * because rename cannot cross file systems. Refusals and failed renames throw OutputError; failed
 * writes into a staged folder throw WriteError.
 */
#include "show_folder.h"

#include "mp3_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace telvo::make {
namespace fs = std::filesystem;
namespace {

// The target's absolute, normalised path, without a trailing "/".
std::string Normal(const std::string& path)
{
    fs::path p = fs::absolute(fs::path(path)).lexically_normal();
    std::string s = p.string();
    // The slash has to go: filename() of "/a/show/" is empty, and parent_path() would give the
    // folder itself as its own parent.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The path with every link on the way resolved, as far as it exists.
fs::path Resolved(const std::string& path)
{
    // A target that does not exist yet is normal here, so only the existing part is resolved and
    // the rest is appended.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path)), ec);
    return ec ? fs::absolute(fs::path(path)).lexically_normal() : p;
}

// Compares whole path components, so /a/bc is not within /a/b although the text begins alike. A
// path counts as within itself. Nothing is looked up on disk, so both sides should come from
// Resolved.
bool Within(const fs::path& inner, const fs::path& outer)
{
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;  // the trailing "" of "dir/"
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

void SyncPath(const std::string& path)
{
    // A folder that cannot be opened is passed over: the flush is best effort and reports nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Every folder of a tree flushed, so that the rename publishes whole files.
void SyncTree(const std::string& root)
{
    std::error_code ec;
    // Only folders need it here, since WriteFile and CopyFile flush their own files. The root
    // comes last, after everything below it.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec))
            SyncPath(it->path().string());
    SyncPath(root);
}

std::string Parent(const std::string& target)
{
    fs::path parent = fs::path(target).parent_path();
    return parent.empty() ? "." : parent.string();
}

std::string Problem(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A name beside TARGET (its folder made where missing) for mkdtemp or
// mkstemp to fill in: hidden, and telling whose it is.
std::vector<char> StagingPattern(const std::string& target)
{
    std::string parent = Parent(target);
    std::error_code made;
    // An error is not looked at here; the mkdtemp or mkstemp that follows then fails and is
    // reported by the caller.
    fs::create_directories(parent, made);
    // For /a/show this gives /a/.show.telvo-make-XXXXXX; the X's are replaced in place, hence a
    // writable buffer ending in a zero byte.
    std::string pattern = parent + "/." + fs::path(target).filename().string() + ".telvo-make-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return name;
}

}  // namespace

bool MadeByTelvoMake(const std::string& folder)
{
    struct stat st {};
    return ::stat((fs::path(folder) / kMarkFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void CheckReplaceable(const std::string& target, const std::vector<std::string>& inputs)
{
    // Links are resolved on both sides of the comparisons, so a link to the home folder is refused
    // just as its real path is.
    fs::path t = Resolved(target);
    std::error_code ec;
    fs::path here = Resolved(fs::current_path(ec).string());
    if (t == t.root_path())
        throw OutputError(target + " is the root folder");
    if (const char* home = std::getenv("HOME"); home && *home && t == Resolved(home))
        throw OutputError(target + " is the home folder");
    if (!ec && Within(here, t))
        throw OutputError(target + " is the current folder, or holds it");
    // Only an input inside the target is refused, as it would be deleted with the old folder. A
    // target inside an input's folder passes, and empty input names are skipped.
    for (const std::string& input : inputs)
        if (!input.empty() && Within(Resolved(input), t))
            throw OutputError(target + " holds " + input + ", one of the inputs");
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // O_EXCL makes an existing path an error, so a name can be written only once in a staged
    // folder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw WriteError(Problem("cannot create " + path, errno));
    std::size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped. With no
    // bytes it does not run and an empty file results, which is how Commit makes the mark.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so it is reported as a full disk.
            int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw WriteError(Problem("cannot write " + path, e));
        }
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0) {
        // Kept before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        throw WriteError(Problem("cannot write " + path, e));
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0)
        throw WriteError(Problem("cannot write " + path, errno));
}

StagedFolder::StagedFolder(const std::string& target, bool force, const std::vector<std::string>& inputs)
    : target_(Normal(target))
{
    CheckReplaceable(target_, inputs);
    struct stat st {};
    // lstat does not follow links, so a link at the target is refused as not being a folder, even
    // if it points to one.
    if (::lstat(target_.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw OutputError(target + " is there and is not a folder");
        std::error_code ec;
        // On an error is_empty gives false, so a folder that cannot be read counts as full and
        // needs the mark or force.
        bool empty = fs::is_empty(target_, ec);
        if (!empty && !force && !MadeByTelvoMake(target_))
            throw OutputError(target + " is there and is not a show telvo-make made; --force replaces it");
    } else if (errno != ENOENT) {
        throw OutputError(Problem(target, errno));
    }
    std::string parent = Parent(target_);
    std::vector<char> name = StagingPattern(target_);
    if (!::mkdtemp(name.data()))
        throw OutputError(Problem("cannot make a folder in " + parent, errno));
    // mkdtemp gives access to the owner alone; the mode is widened because this very folder
    // becomes the published one.
    staging_ = name.data();
    ::chmod(staging_.c_str(), 0755);
}

StagedFolder::~StagedFolder()
{
    if (!committed_ && !staging_.empty()) {
        // The error code form keeps the destructor from throwing during an unwind.
        std::error_code ec;
        fs::remove_all(staging_, ec);
    }
}

void StagedFolder::WriteFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
{
    fs::path path = fs::path(staging_) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw WriteError("cannot make " + path.parent_path().string() + ": " + ec.message());
    WriteWholeFile(path.string(), bytes);
}

void StagedFolder::CopyFile(const std::string& from, const std::string& relative) const
{
    fs::path path = fs::path(staging_) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw WriteError("cannot make " + path.parent_path().string() + ": " + ec.message());
    fs::copy_file(from, path, fs::copy_options::none, ec);
    if (ec)
        throw WriteError("cannot copy " + from + " to " + path.string() + ": " + ec.message());
    // copy_file hands back no descriptor, so the copy is opened again just to flush it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        int e = errno;
        if (fd >= 0)
            ::close(fd);
        throw WriteError(Problem("cannot write " + path.string(), e));
    }
    ::close(fd);
}

void StagedFolder::Commit()
{
    // The mark goes in before the rename, so the folder never appears at the target without it.
    WriteFile(kMarkFile, {});
    SyncTree(staging_);
    // This alone is enough where the target is missing or is an empty folder, which rename
    // replaces.
    if (::rename(staging_.c_str(), target_.c_str()) != 0) {
        if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR)
            throw OutputError(Problem("cannot put the show in place at " + target_, errno));
        // A folder is there: the two swapped in one step, then the old one
        // removed; where the file system cannot swap, the old one moved
        // aside first.
        if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
            // These two mean that the kernel or the file system has no swap; other errors are real
            // failures.
            if (errno != EINVAL && errno != ENOSYS)
                throw OutputError(Problem("cannot put the show in place at " + target_, errno));
            std::string aside = staging_ + "-old";
            if (::rename(target_.c_str(), aside.c_str()) != 0)
                throw OutputError(Problem("cannot move the old " + target_ + " aside", errno));
            // For a moment no folder stands at the target. If this rename fails, the old one is
            // moved back, and errno is saved first for the message.
            if (::rename(staging_.c_str(), target_.c_str()) != 0) {
                int e = errno;
                ::rename(aside.c_str(), target_.c_str());
                throw OutputError(Problem("cannot put the show in place at " + target_, e));
            }
            // After a swap the staging name holds the old folder; here the aside name does. Either
            // way staging_ now names what is to be removed.
            staging_ = aside;
        }
        // A failed removal is ignored, because the new show is already in place.
        std::error_code ec;
        fs::remove_all(staging_, ec);
    }
    committed_ = true;
    // The rename is an entry in the parent folder, so that folder is flushed too.
    SyncPath(Parent(target_));
}

StagedFile::StagedFile(const std::string& target, bool force, bool (*isOurs)(const std::string&))
    : target_(Normal(target))
{
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw OutputError(target + " is there and is not a file");
        // With a null isOurs an existing file can be replaced only by force.
        if (!force && !(isOurs && isOurs(target_)))
            throw OutputError(target + " is there and is not one telvo-make made; --force replaces it");
    } else if (errno != ENOENT) {
        throw OutputError(Problem(target, errno));
    }
    std::string parent = Parent(target_);
    std::vector<char> name = StagingPattern(target_);
    // mkstemp creates the file, which reserves the name. The descriptor is closed again, as the
    // content is written later by way of the Staging() path.
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw OutputError(Problem("cannot make a file in " + parent, errno));
    ::fchmod(fd, 0644);
    ::close(fd);
    staging_ = name.data();
}

StagedFile::~StagedFile()
{
    if (!committed_ && !staging_.empty())
        ::unlink(staging_.c_str());
}

void StagedFile::Commit()
{
    // The content was written through other descriptors, so the file is opened afresh to flush it
    // before the rename.
    int fd = ::open(staging_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        int e = errno;
        if (fd >= 0)
            ::close(fd);
        throw OutputError(Problem("cannot write " + staging_, e));
    }
    ::close(fd);
    // rename replaces an existing file in one step, so no swap is needed. On failure committed_
    // stays false and the destructor unlinks the staged file.
    if (::rename(staging_.c_str(), target_.c_str()) != 0)
        throw OutputError(Problem("cannot put " + target_ + " in place", errno));
    committed_ = true;
    SyncPath(Parent(target_));
}

}  // namespace telvo::make
