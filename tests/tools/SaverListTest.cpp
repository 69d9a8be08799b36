// Tarnwave into a ~/.xscreensaver's list and out again, as text: the chosen
// hack stays chosen, nothing is added twice, and taking it out gives the
// file back.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

#include "SaverList.h"

namespace {

using saver_list::Add;
using saver_list::Choice;
using saver_list::Entries;
using saver_list::Refused;
using saver_list::Remove;

// As xscreensaver-settings writes it: attraction chosen, the one hack.
const std::string Settings =
    "# XScreenSaver Preferences File\n"
    "timeout:\t\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "-\t\t\t\tattraction --root\t\t\t    \\n\\\n"
    "\n\n"
    "pointerHysteresis:\t10\n";

// The app-defaults' list, with an entry that runs over two lines.
const std::string AppDefaults =
    "*mode:\t\t\trandom\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "\t\t\t\tattraction -root -mode lines\t      \\\n"
    "\t\t\t\t  -segments 200\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
    "\n"
    "*dateFormat:\t\t%I:%M %p\n";

// Looks for the name right after a newline, so a setting on the first line is missed unless the
// caller puts a newline before the text, as some tests below do. A missing name and an empty value
// both give "".
std::string Value(const std::string& file, const std::string& name)
{
    const auto at = file.find("\n" + name + ":");
    if (at == std::string::npos) return "";
    // Steps over the newline, the name and its colon: 4 + 2 = 6 characters for "mode". With no
    // value the search stops at the line's own newline, and the length below comes to 0.
    const auto from = file.find_first_not_of(" \t", at + name.size() + 2);
    return file.substr(from, file.find('\n', from) - from);
}

TEST(SaverList, AddsAtTheEndKeepingTheChoiceOnceAndRemovesToTheSameFile)
{
    // The arguments are the file, XScreenSaver's own list (none here) and whether Tarnwave is to
    // be the chosen hack. Entries count from 0, so after three of them Tarnwave is 3.
    const auto added = Add(Settings, "", false);
    ASSERT_TRUE(added.changed);
    EXPECT_EQ(added.tarnwave, 3);
    // The blanks around an entry go, but its "-" or "GL:" mark and the tabs after the mark stay
    // part of it.
    EXPECT_EQ(Entries(added.file), (std::vector<std::string>{"maze --root", "GL: \t\t\t\tsuperquadrics --root",
                                                             "-\t\t\t\tattraction --root", "tarnwave --root"}));
    EXPECT_EQ(Value(added.file, "mode"), "one");
    EXPECT_EQ(Value(added.file, "selected"), "2") << "attraction, still";
    EXPECT_NE(added.file.find("\npointerHysteresis:\t10\n"), std::string::npos) << "the rest as it was";

    // Adding to a file that has Tarnwave already must change no byte, yet still report where
    // Tarnwave stands.
    const auto again = Add(added.file, "", false);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.file, added.file);
    EXPECT_EQ(again.tarnwave, 3);

    // A plain add leaves the choice alone, so there is none to hand back: std::nullopt. The result
    // is compared with the whole of Settings, tabs and blank lines included.
    const auto removed = Remove(added.file, "", std::nullopt);
    EXPECT_TRUE(removed.changed);
    EXPECT_EQ(removed.file, Settings);
    EXPECT_FALSE(Remove(Settings, "", std::nullopt).changed);
}

TEST(SaverList, WithNoListOfItsOwnXScreenSaversComesFirst)
{
    // SystemList gives the list without its key, so "programs:" is put before it to make a file
    // that Entries can read.
    const std::string system = saver_list::SystemList(AppDefaults);
    ASSERT_EQ(Entries("programs:" + system + "\n").size(), 3u) << "the two-line entry is one";
    const struct {
        const char* what;
        std::string file;
        std::string selected;
    } cases[] = {
        {"no file yet", "", ""},
        {"a file of other settings", "mode:\tone\nselected:\t1\n", "1"},
    };
    // Neither file has a programs: line, so Add writes the system's three entries first and
    // Tarnwave lands at 3. Had it written Tarnwave alone, selected: 1 would no longer name
    // attraction, which is 1 in the system's list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto added = Add(c.file, system, false);
        EXPECT_EQ(added.tarnwave, 3);
        const auto entries = Entries(added.file);
        ASSERT_EQ(entries.size(), 4u);
        // Joining takes out just the backslash and the newline; the blanks on both sides of the
        // break stay, hence the long gap.
        EXPECT_EQ(entries[1], "attraction -root -mode lines\t      \t\t\t\t  -segments 200") << "its lines joined";
        EXPECT_EQ(entries[3], "tarnwave --root");
        // The newline in front lets Value find a setting on the first line. With no file there is
        // no choice to keep, and Add must not make one up.
        EXPECT_EQ(Value("\n" + added.file, "selected"), c.selected) << "attraction, if chosen, still";
    }
    // Without XScreenSaver's own list to hand, Tarnwave alone.
    EXPECT_EQ(Entries(Add("", "", false).file), std::vector<std::string>{"tarnwave --root"});
}

