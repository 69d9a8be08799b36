// Where tarnwave-render writes, such that no half-written file is ever left
// looking finished. A regular file is written as a temporary file beside it
// and renamed into place only when complete; standard output ("-"), pipes
// and devices are written directly and never replaced.
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
public:
    // Throws std::runtime_error naming the file and the reason.
    explicit OutputFile(const std::string& path);
    ~OutputFile(); // unless committed, the temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const void* bytes, std::size_t count);
    std::FILE* Stream() const { return file_; }
    // Makes what was written the file. Throws as the constructor does.
    void Commit();
    // Throws for the error number of a failed write or close.
    [[noreturn]] void Fail(int error) const;

private:
    std::string path_;      // as given
    std::string temporary_; // empty when written directly
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};
