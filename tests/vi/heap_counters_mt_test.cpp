// The heap counters under threads: each thread counts in a block of its own and under its kind;
// a reading sums them exactly once the threads are quiet, and blocks of ended threads are taken
// over without losing their counts.
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdint.h>

#include <thread>
#include <vector>

#include "CVMem.h"

namespace {

TEST(HeapCounters, ThreadKindsCountWhereTheyAllocate)
{
    tagVMemUsage before = VMemRead(g_VMemCounters);
    void* p = nullptr;
    std::thread loader([&] {
        CVMemThreadKind kind(VMEM_THREAD_LOADER);
        p = CVMem::Allocate(4000);
        {
            CVMemThreadKind inner(VMEM_THREAD_GL);
            CVMem::Deallocate(CVMem::Allocate(1000));
        }
        CVMem::Deallocate(CVMem::Allocate(2000));  // back to the loader once the inner kind ends
    });
    loader.join();
    CVMem::Deallocate(p);  // a block made on the loader thread, freed on the caller's
    tagVMemUsage after = VMemRead(g_VMemCounters);
    int64_t loaderNet = (after.allocated[VMEM_THREAD_LOADER] - before.allocated[VMEM_THREAD_LOADER]) -
                        (after.freed[VMEM_THREAD_LOADER] - before.freed[VMEM_THREAD_LOADER]);
    int64_t callerNet = (after.allocated[VMEM_THREAD_CALLER] - before.allocated[VMEM_THREAD_CALLER]) -
                        (after.freed[VMEM_THREAD_CALLER] - before.freed[VMEM_THREAD_CALLER]);
    EXPECT_GE(loaderNet, 4000);
    EXPECT_EQ(callerNet, -loaderNet);
    EXPECT_GE(after.allocated[VMEM_THREAD_GL] - before.allocated[VMEM_THREAD_GL], 1000);
    EXPECT_EQ(after.allocated[VMEM_THREAD_GL] - before.allocated[VMEM_THREAD_GL],
              after.freed[VMEM_THREAD_GL] - before.freed[VMEM_THREAD_GL]);
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_STREQ(VMemThreadName(VMEM_THREAD_SOCKET), "socket");
}

// Threads that allocate and free at once, each keeping some blocks, some handed to another thread
// to free: the figures add up exactly, and the peak is at least the highest level every thread held
// together.
TEST(HeapCounters, ConcurrentThreadsAddUpExactly)
{
    const int kThreads = 4, kRounds = 20000;
    tagVMemUsage before = VMemRead(g_VMemCounters);
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CVMemThreadKind kind((EVMemThread)(VMEM_THREAD_GL + t % 4));
            for (int i = 0; i < kRounds; ++i) {
                void* p = CVMem::Allocate((size_t)(16 + (i * 37 + t) % 3000));
                if (i % 100 == 0)
                    kept[t].push_back(p);
                else
                    CVMem::Deallocate(p);
            }
        });
    for (std::thread& t : threads)
        t.join();
    tagVMemUsage held = VMemRead(g_VMemCounters);
    int64_t keptBytes = 0;
    for (auto& list : kept)
        for (void* p : list)
            keptBytes += (int64_t)malloc_usable_size(p);
    EXPECT_EQ(held.inUse - before.inUse, keptBytes);
    EXPECT_EQ(held.allocations - before.allocations, (uint64_t)(kThreads * kRounds));
    EXPECT_GE(held.peak - before.inUse, keptBytes);

    // Freed here, on the caller's thread; a new thread takes over an ended one's block.
    for (auto& list : kept)
        for (void* p : list)
            CVMem::Deallocate(p);
    std::thread([] { CVMem::Deallocate(CVMem::Allocate(100)); }).join();
    tagVMemUsage after = VMemRead(g_VMemCounters);
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.allocations - after.frees, before.allocations - before.frees);
}

}  // namespace
