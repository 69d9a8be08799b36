// tarnwave-xscreensaver on a user's real files: a link followed and kept,
// owner, group and mode kept, what cannot be written refused before
// anything changes, two runs at once one after the other, and each wrong
// word or file named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Settings =
    "# XScreenSaver Preferences File\n"
    "mode:\t\tone\n"
    "selected:\t1\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\\\n"
    "\n\n";

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A home of the test's own, run in as the user it belongs to: nobody when
// the test runs as root, so that permissions count.
class SaverCommand : public testing::Test {
protected:
    void SetUp() override
    {
        char made[] = "/tmp/tarnwave-home-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        home_ = made;
        chmod(made, 0755);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(made, 65534, 65534), 0);
        }
    }
    void TearDown() override
    {
        if (!home_.empty()) fs::remove_all(home_);
    }
    void Put(const fs::path& path, const std::string& text, bool as_user = true) const
    {
        std::ofstream(path, std::ios::binary) << text;
        if (as_user && geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
    }
    // The command's status, with what it said on stdout and stderr.
    struct Said {
        int status;
        std::string out, err;
    };
    // As the home's user, or as `who` says (a setpriv command, or "" for
    // whoever the test runs as).
    Said Run(const std::string& args, const std::optional<std::string>& who = std::nullopt) const
    {
        const std::string user = who              ? *who
                                 : geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups "
                                                  : "";
        const std::string out = (home_ / "out").string(), err = (home_ / "err").string();
        const int raw = std::system((user + "env -u XDG_STATE_HOME HOME='" + home_.string() +
                                     "' " TARNWAVE_SAVER_LIST " " + args + " >" + out + " 2>" + err)
                                        .c_str());
        Said said{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return said;
    }
    fs::path File() const { return home_ / ".xscreensaver"; }

    fs::path home_;
};

TEST_F(SaverCommand, ALinkIsFollowedAndKept)
{
    fs::create_directory(home_ / "dotfiles");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((home_ / "dotfiles").c_str(), 65534, 65534), 0);
    }
    Put(home_ / "dotfiles" / "xscreensaver", Settings);
    fs::create_symlink("dotfiles/xscreensaver", File());
    ASSERT_EQ(Run("add").status, 0);
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_NE(Slurp(home_ / "dotfiles" / "xscreensaver").find("tarnwave --root"), std::string::npos);
    ASSERT_EQ(Run("remove").status, 0);
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(Slurp(home_ / "dotfiles" / "xscreensaver"), Settings);
}

TEST_F(SaverCommand, OwnerGroupAndModeAreKept)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the file another owner";
    const std::string root, member = "setpriv --reuid=nobody --regid=nogroup --groups=100 ";
    const struct {
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string who; // runs it
    } cases[] = {
        {65534, 65534, 0600, root},
        {65534, 100, 0640, root},
        {0, 100, 0604, root},
        {65534, 100, 0640, member}, // the user's own file, in a group of theirs other than their first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owner << ":" << c.group << " " << std::oct << c.mode << " by "
                                        << (c.who.empty() ? "root" : c.who));
        Put(File(), Settings, false);
        ASSERT_EQ(chown(File().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(File().c_str(), c.mode), 0);
        for (const char* step : {"add", "remove"}) {
            const auto said = Run(step, c.who);
            ASSERT_EQ(said.status, 0) << step << ": " << said.err;
            struct stat now {};
            ASSERT_EQ(stat(File().c_str(), &now), 0);
            EXPECT_EQ(now.st_uid, c.owner);
            EXPECT_EQ(now.st_gid, c.group);
            EXPECT_EQ(now.st_mode & 07777, c.mode);
        }
        EXPECT_EQ(Slurp(File()), Settings);
    }
}

// Refused, named with the real cause, and nothing changed: a read-only
// file (as cp refuses one), a state folder remove could not clear, a file
// XScreenSaver reads otherwise.
TEST_F(SaverCommand, WhatCannotBeDoneChangesNothing)
{
    Put(File(), Settings);
    ASSERT_EQ(chmod(File().c_str(), 0444), 0);
    const auto read_only = Run("add");
    EXPECT_EQ(read_only.status, 1);
    EXPECT_EQ(read_only.err, "tarnwave-xscreensaver: " + File().string() + ": cannot be written: Permission denied\n");
    EXPECT_EQ(Slurp(File()), Settings);
    ASSERT_EQ(chmod(File().c_str(), 0644), 0);

    ASSERT_EQ(Run("add --only").status, 0);
    const std::string only = Slurp(File());
    const fs::path state = home_ / ".local" / "state" / "tarnwave";
    ASSERT_TRUE(fs::exists(state / "xscreensaver-choice"));
    ASSERT_EQ(chmod(state.c_str(), 0500), 0);
    const auto kept = Run("remove");
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "tarnwave-xscreensaver: " + state.string() + ": cannot be written: Permission denied\n");
    EXPECT_EQ(Slurp(File()), only) << "the file as it was, Tarnwave and the choice in";
    ASSERT_EQ(chmod(state.c_str(), 0700), 0);
    ASSERT_EQ(Run("remove").status, 0);
    EXPECT_EQ(Slurp(File()), Settings);
    EXPECT_FALSE(fs::exists(state)) << "no empty folder left";

    std::string crlf;
    for (const char c : Settings) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Put(File(), crlf);
    const auto refused = Run("add --only");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tarnwave-xscreensaver: " + File().string() +
                               ": line 1 ends in CR LF (a Windows line end), which XScreenSaver does not read as "
                               "one; left as it is\n");
    EXPECT_EQ(Slurp(File()), crlf);
}

// add --only and remove at once, again and again: each waits its turn, so
// a last remove always gives the file back as it was.
TEST_F(SaverCommand, TwoRunsAtOnceTakeTurns)
{
    Put(File(), Settings);
    const std::string user = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string run = user + "env HOME='" + home_.string() + "' " TARNWAVE_SAVER_LIST;
    const std::string both = "(" + run + " add --only & " + run + " remove & wait) >/dev/null 2>&1";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(std::system(both.c_str()), 0);
        ASSERT_EQ(Run("remove").status, 0);
        ASSERT_EQ(Slurp(File()), Settings);
    }
}

TEST_F(SaverCommand, WordsItDoesNotTakeAreNamed)
{
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"", 2, "tarnwave-xscreensaver: say add or remove\n"},
        {"ad", 2, "tarnwave-xscreensaver: \"ad\" is not a command this takes\n"},
        {"add --onyl", 2, "tarnwave-xscreensaver: \"--onyl\" is not an option add takes (only --only)\n"},
        {"remove --only", 2, "tarnwave-xscreensaver: \"--only\" is not something remove takes here\n"},
        {"add --only x", 2, "tarnwave-xscreensaver: \"x\" is not something add takes here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto said = Run(c.args);
        EXPECT_EQ(said.status, c.status);
        EXPECT_EQ(said.err.substr(0, said.err.find('\n') + 1), c.says);
        EXPECT_FALSE(fs::exists(File()));
    }
    const auto version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarnwave-xscreensaver " TARNWAVE_VERSION "\n");
}

} // namespace
