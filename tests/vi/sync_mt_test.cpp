// Locks, events and threads, with real threads (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "CVEvent.h"
#include "CVMutex.h"
#include "CVThread.h"
#include "VTime.h"

namespace {

// Holds a lock on its own thread until told to let go.
struct Holder {
    CVMutex* lock;
    CVEvent held;     // set once the lock is taken
    CVEvent release;  // set to let it go
    Holder(CVMutex* m) : lock(m)
    {
        held.CreateEvent(1);
        release.CreateEvent(0);
    }
    static uint32_t Run(void* p)
    {
        Holder* h = (Holder*)p;
        h->lock->Lock();
        h->held.SetEvent();
        h->release.Wait();
        h->lock->Unlock();
        return 7;
    }
};

TEST(Mutex, TimeOutsAgainstALockHeldElsewhere)
{
    CVMutex m;
    ASSERT_EQ(m.Create(), 0);
    Holder h(&m);
    CVThread t;
    ASSERT_EQ(t.CreateThread(Holder::Run, &h), 1);
    ASSERT_EQ(h.held.Wait(5000), 1);

    struct { unsigned int timeout; uint32_t atLeast, below; } cases[] = {
        {0, 0, 50},      // a single try
        {25, 18, 200},   // tries at about 0, 10 and 20 ms
        {60, 50, 300},
        {0xFFFFFFFEu, 0, 50},  // other negative values also try once
    };
    for (auto& c : cases) {
        uint32_t t0 = V_GetTickCount();
        EXPECT_EQ(m.Lock(c.timeout), 0) << c.timeout;
        uint32_t took = V_GetTickCount() - t0;
        EXPECT_GE(took, c.atLeast) << c.timeout;
        EXPECT_LT(took, c.below) << c.timeout;
    }

    h.release.SetEvent();
    // Once the holder lets go, a finite wait gets the lock.
    EXPECT_EQ(m.Lock(5000), 1);
    m.Unlock();
    uint32_t code = 0;
    EXPECT_EQ(t.Join(&code), 1);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(t.Join(&code), 0);  // only once
}

TEST(Mutex, RecursionNeedsOneUnlockPerLock)
{
    CVMutex m;
    ASSERT_EQ(m.Create(), 0);
    EXPECT_EQ(m.Lock(0), 1);
    EXPECT_EQ(m.Lock(0), 1);  // held by this thread: taken at once
    EXPECT_EQ(m.Lock(), 1);
    EXPECT_NE(m.GetHandle(), nullptr);

    std::atomic<int> got{-1};
    auto probe = [&] {
        CVThread t;
        struct Arg { CVMutex* m; std::atomic<int>* got; } arg{&m, &got};
        t.CreateThread([](void* p) -> uint32_t {
            Arg* a = (Arg*)p;
            int r = a->m->Lock(0);
            if (r)
                a->m->Unlock();
            a->got->store(r);
            return 0;
        }, &arg);
        t.Join();
        return got.load();
    };
    EXPECT_EQ(m.Unlock(), 1);
    EXPECT_EQ(m.Unlock(), 1);
    EXPECT_EQ(probe(), 0);  // still held once
    EXPECT_EQ(m.Unlock(), 1);
    EXPECT_EQ(probe(), 1);  // free now
}

TEST(Mutex, ExcludesConcurrentWriters)
{
    CVMutex m;
    ASSERT_EQ(m.Create(), 0);
    struct Arg { CVMutex* m; long counter; } arg{&m, 0};
    const int kThreads = 4;
    CVThread threads[kThreads];
    for (auto& t : threads)
        ASSERT_EQ(t.CreateThread([](void* p) -> uint32_t {
            Arg* a = (Arg*)p;
            for (int i = 0; i < 20000; ++i) {
                // Mix the blocking and the polling waits.
                while (!a->m->Lock(i % 3 == 0 ? 0 : (i % 3 == 1 ? 20 : V_INFINITE))) {
                }
                a->m->Lock(0);  // recursive level
                ++a->counter;
                a->m->Unlock();
                a->m->Unlock();
            }
            return 0;
        }, &arg), 1);
    for (auto& t : threads)
        EXPECT_EQ(t.Join(), 1);
    EXPECT_EQ(arg.counter, kThreads * 20000L);
}

TEST(Event, AutomaticAndManualReset)
{
    CVEvent none;
    EXPECT_EQ(none.Wait(0), 1);  // no record: nothing to wait for
    EXPECT_EQ(none.SetEvent(), 0);
    EXPECT_EQ(none.ResetEvent(), 0);
    EXPECT_EQ(none.CloseEvent(), 0);

    CVEvent e;
    ASSERT_EQ(e.CreateEvent(0), 1);
    uint32_t t0 = V_GetTickCount();
    EXPECT_EQ(e.Wait(0), 0);
    uint32_t took = V_GetTickCount() - t0;
    EXPECT_GE(took, 9u);  // sleeps once before reporting the time-out
    EXPECT_LT(took, 200u);

    e.SetEvent();
    EXPECT_EQ(e.Wait(0), 1);
    EXPECT_EQ(e.Wait(0), 0);  // the one signal was taken
    e.SetEvent();
    e.SetEvent();
    EXPECT_EQ(e.Wait(0), 1);
    EXPECT_EQ(e.Wait(0), 1);  // signals count
    EXPECT_EQ(e.Wait(0), 0);
    e.SetEvent();
    EXPECT_EQ(e.ResetEvent(), 1);
    EXPECT_EQ(e.Wait(0), 0);

    CVEvent manual;
    ASSERT_EQ(manual.CreateEvent(1), 1);
    manual.SetEvent();
    EXPECT_EQ(manual.Wait(0), 1);
    EXPECT_EQ(manual.Wait(10), 1);  // kept
    manual.ResetEvent();
    EXPECT_EQ(manual.Wait(30), 0);
    EXPECT_NE(manual.GetHandle(), nullptr);
    EXPECT_EQ(manual.CloseEvent(), 1);
    EXPECT_EQ(manual.GetHandle(), nullptr);
}

TEST(Event, EachSignalWakesOneWaiter)
{
    CVEvent e;
    ASSERT_EQ(e.CreateEvent(0), 1);
    struct Arg { CVEvent* e; std::atomic<int> woke; } arg{&e, {0}};
    const int kWaiters = 3;
    CVThread waiters[kWaiters];
    for (auto& t : waiters)
        ASSERT_EQ(t.CreateThread([](void* p) -> uint32_t {
            Arg* a = (Arg*)p;
            uint32_t r = (uint32_t)a->e->Wait(V_INFINITE);
            a->woke.fetch_add(1);
            return r;
        }, &arg), 1);
    V_Sleep(30);
    EXPECT_EQ(arg.woke.load(), 0);
    e.SetEvent();
    e.SetEvent();
    uint32_t t0 = V_GetTickCount();
    while (arg.woke.load() < 2 && V_GetTickCount() - t0 < 5000)
        V_Sleep(1);
    V_Sleep(50);
    EXPECT_EQ(arg.woke.load(), 2);
    e.SetEvent();
    for (auto& t : waiters) {
        uint32_t code = 0;
        EXPECT_EQ(t.Join(&code), 1);
        EXPECT_EQ(code, 1u);
    }
    EXPECT_EQ(arg.woke.load(), 3);
}

TEST(Thread, OneThreadPerObject)
{
    CVThread t;
    EXPECT_EQ(t.GetHandle(), nullptr);
    EXPECT_EQ(t.Join(), 0);
    std::atomic<int> runs{0};
    VTHREAD_ROUTINE r = [](void* p) -> uint32_t {
        ((std::atomic<int>*)p)->fetch_add(1);
        return 3;
    };
    ASSERT_EQ(t.CreateThread(r, &runs, VTHREAD_CREATE_SUSPENDED), 1);  // the status takes no part
    EXPECT_NE(t.GetHandle(), nullptr);
    EXPECT_EQ(t.CreateThread(r, &runs), 0);
    uint32_t code = 0;
    EXPECT_EQ(t.Join(&code), 1);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(runs.load(), 1);  // the second call started nothing
    EXPECT_EQ(t.CreateThread(r, &runs), 0);  // not even after the first ended
    EXPECT_EQ(t.SetThreadPriority(5), 0);
    EXPECT_EQ(t.GetThreadPriority(), 1);
    EXPECT_EQ(t.CreateThread(nullptr, nullptr), 0);
}

TEST(Thread, TerminateEndsTheCallingThread)
{
    struct Arg { CVThread thread; std::atomic<int> after{0}; } arg;
    ASSERT_EQ(arg.thread.CreateThread([](void* p) -> uint32_t {
        Arg* a = (Arg*)p;
        a->thread.TerminateThread(9);
        a->after.store(1);  // never reached
        return 1;
    }, &arg), 1);
    uint32_t code = 5;
    EXPECT_EQ(arg.thread.Join(&code), 1);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(arg.after.load(), 0);
    CVThread idle;
    idle.TerminateThread(0);  // no thread: returns
}

TEST(Thread, ObjectMayGoWhileItsThreadRuns)
{
    // The engine frees thread objects without waiting; the thread keeps running on its own.
    CVEvent go, done;
    go.CreateEvent(1);
    done.CreateEvent(1);
    struct Arg { CVEvent* go; CVEvent* done; } arg{&go, &done};
    {
        CVThread t;
        ASSERT_EQ(t.CreateThread([](void* p) -> uint32_t {
            Arg* a = (Arg*)p;
            a->go->Wait();
            a->done->SetEvent();
            return 0;
        }, &arg), 1);
    }
    go.SetEvent();
    EXPECT_EQ(done.Wait(5000), 1);
    V_Sleep(20);  // let it finish before the events go
}

}  // namespace
