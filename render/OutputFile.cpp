#include "OutputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Echoed.h"
#include "Interrupt.h"
#include "PlatformConsole.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "Owned.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

#if defined(_WIN32)
constexpr const char* Separators = "/\\";

// Names are UTF-8 here (ProgramArguments); Windows takes them as UTF-16.
std::wstring Wide(const std::string& utf8)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), count);
    wide.pop_back(); // the terminating zero
    return wide;
}

std::string FollowLinks(const std::string& path)
{
    return path;
}

// What is at the path: nothing (errno says why), or a file of this mode.
// NUL, CON and \\.\ names are devices, which stat does not find: opened,
// they are written as devices are.
bool Look(const std::string& path, int& mode)
{
    struct _stat64 info {};
    if (_wstat64(Wide(path).c_str(), &info) == 0) {
        mode = info.st_mode;
        return true;
    }
    const int error = errno;
    const HANDLE opened = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
        const OwnedHandle<HANDLE, CloseHandle> device(opened);
        const DWORD type = GetFileType(device.get());
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            mode = _S_IFCHR;
            return true;
        }
    }
    errno = error;
    return false;
}

std::FILE* OpenForWriting(const std::string& path)
{
    return _wfopen(Wide(path).c_str(), L"wb");
}

void RemoveFile(const std::string& path)
{
    _wremove(Wide(path).c_str());
}

int MakeTemporary(std::string& name, int /*mode*/)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = name + std::to_string(GetTickCount() + attempt) + ".tmp";
        const int fd =
            _wopen(Wide(candidate).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            name = candidate;
            return fd;
        }
    }
    return -1;
}

// A read-only file is not the user's to replace.
bool MayReplace(const std::string& path, const std::string&)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        errno = EACCES;
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool ReplaceWith(const std::string& from, const std::string& to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
constexpr const char* Separators = "/";

bool Look(const std::string& path, int& mode)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    mode = static_cast<int>(info.st_mode);
    return true;
}

std::FILE* OpenForWriting(const std::string& path)
{
    return std::fopen(path.c_str(), "wb");
}

void RemoveFile(const std::string& path)
{
    std::remove(path.c_str());
}

// The path a chain of symbolic links ends at, whether or not a file is there
// yet; a relative link is read from the link's own directory.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) return path; // opening it will say why
        const std::string to(link, static_cast<std::size_t>(length));
        const auto slash = path.find_last_of('/');
        path = to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1).append(to);
    }
    return path; // a loop: opening it fails with ELOOP
}

// mode < 0: the usual mode for a new file (0666 less the umask).
int MakeTemporary(std::string& name, int mode)
{
    name += "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return fd;
    // mkstemp makes the file private; the result should get the mode asked for.
    if (mode < 0) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<int>(0666 & ~mask);
    }
    fchmod(fd, static_cast<mode_t>(mode));
    return fd;
}

// Whether the user may write the file (errno EACCES if not), and, in a
// sticky directory (/tmp), rename over it: only the file's owner or the
// directory's may (errno EPERM if not).
bool MayReplace(const std::string& path, const std::string& directory)
{
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    struct stat file {
    }, folder{};
    if (stat(path.c_str(), &file) != 0 || stat(directory.empty() ? "." : directory.c_str(), &folder) != 0) return true;
    const uid_t user = geteuid();
    if ((folder.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && folder.st_uid != user) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool ReplaceWith(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

// ".NAME.partial-" and six characters more, in the file's directory; NAME
// cut short where the directory's names cannot hold it all, so that every
// name the file system takes can be written.
std::string TemporaryBeside(const std::string& directory, const std::string& name)
{
    constexpr std::size_t Added = 16; // ".", ".partial-" and the six that make it unique
#if defined(_WIN32)
    const long longest = 255;
#else
    const long longest = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
#endif
    const std::size_t room = longest > static_cast<long>(Added) ? static_cast<std::size_t>(longest) - Added : 0;
    return directory + "." + name.substr(0, room) + ".partial-";
}

[[noreturn]] void CannotWriteIn(const std::string& directory, int error)
{
    const std::string words = SystemWords(error); // before anything else can fail
    throw std::runtime_error("cannot write a file in " + Echoed(directory) + ": " + words);
}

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
    target_ = FollowLinks(path);
    int mode = 0;
    const bool exists = Look(target_, mode);
    if (!exists && errno == ELOOP) Fail(ELOOP); // links in a loop lead to no file: left as they are
    if (exists && !S_ISREG(mode)) {             // a device, a pipe
        file_ = OpenForWriting(target_);
        if (!file_) Fail(errno);
        return;
    }
    replaces_ = exists;

    const auto slash = target_.find_last_of(Separators);
    const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    // As cp and a shell's > do: a file the user may not write is left as it
    // is; and one that could not be replaced at the end is refused now.
    if (exists && !MayReplace(target_, directory)) Fail(errno);
    temporary_ = TemporaryBeside(directory, target_.substr(directory.size()));
    const interrupt::Deferred quiet; // until the new file is guarded
    const int fd = MakeTemporary(temporary_, exists ? mode & 0777 : -1);
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        if (error == EACCES || error == EPERM || error == EROFS)
            CannotWriteIn(slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash), error);
        Fail(error);
    }
    interrupt::Guard(temporary_.c_str());
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        close(fd);
        RemoveFile(temporary_);
        interrupt::Guard(nullptr);
        temporary_.clear();
        Fail(error);
    }
}

OutputFile::~OutputFile()
{
    if (owned_ && file_) std::fclose(file_);
    if (!temporary_.empty()) {
        RemoveFile(temporary_);
        interrupt::Guard(nullptr);
    }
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
    file_ = nullptr;
    if (std::fclose(file) != 0) Fail(errno);
    if (!temporary_.empty()) {
        if (!ReplaceWith(temporary_, target_)) Fail(errno);
        interrupt::Guard(nullptr);
        temporary_.clear();
    }
}

void OutputFile::Fail(int error) const
{
    const std::string words = SystemWords(error ? error : EIO); // before anything else can fail
    const std::string name = path_ == "-" ? "standard output" : Echoed(path_);
    throw std::runtime_error(name + ": " + words);
}

bool OutputFile::Seekable() const
{
#if defined(_WIN32)
    return _lseeki64(_fileno(file_), 0, SEEK_CUR) != -1;
#else
    return lseek(fileno(file_), 0, SEEK_CUR) != -1;
#endif
}

bool GoesToAPipe(const std::string& path)
{
#if defined(_WIN32)
    if (path == "-") return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
    return false; // Windows' named pipes have names of their own
#else
    struct stat info {};
    const bool found = path == "-" ? fstat(STDOUT_FILENO, &info) == 0 : stat(path.c_str(), &info) == 0;
    return found && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
#endif
}
