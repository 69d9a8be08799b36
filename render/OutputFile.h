// Where tarnwave-render writes, such that no half-written file is ever left
// looking finished and no failed run destroys a file that was there. A
// regular file is written as a file of no name in its directory, where the
// file system makes them, and named only when complete, so that even a
// killed run leaves nothing; elsewhere as a temporary file beside it, which
// a later run removes if its run died. A file that was there is replaced by
// a rename. A symbolic link is followed, and the file it leads to is the one
// replaced. Standard output ("-"), pipes and devices are written directly
// and never replaced.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    // Throws std::runtime_error naming the file, or the directory it cannot
    // be made in, and the reason.
    explicit OutputFile(const std::string& path);
    ~OutputFile(); // unless committed, the temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const void* bytes, std::size_t count);
    std::FILE* Stream() const { return file_; }
    // True when committing would replace a regular file that was there.
    bool Replaces() const { return replaces_; }
    // False for a pipe, a FIFO or a socket: what is written cannot be gone
    // back over.
    bool Seekable() const;
    // Makes what was written the file. Throws as the constructor does.
    void Commit();
    // Throws for the error number of a failed write or close.
    [[noreturn]] void Fail(int error) const;

private:
    void NameUnnamed();

    std::string path_;      // as given
    std::string target_;    // the file itself, links followed
    std::string prefix_;    // of its temporary files' names
    std::string temporary_; // a name of the new file's until it is renamed; empty for none
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    bool replaces_ = false;
    bool unnamed_ = false; // written with no name until it is whole
};

// Whether the path ("-" for standard output) leads to a pipe, a FIFO or a
// socket, which a format that goes back over what it wrote cannot use.
bool GoesToAPipe(const std::string& path);
