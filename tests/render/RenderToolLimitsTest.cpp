// tarnwave-render under the limits a system sets: an address space
// (ulimit -v), a cgroup's memory, a number of processes (ulimit -u). Many
// jobs fit what the limit leaves, with a line that says so; a render that
// cannot fit on one job is refused before it starts; threads that cannot
// be started leave the frames to those that were; never an abort.
#include <unistd.h>

#include <fstream>

#include "RenderToolFixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true; // their shadow memory takes terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

class RenderToolLimits : public RenderTool {
protected:
    // What a render with one job makes, to compare with one under a limit.
    std::string OneJob(std::vector<std::string> args, const std::string& name)
    {
        args.insert(args.end(), {"--jobs", "1", "-o", File(name).string()});
        EXPECT_EQ(Run(args).status, 0);
        return Slurp(File(name));
    }
};

TEST_F(RenderToolLimits, ManyJobsFitAnAddressSpaceLimit)
{
    if (Sanitized) GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under ulimit -v";
    const std::string limit = "prlimit --as=2000000000 ";
    for (const std::string format : {"mkv", "gif", "webp"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> args = {"--size", "60x40", "--frames", "1-300"};
        const std::string alone = OneJob(args, "alone." + format);
        auto many = args;
        many.insert(many.end(), {"--jobs", "32", "-o", File("many." + format).string()});
        const auto outcome = Run(many, limit);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.err.find(" of the 32 jobs fit the memory this process may use ("), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(" of address space, the address space left under ulimit -v); the render goes on "
                                   "with "),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
        EXPECT_TRUE(Slurp(File("many." + format)) == alone);
    }
    // FFV1 clears a packet of 148 bytes a pixel: 2.3 GB at 4808x3200.
    const auto refused =
        Run({"--size", "601x400", "--scale", "8", "--frames", "1-30", "-o", File("big.mkv").string()}, limit);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("tarnwave-render: a 4808x3200 mkv render takes about ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find(" of address space on one job, more than the "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" this process may use (the address space left under ulimit -v); "), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(File("big.mkv")));
}

// A cgroup of the test's own under the one it runs in, where cgroups can
// be made (v2's memory.max, or v1's memory controller); removed at the end.
class Cgroup {
public:
    explicit Cgroup(std::uint64_t limit)
    {
        std::ifstream membership("/proc/self/cgroup");
        std::string line, v2, v1;
        while (std::getline(membership, line)) {
            if (line.rfind("0::", 0) == 0) v2 = "/sys/fs/cgroup" + line.substr(3);
            if (const auto at = line.find(":memory:"); at != std::string::npos)
                v1 = "/sys/fs/cgroup/memory" + line.substr(at + 8);
        }
        const std::string name = "/tarnwave-render-test-" + std::to_string(getpid());
        for (const auto& [parent, limit_file] : {std::pair{v2, "memory.max"}, std::pair{v1, "memory.limit_in_bytes"}}) {
            if (parent.empty() || !fs::exists(parent + "/" + limit_file)) continue;
            std::error_code failed;
            if (!fs::create_directory(parent + name, failed)) continue;
            std::ofstream(parent + name + "/" + limit_file) << limit;
            std::ifstream written(parent + name + "/" + limit_file);
            std::uint64_t kept = 0;
            if (written >> kept && kept <= limit) {
                path_ = parent + name;
                return;
            }
            fs::remove(parent + name, failed);
        }
    }
    ~Cgroup()
    {
        std::error_code failed;
        if (!path_.empty()) fs::remove(path_, failed);
    }
    Cgroup(const Cgroup&) = delete;
    Cgroup& operator=(const Cgroup&) = delete;

    bool Made() const { return !path_.empty(); }
    // What goes before the program in the shell to run it in the cgroup.
    std::string Within() const
    {
        return "echo $$ > '" + path_ +
               "/cgroup.procs' && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8 exec ";
    }

private:
    std::string path_;
};

TEST_F(RenderToolLimits, ManyJobsFitACgroupsMemoryLimit)
{
    const Cgroup cgroup(std::uint64_t{800} << 20);
    if (!cgroup.Made()) GTEST_SKIP() << "no cgroup can be made here";
    // FFV1 at 1202x800 takes about 170 MB a job: 32 of them would be 5 GB.
    const std::vector<std::string> args = {"--size", "601x400", "--scale", "2", "--frames", "1-40"};
    const std::string alone = OneJob(args, "alone.mkv");
    auto many = args;
    many.insert(many.end(), {"--jobs", "32", "-o", File("many.mkv").string()});
    const auto outcome = Run(many, cgroup.Within());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(" of the 32 jobs fit the memory this process may use ("), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(", the room left under its cgroup's memory limit); the render goes on with "),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(Slurp(File("many.mkv")) == alone);

    const auto refused =
        Run({"--size", "601x400", "--scale", "8", "--frames", "1-30", "-o", File("big.mkv").string()}, cgroup.Within());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("tarnwave-render: a 4808x3200 mkv render takes about ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find(" on one job, more than the "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" this process may use (the room left under its cgroup's memory limit); "),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(File("big.mkv")));
}

// --memory sets the budget, and a render that would not fit it on one job
// is refused before it starts.
TEST_F(RenderToolLimits, ManyJobsFitTheMemoryAskedFor)
{
    const std::vector<std::string> args = {"--size", "601x400", "--scale", "2", "--frames", "1-20"};
    const std::string alone = OneJob(args, "alone.mkv");
    auto many = args;
    many.insert(many.end(), {"--jobs", "32", "--memory", "700M", "-o", File("many.mkv").string()});
    const auto outcome = Run(many);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err,
              "tarnwave-render: 3 of the 32 jobs fit the memory this process may use (700 MB, as "
              "--memory asks); the render goes on with 3\n");
    EXPECT_TRUE(Slurp(File("many.mkv")) == alone);

    const auto refused = Run(
        {"--size", "601x400", "--scale", "8", "--frames", "1-30", "--memory", "2G", "-o", File("big.mkv").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "tarnwave-render: a 4808x3200 mkv render takes about 2.6 GB on one job, more than the "
              "2.0 GB this process may use (as --memory asks); make a smaller picture or fewer frames\n");
    EXPECT_FALSE(fs::exists(File("big.mkv")));
}

// ulimit -u counts a user's threads too. Root is not held to it, so the tool
// runs as a user of no processes of its own, from a copy that user can
// reach, into a folder it may write.
TEST_F(RenderToolLimits, ThreadsThatCannotBeStartedLeaveTheFramesToTheRest)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as a user with no other processes";
    const fs::path tool = File("tarnwave-render");
    fs::copy_file(TARNWAVE_RENDER, tool);
    fs::permissions(dir_, fs::perms::all);
    // LeakSanitizer needs a thread of its own at the end, which the limit
    // would not give it.
    const std::string as_user =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 prlimit --nproc=2:2 "
        "setpriv --reuid=54321 --regid=54321 --clear-groups '" +
        tool.string() + "'";
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"j.gif",
         "tarnwave-render: 1 of 8 threads could be started (Resource temporarily unavailable); the render "
         "goes on with those\n"},
        {"j.apng",
         "tarnwave-render: 1 of 3 threads could be started (Resource temporarily unavailable); the render "
         "goes on with those\n"},
        {"j.mp4",
         "tarnwave-render: libx264 could not start its 8 threads; the render goes on with one\n"
         "tarnwave-render: 0 of 8 threads could be started (Resource temporarily unavailable); the render "
         "goes on with its own alone\n"},
    };
    const std::vector<std::string> args = {"--size", "60x40", "--frames", "1-30", "--scale", "1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto limited = args;
        limited.insert(limited.end(), {"--jobs", "8", "-o", File(c.file).string()});
        const auto outcome = Run(limited, "", as_user);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, c.says);
        if (std::string(c.file) != "j.mp4") {
            EXPECT_TRUE(Slurp(File(c.file)) == OneJob(args, std::string("alone-") + c.file));
        }
    }
}

} // namespace
