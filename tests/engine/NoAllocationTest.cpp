// Once running, the render loop allocates nothing: every allocation of the
// process is counted while frames are being drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "MemoryTarget.h"
#include "Plasma.h"
#include "TestHost.h"

// These replace the global operators, so GCC's pairing of new with free is
// what is meant here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (counting) ++allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

TEST(RenderLoopMemory, NothingIsAllocatedPerFrame)
{
    test_host::Reset();
    // The counter itself must see an allocation.
    counting = true;
    const std::string probe(static_cast<std::size_t>(100 + allocations.load()), 'x');
    counting = false;
    ASSERT_EQ(allocations.exchange(0), 1) << probe.size();

    Plasma plasma;
    const MemoryTarget target(601, 400);
    test_host::OnEvents([&](int calls) {
        if (calls == 2) counting = true; // from the end of the first frame on
        if (calls == 50) {
            counting = false;
            plasma.Halt();
        }
    });
    plasma.Show(target.Dc(), 601, 400);
    EXPECT_EQ(allocations.load(), 0) << "over 48 frames";
    test_host::Reset();
}

} // namespace