// The steps the README once gave: put first (which moved the chosen hack),
// or the whole list.
TEST(SaverList, TakesOutWhatEarlierStepsPutInAndMovesTheChoiceBack)
{
    // Tarnwave becomes 0 and the others move up by one, so selected: 2 now names superquadrics.
    // Once Tarnwave is out, superquadrics is 1, and the choice has to follow it there.
    std::string put_first = Settings;
    put_first.insert(put_first.find("\t\t\t\tmaze"), "  tarnwave --root \\n\\\n");
    ASSERT_EQ(Entries(put_first).front(), "tarnwave --root");
    const auto removed = Remove(put_first, "", std::nullopt);
    EXPECT_EQ(Entries(removed.file).size(), 3u);
    EXPECT_EQ(Value(removed.file, "selected"), "1") << "index 2 of the list with Tarnwave first";
    // Add must find Tarnwave anywhere in the list, not just at the end where it would put it.
    EXPECT_EQ(Add(put_first, "", false).changed, false) << "in already";

    // The list ends in a backslash and an n, as XScreenSaver separates entries, and then a real
    // newline. Taking out its one entry must leave an empty list, not bring in another.
    const std::string alone = "programs: tarnwave --root \\n\n";
    EXPECT_FALSE(Add(alone, "", false).changed);
    EXPECT_TRUE(Entries(Remove(alone, "", std::nullopt).file).empty());

    // Sharing a line with others, the list is written out anew without it.
    const auto shared = Remove("programs: maze -root \\n tarnwave --root \\n qix -root\n", "", std::nullopt);
    EXPECT_EQ(Entries(shared.file), (std::vector<std::string>{"maze -root", "qix -root"}));
    // Tarnwave is known here by its program though it is given by full path, behind a "-", a "GL:"
    // and a quoted title.
    const auto by_path =
        Remove("programs: maze -root \\n\\\n  - GL: \"Tarnwave\" /usr/libexec/xscreensaver/tarnwave --root \\n\n", "",
               std::nullopt);
    EXPECT_EQ(Entries(by_path.file), std::vector<std::string>{"maze -root"});
}

TEST(SaverList, TheOnlyOneAndBackAgain)
{
    // With the last argument true, Add also chooses Tarnwave: selected goes from 2 to 3, while
    // mode was "one" already. `before` holds the choice it replaced, which the caller has to keep
    // and pass to Remove to get it back.
    const auto only = Add(Settings, "", true);
    EXPECT_EQ(Value(only.file, "mode"), "one");
    EXPECT_EQ(Value(only.file, "selected"), "3");
    EXPECT_EQ(only.before, (Choice{"one", "2"}));
    EXPECT_FALSE(Add(only.file, "", true).changed) << "the only one already";
    EXPECT_EQ(Remove(only.file, "", only.before).file, Settings) << "the choice given back";

    // A file that had no choice gets one, and loses it again.
    const std::string unchosen = "programs: maze -root \\n\\\n\n";
    // maze is 0, so Tarnwave is chosen as 1. Both lines are new to the file, and Remove must drop
    // them whole rather than leave them empty.
    const auto chosen = Add(unchosen, "", true);
    EXPECT_EQ(Value("\n" + chosen.file, "mode"), "one");
    EXPECT_EQ(Value("\n" + chosen.file, "selected"), "1");
    EXPECT_EQ(Remove(chosen.file, "", chosen.before).file, unchosen);

    // Chosen by hand, with nothing kept to give back: XScreenSaver picks.
    const auto by_hand = Remove(only.file, "", std::nullopt);
    // After the removal the entries are 0 to 2, so the old selected: 3 would point past the end;
    // -1 names none of them.
    EXPECT_EQ(Value(by_hand.file, "mode"), "random");
    EXPECT_EQ(Value(by_hand.file, "selected"), "-1");
}

