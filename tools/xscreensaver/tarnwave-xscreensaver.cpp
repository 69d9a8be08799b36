// tarnwave-xscreensaver: puts Tarnwave into the user's XScreenSaver list,
// or takes it out, keeping the hack and mode the user chose. The daemon
// reads ~/.xscreensaver again by itself once it changes.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SaverList.h"
#include "SaverFiles.h"

namespace {

using saver_files::Failed;
using saver_files::FolderLock;
using saver_files::Read;
using saver_files::Write;

constexpr const char* Program = "tarnwave-xscreensaver";
constexpr const char* AppDefaults = "/etc/X11/app-defaults/XScreenSaver";

constexpr const char* Usage = "usage: tarnwave-xscreensaver add [--only] | remove\n";
constexpr const char* Help =
    "usage: tarnwave-xscreensaver add [--only] | remove\n"
    "\n"
    "Puts Tarnwave, as tarnwave --root, at the end of your XScreenSaver list\n"
    "(~/.xscreensaver), or takes it out, keeping the screen saver and mode you\n"
    "chose.\n"
    "\n"
    "  add           add Tarnwave to the list, once\n"
    "  add --only    and make it the one screen saver XScreenSaver runs\n"
    "  remove        take it out, and give back the choice --only replaced\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Run remove before removing the package: your list is yours to change.\n";

std::string Home()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// Where the choice --only replaced is kept until remove gives it back.
std::string StateFolder(const std::string& home)
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string folder = state && *state == '/' ? state : home + "/.local/state";
    return folder + "/tarnwave";
}

void MakeFolders(const std::string& path)
{
    for (auto slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Failed(folder, "cannot be made");
        if (slash == std::string::npos) break;
    }
}

// A line for each value the file had, none for a line it had not.
std::string KeptText(const saver_list::Choice& choice)
{
    std::string text;
    if (choice.mode) text += "mode: " + *choice.mode + "\n";
    if (choice.selected) text += "selected: " + *choice.selected + "\n";
    return text;
}

std::optional<saver_list::Choice> Kept(const std::string& path)
{
    const auto text = Read(path);
    if (!text) return std::nullopt;
    saver_list::Choice choice;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("mode: ", 0) == 0) choice.mode = line.substr(6);
        if (line.rfind("selected: ", 0) == 0) choice.selected = line.substr(10);
    }
    return choice;
}

// Where the user's file really is: a link (into a folder of dotfiles, say)
// is followed, so that its target is what changes and the link stays.
std::string RealPath(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) Failed(path, "is a link whose target cannot be reached");
    return real;
}

int Run(std::string_view command, bool only)
{
    const std::string home = Home();
    if (home.empty()) throw std::runtime_error("no home folder to find .xscreensaver in");
    const std::string path = RealPath(home + "/.xscreensaver");
    // One run at a time: another's write between our read and ours would
    // be lost.
    const FolderLock lock(path.substr(0, path.rfind('/')));
    const std::string folder = StateFolder(home);
    const std::string state = folder + "/xscreensaver-choice";
    const std::string file = Read(path).value_or("");
    if (const auto why = saver_list::Refused(file)) throw std::runtime_error(path + ": " + *why + "; left as it is");
    const std::string system_list = saver_list::SystemList(Read(AppDefaults).value_or(""));

    if (command == "add") {
        const auto edited = saver_list::Add(file, system_list, only);
        if (edited.changed) {
            saver_files::CheckWritable(path);
            // The choice this replaces, unless an earlier run kept one.
            if (edited.choice_moved && !Kept(state)) {
                MakeFolders(folder);
                Write(state, KeptText(edited.before));
            }
            Write(path, edited.file);
        }
        const std::string number = std::to_string(edited.tarnwave + 1);
        if (only)
            std::printf(
                "%s: Tarnwave is the one screen saver of %s now, hack %s of its list; the daemon "
                "reads the file again by itself\n",
                Program, path.c_str(), number.c_str());
        else if (edited.changed)
            std::printf(
                "%s: Tarnwave is hack %s of XScreenSaver's list now; pick it in xscreensaver-settings, or "
                "run %s add --only\n",
                Program, number.c_str(), Program);
        else
            std::printf("%s: Tarnwave is in XScreenSaver's list already, hack %s\n", Program, number.c_str());
        return 0;
    }
    const auto kept = Kept(state);
    const auto edited = saver_list::Remove(file, system_list, kept);
    // Whatever cannot be done is found before the file changes.
    if (kept) saver_files::CheckWritable(folder);
    if (edited.changed) {
        saver_files::CheckWritable(path);
        Write(path, edited.file);
    }
    if (kept) {
        if (unlink(state.c_str()) != 0) Failed(state, "cannot be removed");
        rmdir(folder.c_str()); // ours, and empty now, unless something else is in it
    }
    std::printf(edited.changed ? "%s: Tarnwave is out of XScreenSaver's list\n"
                               : "%s: Tarnwave was not in XScreenSaver's list\n",
                Program);
    return 0;
}

// The word that is wrong, named.
int Refuse(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n%s", Program, why.c_str(), Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::puts("tarnwave-xscreensaver " TARNWAVE_VERSION);
        return 0;
    }
    if (argc < 2) return Refuse("say add or remove");
    const bool add = first == "add";
    if (!add && first != "remove") return Refuse("\"" + std::string(first) + "\" is not a command this takes");
    const bool only = add && argc >= 3 && std::string_view(argv[2]) == "--only";
    const int expected = only ? 3 : 2;
    if (argc > expected) {
        return Refuse("\"" + std::string(argv[expected]) + "\" is not " +
                      (add && !only && expected == 2 ? "an option add takes (only --only)"
                                                     : std::string("something ") + argv[1] + " takes here"));
    }
    try {
        return Run(first, only);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", Program, error.what());
        return 1;
    }
}
