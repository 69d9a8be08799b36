#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "FileSystem.h"
#include "Owned.h"

namespace files {
namespace {

// Names are UTF-8 here (ProgramArguments); Windows takes them as UTF-16.
std::wstring Wide(const std::string& utf8)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), count);
    wide.pop_back(); // the terminating zero
    return wide;
}

} // namespace

const char* Separators()
{
    return "/\\";
}

std::string FollowLinks(const std::string& path)
{
    return path;
}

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

bool IsRegular(int mode)
{
    return (mode & _S_IFMT) == _S_IFREG;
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

long LongestName(const std::string&)
{
    return 255;
}

std::FILE* StandardOutput()
{
    _setmode(_fileno(stdout), _O_BINARY); // frames are bytes, not text
    return stdout;
}

std::FILE* OpenInPlace(const std::string& path, const std::string&)
{
    return _wfopen(Wide(path).c_str(), L"wb");
}

// No unnamed files here: the temporary file has a name.
int MakeUnnamed(const std::string&, int)
{
    errno = EOPNOTSUPP;
    return -1;
}

bool Name(int, const std::string&)
{
    errno = EOPNOTSUPP;
    return false;
}

// While open it cannot be removed, which tells a live run's file from a
// dead one's.
int MakeNamed(std::string& name, int)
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

std::vector<std::string> NamesIn(const std::string& directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide((directory.empty() ? "." : directory) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const int count = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, nullptr, 0, nullptr, nullptr);
        std::string name(static_cast<std::size_t>(count > 0 ? count : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name.data(), count, nullptr, nullptr);
        name.pop_back();
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void RemoveLeftBehind(const std::string& directory, const std::string& prefix)
{
    const auto cut = prefix.find_last_of("/\\");
    const std::string start = cut == std::string::npos ? prefix : prefix.substr(cut + 1);
    for (const std::string& name : NamesIn(directory))
        if (name.size() > start.size() && name.compare(0, start.size(), start) == 0)
            DeleteFileW(Wide(directory + name).c_str()); // fails for a live run's, which has it open
}

std::FILE* StreamOf(int fd)
{
    return _fdopen(fd, "wb");
}

void CloseFd(int fd)
{
    _close(fd);
}

bool Remove(const std::string& path)
{
    return _wremove(Wide(path).c_str()) == 0;
}

bool ReplaceWith(const std::string& from, const std::string& to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Seekable(std::FILE* file)
{
    return _lseeki64(_fileno(file), 0, SEEK_CUR) != -1;
}

// Windows' named pipes have names of their own.
bool GoesToAPipe(const std::string& path)
{
    return path == "-" && GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
}

} // namespace files
