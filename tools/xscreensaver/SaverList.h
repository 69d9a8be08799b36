// Tarnwave in the list of hacks of a ~/.xscreensaver, and out of it again,
// as text in and text out. The list is the "programs:" resource: entries
// separated by "\n", its lines joined by a backslash at their ends. The
// user's choice is "mode:" and "selected:", an index into that list.
//
// Added, Tarnwave goes at the end, so that no index before it moves and the
// chosen hack stays chosen; taken out, the indices after it move back. Each
// edit is the least that does it, so that taking Tarnwave out again gives
// back the file as it was, byte for byte. A file with no list of its own
// has XScreenSaver's, from its app-defaults, whose hacks XScreenSaver would
// otherwise add after Tarnwave, moving the chosen one: that list is written
// out whole, marked as ours, with Tarnwave at its end.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace saver_list {

// The file's "mode:" and "selected:" values, as they stand; none where the
// file has no such line (an empty line is an empty value).
struct Choice {
    std::optional<std::string> mode, selected;
    bool operator==(const Choice&) const = default;
};

struct Edited {
    std::string file;  // the new text
    bool changed;      // false when Tarnwave was already in, or was not
    Choice before;     // the choice the file had
    int tarnwave = -1; // Tarnwave's index in the list, once added
    // The choice now points at Tarnwave where it did not: made the only
    // one, or a "selected:" one past the list's end, where Tarnwave went.
    // `before` is then to be kept for Remove.
    bool choice_moved = false;
};

// Why a file is not one to edit, in the user's words, or nothing: line
// ends XScreenSaver does not read (CR LF), a list or a choice given twice
// (which one counts is the daemon's guess), a choice run on over the next
// line, or a last line that continues into nothing.
std::optional<std::string> Refused(const std::string& file);

// Adds "tarnwave --root" at the end of the list of `file` (empty for no
// file yet); `system_list` is the app-defaults' "*programs:" value as its
// lines stand, for a file with no list. With `only`, Tarnwave becomes the
// one hack (mode one, selected it). Throws std::invalid_argument, saying
// why, for a file Refused.
Edited Add(const std::string& file, const std::string& system_list, bool only);

// Takes every Tarnwave entry out and moves the index of the chosen hack to
// follow, and takes out XScreenSaver's list where Add wrote it. Where the
// choice points at Tarnwave, it becomes `restore` if given (what the file
// had before Add moved it), else random; a mode chosen since is the
// user's and stays, and so does a hack chosen since. Throws as Add does.
Edited Remove(const std::string& file, const std::string& system_list, const std::optional<Choice>& restore);

// The list's entries as XScreenSaver counts them, in order.
std::vector<std::string> Entries(const std::string& file);

// The "*programs:" resource of an app-defaults file, its lines as they
// stand, "" if it has none.
std::string SystemList(const std::string& app_defaults);

} // namespace saver_list
