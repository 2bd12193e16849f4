// The scoped lock against a second thread: held for its scope, released at its end, nothing for a
// null mutex; and many threads counting under it lose no increment.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CZVMTAutoLock.h"

namespace {

int TryFromOtherThread(CVMutex& m)
{
    int got = 0;
    std::thread t([&] {
        got = m.Lock(0);
        if (got)
            m.Unlock();
    });
    t.join();
    return got;
}

TEST(ScopedLock, HoldsForItsScope)
{
    CVMutex m;
    ASSERT_EQ(m.Create(), 0);
    {
        CZVMTAutoLock lock(&m);
        EXPECT_EQ(TryFromOtherThread(m), 0);
        CZVMTAutoLock again(&m);  // recursive on the same thread
        EXPECT_EQ(TryFromOtherThread(m), 0);
    }
    EXPECT_EQ(TryFromOtherThread(m), 1);
    CZVMTAutoLock none(nullptr);
}

TEST(ScopedLock, CountersUnderItLoseNothing)
{
    CVMutex m;
    ASSERT_EQ(m.Create(), 0);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CZVMTAutoLock lock(&m);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

}  // namespace
