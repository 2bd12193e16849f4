// The global manager's pool allocators shared by several threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "CVAllocData.h"
#include "CVMemData.h"
#include "CVThread.h"

namespace {

const int kThreads = 4;
const int kRounds = 3000;

struct PoolArg {
    CVMemData* pool;
    CVAllocData* heap;
    int seed;
    int bad;
};

// Each thread keeps a few blocks filled with its own byte and checks them before it frees them:
// a block handed to two threads at once shows as a changed byte (or as a race under the sanitizer).
uint32_t Churn(void* p)
{
    PoolArg* a = (PoolArg*)p;
    unsigned int r = (unsigned int)a->seed;
    struct Held { unsigned char* p; size_t n; bool fromHeap; };
    std::vector<Held> held;
    for (int i = 0; i < kRounds; ++i) {
        r = r * 1103515245u + 12345u;
        if (held.size() < 8 && (r >> 16) % 3 != 0) {
            bool fromHeap = (r >> 8) % 4 == 0;
            size_t n = fromHeap ? 1 + (r >> 20) % 100 : 1 + (r >> 18) % 2500;
            unsigned char* m = (unsigned char*)(fromHeap ? a->heap->HeapAllocate(n) : a->pool->Allocate(n));
            if (!m)
                continue;  // the region may be full for a moment
            memset(m, a->seed, n);
            held.push_back({m, n, fromHeap});
        } else if (!held.empty()) {
            Held h = held[(r >> 4) % held.size()];
            for (size_t k = 0; k < h.n; ++k)
                if (h.p[k] != (unsigned char)a->seed) {
                    ++a->bad;
                    break;
                }
            if (h.fromHeap)
                a->heap->HeapDeallocate(h.p, h.n);
            else
                a->pool->Deallocate(h.p, h.n);
            for (auto& x : held)
                if (x.p == h.p) {
                    x = held.back();
                    held.pop_back();
                    break;
                }
        }
    }
    for (auto& h : held) {
        if (h.fromHeap)
            a->heap->HeapDeallocate(h.p, h.n);
        else
            a->pool->Deallocate(h.p, h.n);
    }
    return 0;
}

TEST(Pools, SharedBetweenThreads)
{
    CVMemData pool;
    CVAllocData heap;
    std::vector<unsigned char> region(64 * 1024 + 16);
    heap.AttachMemory(region.data(), region.size());
    size_t whole = heap.m_head.pNext->nSize;

    PoolArg args[kThreads];
    CVThread threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        args[i] = {&pool, &heap, 0x11 * (i + 1), 0};
        ASSERT_EQ(threads[i].CreateThread(Churn, &args[i]), 1);
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(threads[i].Join(), 1);
        EXPECT_EQ(args[i].bad, 0) << "thread " << i;
    }
    // Every region block came back and merged into one.
    ASSERT_NE(heap.m_head.pNext, nullptr);
    EXPECT_EQ(heap.m_head.pNext->pNext, nullptr);
    EXPECT_EQ(heap.m_head.pNext->nSize, whole);
}

}  // namespace
