// Counted references released on several threads at once (as the loader thread lets go of a kept
// route while the Java thread's cache evicts it): the record's destructor runs exactly once, after
// the last reference, whichever thread holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CAppDataCache.h"
#include "CVMem.h"

namespace {

std::atomic<int> g_freed{0};

void Free(void*& data, EN_APP_RESULT_TYPE)
{
    g_freed.fetch_add(1);
    VFreeCounted(data);
    data = nullptr;
}

TEST(ResultRefs, LastReleaseOnAnyThreadFreesOnce)
{
    for (int round = 0; round < 200; ++round) {
        g_freed = 0;
        CAppDataCache cache;
        cache.SetCacheSize(1);
        ASSERT_EQ(cache.AddCacheElem(CVString("k"), VAllocCounted(1, 64), APP_RESULT_POI_LIST, Free), 1);
        CAppDataRef held;
        EN_APP_RESULT_TYPE kind;
        ASSERT_EQ(cache.FindCacheElem(CVString("k"), held, kind), 1);
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (int t = 0; t < 4; ++t) {
            CAppDataRef mine = held;
            threads.emplace_back([mine, &go]() mutable {
                while (!go.load()) {
                }
                for (int i = 0; i < 50; ++i) {
                    CAppDataRef copy = mine;
                    EXPECT_NE(copy.Get(), nullptr);
                }
                mine.Release();
            });
        }
        go = true;
        cache.AddCacheElem(CVString("newer"), VAllocCounted(1, 64), APP_RESULT_POI_LIST, Free);  // evicts "k"
        held.Release();
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(g_freed.load(), 1) << "round " << round;
        cache.Clear();
        EXPECT_EQ(g_freed.load(), 2);
    }
}

}  // namespace
