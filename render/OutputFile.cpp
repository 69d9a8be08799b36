#include "OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "Echoed.h"
#include "FileSystem.h"
#include "Interrupt.h"
#include "PlatformConsole.h"

namespace {

// ".NAME.partial-" and six characters more, in the file's directory; NAME
// cut short where the directory's names cannot hold it all, so that every
// name the file system takes can be written.
std::string TemporaryBeside(const std::string& directory, const std::string& name)
{
    constexpr std::size_t Added = 16; // ".", ".partial-" and the six that make it unique
    const long longest = files::LongestName(directory);
    const std::size_t room = longest > static_cast<long>(Added) ? static_cast<std::size_t>(longest) - Added : 0;
    return directory + "." + name.substr(0, room) + ".partial-";
}

std::string SixCharacters()
{
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string six;
    for (int i = 0; i < 6; ++i) six += Alphabet[random() % (sizeof Alphabet - 1)];
    return six;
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
        file_ = files::StandardOutput();
        return;
    }
    owned_ = true;
    target_ = files::FollowLinks(path);
    int mode = 0;
    const bool exists = files::Look(target_, mode);
    if (!exists && errno == ELOOP) Fail(ELOOP); // links in a loop lead to no file: left as they are
    if (exists && !files::IsRegular(mode)) {    // a device, a pipe
        file_ = files::OpenInPlace(target_, Echoed(path_));
        if (!file_) Fail(errno);
        return;
    }
    replaces_ = exists;

    const auto slash = target_.find_last_of(files::Separators());
    const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    // As cp and a shell's > do: a file the user may not write is left as it
    // is; and one that could not be replaced at the end is refused now.
    if (exists && !files::MayReplace(target_, directory)) Fail(errno);
    prefix_ = TemporaryBeside(directory, target_.substr(directory.size()));
    // A run killed before it could remove its temporary file left it here.
    files::RemoveLeftBehind(directory, prefix_);

    const int new_mode = exists ? mode & 0777 : -1;
    const interrupt::Deferred quiet; // until a named file is guarded
    // Unnamed until whole, where the file system allows: then nothing is
    // left however the run ends.
    int fd = files::MakeUnnamed(directory, new_mode);
    unnamed_ = fd >= 0;
    if (!unnamed_ && errno == EOPNOTSUPP) {
        temporary_ = prefix_;
        fd = files::MakeNamed(temporary_, new_mode);
    }
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        if (error == EACCES || error == EPERM || error == EROFS)
            CannotWriteIn(slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash), error);
        Fail(error);
    }
    if (!temporary_.empty()) interrupt::Guard(temporary_.c_str());
    file_ = files::StreamOf(fd);
    if (!file_) {
        const int error = errno;
        files::CloseFd(fd);
        if (!temporary_.empty()) {
            files::Remove(temporary_);
            interrupt::Guard(nullptr);
            temporary_.clear();
        }
        Fail(error);
    }
}

OutputFile::~OutputFile()
{
    if (owned_ && file_) std::fclose(file_);
    if (!temporary_.empty()) {
        files::Remove(temporary_);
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
    if (unnamed_) NameUnnamed();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) Fail(errno);
    if (!temporary_.empty()) {
        if (!files::ReplaceWith(temporary_, target_)) Fail(errno);
        interrupt::Guard(nullptr);
        temporary_.clear();
    }
}

// A new file takes its name at once. A file that was there is replaced as
// a whole: the new one is named beside it, then renamed over it.
void OutputFile::NameUnnamed()
{
    const int fd = fileno(file_);
    if (!replaces_ && files::Name(fd, target_)) return;
    if (!replaces_ && errno != EEXIST) Fail(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const interrupt::Deferred quiet; // until the name is guarded
        const std::string name = prefix_ + SixCharacters();
        if (files::Name(fd, name)) {
            temporary_ = name;
            interrupt::Guard(temporary_.c_str());
            return;
        }
        if (errno != EEXIST) Fail(errno);
    }
    Fail(EEXIST);
}

void OutputFile::Fail(int error) const
{
    const std::string words = SystemWords(error ? error : EIO); // before anything else can fail
    const std::string name = path_ == "-" ? "standard output" : Echoed(path_);
    throw std::runtime_error(name + ": " + words);
}

bool OutputFile::Seekable() const
{
    return files::Seekable(file_);
}

bool GoesToAPipe(const std::string& path)
{
    return files::GoesToAPipe(path);
}
