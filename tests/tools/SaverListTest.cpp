// Tarnwave into a ~/.xscreensaver's list and out again, as text: the chosen
// hack stays chosen, nothing is added twice, and taking it out gives the
// file back.
#include <gtest/gtest.h>

#include "SaverList.h"

namespace {

using saver_list::Add;
using saver_list::Choice;
using saver_list::Entries;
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

std::string Value(const std::string& file, const std::string& name)
{
    const auto at = file.find("\n" + name + ":");
    if (at == std::string::npos) return "";
    const auto from = file.find_first_not_of(" \t", at + name.size() + 2);
    return file.substr(from, file.find('\n', from) - from);
}

TEST(SaverList, AddsAtTheEndKeepingTheChoiceOnceAndRemovesToTheSameFile)
{
    const auto added = Add(Settings, "", false);
    ASSERT_TRUE(added.changed);
    EXPECT_EQ(added.tarnwave, 3);
    EXPECT_EQ(Entries(added.file), (std::vector<std::string>{"maze --root", "GL: \t\t\t\tsuperquadrics --root",
                                                             "-\t\t\t\tattraction --root", "tarnwave --root"}));
    EXPECT_EQ(Value(added.file, "mode"), "one");
    EXPECT_EQ(Value(added.file, "selected"), "2") << "attraction, still";
    EXPECT_NE(added.file.find("\npointerHysteresis:\t10\n"), std::string::npos) << "the rest as it was";

    const auto again = Add(added.file, "", false);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.file, added.file);
    EXPECT_EQ(again.tarnwave, 3);

    const auto removed = Remove(added.file, std::nullopt);
    EXPECT_TRUE(removed.changed);
    EXPECT_EQ(removed.file, Settings);
    EXPECT_FALSE(Remove(Settings, std::nullopt).changed);
}

TEST(SaverList, WithNoListOfItsOwnXScreenSaversComesFirst)
{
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto added = Add(c.file, system, false);
        EXPECT_EQ(added.tarnwave, 3);
        const auto entries = Entries(added.file);
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[1], "attraction -root -mode lines\t      \t\t\t\t  -segments 200") << "its lines joined";
        EXPECT_EQ(entries[3], "tarnwave --root");
        EXPECT_EQ(Value("\n" + added.file, "selected"), c.selected) << "attraction, if chosen, still";
    }
    // Without XScreenSaver's own list to hand, Tarnwave alone.
    EXPECT_EQ(Entries(Add("", "", false).file), std::vector<std::string>{"tarnwave --root"});
}

// The steps the README once gave: put first (which moved the chosen hack),
// or the whole list.
TEST(SaverList, TakesOutWhatEarlierStepsPutInAndMovesTheChoiceBack)
{
    std::string put_first = Settings;
    put_first.insert(put_first.find("\t\t\t\tmaze"), "  tarnwave --root \\n\\\n");
    ASSERT_EQ(Entries(put_first).front(), "tarnwave --root");
    const auto removed = Remove(put_first, std::nullopt);
    EXPECT_EQ(Entries(removed.file).size(), 3u);
    EXPECT_EQ(Value(removed.file, "selected"), "1") << "index 2 of the list with Tarnwave first";
    EXPECT_EQ(Add(put_first, "", false).changed, false) << "in already";

    const std::string alone = "programs: tarnwave --root \\n\n";
    EXPECT_FALSE(Add(alone, "", false).changed);
    EXPECT_TRUE(Entries(Remove(alone, std::nullopt).file).empty());

    // Sharing a line with others, the list is written out anew without it.
    const auto shared = Remove("programs: maze -root \\n tarnwave --root \\n qix -root\n", std::nullopt);
    EXPECT_EQ(Entries(shared.file), (std::vector<std::string>{"maze -root", "qix -root"}));
    const auto by_path =
        Remove("programs: maze -root \\n\\\n  - GL: \"Tarnwave\" /usr/libexec/xscreensaver/tarnwave --root \\n\n",
               std::nullopt);
    EXPECT_EQ(Entries(by_path.file), std::vector<std::string>{"maze -root"});
}

TEST(SaverList, TheOnlyOneAndBackAgain)
{
    const auto only = Add(Settings, "", true);
    EXPECT_EQ(Value(only.file, "mode"), "one");
    EXPECT_EQ(Value(only.file, "selected"), "3");
    EXPECT_EQ(only.before, (Choice{"one", "2"}));
    EXPECT_FALSE(Add(only.file, "", true).changed) << "the only one already";
    EXPECT_EQ(Remove(only.file, only.before).file, Settings) << "the choice given back";

    // A file that had no choice gets one, and loses it again.
    const std::string unchosen = "programs: maze -root \\n\\\n\n";
    const auto chosen = Add(unchosen, "", true);
    EXPECT_EQ(Value("\n" + chosen.file, "mode"), "one");
    EXPECT_EQ(Value("\n" + chosen.file, "selected"), "1");
    EXPECT_EQ(Remove(chosen.file, chosen.before).file, unchosen);

    // Chosen by hand, with nothing kept to give back: XScreenSaver picks.
    const auto by_hand = Remove(only.file, std::nullopt);
    EXPECT_EQ(Value(by_hand.file, "mode"), "random");
    EXPECT_EQ(Value(by_hand.file, "selected"), "-1");
}

} // namespace
