/*
 * Makes, locks, names, replaces and clears away files through POSIX calls, so that output can be
 * written under no name or a temporary one before it takes its final place. A file from
 * MakeUnnamed gets its name from Name; one from MakeNamed has a name already, which ReplaceWith
 * can move over another. Both makers take a lock that lasts while the descriptor is open, and
 * RemoveLeftBehind tries that same lock to tell a live run's file from a dead one's.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iostream>

#include "FileSystem.h"

namespace files {
namespace {

int UsualMode(int mode)
{
    if (mode >= 0) return mode;
    // The mask can be read only by setting it, so it is zero for a moment for the whole process
    // and then put back. A mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(0666 & ~mask);
}

std::string DirectoryOrHere(const std::string& directory)
{
    // The system calls refuse an empty path with ENOENT.
    return directory.empty() ? "." : directory;
}

} // namespace

const char* Separators()
{
    return "/";
}

// A relative link is read from the link's own directory.
std::string FollowLinks(const std::string& start)
{
    std::string path = start;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // A path with nothing at it ends the chain too, so a link to a file not made yet gives
        // that file's path.
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link);
        // readlink cuts a long target short without an error, so a full buffer counts as too long.
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) return path; // opening it will say why
        const std::string to(link, static_cast<std::size_t>(length));
        const auto slash = path.find_last_of('/');
        // With "out/a" linking to "b", the part up to the slash is kept and the result is "out/b";
        // an absolute target replaces the whole path.
        path = to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1).append(to);
    }
    return path; // a loop: opening it fails with ELOOP
}

bool Look(const std::string& path, int& mode)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    mode = static_cast<int>(info.st_mode);
    return true;
}

bool IsRegular(int mode)
{
    return S_ISREG(static_cast<mode_t>(mode));
}

// In a sticky directory (/tmp) only the file's owner or the directory's
// may rename over it.
bool MayReplace(const std::string& path, const std::string& directory)
{
    // AT_EACCESS asks for the effective user, the one an open would be judged by, and geteuid
    // below matches it.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    struct stat file {
    }, folder{};
    // With either unreadable the sticky rule cannot be judged, and the answer stays yes.
    if (stat(path.c_str(), &file) != 0 || stat(DirectoryOrHere(directory).c_str(), &folder) != 0) return true;
    const uid_t user = geteuid();
    if ((folder.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && folder.st_uid != user) {
        errno = EPERM;
        return false;
    }
    return true;
}

long LongestName(const std::string& directory)
{
    // Gives -1 both on an error and where the file system sets no limit.
    return pathconf(DirectoryOrHere(directory).c_str(), _PC_NAME_MAX);
}

std::FILE* StandardOutput()
{
    return stdout;
}

std::FILE* OpenInPlace(const std::string& path, const std::string& shown)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        // Opening a FIFO waits for a reader: tried without waiting first, so
        // that a wait is said.
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // ENXIO is how a non-blocking open for writing says that a FIFO has no reader.
        if (fd < 0 && errno == ENXIO) {
            std::cerr << "tarnwave-render: " << shown << " is a FIFO with no reader; waiting for one" << std::endl;
            fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        } else if (fd >= 0) {
            // Only the open was to be without waiting: left on, a write to a full pipe would fail
            // with EAGAIN instead of waiting for the reader.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        if (fd < 0) return nullptr;
        std::FILE* file = fdopen(fd, "wb");
        if (!file) {
            // close may change errno, and the caller is to see why fdopen failed.
            const int error = errno;
            close(fd);
            errno = error;
        }
        return file;
    }
    return std::fopen(path.c_str(), "wb");
}

int MakeUnnamed(const std::string& directory, int mode)
{
#if defined(O_TMPFILE)
    // Named later through /proc (Name), so none without it.
    if (access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // Private until the fchmod below, which sets the exact mode whatever the umask. O_EXCL is left
    // out because it would forbid naming the file later.
    const int fd = open(DirectoryOrHere(directory).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kernels and file systems without it say so in several ways.
        if (errno == EISDIR || errno == EINVAL || errno == ENOENT) errno = EOPNOTSUPP;
        return -1;
    }
    fchmod(fd, static_cast<mode_t>(UsualMode(mode)));
    flock(fd, LOCK_EX | LOCK_NB); // held once it has a name too
    return fd;
#else
    (void)directory;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// linkat with AT_EMPTY_PATH needs a privilege; through /proc it needs none.
bool Name(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a symbolic link, so it has to be followed to reach the file.
    // linkat does not replace an existing name.
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int MakeNamed(std::string& name, int mode)
{
    name += "XXXXXX";
    // The six X's are overwritten in place, which is how the caller's string comes to hold the
    // real name.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fd;
    // mkstemp makes the file private; the result should get the mode asked for.
    fchmod(fd, static_cast<mode_t>(UsualMode(mode)));
    flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

void RemoveLeftBehind(const std::string& directory, const std::string& prefix)
{
    const auto slash = prefix.find_last_of('/');
    // Directory entries carry no path, so only the part after the last slash is compared.
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* folder = opendir(DirectoryOrHere(directory).c_str());
    if (!folder) return;
    const int at = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // A name equal to the prefix is passed over as well: one that MakeNamed made is longer.
        if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) continue;
        // O_NONBLOCK keeps a FIFO of a matching name from holding up the open, and O_NOFOLLOW
        // refuses a link.
        const int fd = openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Ours, a regular file, and held by no live run.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The name may have passed to another file between the open and the lock, so it is
            // removed only if it still leads to the inode that is locked.
            struct stat named {};
            if (fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == info.st_ino &&
                named.st_dev == info.st_dev)
                unlinkat(at, name.c_str(), 0);
        }
        close(fd);
    }
    closedir(folder);
}

std::vector<std::string> NamesIn(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* folder = opendir(DirectoryOrHere(directory).c_str());
    if (!folder) return names;
    while (const dirent* entry = readdir(folder))
        if (std::string name = entry->d_name; name != "." && name != "..") names.push_back(std::move(name));
    closedir(folder);
    return names;
}

std::FILE* StreamOf(int fd)
{
    // Once this succeeds the stream owns the descriptor and fclose closes it; on null the
    // descriptor is still the caller's to close.
    return fdopen(fd, "wb");
}

void CloseFd(int fd)
{
    close(fd);
}

bool Remove(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool ReplaceWith(const std::string& from, const std::string& to)
{
    // Works within one file system only, where the change is atomic: others see the old file or
    // the new one.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool Seekable(std::FILE* file)
{
    // A seek of nothing from the current place moves nothing, and fails on a pipe.
    return lseek(fileno(file), 0, SEEK_CUR) != -1;
}

bool GoesToAPipe(const std::string& path)
{
    struct stat info {};
    // Links are followed, and a path with nothing at it counts as no pipe.
    const bool found = path == "-" ? fstat(STDOUT_FILENO, &info) == 0 : stat(path.c_str(), &info) == 0;
    return found && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

} // namespace files
