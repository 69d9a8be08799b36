// What tarnwave-render does to the files it writes when things go wrong: an
// interrupted or failed run loses nothing that was there, leaves nothing
// half made, and replacing a file keeps what the user had set up.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "RenderToolFixture.h"

namespace {

using namespace std::chrono_literals;

bool HoldsTemporaryFile(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".partial") != std::string::npos) return true;
    return false;
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using RenderToolFiles = RenderTool;

TEST_F(RenderToolFiles, InterruptedRenderLeavesNothingBehindAndEndsByItsSignal)
{
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        {
            std::ofstream(File("loop.ppm")) << "earlier";
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string out = File("loop.ppm").string();
            freopen("/dev/null", "w", stderr);
            execl(TARNWAVE_RENDER, TARNWAVE_RENDER, "--size", "601x400", "--frames", "1-100000", "--format", "ppm",
                  "-o", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once its temporary file is there, the render is under way.
        for (int i = 0; i < 500 && !HoldsTemporaryFile(dir_); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(HoldsTemporaryFile(dir_));
        kill(child, stop);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Ended by the signal itself, which a shell reports as 128 + its number.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), stop);
        EXPECT_EQ(Names(dir_), (std::vector<std::string>{"loop.ppm"}));
        EXPECT_EQ(Slurp(File("loop.ppm")), "earlier");
    }
    // As a shell sees it.
    const std::string script = "'" TARNWAVE_RENDER "' --size 601x400 --frames 1-100000 -o '" + File("x").string() +
                               "' & sleep 0.3; kill -TERM $!; wait $!; exit $?";
    const int raw = std::system(script.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
    EXPECT_FALSE(HoldsTemporaryFile(dir_));
}

TEST_F(RenderToolFiles, FailedRunNeverDestroysAFileThatWasThere)
{
    struct {
        std::vector<std::string> args;
        std::string message;
        bool whole_frames_first; // then a new file keeps them
    } const cases[] = {
        {{"--size", "2000x1000", "--phase", "1", "--format", "ppm"}, "phase 1: Subscript out of range", false},
        {{"--size", "1328x1", "--frames", "720-730"}, "frame 722: Subscript out of range", true},
        {{"--size", "1x1026", "--frames", "700-800", "--format", "ppm"}, "frame 723: Subscript out of range", true},
        {{"--size", "1x1026", "--frames", "723-800"}, "frame 723: Subscript out of range", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        {
            std::ofstream(File("good")) << "a good render";
        }
        auto args = c.args;
        args.insert(args.end(), {"-o", File("good").string()});
        const auto outcome = Run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(Failure(outcome.err), "tarnwave-render: " + c.message + "\n");
        EXPECT_EQ(Slurp(File("good")), "a good render");

        // A new file is made only where a whole frame came before the failure.
        fs::remove(File("good"));
        EXPECT_EQ(Run(args).status, 1);
        EXPECT_EQ(fs::exists(File("good")), c.whole_frames_first);
    }
}

TEST_F(RenderToolFiles, RunFailingBeforeItsFirstFrameSaysWhere)
{
    // A run of the render loop meets every frame before A on its way there.
    struct {
        std::string size, frames;
        int status;
        std::string err;
    } const cases[] = {
        {"1328x1", "724-730", 1, "tarnwave-render: frame 722: Subscript out of range\n"},
        {"1x1026", "1000-1001", 1, "tarnwave-render: frame 723: Subscript out of range\n"},
        {"1327x652", "60-61", 1, "tarnwave-render: frame 50: Subscript out of range\n"},
        {"1328x1", "722-722", 1, "tarnwave-render: frame 722: Subscript out of range\n"},
        {"1327x1", "2000000000-2000000000", 0, ""},
        {"601x400", "723-724", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size + " " + c.frames);
        const auto outcome = Run({"--size", c.size, "--frames", c.frames, "-o", File("out").string()});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(Failure(outcome.err), c.err);
        EXPECT_EQ(fs::exists(File("out")), c.status == 0);
    }
}

TEST_F(RenderToolFiles, ReplacingAFileKeepsItsModeAndItsLinks)
{
    {
        std::ofstream(File("private")) << "old";
    }
    fs::permissions(File("private"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(Run({"--size", "4x4", "--phase", "1", "-o", File("private").string()}).status, 0);
    EXPECT_EQ(fs::status(File("private")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Slurp(File("private")), EngineFrame(1, 4, 4));

    // A link, relative, into another directory, and one whose file is not there yet.
    fs::create_directories(File("elsewhere"));
    {
        std::ofstream(File("elsewhere/target")) << "old";
    }
    fs::create_symlink("elsewhere/target", File("link"));
    fs::create_symlink("elsewhere/new", File("dangling"));
    for (const std::string link : {"link", "dangling"}) {
        SCOPED_TRACE(link);
        const auto outcome = Run({"--size", "4x4", "--phase", "2", "-o", File(link).string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(fs::is_symlink(File(link)));
        EXPECT_EQ(Slurp(File(link)), EngineFrame(2, 4, 4));
    }
    EXPECT_EQ(Names(File("elsewhere")), (std::vector<std::string>{"new", "target"}));
}

// Every name the file system takes, up to its longest, new or replaced;
// nothing left beside it.
TEST_F(RenderToolFiles, TheLongestNamesAreWrittenToo)
{
    fs::create_directories(File("long"));
    for (const std::size_t length : {200u, 240u, 247u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = "long/" + std::string(length, 'n');
        for (const int phase : {1, 2}) { // new, then replaced
            const auto outcome = Run({"--size", "4x4", "--phase", std::to_string(phase), "-o", File(name).string()});
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(Slurp(File(name)), EngineFrame(phase, 4, 4));
        }
        EXPECT_EQ(Names(File("long")), std::vector<std::string>{std::string(length, 'n')});
        fs::remove(File(name));
    }
}

// Links that lead round in a loop lead to no file: an error, and the links
// stay as they were.
TEST_F(RenderToolFiles, LinksInALoopAreAnErrorAndStay)
{
    fs::create_directories(File("loop"));
    fs::create_symlink("b", File("loop/a"));
    fs::create_symlink("a", File("loop/b"));
    const auto outcome = Run({"--size", "4x4", "--phase", "1", "-o", File("loop/a").string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tarnwave-render: " + File("loop/a").string() + ": Too many levels of symbolic links\n");
    EXPECT_EQ(fs::read_symlink(File("loop/a")), "b");
    EXPECT_EQ(fs::read_symlink(File("loop/b")), "a");
    EXPECT_EQ(Names(File("loop")), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RenderToolFiles, DirectoryThatCannotBeWrittenIsNamed)
{
    // Root writes anywhere, so then the tool runs as nobody, from a copy that
    // nobody can reach; the directory stays root's own.
    fs::create_directories(File("locked"));
    std::string as_user;
    fs::path tool = TARNWAVE_RENDER;
    if (geteuid() == 0) {
        tool = File("tarnwave-render");
        fs::copy_file(TARNWAVE_RENDER, tool);
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    } else {
        fs::permissions(File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string command = as_user + "'" + tool.string() + "' --size 4x4 --phase 1 -o '" +
                                File("locked/out").string() + "' 2>'" + File("err").string() + "'";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(Slurp(File("err")),
              "tarnwave-render: cannot write a file in " + File("locked").string() + ": Permission denied\n");
    EXPECT_TRUE(fs::is_empty(File("locked")));
    fs::permissions(File("locked"), fs::perms::owner_all);
}

// As cp and a shell's > treat files: one the user may not write is left
// as it is, and one in a sticky directory that only its owner may replace
// is refused before the render, not after it; nothing is made either way.
TEST_F(RenderToolFiles, AFileTheUserMayNotReplaceIsLeftBeforeTheRender)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user and to own the files";
    const fs::path tool = File("tarnwave-render");
    fs::copy_file(TARNWAVE_RENDER, tool);
    fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit); // as /tmp is
    const struct {
        const char* name;
        fs::perms mode;
        const char* why;
    } cases[] = {
        {"keep.gif", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, "Permission denied"},
        {"theirs.gif", fs::perms::all, "Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path kept = File(c.name);
        std::ofstream(kept) << "root's";
        fs::permissions(kept, c.mode);
        const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups '" + tool.string() +
                                    "' --size 64x48 --frames 1-200 -o '" + kept.string() + "' 2>'" +
                                    File("err").string() + "'";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(Slurp(File("err")), "tarnwave-render: " + kept.string() + ": " + c.why + "\n");
        EXPECT_EQ(Slurp(kept), "root's");
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    }
}

TEST_F(RenderToolFiles, ArgumentsEchoedAreEscapedAndCut)
{
    const auto escaped = Run({"--size", "4x4", "--phase", "1\x1b[2J\nforged line", "-o", File("out").string()});
    EXPECT_EQ(escaped.status, 2);
    EXPECT_NE(escaped.err.find("not \"1\\x1B[2J\\nforged line\""), std::string::npos) << escaped.err;
    EXPECT_EQ(escaped.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(escaped.err.find('\n'), escaped.err.size() - 1) << "one line";

    const auto long_one = Run({"--size", "4x4", "--phase", "1", "--" + std::string(100000, 'z'), "-o", "-"});
    EXPECT_EQ(long_one.status, 2);
    EXPECT_LT(long_one.err.find("; usage: "), 230u) << "the argument cut: " << long_one.err;
    EXPECT_NE(long_one.err.find("zzz...zzz"), std::string::npos) << long_one.err;

    // A file name in a write error is shown the same way.
    const auto missing = Run({"--size", "4x4", "--phase", "1", "-o", File("no\tsuch/out").string()});
    EXPECT_EQ(missing.err, "tarnwave-render: " + dir_.string() + "/no\\tsuch/out: No such file or directory\n");
}

} // namespace
