// Start, shut-down and restart while the GL thread keeps drawing (run under ThreadSanitizer too):
// a frame in progress leaves the render callback before the manager stops, no frame draws on a
// stopped map control, and a restart runs one timer, loader and socket thread. Without a Java side
// every folder is the working directory, so the test runs in a fresh one.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "CAppMan.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "VJavaCall.h"
#include "ZorqaMapMain.h"
#include "ProcessCounts.h"
#include "TestTempDir.h"

namespace {

std::atomic<int> g_heldLockCalls{0};
void HeldLockHook(int, int) { ++g_heldLockCalls; }

// A joined thread has left the engine, but the kernel may list its task for a moment longer (the
// join returns when the thread clears its id, before the task is reaped): count again until the
// listing settles on the expected number or a generous bound passes.
int ThreadsNamedSettled(const std::string& name, int expected)
{
    int n = ThreadsNamed(name);
    for (int i = 0; i < 400 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = ThreadsNamed(name);
    }
    return n;
}

TEST(ShutDown, TheGLThreadDrawsThroughShutDownsAndRestarts)
{
    std::string tmplPath = TestTempDir::Template("appshutdown_");
    char* tmpl = &tmplPath[0];
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    JNI_SetHeldLockHook(&HeldLockHook);

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread gl([&] {
        // As the render export does: a frame only while the engine runs.
        while (!stop.load()) {
            if (g_gpsrun.load())
                CVZGL::RenderThread(GetGlobalMan()->m_pZGL);
            ++frames;
            std::this_thread::yield();
        }
    });
    auto waitFrames = [&](int more) {
        int target = frames.load() + more;
        while (frames.load() < target)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(InitZorqaMap(320, 480), 1);
        EXPECT_EQ(ThreadsNamed("VTimer"), 1);
        EXPECT_EQ(ThreadsNamed("VLoader"), 1);
        EXPECT_EQ(ThreadsNamed("VSocket"), 1);
        waitFrames(5);
        ASSERT_EQ(ZorqaMapShutDown(), 1);
        EXPECT_FALSE(GetGlobalMan()->m_pAppMan->m_mapControl.IsInitialised());
        EXPECT_EQ(ThreadsNamedSettled("VTimer", 0), 0);
        EXPECT_EQ(ThreadsNamedSettled("VLoader", 0), 0);
        EXPECT_EQ(ThreadsNamedSettled("VSocket", 0), 0);
        waitFrames(5);
    }
    stop = true;
    gl.join();
    JNI_SetHeldLockHook(nullptr);
    EXPECT_EQ(g_heldLockCalls.load(), 0);
    ASSERT_EQ(chdir(old), 0);
    std::string rm = std::string("rm -rf '") + tmpl + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

} // namespace
