// Stand-ins for the programs that show dialogs (zenity, kdialog, xmessage),
// first on a PATH for the program under test: each notes that it was
// started, and then waits as a dialog waits for its click. The folder goes
// with the test, however it ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class DialogStandIns {
public:
    DialogStandIns()
    {
        char made[] = "/tmp/tarnwave-dialogs-XXXXXX";
        if (!mkdtemp(made)) return;
        folder_ = made;
        for (const char* name : {"zenity", "kdialog", "xmessage", "gxmessage"}) {
            const auto path = folder_ / name;
            std::ofstream(path) << "#!/bin/sh\necho " << name << " \"$@\" >> '" << Started().string()
                                << "'\nsleep 30\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
    }
    ~DialogStandIns()
    {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    DialogStandIns(const DialogStandIns&) = delete;
    DialogStandIns& operator=(const DialogStandIns&) = delete;

    // PATH=, with the stand-ins first.
    std::string Path() const
    {
        const char* path = getenv("PATH");
        return "PATH=" + folder_.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    // What was started, one line each: empty when no dialog was.
    std::string Shown() const
    {
        std::ifstream in(Started());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path Started() const { return folder_ / "started"; }

    std::filesystem::path folder_;
};
