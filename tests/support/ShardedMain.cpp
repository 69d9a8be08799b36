// GoogleTest's main for a suite run in shards under node, where the program
// sees none of the environment's variables: --shard=I/N on the command line
// sets GoogleTest's own for this run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        int index = 0, total = 0;
        if (std::sscanf(argv[i], "--shard=%d/%d", &index, &total) == 2 && total > 0 && index >= 0 && index < total) {
            setenv("GTEST_SHARD_INDEX", std::to_string(index).c_str(), 1);
            setenv("GTEST_TOTAL_SHARDS", std::to_string(total).c_str(), 1);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
