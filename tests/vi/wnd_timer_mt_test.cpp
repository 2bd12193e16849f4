// The timer thread and message posting under threads. A real JVM cannot run under
// ThreadSanitizer, so this suite gives the engine a small Java VM of its own: an invocation table
// and an environment table with just the functions the message callbacks use, which record each
// call and keep per-thread attach state like the real VM. The real JVM runs the same paths in
// java_calls_jvm_test.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "CVWnd.h"
#include "VJavaCall.h"
#include "VTime.h"

namespace {

using Clock = std::chrono::steady_clock;

struct JavaCall {
    int method;  // 1 callBackProc, 2 MapcallBackProc
    std::vector<int> args;
    Clock::time_point at;
    uint32_t tick;       // the engine's tick when the call arrived
    bool attachedForIt;  // the thread was attached by the engine for this call
};

struct FakeJava {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<JavaCall> calls;
    int attaches = 0;
    int detaches = 0;
    // Run inside a Java call (outside the fake's lock), e.g. to block the caller.
    std::function<void(const JavaCall&)> inCall;
};

FakeJava g_java;
thread_local bool t_attached = false;
thread_local bool t_attachedByEngine = false;

jint JNICALL FakeGetEnv(JavaVM*, void** env, jint version);
jint JNICALL FakeAttach(JavaVM*, void** env, void*);
jint JNICALL FakeDetach(JavaVM*);

JNIInvokeInterface_ g_invoke;
JavaVM_ g_vm;
JNINativeInterface_ g_native;
JNIEnv_ g_env;
int g_classToken;
int g_objectToken;

jint JNICALL FakeGetEnv(JavaVM*, void** env, jint version)
{
    EXPECT_EQ(version, JNI_VERSION_1_4);
    if (!t_attached)
        return JNI_EDETACHED;
    *env = &g_env;
    return JNI_OK;
}

jint JNICALL FakeAttach(JavaVM*, void** env, void* args)
{
    EXPECT_EQ(args, nullptr);
    if (!t_attached) {
        t_attached = true;
        t_attachedByEngine = true;
        std::lock_guard<std::mutex> hold(g_java.lock);
        ++g_java.attaches;
    }
    *env = &g_env;
    return JNI_OK;
}

jint JNICALL FakeDetach(JavaVM*)
{
    EXPECT_TRUE(t_attached);
    t_attached = false;
    t_attachedByEngine = false;
    std::lock_guard<std::mutex> hold(g_java.lock);
    ++g_java.detaches;
    return JNI_OK;
}

jclass JNICALL FakeGetObjectClass(JNIEnv*, jobject obj)
{
    EXPECT_EQ(obj, (jobject)&g_objectToken);
    return (jclass)&g_classToken;
}

jmethodID JNICALL FakeGetMethodID(JNIEnv*, jclass, const char* name, const char* sig)
{
    if (!strcmp(name, "callBackProc") && !strcmp(sig, "(III)V"))
        return (jmethodID)1;
    if (!strcmp(name, "MapcallBackProc") && !strcmp(sig, "(IIII)V"))
        return (jmethodID)2;
    ADD_FAILURE() << "unexpected method " << name << sig;
    return nullptr;
}

void JNICALL FakeCallVoidMethodV(JNIEnv*, jobject, jmethodID mid, va_list args)
{
    JavaCall c;
    c.method = (int)(intptr_t)mid;
    int n = c.method == 1 ? 3 : 4;
    for (int i = 0; i < n; ++i)
        c.args.push_back(va_arg(args, jint));
    c.at = Clock::now();
    c.tick = V_GetTickCount();
    c.attachedForIt = t_attachedByEngine;
    std::function<void(const JavaCall&)> hook;
    {
        std::lock_guard<std::mutex> hold(g_java.lock);
        hook = g_java.inCall;
    }
    if (hook)
        hook(c);
    std::lock_guard<std::mutex> hold(g_java.lock);
    g_java.calls.push_back(c);
    g_java.changed.notify_all();
}

// The engine object's local reference is the object itself here.
jobject JNICALL FakeNewLocalRef(JNIEnv*, jobject obj)
{
    return obj;
}

void JNICALL FakeDeleteLocalRef(JNIEnv*, jobject obj)
{
    EXPECT_TRUE(obj == (jobject)&g_classToken || obj == (jobject)&g_objectToken);
}

jboolean JNICALL FakeExceptionCheck(JNIEnv*) { return JNI_FALSE; }
void JNICALL FakeExceptionClear(JNIEnv*) {}

class TimerThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        memset(&g_invoke, 0, sizeof(g_invoke));
        g_invoke.GetEnv = FakeGetEnv;
        g_invoke.AttachCurrentThread = FakeAttach;
        g_invoke.DetachCurrentThread = FakeDetach;
        g_vm.functions = &g_invoke;
        memset(&g_native, 0, sizeof(g_native));
        g_native.GetObjectClass = FakeGetObjectClass;
        g_native.GetMethodID = FakeGetMethodID;
        g_native.CallVoidMethodV = FakeCallVoidMethodV;
        g_native.NewLocalRef = FakeNewLocalRef;
        g_native.DeleteLocalRef = FakeDeleteLocalRef;
        g_native.ExceptionCheck = FakeExceptionCheck;
        g_native.ExceptionClear = FakeExceptionClear;
        g_env.functions = &g_native;
        // Set once, before any window starts a timer thread, as the bridge does at start-up.
        g_pJavaVM = &g_vm;
        g_jEngineObject = (jobject)&g_objectToken;
        ASSERT_EQ(wnd.CreateVWindow(&wnd, nullptr, nullptr, 0, nullptr), 1);
    }

    void SetUp() override
    {
        std::lock_guard<std::mutex> hold(g_java.lock);
        g_java.calls.clear();
        g_java.inCall = nullptr;
    }

    void TearDown() override
    {
        for (int32_t id = 1; id < 100; ++id)
            wnd.KillTimer((uint32_t)id);
        std::lock_guard<std::mutex> hold(g_java.lock);
        g_java.inCall = nullptr;
    }

    // Timer firings recorded so far for one id.
    static std::vector<JavaCall> Firings(int id)
    {
        std::lock_guard<std::mutex> hold(g_java.lock);
        std::vector<JavaCall> out;
        for (const JavaCall& c : g_java.calls)
            if (c.method == 2 && c.args[1] == 8 && c.args[2] == id)
                out.push_back(c);
        return out;
    }

    static bool WaitFor(const std::function<bool()>& done, int ms)
    {
        std::unique_lock<std::mutex> hold(g_java.lock);
        return g_java.changed.wait_for(hold, std::chrono::milliseconds(ms), done);
    }

    static CVWnd wnd;
};

