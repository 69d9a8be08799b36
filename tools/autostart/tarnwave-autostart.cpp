// tarnwave-autostart: starts Tarnwave's Wayland screensaver or its live
// background with the user's session, or stops that, through an XDG
// autostart entry of its own in ~/.config/autostart. An entry of the
// same name that this command did not write is the user's, and left alone.

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SaverFiles.h"

namespace {

using saver_files::Failed;

// Adds, updates or removes one desktop entry for each of two modes, and leaves the starting itself
// to the desktop session. main reads the whole command line before it touches a file, then hands a
// Mode to Add or Remove. Both work out the same path, hold a lock on the folder, read what is
// there and let Ours judge it by its mark before they change anything. Add also builds the
// complete new text first, so that it can tell an entry that is already right from one to rewrite.
// A refused command line exits with 2, an exception caught in main with 1.
constexpr const char* Program = "tarnwave-autostart";
// The key that marks an entry as this command's, with what it starts.
constexpr const char* Mark = "X-Tarnwave-Autostart";
constexpr const char* Group = "Desktop Entry";
constexpr long DefaultIdle = 180; // the program's own: before GNOME blanks and KDE locks, at 5 minutes
// One day: 24 * 60 * 60 seconds. Help spells out this limit and the default as plain text, so a
// change to either number has to be made there too.
constexpr long LongestIdle = 86400;

constexpr const char* Usage =
    "usage: tarnwave-autostart add saver [--idle SECONDS] | add background\n"
    "       tarnwave-autostart remove saver | remove background\n";
constexpr const char* Help =
    "usage: tarnwave-autostart add saver [--idle SECONDS] | add background\n"
    "       tarnwave-autostart remove saver | remove background\n"
    "\n"
    "Starts Tarnwave with your desktop session from your next login, as the\n"
    "Wayland screensaver (tarnwave --saver) or as the live background\n"
    "(tarnwave --background), or stops that, through an entry of its own in\n"
    "~/.config/autostart.\n"
    "\n"
    "  add saver             start the screensaver with the session\n"
    "  --idle SECONDS        after SECONDS of no input (1 to 86400; 180 unless given)\n"
    "  add background        start the live background with the session\n"
    "  remove saver|background\n"
    "                        take the entry out again\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n";

// Add and main tell the modes apart by address, not by content, so pass the two constants below by
// reference or pointer: a copy of Saver would be treated as the background.
struct Mode {
    const char* word;  // on the command line, and the mark's value
    const char* file;  // the entry's name in the autostart folder
    const char* title; // in what this says
    const char* name;  // the entry's Name
    const char* comment;
};
constexpr Mode Saver{"saver", "tarnwave-saver.desktop", "the screensaver", "Tarnwave screensaver",
                     "Shows Tarnwave's palette plasma when the session has been idle"};
constexpr Mode Background{"background", "tarnwave-background.desktop", "the live background",
                          "Tarnwave live background", "Shows Tarnwave's palette plasma as the desktop's background"};

// An unset and an empty HOME both fall back to the user database. An empty result means neither
// gave a folder, which the caller has to check.
std::string Home()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart: a relative
// XDG_CONFIG_HOME is to be ignored, as the base directory rules say.
std::string AutostartFolder()
{
    // An empty value fails the test for '/' as well, and so counts as unset.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/autostart";
    const std::string home = Home();
    if (home.empty()) throw std::runtime_error("no home folder to find .config/autostart in");
    return home + "/.config/autostart";
}

// Makes each missing folder along the path, outermost first: for /home/u/.config that is /home,
// /home/u, then /home/u/.config. The search starts at 1 to step over the leading slash, which
// would otherwise give an empty name.
void MakeFolders(const std::string& path)
{
    for (auto slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Failed(folder, "cannot be made");
        // At the last part slash is npos, so substr took the whole path. The loop has to end here,
        // since npos + 1 wraps to 0 and would start the walk again.
        if (slash == std::string::npos) break;
    }
}

bool Runnable(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a program counts. The test for a regular file
    // keeps out folders, which pass X_OK when they may be entered.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The tarnwave installed with this command: beside it, else the first on
// PATH; named in full, for the session may not have the shell's PATH.
std::string Tarnwave()
{
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::string path(self, static_cast<std::size_t>(length));
        // Keeps the slash: /usr/bin/tarnwave-autostart gives /usr/bin/ and so /usr/bin/tarnwave.
        std::string beside = path.substr(0, path.rfind('/') + 1) + "tarnwave";
        if (Runnable(beside)) return beside;
    }
    const char* search = std::getenv("PATH");
    for (std::string_view rest = search ? search : ""; !rest.empty();) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // After the last folder there is no colon left, and the emptied rest ends the loop.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // Empty and relative folders depend on the current directory, which need not be the same
        // at login.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = std::string(folder) + "/tarnwave";
        if (Runnable(candidate)) return candidate;
    }
    throw std::runtime_error("tarnwave is neither beside this command nor on PATH; install it first");
}

