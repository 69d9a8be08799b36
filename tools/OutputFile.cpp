/*
 * Opens the output in one of three ways and carries it to its final name. Standard output is
 * borrowed, an existing device or pipe is opened directly, and any other path gets a temporary
 * file. Writes go to file_ in each case; Commit flushes, closes what is owned and then renames,
 * while the destructor discards a temporary file that was never committed. An empty temporary_
 * means there is nothing to rename or remove.
 */
#include "OutputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// True when path names something other than a regular file: a device, a
// pipe. A path that does not exist yet will be a regular file.
bool IsSpecial(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

#if defined(_WIN32)
int MakeTemporary(std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = name + std::to_string(GetTickCount() + attempt) + ".tmp";
        const int fd = _open(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            name = candidate;
            return fd;
        }
    }
    return -1;
}

bool ReplaceWith(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
int MakeTemporary(std::string& name)
{
    name += "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return fd;
    // mkstemp makes the file private; the result should get the usual mode.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // file gets 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

bool ReplaceWith(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

} // namespace

OutputFile::OutputFile(const std::string& path) : path_(path)
{
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY); // frames are bytes, not text
#endif
        file_ = stdout;
        return;
    }
    owned_ = true;
    if (IsSpecial(path)) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) Fail(errno);
        return;
    }
    const auto slash = path.find_last_of('/');
    // out/a.gif becomes out/.a.gif.partial- plus a suffix. Staying in the target's directory lets
    // the rename work without crossing file systems.
    temporary_ = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                 path.substr(slash == std::string::npos ? 0 : slash + 1) + ".partial-";
    const int fd = MakeTemporary(temporary_);
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        Fail(error);
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        // Saved first, since the clean-up may overwrite errno. The clean-up happens here because a
        // constructor that throws gets no destructor call.
        const int error = errno;
        close(fd);
        std::remove(temporary_.c_str());
        temporary_.clear();
        Fail(error);
    }
}

OutputFile::~OutputFile()
{
    if (owned_ && file_) std::fclose(file_);
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputFile::Write(const void* bytes, std::size_t count)
{
    if (std::fwrite(bytes, 1, count, file_) != count) Fail(errno);
}

void OutputFile::Commit()
{
    if (std::fflush(file_) != 0) Fail(errno);
    if (!owned_) return;
    std::FILE* file = file_;
    // Cleared before closing: fclose ends the stream even when it fails, and the destructor would
    // close it again. temporary_ stays set until the rename succeeds, so after a failure the
    // destructor still removes the file.
    file_ = nullptr;
    if (std::fclose(file) != 0) Fail(errno);
    if (!temporary_.empty()) {
        if (!ReplaceWith(temporary_, path_)) Fail(errno);
        temporary_.clear();
    }
}

void OutputFile::Fail(int error) const
{
    const std::string name = path_ == "-" ? "standard output" : path_;
    throw std::runtime_error(name + ": " + std::strerror(error ? error : EIO));
}