CVWnd TimerThreadTest::wnd;

TEST_F(TimerThreadTest, FiresOneIntervalAfterSetThenEveryIntervalUntilKilled)
{
    const int interval = 300;
    Clock::time_point set = Clock::now();
    // Lower bounds are taken on the engine's own tick: it counts whole milliseconds, so a period
    // of 300 ticks may last a little less than 300 ms of a finer clock. Read before SetTimer, the
    // tick is at most the timer's start, and each firing's "now" is at most the tick the call
    // arrives with, so the n-th firing (from 1) comes at least n intervals of ticks after it.
    uint32_t setTick = V_GetTickCount();
    wnd.SetTimer(7, interval);
    ASSERT_TRUE(WaitFor([] {
        int n = 0;
        for (const JavaCall& c : g_java.calls)
            n += c.method == 2 && c.args[2] == 7;
        return n >= 4;
    }, 60000));
    wnd.KillTimer(7);
    std::vector<JavaCall> f = Firings(7);
    ASSERT_GE(f.size(), 4u);
    auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_GE(f[i].tick - setTick, (uint32_t)interval * (uint32_t)(i + 1)) << "firing " << i;
    EXPECT_LE(ms(f[0].at - set), interval + 400);
    for (size_t i = 1; i < f.size(); ++i) {
        // A timer that came due again on the next pass would be a third of an interval apart;
        // half an interval leaves room for a call that reached Java late.
        EXPECT_GE(ms(f[i].at - f[i - 1].at), interval / 2);
        EXPECT_LE(ms(f[i].at - f[i - 1].at), interval + 400);
    }
    for (const JavaCall& c : f) {
        EXPECT_EQ(c.args, (std::vector<int>{1, 8, 7, 0}));
        EXPECT_TRUE(c.attachedForIt);
    }
    // A timer of the same interval set after the kill: by its third firing, a timer still in the
    // table would have come due at least twice.
    wnd.SetTimer(9, interval);
    ASSERT_TRUE(WaitFor([] {
        int n = 0;
        for (const JavaCall& c : g_java.calls)
            n += c.method == 2 && c.args[1] == 8 && c.args[2] == 9;
        return n >= 3;
    }, 60000));
    wnd.KillTimer(9);
    std::vector<JavaCall> after = Firings(7);
    EXPECT_EQ(after.size(), f.size()) << "fired after KillTimer";
    std::lock_guard<std::mutex> hold(g_java.lock);
    EXPECT_EQ(g_java.attaches, g_java.detaches);
}

