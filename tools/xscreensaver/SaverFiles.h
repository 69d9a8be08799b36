// The user's files as theirs: read whole, written whole beside them and
// renamed over them (so that the daemon never reads half a file) with
// their owner, group and mode, and a lock that keeps two runs apart.
#pragma once

#include <optional>
#include <string>

namespace saver_files {

// Throws: "PATH: WHAT: " and the reason errno gives.
[[noreturn]] void Failed(const std::string& path, const std::string& what);

// The file's text, or nothing if there is no file; throws for one that
// cannot be read.
std::optional<std::string> Read(const std::string& path);

// Throws unless `path` (a file, or a folder) may be written, or, where it
// is not there, made: as cp refuses a read-only file, before anything
// changes.
void CheckWritable(const std::string& path);

// Writes `text` as the whole of `path`, its owner, group and mode kept.
void Write(const std::string& path, const std::string& text);

// An exclusive lock on a folder, held while this lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace saver_files
