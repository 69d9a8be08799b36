// What OutputFile needs of the platform's files, one file for each platform
// (FilesPosix.cpp, windows/FilesWindows.cpp), chosen by the build. Calls
// that fail leave errno saying why.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace files {

// The characters that end a directory's part of a path.
const char* Separators();

// The path a chain of symbolic links ends at, whether or not a file is
// there yet.
std::string FollowLinks(const std::string& path);

// What is at the path: nothing (errno says why), or a file of this mode.
bool Look(const std::string& path, int& mode);
bool IsRegular(int mode);

// Whether the user may write the file and, in a sticky directory, rename
// over it (errno EACCES or EPERM if not).
bool MayReplace(const std::string& path, const std::string& directory);

// The longest name a file in the directory may have.
long LongestName(const std::string& directory);

// Standard output, for bytes.
std::FILE* StandardOutput();

// A device, a pipe or a FIFO, written as it is. A FIFO with no reader yet is
// said to be waiting for one, on stderr, before the open waits.
std::FILE* OpenInPlace(const std::string& path, const std::string& shown);

// A new file in the directory ("" for the current one) that no name leads to
// until Name gives it one, so that nothing half made is ever seen, whatever
// ends the process; -1 where the file system makes no such files (errno
// EOPNOTSUPP) or for another reason. mode < 0: a new file's usual mode.
int MakeUnnamed(const std::string& directory, int mode);
// Gives the file MakeUnnamed made a name no file has (errno EEXIST if one has).
bool Name(int fd, const std::string& path);

// A new file of a name that starts with `name` and goes on with characters
// that make it unique, which `name` then holds; held for as long as it is
// open, so that a later run can tell it from a dead run's.
int MakeNamed(std::string& name, int mode);
// Removes the files of names starting with `prefix` in the directory that
// the process that made them left behind when it died: those MakeNamed
// made, and no longer held.
void RemoveLeftBehind(const std::string& directory, const std::string& prefix);

// The names of the files in a directory ("" for the current one), empty
// where it cannot be read.
std::vector<std::string> NamesIn(const std::string& directory);

std::FILE* StreamOf(int fd);
void CloseFd(int fd);
bool Remove(const std::string& path);
// Renames `from` over `to`, which may be there.
bool ReplaceWith(const std::string& from, const std::string& to);

// Whether what is written can be gone back over; a pipe's cannot.
bool Seekable(std::FILE* file);
// Whether the path ("-" for standard output) leads to a pipe, a FIFO or a
// socket.
bool GoesToAPipe(const std::string& path);

} // namespace files