// Replaces the first `from` in `text` by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Text without `from` comes back as it was, with no error. A change to Settings or to a
    // pattern can thus turn a case into plain Settings without failing it.
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Add then Remove gives back every byte, and the choice, of files as users
// leave them: each case a change to one that xscreensaver-settings wrote.
TEST(SaverList, RemoveAfterAddGivesBackEveryByte)
{
    const std::string system = saver_list::SystemList(AppDefaults);
    // Has to match the end of the list in Settings to the byte, both blank lines included, or the
    // cases built on it would change nothing.
    const std::string list_end = "-\t\t\t\tattraction --root\t\t\t    \\n\\\n\n\n";
    // selected: 3 and 40 differ: Settings has entries 0 to 2, so 3 is the very place Tarnwave
    // takes when added, while 40 stays past the end.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"as written", Settings},
        {"no newline at the file's end", Settings.substr(0, Settings.size() - 1)},
        {"the last entry without its newline", Replaced(Settings, list_end, "-\t\t\t\tattraction --root\n\n")},
        {"the last entry without its newline, the file's last line",
         Replaced(Settings, list_end, "-\t\t\t\tattraction --root")},
        {"the last entry with its newline, the file's last line",
         Replaced(Settings, list_end, "-\t\t\t\tattraction --root \\n")},
        {"spaces after the list's last newline", Replaced(Settings, list_end, "- attraction --root \\n   \n")},
        {"an escaped backslash at the list's end", Replaced(Settings, list_end, "- attraction --root \\\\\n")},
        {"an empty mode: line", Replaced(Settings, "mode:\t\tone", "mode:")},
        {"spaces after the choice", Replaced(Settings, "selected:\t2", "selected:\t2  ")},
        {"selected: past the list's end", Replaced(Settings, "selected:\t2", "selected:\t3")},
        {"selected: far past it", Replaced(Settings, "selected:\t2", "selected:\t40")},
        {"no choice", Replaced(Replaced(Settings, "mode:\t\tone\n", ""), "selected:\t2\n", "")},
        {"no programs:", "timeout:\t0:10:00\nmode:\t\tone\nselected:\t2\n"},
        {"no programs:, nor a newline at the end", "timeout:\t0:10:00\nmode:\t\tone\nselected:\t2"},
        {"no file", ""},
        {"an empty list", "mode:\tone\nprograms:\n"},
        {"a list on one line", "programs: maze -root \\n qix -root\n"},
        {"a list on one line, no newlines", "programs: maze -root"},
        {"an entry over two lines at the end", Replaced(Settings, list_end, "- attraction \\\n --root \\n\n")},
    };
    for (const auto& c : cases)
        for (const bool only : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (only ? ", --only" : ""));
            // Add throws for a refused file, so this comes first and prints the reason.
            ASSERT_FALSE(Refused(c.file)) << *Refused(c.file);
            const auto added = Add(c.file, system, only);
            ASSERT_TRUE(added.changed);
            auto expected = Entries(c.file);
            // Such a file has no entries of its own to build on, so the expected list is taken
            // from the result; it is the check of the last entry that tests something here.
            if (c.file.find("programs:") == std::string::npos)
                expected = Entries(added.file); // XScreenSaver's own, then Tarnwave
            else
                expected.push_back("tarnwave --root");
            EXPECT_EQ(Entries(added.file), expected) << added.file;
            EXPECT_EQ(Entries(added.file).back(), "tarnwave --root") << added.file;
            // Adding again reports the choice as it stands after the first add, so equal values
            // show that it still means the same. With --only the choice is meant to change, so
            // this is left out.
            if (!only) {
                EXPECT_EQ(saver_list::Add(added.file, system, false).before, added.before) << "the choice";
            }
            // The old choice is handed back just when Add says it moved it; otherwise Remove gets
            // std::nullopt, as after a plain add.
            EXPECT_EQ(Remove(added.file, system, added.choice_moved ? std::optional(added.before) : std::nullopt).file,
                      c.file);
        }
}