// The timer thread calls Java with the timer table unlocked: a Java callback that waits for
// another thread's SetTimer and KillTimer finishes (with the lock held it would wait for ever).
TEST_F(TimerThreadTest, JavaRunsWithoutTheTimerLock)
{
    // Shared with the hook by value: a firing collected just before KillTimer may still run it.
    struct State {
        std::atomic<bool> otherDone{false};
        std::atomic<int> waitedOut{0};
    };
    auto state = std::make_shared<State>();
    {
        std::lock_guard<std::mutex> hold(g_java.lock);
        g_java.inCall = [state](const JavaCall& c) {
            if (c.method != 2 || c.args[2] != 11 || state->otherDone)
                return;
            std::thread other([state] {
                wnd.SetTimer(12, 3600000);
                wnd.KillTimer(12);
                state->otherDone = true;
            });
            Clock::time_point until = Clock::now() + std::chrono::seconds(30);
            while (!state->otherDone && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!state->otherDone)
                ++state->waitedOut;
            other.join();
        };
    }
    wnd.SetTimer(11, 0);
    ASSERT_TRUE(WaitFor([] {
        for (const JavaCall& c : g_java.calls)
            if (c.method == 2 && c.args[2] == 11)
                return true;
        return false;
    }, 60000));
    wnd.KillTimer(11);
    EXPECT_TRUE(state->otherDone);
    EXPECT_EQ(state->waitedOut, 0);
}

// KillTimer races the timer thread: many timers due on every pass are killed one by one while a
// pass posts them (each Java call takes a little while, so the kills land inside the pass). No
// Java call for an id may still be running or begin once KillTimer of that id has returned.
TEST_F(TimerThreadTest, NoFiringAfterKillTimerReturns)
{
    const int kBase = 60, kIds = 32, kRounds = 25;
    struct State {
        std::atomic<bool> killed[kIds];
        std::atomic<int> late{0};
        std::atomic<int> started{0};
    };
    auto state = std::make_shared<State>();
    for (auto& k : state->killed)
        k = false;
    {
        std::lock_guard<std::mutex> hold(g_java.lock);
        g_java.inCall = [state](const JavaCall& c) {
            int k = c.args[2] - kBase;
            if (c.method != 2 || c.args[1] != 8 || k < 0 || k >= kIds)
                return;
            ++state->started;
            bool killedBefore = state->killed[k];
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            // Checked as the call ends: a kill that returned while it ran counts as well.
            if (killedBefore || state->killed[k])
                ++state->late;
        };
    }
    std::mt19937 random(7);
    std::vector<int> order(kIds);
    for (int k = 0; k < kIds; ++k)
        order[(size_t)k] = k;
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kIds; ++k) {
            state->killed[k] = false;
            wnd.SetTimer((uint32_t)(kBase + k), 0);
        }
        // Start killing once a pass is posting them.
        int seen = state->started;
        Clock::time_point until = Clock::now() + std::chrono::seconds(10);
        while (state->started == seen && Clock::now() < until)
            std::this_thread::yield();
        ASSERT_NE(state->started, seen) << "no pass posted the timers";
        std::shuffle(order.begin(), order.end(), random);
        for (int k : order) {
            wnd.KillTimer((uint32_t)(kBase + k));
            state->killed[k] = true;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        }
    }
    EXPECT_EQ(state->late, 0);
}

// Several threads set and kill timers while the timer thread fires them and other threads post.
TEST_F(TimerThreadTest, TimersAndPostsFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int round = 0; round < 50; ++round) {
                uint32_t id = (uint32_t)(20 + t * 10 + round % 5);
                wnd.SetTimer(id, (unsigned int)(round % 3));
                if (round % 2)
                    wnd.KillTimer(id);
                wnd.PostMessage(EMSGTYPE_UI, 600 + t, (unsigned)round, -round);
                wnd.PostMessage(EMSGTYPE_ENGINE, 2002, 0, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Every even round left its id set; odd rounds killed theirs.
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < iTimerSize; ++i)
        ids.push_back(pTimerID[i].id);
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 5; ++k) {
            uint32_t id = (uint32_t)(20 + t * 10 + k);
            int count = 0;
            for (uint32_t x : ids)
                count += x == id;
            EXPECT_LE(count, 1) << id;
        }
    // Posts run the Java call on the posting thread, so all of them are in. The timers left set
    // go on firing: killed (a kill waits for a firing under way, its detach included), none is in
    // a Java call while the counts are read.
    for (uint32_t id = 20; id < 60; ++id)
        wnd.KillTimer(id);
    std::lock_guard<std::mutex> hold(g_java.lock);
    int posts = 0;
    for (const JavaCall& c : g_java.calls) {
        EXPECT_NE(c.args[c.method == 1 ? 0 : 1], 2002);
        if (c.method == 1) {
            ++posts;
            EXPECT_TRUE(c.attachedForIt);
        }
    }
    EXPECT_EQ(posts, 4 * 50);
    EXPECT_EQ(g_java.attaches, g_java.detaches);
}

} // namespace
