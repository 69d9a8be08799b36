// tarnwave-autostart on a user's real folder: one entry however often it
// is added, valid for desktop-file-validate and read back by GLib as the
// very program it names, tarnwave found beside it or on PATH, the user's
// own entry of the same name left alone, what cannot be written refused,
// and each wrong word named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Single quotes for sh, whatever the text.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A home of the test's own, with a tarnwave to name (a script), run in as
// the user it belongs to: nobody when the test runs as root, so that
// permissions count.
class AutostartCommand : public testing::Test {
protected:
    void SetUp() override
    {
        char made[] = "/tmp/tarnwave-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        home_ = made;
        chmod(made, 0755);
        fs::create_directories(home_ / "bin");
        Program(home_ / "bin" / "tarnwave");
        if (geteuid() == 0) {
            for (const auto& path : fs::recursive_directory_iterator(home_))
                ASSERT_EQ(lchown(path.path().c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown(made, 65534, 65534), 0);
        }
    }
    void TearDown() override
    {
        if (!home_.empty()) fs::remove_all(home_);
    }
    static void Program(const fs::path& path)
    {
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    struct Said {
        int status;
        std::string out, err;
    };
    // The command (this build's, or `command`) with `args`, PATH `path`.
    Said Run(const std::string& args, const std::string& path = "",
             const std::string& command = TARNWAVE_AUTOSTART) const
    {
        const std::string user = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
        const std::string out = (home_ / "out").string(), err = (home_ / "err").string();
        const std::string line = user + "env -u XDG_CONFIG_HOME HOME=" + Quoted(home_.string()) +
                                 " PATH=" + Quoted(path.empty() ? (home_ / "bin").string() : path) + " " +
                                 Quoted(command) + " " + args + " >" + out + " 2>" + err;
        const int raw = std::system(line.c_str());
        Said said{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return said;
    }
    fs::path Folder() const { return home_ / ".config" / "autostart"; }
    fs::path Entry(const char* what) const { return Folder() / (std::string("tarnwave-") + what + ".desktop"); }

    fs::path home_;
};

// What desktop-file-validate says of an entry: nothing, for a valid one.
std::string Validated(const fs::path& entry)
{
    const fs::path said = entry.string() + ".said";
    std::system(("desktop-file-validate " + Quoted(entry.string()) + " >" + Quoted(said.string()) + " 2>&1").c_str());
    std::string text = Slurp(said);
    fs::remove(said);
    return text;
}

// The entry's command as a session runs it: its Exec line read by GLib's
// key files, split into words as GLib's launcher splits it, and each %%
// made one % (the field codes' expansion), one word a line.
std::string Launched(const fs::path& entry)
{
    const fs::path said = entry.string() + ".words";
    const std::string script =
        "import sys\n"
        "from gi.repository import GLib\n"
        "entry = GLib.KeyFile()\n"
        "entry.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
        "words = GLib.shell_parse_argv(entry.get_string('Desktop Entry', 'Exec'))[1]\n"
        "print('\\n'.join(word.replace('%%', '%') for word in words))\n";
    std::system(("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(entry.string()) + " >" + Quoted(said.string()) +
                 " 2>&1")
                    .c_str());
    std::string text = Slurp(said);
    fs::remove(said);
    return text;
}

TEST_F(AutostartCommand, OneEntryEachValidAndKeptUpToDate)
{
    const std::string tarnwave = (home_ / "bin" / "tarnwave").string();
    auto said = Run("add saver --idle 60");
    ASSERT_EQ(said.status, 0) << said.err;
    EXPECT_EQ(said.out,
              "tarnwave-autostart: the screensaver starts with your session from your next login, after 60 "
              "seconds idle (" +
                  Entry("saver").string() + ")\n");
    const std::string first = Slurp(Entry("saver"));
    for (const char* line :
         {"Type=Application\n", "X-GNOME-Autostart-enabled=true\n", "NoDisplay=true\n", "X-Tarnwave-Autostart=saver\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line << first;
    EXPECT_NE(first.find("\nExec=" + tarnwave + " --saver --idle 60\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("OnlyShowIn"), std::string::npos);
    EXPECT_EQ(Validated(Entry("saver")), "");
    EXPECT_EQ(Launched(Entry("saver")), tarnwave + "\n--saver\n--idle\n60\n");
    struct stat info {};
    ASSERT_EQ(stat(Entry("saver").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644U);

    said = Run("add saver --idle 60");
    EXPECT_EQ(said.status, 0);
    EXPECT_NE(said.out.find("starts with your session already, after 60 seconds idle"), std::string::npos) << said.out;
    EXPECT_EQ(Slurp(Entry("saver")), first);

    // Another idle time: the one entry, brought up to date, its mode kept.
    ASSERT_EQ(chmod(Entry("saver").c_str(), 0600), 0);
    said = Run("add saver");
    EXPECT_EQ(said.status, 0);
    EXPECT_NE(said.out.find("after 180 seconds idle (" + Entry("saver").string() + ", updated)"), std::string::npos)
        << said.out;
    EXPECT_EQ(Launched(Entry("saver")), tarnwave + "\n--saver\n--idle\n180\n");
    ASSERT_EQ(stat(Entry("saver").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);

    ASSERT_EQ(Run("add background").status, 0);
    EXPECT_EQ(Validated(Entry("background")), "");
    EXPECT_EQ(Launched(Entry("background")), tarnwave + "\n--background\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);

    for (const char* what : {"saver", "background"}) {
        SCOPED_TRACE(what);
        said = Run(std::string("remove ") + what);
        EXPECT_EQ(said.status, 0);
        EXPECT_NE(said.out.find("no longer starts with your session"), std::string::npos) << said.out;
        EXPECT_FALSE(fs::exists(Entry(what)));
        said = Run(std::string("remove ") + what);
        EXPECT_EQ(said.status, 0);
        EXPECT_NE(said.out.find("did not start with your session; nothing to remove"), std::string::npos) << said.out;
    }
}

// Beside the command first (a folder whose name needs every kind of
// quoting an Exec line has), then on PATH, else refused with nothing
// written.
TEST_F(AutostartCommand, TarnwaveIsNamedWhereItIsInstalled)
{
    const fs::path odd = home_ / "a dir $HOME `x` \"q\" \\b 100%' #;";
    const fs::path lone = home_ / "lone";
    for (const auto& folder : {odd, lone}) {
        fs::create_directories(folder);
        fs::copy_file(TARNWAVE_AUTOSTART, folder / "tarnwave-autostart");
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown((folder / "tarnwave-autostart").c_str(), 65534, 65534), 0);
        }
    }
    Program(odd / "tarnwave");
    const struct {
        const char* where;
        fs::path command;
        std::string path;
        std::string named; // empty: refused
    } cases[] = {
        {"beside it", odd / "tarnwave-autostart", "/usr/bin:/bin", (odd / "tarnwave").string()},
        {"on PATH", lone / "tarnwave-autostart", "relative:/nonexistent:" + (home_ / "bin").string(),
         (home_ / "bin" / "tarnwave").string()},
        {"nowhere", lone / "tarnwave-autostart", "/nonexistent", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto said = Run("add saver --idle 5", c.path, c.command.string());
        if (c.named.empty()) {
            EXPECT_EQ(said.status, 1);
            EXPECT_EQ(said.err,
                      "tarnwave-autostart: tarnwave is neither beside this command nor on PATH; install it first\n");
            EXPECT_FALSE(fs::exists(Entry("saver")));
            continue;
        }
        ASSERT_EQ(said.status, 0) << said.err;
        EXPECT_EQ(Validated(Entry("saver")), "") << Slurp(Entry("saver"));
        EXPECT_EQ(Launched(Entry("saver")), c.named + "\n--saver\n--idle\n5\n") << Slurp(Entry("saver"));
        fs::remove(Entry("saver"));
    }
}

// An entry of the same name the user made is theirs: neither add nor
// remove touches it. A folder that cannot be written is refused, named.
TEST_F(AutostartCommand, WhatIsNotOursOrCannotBeWrittenIsLeftAsItWas)
{
    fs::create_directories(Folder());
    const std::string theirs = "[Desktop Entry]\nType=Application\nName=Mine\nExec=tarnwave --saver --idle 1\n";
    std::ofstream(Entry("saver")) << theirs;
    if (geteuid() == 0) {
        for (const auto& path : {home_ / ".config", Folder(), Entry("saver")})
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    const std::string refused = "tarnwave-autostart: " + Entry("saver").string() +
                                ": is not an entry this command wrote (it has no X-Tarnwave-Autostart line): yours, "
                                "left as it is\n";
    for (const char* step : {"add saver", "remove saver"}) {
        SCOPED_TRACE(step);
        const auto said = Run(step);
        EXPECT_EQ(said.status, 1);
        EXPECT_EQ(said.err, refused);
        EXPECT_EQ(Slurp(Entry("saver")), theirs);
    }
    ASSERT_EQ(chmod(Folder().c_str(), 0500), 0);
    const auto said = Run("add background");
    EXPECT_EQ(said.status, 1);
    EXPECT_EQ(said.err, "tarnwave-autostart: " + Folder().string() + ": cannot hold a new file: Permission denied\n");
    EXPECT_FALSE(fs::exists(Entry("background")));
    ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
}

TEST_F(AutostartCommand, WordsItDoesNotTakeAreNamed)
{
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"", "say add or remove"},
        {"ad saver", "\"ad\" is not a command this takes"},
        {"add", "say what to add: saver or background"},
        {"remove screensaver", "\"screensaver\" is not something to remove (saver or background)"},
        {"add saver --idle", "--idle wants a number of seconds"},
        {"add saver --idle 0", "--idle takes whole seconds from 1 to 86400, not \"0\""},
        {"add saver --idle -5", "--idle takes whole seconds from 1 to 86400, not \"-5\""},
        {"add saver --idle 5s", "--idle takes whole seconds from 1 to 86400, not \"5s\""},
        {"add saver --idle 86401", "--idle takes whole seconds from 1 to 86400, not \"86401\""},
        {"add saver --idle 99999999999999999999",
         "--idle takes whole seconds from 1 to 86400, not \"99999999999999999999\""},
        {"add saver --idel 5", "\"--idel\" is not an option add saver takes (only --idle)"},
        {"add background --idle 5", "\"--idle\" is not something add background takes"},
        {"remove saver --idle 5", "\"--idle\" is not something remove saver takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto said = Run(c.args);
        EXPECT_EQ(said.status, 2);
        EXPECT_EQ(said.err.substr(0, said.err.find('\n') + 1), "tarnwave-autostart: " + c.says + "\n");
        EXPECT_FALSE(fs::exists(home_ / ".config"));
    }
    const auto version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarnwave-autostart " TARNWAVE_VERSION "\n");
}

} // namespace
