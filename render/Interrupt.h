// A render stopped by the user (Ctrl-C, kill, a closed terminal) removes the
// temporary file it was writing, then ends as that signal would, so a shell
// sees status 128 + the signal's number. A file size limit (ulimit -f) makes
// writes fail with EFBIG instead of ending the process, so it is reported
// like any other failed write.
#pragma once

namespace interrupt {

// Once, before anything is written.
void Install();

// The temporary file to remove if a signal ends the process now; nullptr for
// none. The text must stay as it is until it is replaced.
void Guard(const char* temporary);

// Holds those signals off while it lives, so that none comes between making
// a temporary file and guarding it. One at a time.
class Deferred {
public:
    Deferred();
    ~Deferred();
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;
};

} // namespace interrupt
