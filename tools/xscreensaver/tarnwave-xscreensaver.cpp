// tarnwave-xscreensaver: puts Tarnwave into the user's XScreenSaver list,
// or takes it out, keeping the hack and mode the user chose. The daemon
// reads ~/.xscreensaver again by itself once it changes.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SaverList.h"

namespace {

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
    "\n"
    "Run remove before removing the package: your list is yours to change.\n";

std::string Home()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// The file's text, or nothing if there is no file; throws for one that
// cannot be read.
std::optional<std::string> Read(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error(path + ": cannot be read");
    return text;
}

// Written whole beside it and renamed over it, as XScreenSaver writes it,
// so that the daemon never reads half a file; its permissions kept.
void Write(const std::string& path, const std::string& text)
{
    struct stat was {};
    const mode_t mode = stat(path.c_str(), &was) == 0 ? was.st_mode & 07777 : 0644;
    std::string temporary = path + ".tarnwave-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    const bool written = fchmod(fd, mode) == 0 &&
                         write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int why = written ? errno : error;
        unlink(temporary.c_str());
        throw std::runtime_error(path + ": " + std::strerror(why));
    }
}

// Where the choice --only replaced is kept until remove gives it back.
std::string StatePath(const std::string& home)
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string folder = state && *state == '/' ? state : home + "/.local/state";
    return folder + "/tarnwave/xscreensaver-choice";
}

void MakeFolders(const std::string& path)
{
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error(path.substr(0, slash) + ": " + std::strerror(errno));
}

void Keep(const std::string& path, const saver_list::Choice& choice)
{
    MakeFolders(path);
    Write(path, "mode: " + choice.mode + "\nselected: " + choice.selected + "\n");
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

int Run(std::string_view command, bool only)
{
    const std::string home = Home();
    if (home.empty()) throw std::runtime_error("no home folder to find .xscreensaver in");
    const std::string path = home + "/.xscreensaver";
    const std::string state = StatePath(home);
    const std::string file = Read(path).value_or("");

    if (command == "add") {
        const auto edited = saver_list::Add(file, saver_list::SystemList(Read(AppDefaults).value_or("")), only);
        if (edited.changed) {
            // The choice --only replaces, unless an earlier --only kept one.
            if (only && !Kept(state) && edited.before != saver_list::Choice{"one", std::to_string(edited.tarnwave)})
                Keep(state, edited.before);
            Write(path, edited.file);
        }
        const std::string number = std::to_string(edited.tarnwave + 1);
        if (only)
            std::printf("%s: Tarnwave is XScreenSaver's one screen saver now, hack %s of its list\n", Program,
                        number.c_str());
        else if (edited.changed)
            std::printf(
                "%s: Tarnwave is hack %s of XScreenSaver's list now; pick it in xscreensaver-settings, or "
                "run %s add --only\n",
                Program, number.c_str(), Program);
        else
            std::printf("%s: Tarnwave is in XScreenSaver's list already, hack %s\n", Program, number.c_str());
        return 0;
    }
    const auto edited = saver_list::Remove(file, Kept(state));
    if (edited.changed) Write(path, edited.file);
    if (unlink(state.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(state + ": " + std::strerror(errno));
    std::printf(edited.changed ? "%s: Tarnwave is out of XScreenSaver's list\n"
                               : "%s: Tarnwave was not in XScreenSaver's list\n",
                Program);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    const bool add = first == "add", remove = first == "remove";
    const bool only = add && argc == 3 && std::string_view(argv[2]) == "--only";
    if (!(add && (argc == 2 || only)) && !(remove && argc == 2)) {
        std::fprintf(stderr, "%s: %s\n%s", Program, argc < 2 ? "say add or remove" : "that is not a command this takes",
                     Usage);
        return 2;
    }
    try {
        return Run(first, only);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", Program, error.what());
        return 1;
    }
}
