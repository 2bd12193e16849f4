// The heap figures under allocation from many threads at once: nothing is lost or counted twice.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CVMem.h"

// Eight threads allocate, grow and free blocks through CVMem at once, each freeing what it still
// holds before it ends, so bytes and blocks in use must return to the reading taken before they
// started.
TEST(HeapUsageThreads, BalanceAfterConcurrentChurn)
{
    const CVMemUsage before = CVMem::Usage();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            std::vector<void*> held;
            for (int i = 0; i < 20000; ++i) {
                size_t size = (size_t)(16 + (i * 37 + t * 11) % 3000);
                if (i % 3 == 2 && !held.empty()) {
                    void* grown = CVMem::Reallocate(held.back(), size * 2);
                    if (grown)
                        held.back() = grown;
                } else if (void* p = CVMem::Allocate(size)) {
                    held.push_back(p);
                }
                if (held.size() > 64) {
                    CVMem::Deallocate(held.front());
                    held.erase(held.begin());
                }
            }
            for (void* p : held)
                CVMem::Deallocate(p);
        });
    for (std::thread& t : threads)
        t.join();
    const CVMemUsage after = CVMem::Usage();
    EXPECT_EQ(after.nBytesInUse, before.nBytesInUse);
    EXPECT_EQ(after.nBlocksInUse, before.nBlocksInUse);
    // Each thread allocates in the 13334 of its 20000 rounds where i % 3 is not 2, so 8 threads
    // make 106672 allocations, above the 80000 floor even if a Reallocate is not counted.
    EXPECT_GT(after.nAllocations - before.nAllocations, 8 * 10000);
    EXPECT_GE(after.nPeakBytes, before.nBytesInUse + 8 * 16);
}
