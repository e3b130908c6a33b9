// The outputs, each made beside its place and renamed into it once whole:
// an interrupted run (Ctrl+C, a full disk) leaves no half-made output, and
// an earlier one as it was. A made folder carries a mark (kMarkFile) by
// which a later run knows it may replace it.
#ifndef TELVO_MAKE_SHOW_FOLDER_H
#define TELVO_MAKE_SHOW_FOLDER_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace telvo::make {

// An output that cannot be made or may not be replaced.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr char kMarkFile[] = ".telvo-make";

// Whether `folder` is one telvo-make made.
bool MadeByTelvoMake(const std::string& folder);

// Refuses, even with `force`, a target that would take the inputs with it:
// one that is or holds one of `inputs`, the current folder or one that
// holds it, the root or the home folder.
void CheckReplaceable(const std::string& target, const std::vector<std::string>& inputs);

class StagedFolder {
public:
    // Checks that `target` may be made or replaced (it is not there, is an
    // empty folder or one telvo-make made, or `force`), then makes the
    // staging folder beside it. Throws OutputError.
    StagedFolder(const std::string& target, bool force, const std::vector<std::string>& inputs);
    // Removes the staging folder unless it was committed.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    const std::string& Target() const { return target_; }
    const std::string& Staging() const { return staging_; }
    // A file of the output, written and flushed to the disk; `relative`
    // uses "/" between folders, which are made as needed.
    void WriteFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
    void CopyFile(const std::string& from, const std::string& relative) const;
    // The folder in place of the target, the old one removed.
    void Commit();

private:
    std::string target_, staging_;
    bool committed_ = false;
};

class StagedFile {
public:
    // `isOurs` tells whether an existing target is one telvo-make made.
    StagedFile(const std::string& target, bool force, bool (*isOurs)(const std::string&));
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string& Target() const { return target_; }
    const std::string& Staging() const { return staging_; }
    void Commit();

private:
    std::string target_, staging_;
    bool committed_ = false;
};

// Writes all of `bytes` to a new file at `path` and flushes it to the disk;
// throws WriteError.
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace telvo::make

#endif
