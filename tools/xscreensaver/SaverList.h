// Tarnwave in the list of hacks of a ~/.xscreensaver, and out of it again,
// as text in and text out. The list is the "programs:" resource: entries
// separated by "\n", its lines joined by a backslash at their ends. The
// user's choice is "mode:" and "selected:", an index into that list.
//
// Added, Tarnwave goes at the end, so that no index before it moves and the
// chosen hack stays chosen; taken out, the indices after it move back. A
// file with no list of its own has XScreenSaver's, from its app-defaults,
// whose hacks XScreenSaver would otherwise add after Tarnwave, moving the
// chosen one: the list is written out whole with Tarnwave at its end.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace saver_list {

// The file's "mode:" and "selected:" values, as they stand; empty where the
// file has none.
struct Choice {
    std::string mode, selected;
    bool operator==(const Choice&) const = default;
};

struct Edited {
    std::string file;  // the new text
    bool changed;      // false when Tarnwave was already in, or was not
    Choice before;     // the choice the file had
    int tarnwave = -1; // Tarnwave's index in the list, once added
};

// Adds "tarnwave --root" at the end of the list of `file` (empty for no
// file yet); `system_list` is the app-defaults' "*programs:" value as its
// lines stand, for a file with no list. With `only`, Tarnwave becomes the
// one hack (mode one, selected it).
Edited Add(const std::string& file, const std::string& system_list, bool only);

// Takes every Tarnwave entry out and moves the index of the chosen hack to
// follow. If Tarnwave was the chosen one, the choice becomes `restore` if
// given (what the file had before it was made the only one), else random.
Edited Remove(const std::string& file, const std::optional<Choice>& restore);

// The list's entries as XScreenSaver counts them, in order.
std::vector<std::string> Entries(const std::string& file);

// The "*programs:" resource of an app-defaults file, its lines as they
// stand, "" if it has none.
std::string SystemList(const std::string& app_defaults);

} // namespace saver_list
