// The per-thread count of held engine locks and the two message calls into Java that check it: the
// count follows every Lock and Unlock of the calling thread only, a message call made with a lock
// held reaches the hook (also when a test's sink takes it in Java's place), posts made under a held-back scope go out after it, and the socket thread's
// callbacks (which run under the manager's lock) post nothing to Java until the lock is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CVMainGlobalMan.h"
#include "CVMutex.h"
#include "CVSocket.h"
#include "CVSocketMan.h"
#include "CVWnd.h"
#include "VJavaCall.h"

namespace {

std::atomic<int> g_hookCalls{0};
std::atomic<int> g_hookMessage{0};
std::atomic<int> g_hookHeld{0};
std::atomic<int> g_sinkPosts{0};

void RecordHook(int message, int held)
{
    g_hookMessage = message;
    g_hookHeld = held;
    ++g_hookCalls;
}

class HookScope {
public:
    HookScope()
    {
        g_hookCalls = 0;
        g_hookMessage = 0;
        g_hookHeld = 0;
        JNI_SetHeldLockHook(&RecordHook);
    }
    ~HookScope() { JNI_SetHeldLockHook(nullptr); }
};

TEST(HeldLocks, CountFollowsTheCallingThreadsLockLevels)
{
    CVMutex a, b;
    a.Create();
    b.Create();
    EXPECT_EQ(CVMutex::HeldByThisThread(), 0);
    a.Lock();
    a.Lock();  // recursive: two levels
    b.Lock(0);
    EXPECT_EQ(CVMutex::HeldByThisThread(), 3);

    int otherSaw = -1, otherTry = -1, otherAfterFailedTry = -1;
    std::thread other([&] {
        otherSaw = CVMutex::HeldByThisThread();
        otherTry = a.Lock(0);  // held here: the try fails and counts nothing
        otherAfterFailedTry = CVMutex::HeldByThisThread();
    });
    other.join();
    EXPECT_EQ(otherSaw, 0);
    EXPECT_EQ(otherTry, 0);
    EXPECT_EQ(otherAfterFailedTry, 0);

    b.Unlock();
    a.Unlock();
    EXPECT_EQ(CVMutex::HeldByThisThread(), 1);
    a.Unlock();
    EXPECT_EQ(CVMutex::HeldByThisThread(), 0);
}

TEST(HeldLocks, AMessageCallWithALockHeldReachesTheHook)
{
    HookScope hook;
    CVMutex m;
    m.Create();
    JNI_callBackProc(33, 0, 0);
    JNI_MsgcallBackProc(1, 1100, 0, 0);
    EXPECT_EQ(g_hookCalls.load(), 0);

    m.Lock();
    JNI_callBackProc(39, 1, 0);
    EXPECT_EQ(g_hookCalls.load(), 1);
    EXPECT_EQ(g_hookMessage.load(), 39);
    EXPECT_EQ(g_hookHeld.load(), 1);
    JNI_MsgcallBackProc(1, 65289, 11, 0);
    EXPECT_EQ(g_hookCalls.load(), 2);
    EXPECT_EQ(g_hookMessage.load(), 65289);
    m.Unlock();
}

TEST(HeldLocks, PostsUnderAHeldBackScopeGoOutWhenItEnds)
{
    HookScope hook;
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, nullptr, nullptr, 0, nullptr), 1);
    CVMutex m;
    m.Create();
    {
        CVPostLater later;
        m.Lock();
        {
            CVPostLater inner;  // nested: only the outer scope posts
            EXPECT_EQ(wnd.PostMessage(EMSGTYPE_ENGINE, 1003, 0, 7), 1);
        }
        EXPECT_EQ(wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0), 1);
        m.Unlock();
        EXPECT_EQ(g_hookCalls.load(), 0);
    }
    EXPECT_EQ(g_hookCalls.load(), 0);  // posted after the unlock

    // Without a scope the same post under the lock is a fault the hook hears of.
    m.Lock();
    wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0);
    m.Unlock();
    EXPECT_EQ(g_hookCalls.load(), 1);
}

void CountingSink(EMSGTYPE, unsigned int, unsigned int, int32_t) { ++g_sinkPosts; }

TEST(HeldLocks, APostTakenByTheSinkIsCheckedAsAJavaCallIs)
{
    HookScope hook;
    g_sinkPosts = 0;
    CVWnd::SetPostSink(&CountingSink);
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, nullptr, nullptr, 0, nullptr), 1);
    CVMutex m;
    m.Create();
    wnd.PostMessage(EMSGTYPE_UI, 39, 1, 0);
    EXPECT_EQ(g_hookCalls.load(), 0);
    {
        CVPostLater later;
        m.Lock();
        wnd.PostMessage(EMSGTYPE_ENGINE, 1003, 0, 7);
        m.Unlock();
    }
    EXPECT_EQ(g_hookCalls.load(), 0);
    m.Lock();
    wnd.PostMessage(EMSGTYPE_ENGINE, 1003, 0, 7);
    m.Unlock();
    CVWnd::SetPostSink(nullptr);
    EXPECT_EQ(g_sinkPosts.load(), 3);
    EXPECT_EQ(g_hookCalls.load(), 1);
    EXPECT_EQ(g_hookMessage.load(), 1003);
    EXPECT_EQ(g_hookHeld.load(), 1);
}

struct Poster {
    CVSocket sock;
    std::atomic<int> tasks{0};
    std::atomic<bool> direct{false};  // call Java directly instead of posting through the window
    static int OnTask(void* owner)
    {
        Poster* p = (Poster*)owner;
        if (p->direct)
            JNI_MsgcallBackProc(1, 1003, 0, 1);
        else
            GetGlobalMan()->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, 1003, 0, 1);
        ++p->tasks;
        return 0;
    }
};

void WaitTasks(Poster& p, int atLeast)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p.tasks.load() < atLeast && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(p.tasks.load(), atLeast);
}

TEST(HeldLocks, TheSocketThreadPostsOnlyAfterItsCycleLetsTheLockGo)
{
    ASSERT_EQ(InitGlobalData(), 1);
    CVWnd* wnd = new CVWnd;
    ASSERT_EQ(wnd->CreateVWindow(wnd, nullptr, nullptr, 0, nullptr), 1);
    GetGlobalMan()->m_pVWnd = wnd;
    CVSocketMan man;
    ASSERT_EQ(man.SetSocketMax(4), 1);
    Poster poster;
    poster.sock.SetHttpTaskProcCB(&poster, &Poster::OnTask);
    ASSERT_EQ(man.AddSocket(&poster.sock), 1);
    {
        HookScope hook;
        ASSERT_EQ(man.InitSocketMan(), 1);
        WaitTasks(poster, 3);
        EXPECT_EQ(g_hookCalls.load(), 0);

        // The cycle does hold the manager's lock around its callbacks: a direct call shows it.
        poster.direct = true;
        int before = poster.tasks.load();
        WaitTasks(poster, before + 2);
        EXPECT_GE(g_hookCalls.load(), 1);
        EXPECT_GE(g_hookHeld.load(), 1);
    }
    man.UnInitSocketMan();
    man.StopThreadForTest();
    man.RemoveSocket(&poster.sock);
    GetGlobalMan()->m_pVWnd = nullptr;
    delete wnd;
    UnInitGlobalData();
}

TEST(HeldLocks, StoppingTheTimerThreadJoinsIt)
{
    CVWnd wnd;
    ASSERT_EQ(wnd.CreateVWindow(&wnd, nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(wnd.StopTimerThread(), 1);
    EXPECT_EQ(wnd.StopTimerThread(), 0);  // already joined
}

} // namespace
