/*
 * Wraps POSIX file calls so that a failure becomes an exception carrying errno's reason; errno
 * must therefore still be the failing call's when Failed runs. Write does its work on a temporary
 * file, and the target changes only at the final rename, so an earlier failure leaves it
 * untouched. The lock is advisory and neither Read nor Write takes it: a caller that reads, edits
 * and writes back must hold a FolderLock throughout.
 */
#include "SaverFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace saver_files {
namespace {

std::string FolderOf(const std::string& path)
{
    // "/home/u/file" gives "/home/u", "/file" gives "/", and a bare "file" gives ".".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A file descriptor, closed on every way out.
struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
    // Closed now, for its error: a write may fail only at the close.
    int Close()
    {
        const int closed = close(fd);
        // Keeps the destructor from closing the number again, which might by then belong to
        // another open file.
        fd = -1;
        return closed;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

} // namespace

void Failed(const std::string& path, const std::string& what)
{
    throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

std::optional<std::string> Read(const std::string& path)
{
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        // Only a missing file counts as none; a refused permission, say, throws.
        if (errno == ENOENT) return std::nullopt;
        Failed(path, "cannot be read");
    }
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t got = read(file.fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Failed(path, "cannot be read");
        if (got == 0) break;
        text.append(block, static_cast<std::size_t>(got));
    }
    return text;
}

void CheckWritable(const std::string& path)
{
    if (access(path.c_str(), W_OK) == 0) return;
    if (errno != ENOENT) Failed(path, "cannot be written");
    const std::string folder = FolderOf(path);
    if (access(folder.c_str(), W_OK) != 0) Failed(folder, "cannot hold a new file");
}

void Write(const std::string& path, const std::string& text)
{
    struct stat was {};
    const bool existed = stat(path.c_str(), &was) == 0;
    // In the target's own folder, since rename cannot cross file systems.
    std::string temporary = path + ".tarnwave-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) Failed(FolderOf(path), "cannot hold a new file");
    int error = 0;
    const char* step = nullptr;
    {
        Descriptor file(fd);
        // Written as root for another user, or by one in a group of theirs.
        if (existed && (was.st_uid != geteuid() || was.st_gid != getegid()) && fchown(fd, was.st_uid, was.st_gid) != 0)
            step = "cannot keep its owner and group";
        else if (fchmod(fd, existed ? was.st_mode & 07777 : 0644) != 0)
            step = "cannot keep its mode";
        // A write may take only part: of 10 bytes, if 4 go, the next pass offers the other 6.
        for (std::size_t done = 0; !step && done < text.size();) {
            const ssize_t put = write(fd, text.data() + done, text.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                step = "cannot be written";
            } else {
                done += static_cast<std::size_t>(put);
            }
        }
        // On disk before the rename, lest a crash leave the new name on missing data.
        if (!step && fsync(fd) != 0) step = "cannot be written";
        // Saved here because the close, and later the unlink, may overwrite errno.
        error = errno;
        if (file.Close() != 0 && !step) {
            step = "cannot be written";
            error = errno;
        }
    }
    if (!step && std::rename(temporary.c_str(), path.c_str()) != 0) {
        step = "cannot be replaced";
        error = errno;
    }
    if (step) {
        unlink(temporary.c_str());
        errno = error;
        Failed(path, std::string(step) + " (left as it was)");
    }
}

FolderLock::FolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0) Failed(folder, "cannot be opened");
    while (flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) {
            const int error = errno;
            // The destructor does not run for a constructor that throws.
            close(fd_);
            errno = error;
            Failed(folder, "cannot be locked");
        }
}

FolderLock::~FolderLock()
{
    // Closing the descriptor also releases the lock.
    close(fd_);
}

} // namespace saver_files
