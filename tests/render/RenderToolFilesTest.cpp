// What tarnwave-render does to the files it writes when things go wrong: an
// interrupted or failed run loses nothing that was there, leaves nothing
// half made, and replacing a file keeps what the user had set up.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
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

// Whether the process has a file open in the directory: the file it
// writes, which has no name there until it is whole.
bool WritesIn(pid_t process, const fs::path& dir)
{
    std::error_code failed;
    for (fs::directory_iterator entry("/proc/" + std::to_string(process) + "/fd", failed), end; !failed && entry != end;
         entry.increment(failed)) {
        std::error_code unread;
        const fs::path to = fs::read_symlink(entry->path(), unread);
        if (!unread && to.string().rfind(dir.string() + "/", 0) == 0) return true;
    }
    return false;
}

pid_t Start(const std::vector<std::string>& args)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(TARNWAVE_RENDER)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        execv(TARNWAVE_RENDER, argv.data());
        _exit(127);
    }
    return child;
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
        const pid_t child =
            Start({"--size", "601x400", "--frames", "1-100000", "--format", "ppm", "-o", File("loop.ppm").string()});
        ASSERT_GE(child, 0);
        // Once its new file is open, the render is under way.
        for (int i = 0; i < 500 && !WritesIn(child, dir_); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(WritesIn(child, dir_));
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

namespace {

// Killed at any moment, a render leaves beside its new file no name at all,
// and the file, if named, is whole; replacing a file, it leaves the old one
// or the whole new one, and at most a whole new one under a temporary name
// for an instant, which the next run removes.
TEST_F(RenderToolFiles, KilledAtAnyMomentLeavesNothingHalfMadeInSight)
{
    std::random_device seeds;
    const unsigned seed = seeds();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const std::string format : {"gif", "mkv", "webp", "apng", "ppm"}) {
        SCOPED_TRACE(format);
        const fs::path folder = File(format);
        fs::create_directory(folder);
        const std::string out = "out." + format;
        const std::vector<std::string> args = {"--size", "120x80", "--frames", "1-120",
                                               "--jobs", "3",      "-o",       (folder / out).string()};
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(Run(args).status, 0);
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string whole = Slurp(folder / out);
        for (int kill_number = 0; kill_number < 8; ++kill_number) {
            const bool replacing = kill_number % 2;
            if (replacing)
                std::ofstream(folder / out) << "earlier";
            else
                fs::remove(folder / out);
            const auto delay = std::uniform_int_distribution<long long>(
                0, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 5 / 4)(random);
            SCOPED_TRACE("killed after " + std::to_string(delay) + " µs");
            const pid_t child = Start(args);
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            for (const auto& name : Names(folder)) {
                const std::string held = Slurp(folder / name);
                if (name == out) {
                    EXPECT_TRUE(held == whole || (replacing && held == "earlier")) << "half made";
                } else {
                    EXPECT_TRUE(replacing && name.rfind("." + out + ".partial-", 0) == 0) << name;
                    EXPECT_TRUE(held == whole) << name << " half made";
                }
            }
            if (!replacing) {
                EXPECT_LE(Names(folder).size(), 1u);
            }
            // Whatever a killed run left, the next one takes away.
            ASSERT_EQ(Run(args).status, 0);
            EXPECT_EQ(Names(folder), std::vector<std::string>{out});
        }
    }
}

// A temporary file that a dead run left (where the file system makes no
// unnamed files, or killed as it replaced the file) is removed by the next
// run to the same file; one that a live run holds, and others', stay.
TEST_F(RenderToolFiles, TemporaryFilesOfDeadRunsAreRemoved)
{
    for (const std::string name : {".out.gif.partial-dead01", ".out.gif.partial-held01", ".other.gif.partial-x"})
        std::ofstream(File(name)) << "left";
    const int held = open(File(".out.gif.partial-held01").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0); // as a live run holds its own
    const auto outcome = Run({"--size", "8x4", "--frames", "1-3", "-o", File("out.gif").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    close(held);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{".other.gif.partial-x", ".out.gif.partial-held01", "out.gif",
                                                     "stderr", "stdout"}));
}

// Several frame files never go out among an earlier sequence's: refused,
// or with --force, the earlier ones removed first, so that even a killed
// run leaves new frames alone. Files that are no frame of the pattern stay.
TEST_F(RenderToolFiles, AnEarlierSequenceIsRefusedOrReplacedWhole)
{
    const fs::path frames = File("frames");
    fs::create_directory(frames);
    const std::string pattern = (frames / "f-%03d.png").string();
    ASSERT_EQ(Run({"--size", "8x4", "--frames", "1-30", "-o", pattern}).status, 0);
    for (const std::string other : {"f-1.png", "f-01.png", "f-abc.png", "notes.txt"})
        std::ofstream(frames / other) << "other";
    const auto earlier = Names(frames);

    const auto refused = Run({"--size", "16x8", "--frames", "1-10", "-o", pattern});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tarnwave-render: " + (frames / "f-001.png").string() +
                               " and 29 more are there from an earlier sequence; --force replaces them\n");
    EXPECT_EQ(Names(frames), earlier);

    const auto forced = Run({"--size", "16x8", "--frames", "1-10", "--force", "-o", pattern});
    ASSERT_EQ(forced.status, 0) << forced.err;
    std::vector<std::string> expected = {"f-01.png", "f-1.png", "f-abc.png", "notes.txt"};
    for (int frame = 1; frame <= 10; ++frame)
        expected.push_back("f-" + std::string(frame < 10 ? "00" : "0") + std::to_string(frame) + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(frames), expected);

    // Killed on the way, a forced run leaves its own frames alone.
    const fs::path reference = File("reference");
    fs::create_directory(reference);
    ASSERT_EQ(Run({"--size", "64x40", "--frames", "1-400", "-o", (reference / "f-%03d.png").string()}).status, 0);
    const pid_t child = Start({"--size", "64x40", "--frames", "1-400", "--jobs", "2", "--force", "-o", pattern});
    ASSERT_GT(child, 0);
    // Past the ten frames there, the new run is under way.
    for (int i = 0; i < 5000 && !fs::exists(frames / "f-020.png"); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(fs::exists(frames / "f-020.png"));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (const auto& name : Names(frames))
        if (name.size() == 9 && name.rfind("f-", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[2]))) {
            EXPECT_TRUE(Slurp(frames / name) == Slurp(reference / name)) << name << " is not the new frame";
        }
}

// A FIFO no one reads yet: the render says it waits for a reader, then
// goes on once one comes.
TEST_F(RenderToolFiles, AFifoWithNoReaderIsSaidToWait)
{
    const fs::path fifo = File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string said = File("said").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        freopen(said.c_str(), "w", stderr);
        execl(TARNWAVE_RENDER, TARNWAVE_RENDER, "--size", "8x4", "--frames", "1-3", "-o", fifo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 1000 && Slurp(said).empty(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Slurp(said), "tarnwave-render: " + fifo.string() + " is a FIFO with no reader; waiting for one\n");
    const std::string read = Slurp(fifo);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read, EngineFrame(1, 8, 4) + EngineFrame(2, 8, 4) + EngineFrame(3, 8, 4));
}

} // namespace