// One argument of an Exec line, as the Desktop Entry rules quote it: in
// double quotes when it holds a reserved character, with ", `, $ and the
// backslash escaped inside them, and % doubled (the key file's own escaping
// of a backslash is GLib's, when the value is set).
std::string ExecArgument(const std::string& argument)
{
    for (const char c : argument)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw std::runtime_error("tarnwave's path has a control character, which an Exec line cannot hold: " +
                                     argument);
    if (!g_utf8_validate(argument.c_str(), static_cast<gssize>(argument.size()), nullptr))
        throw std::runtime_error("tarnwave's path is not UTF-8, which a desktop entry must be: " + argument);
    std::string escaped;
    // An empty argument vanishes from the line unless it is quoted.
    bool quote = argument.empty();
    for (const char c : argument) {
        if (std::string_view(" \t'\"\\><~|&;$*?#()`").find(c) != std::string_view::npos) quote = true;
        // These four are all in the list above, so a backslash is only added where the quotes are
        // added too. A percent sign alone needs no quotes: /opt/50%/tarnwave becomes
        // /opt/50%%/tarnwave, while /opt/my apps/tarnwave is only put in quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return quote ? "\"" + escaped + "\"" : escaped;
}

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;
using Text = std::unique_ptr<gchar, decltype(&g_free)>;

// The same mode and exec must give the same bytes each time, because Add compares this text with
// the file. Any change to the keys or their order makes entries written earlier differ, and the
// next add rewrites them.
std::string EntryText(const Mode& mode, const std::string& exec)
{
    const KeyFile entry(g_key_file_new(), g_key_file_free);
    // With neither group nor key named, GLib puts the comment above the first group.
    g_key_file_set_comment(
        entry.get(), nullptr, nullptr,
        (std::string(" Written by tarnwave-autostart; tarnwave-autostart remove ") + mode.word + " takes it out again.")
            .c_str(),
        nullptr);
    g_key_file_set_string(entry.get(), Group, "Type", "Application");
    g_key_file_set_string(entry.get(), Group, "Name", mode.name);
    g_key_file_set_string(entry.get(), Group, "Comment", mode.comment);
    g_key_file_set_string(entry.get(), Group, "Exec", exec.c_str());
    g_key_file_set_string(entry.get(), Group, "Icon", "tarnwave");
    // Keeps the entry out of application menus.
    g_key_file_set_boolean(entry.get(), Group, "NoDisplay", TRUE);
    g_key_file_set_boolean(entry.get(), Group, "X-GNOME-Autostart-enabled", TRUE);
    g_key_file_set_string(entry.get(), Group, Mark, mode.word);
    const Text text(g_key_file_to_data(entry.get(), nullptr, nullptr), g_free);
    return text.get();
}

// Whether an entry's text is this command's, for this mode.
bool Ours(const std::string& text, const Mode& mode)
{
    const KeyFile entry(g_key_file_new(), g_key_file_free);
    // Text that does not parse as a key file is not ours, so a damaged entry is left alone rather
    // than replaced.
    if (!g_key_file_load_from_data(entry.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return false;
    const Text mark(g_key_file_get_string(entry.get(), Group, Mark, nullptr), g_free);
    // The value has to match as well: a background mark in the saver's file is refused.
    return mark && std::string_view(mark.get()) == mode.word;
}

[[noreturn]] void NotOurs(const std::string& path)
{
    throw std::runtime_error(path + ": is not an entry this command wrote (it has no " + Mark +
                             " line): yours, left as it is");
}

int Add(const Mode& mode, long idle)
{
    // Finding and quoting the program comes before any folder is made, so a failure here leaves
    // the disk as it was.
    std::string exec = ExecArgument(Tarnwave());
    // Gives, for example, /usr/bin/tarnwave --saver --idle 180. The background has no use for
    // idle.
    exec += &mode == &Saver ? " --saver --idle " + std::to_string(idle) : std::string(" --background");
    const std::string folder = AutostartFolder();
    MakeFolders(folder);
    // One run at a time: another's write between our read and ours would
    // be lost.
    const saver_files::FolderLock lock(folder);
    const std::string path = folder + "/" + mode.file;
    const auto was = saver_files::Read(path);
    if (was && !Ours(*was, mode)) NotOurs(path);
    const std::string text = EntryText(mode, exec);
    const std::string idle_words = &mode == &Saver ? ", after " + std::to_string(idle) + " seconds idle" : "";
    // An absent entry never equals the text, so it goes on to be written. One of ours that differs
    // at all is replaced whole: a new idle time, a moved program, or a hand edit that kept the
    // mark.
    if (was == text) {
        std::printf("%s: %s starts with your session already%s (%s)\n", Program, mode.title, idle_words.c_str(),
                    path.c_str());
        return 0;
    }
    saver_files::CheckWritable(path);
    saver_files::Write(path, text);
    std::printf("%s: %s starts with your session from your next login%s (%s%s)\n", Program, mode.title,
                idle_words.c_str(), path.c_str(), was ? ", updated" : "");
    return 0;
}

// Does not look for the tarnwave program, so an entry can still be removed once that is gone.
// Having nothing to remove counts as success.
int Remove(const Mode& mode)
{
    const std::string folder = AutostartFolder();
    const std::string path = folder + "/" + mode.file;
    struct stat info {};
    // Unlike Add, this makes no folder: where there is none, there is no entry either.
    if (lstat(folder.c_str(), &info) != 0) {
        std::printf("%s: %s did not start with your session; nothing to remove\n", Program, mode.title);
        return 0;
    }
    const saver_files::FolderLock lock(folder);
    const auto was = saver_files::Read(path);
    if (!was) {
        std::printf("%s: %s did not start with your session; nothing to remove\n", Program, mode.title);
        return 0;
    }
    if (!Ours(*was, mode)) NotOurs(path);
    // Still under the lock, so no other run of this command replaces the entry between the check
    // and the removal.
    if (unlink(path.c_str()) != 0) Failed(path, "cannot be removed");
    std::printf("%s: %s no longer starts with your session (%s removed)\n", Program, mode.title, path.c_str());
    return 0;
}

// Returns the exit status for main to pass on, and prints to stderr so that stdout stays empty.
int Refuse(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n%s", Program, why.c_str(), Usage);
    return 2;
}

// Whole seconds, written plainly: no sign, no unit, no spaces.
std::optional<long> Seconds(std::string_view text)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars itself takes no spaces and no plus sign, but does take a minus, so "-0" would
    // pass as 0 without the test. The end test refuses "180s", and a number too large for long
    // comes back as an error. Zero passes here and is left to main's range check.
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view first = argc > 1 ? argv[1] : "";
    // Only when it stands alone: "--help add" falls through and is refused as an unknown command.
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        std::puts("tarnwave-autostart " TARNWAVE_VERSION);
        return 0;
    }
    if (argc < 2) return Refuse("say add or remove");
    const bool add = first == "add";
    if (!add && first != "remove") return Refuse("\"" + std::string(first) + "\" is not a command this takes");
    if (argc < 3) return Refuse(std::string("say what to ") + argv[1] + ": saver or background");
    const std::string_view what = argv[2];
    const Mode* mode = what == Saver.word ? &Saver : what == Background.word ? &Background : nullptr;
    if (!mode) return Refuse("\"" + std::string(what) + "\" is not something to " + argv[1] + " (saver or background)");
    long idle = DefaultIdle;
    int next = 3;
    // Anywhere else --idle is not consumed, so next stays at 3 and the check for leftover words
    // refuses it.
    if (add && mode == &Saver && argc > 3 && std::string_view(argv[3]) == "--idle") {
        if (argc < 5) return Refuse("--idle wants a number of seconds");
        const auto seconds = Seconds(argv[4]);
        if (!seconds || *seconds < 1 || *seconds > LongestIdle)
            return Refuse("--idle takes whole seconds from 1 to " + std::to_string(LongestIdle) + ", not \"" + argv[4] +
                          "\"");
        idle = *seconds;
        next = 5;
    }
    // For "add saver --idle 60 now" argc is 6 and next is 5, so "now" is refused instead of being
    // quietly ignored.
    if (argc > next) {
        const std::string word = argv[next];
        if (add && mode == &Saver) return Refuse("\"" + word + "\" is not an option add saver takes (only --idle)");
        return Refuse("\"" + word + "\" is not something " + argv[1] + " " + argv[2] + " takes");
    }
    try {
        return add ? Add(*mode, idle) : Remove(*mode);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", Program, error.what());
        return 1;
    }
}