// The same, for files changed at random (lines dropped, doubled or
// broken, characters taken out or put in): what is not refused comes back
// byte for byte, its entries and choice as they were while Tarnwave is in.
TEST(SaverList, RemoveAfterAddGivesBackEveryByteOfFilesChangedAtRandom)
{
    const std::string system = saver_list::SystemList(AppDefaults);
    // A fixed seed, with % in place of the library's distributions, whose results may differ
    // between implementations, makes a failing run number give the same file again.
    std::mt19937 random(6155);
    // Pieces that matter to the reading of the file: backslashes, line ends, blanks, a comment
    // sign, a second mode: line and a continued line.
    const std::string inserts[] = {"\\", "\\n", "\n", " ", "\t", "#", "mode: random\n", "\\\n"};
    int tried = 0;
    for (int run = 0; run < 20000; ++run) {
        std::string file = Settings;
        for (int change = 0, changes = 1 + static_cast<int>(random() % 3); change < changes; ++change) {
            // The position may be the very end, where erase removes nothing and insert appends;
            // one further and both would throw.
            const std::size_t at = random() % (file.size() + 1);
            switch (random() % 3) {
            case 0:
                file.erase(at, 1 + random() % 8);
                break;
            case 1:
                file.insert(at, inserts[random() % std::size(inserts)]);
                break;
            default: {
                // Finds the line that holds `at` and doubles it. In "ab\ncd\n" with `at` 4, the
                // newline before is at 2, so "cd\n" is copied from 3. Just past a final newline
                // the line is empty and nothing is added; a last line without a newline is doubled
                // on the same line.
                const auto line = file.rfind('\n', at == 0 ? 0 : at - 1);
                const auto from = line == std::string::npos ? 0 : line + 1;
                const auto to = file.find('\n', from);
                file.insert(from, file.substr(from, to == std::string::npos ? std::string::npos : to - from + 1));
            }
            }
        }
        if (Refused(file) || file.find("tarnwave") != std::string::npos) continue;
        ++tried;
        SCOPED_TRACE(testing::Message() << "run " << run << ":\n" << file);
        const auto added = Add(file, system, false);
        ASSERT_TRUE(added.changed);
        // With the list gone or empty, Add may bring in XScreenSaver's own, so the entries cannot
        // be foretold from the file; the choice and the way back are still checked.
        if (file.find("programs") != std::string::npos && Entries(file) != std::vector<std::string>{}) {
            auto expected = Entries(file);
            expected.push_back("tarnwave --root");
            ASSERT_EQ(Entries(added.file), expected) << added.file;
        }
        ASSERT_EQ(Add(added.file, system, false).before, added.before) << "the choice";
        ASSERT_EQ(Remove(added.file, system, added.choice_moved ? std::optional(added.before) : std::nullopt).file,
                  file)
            << added.file;
    }
    // Refused files are skipped, so without this a Refused that turned nearly everything away
    // would pass. More than half of the 20000 must get through.
    EXPECT_GT(tried, 10000);
}

// What XScreenSaver reads otherwise than this would, or where which line
// counts is its guess, is refused, the bad line named; nothing changes.
TEST(SaverList, FilesReadOtherwiseAreRefusedWithTheLineNamed)
{
    const struct {
        const char* what;
        std::string file;
        std::string says;
    } cases[] = {
        {"CR LF line ends", Replaced(Settings, "\n", "\r\n"), "line 1 ends in CR LF"},
        {"two lists", Settings + "programs: m6502 -root \\n\n", "it gives programs: twice (lines 5 and 12)"},
        {"two modes", Settings + "mode: random\n", "it gives mode: twice (lines 3 and 12)"},
        {"two choices", "selected: 1\nselected: 2\n", "it gives selected: twice (lines 1 and 2)"},
        {"a choice over two lines", "mode: \\\none\n", "mode: on line 1 runs on over the next line"},
        {"a last line continued", "programs: maze -root \\", "its last line ends in a backslash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto why = Refused(c.file);
        ASSERT_TRUE(why);
        // rfind from 0 can match only at the start, so `says` is the beginning of the reason and
        // the wording after it is free.
        EXPECT_EQ(why->rfind(c.says, 0), 0u) << *why;
        // Add and Remove throw rather than return the file unchanged, so a caller has to ask
        // Refused first.
        EXPECT_THROW(Add(c.file, "", true), std::invalid_argument);
        EXPECT_THROW(Remove(c.file, "", std::nullopt), std::invalid_argument);
    }
    // A list's continued lines are the list's, not a second one.
    EXPECT_FALSE(Refused("programs: \\\n  programs: \\n\n"));
}

// A choice the user made after --only is theirs: taking Tarnwave out keeps
// it, where the one --only set is given back its own.
TEST(SaverList, AChoiceMadeSinceOnlyIsKept)
{
    const auto only = Add(Settings, "", true);
    // Mode and selected are judged apart. With "random" and 3 the user's mode stays, but 3 names
    // Tarnwave and goes back to 2; with 1 the choice is another hack, and it stays.
    const struct {
        const char* what;
        std::string mode, selected;
        Choice after;
    } cases[] = {
        {"still the only one", "one", "3", Choice{"one", "2"}},
        {"random since", "random", "3", Choice{"random", "2"}},
        {"another hack since", "one", "1", Choice{"one", "1"}},
        {"blank since", "blank", "3", Choice{"blank", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Relies on Add keeping the tabs after each name as Settings has them; otherwise the
        // patterns would not match and the user's change would not be made.
        const std::string changed = Replaced(Replaced(only.file, "mode:\t\tone", "mode:\t\t" + c.mode), "selected:\t3",
                                             "selected:\t" + c.selected);
        const auto removed = Remove(changed, "", only.before);
        EXPECT_EQ((Choice{Value(removed.file, "mode"), Value(removed.file, "selected")}), c.after);
    }
}

} // namespace
