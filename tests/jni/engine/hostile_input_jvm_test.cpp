// The shipped library under hostile calls of every export, in the real JVM (-Xcheck:jni) with the
// local map service: for each fixed seed one start/shut-down cycle, with calls before the start,
// while the engine runs and a GL thread of its own draws the map, and after shut-down (message
// 6); the next seed restarts the engine. The run must end without a crash, a sanitizer report, a
// JNI warning or a call that never returns, and the engine's threads and open files must be the
// same after each of the three shut-downs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "../BridgeJava.h"
#include "EngineFixture.h"
#include "GLBench.h"
#include "HostileCalls.h"
#include "ProcessCounts.h"

namespace {

using namespace bridgejava;

// Calls a seed makes in each state; the running state gets the most, as the engine does the most.
const int kCallsIdle = 400;
const int kCallsRunning = 3000;
// A call (or a pump of the looper) that has not returned after this long is a hang.
const int kHangSeconds = 90;

int Count(const std::map<std::string, int>& names)
{
    int n = 0;
    for (const auto& e : names)
        n += e.second;
    return n;
}

std::string Describe(const std::map<std::string, int>& names)
{
    std::string s;
    for (const auto& e : names)
        s += e.first + " x" + std::to_string(e.second) + "; ";
    return s;
}

std::string FdTargets()
{
    std::string s;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return s;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        char target[512];
        ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof(target) - 1);
        if (n > 0) {
            target[n] = 0;
            s += std::string(e->d_name) + "->" + target + "; ";
        }
    }
    closedir(d);
    return s;
}

// Ends the process with the call in progress when nothing has moved for kHangSeconds: a hang
// would otherwise show only as the test runner's time-out, without the call that hung.
class Watchdog {
public:
    Watchdog() : thread_([this] { Run(); }) {}
    ~Watchdog()
    {
        stop_ = true;
        thread_.join();
    }
    static void Alive() { beats()++; }

private:
    static std::atomic<long long>& beats()
    {
        static std::atomic<long long> n{0};
        return n;
    }
    void Run()
    {
        long long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            long long now = beats() + HostileCalls::Calls();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(kHangSeconds)) {
                fprintf(stderr, "HANG: no progress for %d s in: %s\n", kHangSeconds, HostileCalls::Current().c_str());
                abort();
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The Java GL thread: its own pbuffer, the renderer's native start and resize, then frames until
// stopped, with now and then a resize to a hostile size; the renderer's native end at the close.
class GlThread {
public:
    explicit GlThread(uint32_t seed) : seed_(seed), thread_([this] { Run(); }) {}
    ~GlThread()
    {
        stop_ = true;
        thread_.join();
    }
    long long Frames() const { return frames_; }
    bool Opened() const { return opened_; }

private:
    void Run()
    {
        JNIEnv* env = nullptr;
        if (jvmtest::Vm()->AttachCurrentThread((void**)&env, nullptr) != JNI_OK)
            return;
        {
            glbench::GLBench gl;
            std::string why;
            if (gl.Open(480, 800, &why)) {
                opened_ = true;
                jobject renderer = NewGlobal("com/zorqa/ZorqaMap/ui/MapRenderer");
                CallVoid(renderer, "nativeInit", "()V");
                CallVoid(renderer, "nativeResize", "(IIIII)V", 480, 800, 100, 5000, 400);
                std::mt19937 rng(seed_);
                static const int sizes[][2] = {{480, 800}, {800, 480}, {1, 1}, {0, 0}, {-5, 300}, {4096, 64}};
                while (!stop_) {
                    if (rng() % 40 == 0) {
                        const int* s = sizes[rng() % 6];
                        int nearPlane = (int)(rng() % 3) == 0 ? (int)rng() : 100;
                        CallVoid(renderer, "nativeResize", "(IIIII)V", s[0], s[1], nearPlane, 5000, (int)(rng() % 800));
                        CallVoid(renderer, "nativeResize", "(IIIII)V", 480, 800, 100, 5000, 400);
                    }
                    CallVoid(renderer, "nativeRender", "()V");
                    frames_++;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                CallVoid(renderer, "nativeDone", "()V");
                env->DeleteGlobalRef(renderer);
                gl.Close();
            } else {
                fprintf(stderr, "no pbuffer for the GL thread: %s\n", why.c_str());
            }
        }
        jvmtest::Vm()->DetachCurrentThread();
    }
    uint32_t seed_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::atomic<long long> frames_{0};
    std::thread thread_;
};

class HostileInputTest : public EngineFixture {
protected:
    // The looper hands the engine's queued messages back, briefly.
    static void PumpOnce()
    {
        JNIEnv* env = E();
        jclass c = env->GetObjectClass(map);
        env->CallIntMethod(map, env->GetMethodID(c, "pump", "(J)I"), (jlong)2);
        NoException();
        env->DeleteLocalRef(c);
        Watchdog::Alive();
    }

    static void PumpFor(int ms)
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < until;)
            PumpOnce();
    }

    // n hostile calls; the JVM's output checked for JNI warnings as it goes, so that a warning is
    // seen close to the calls that caused it.
    static void Calls(HostileCalls& hostile, int n, bool running, const char* state)
    {
        SCOPED_TRACE(state);
        for (int i = 0; i < n; ++i) {
            hostile.One(running);
            if (running && i % 8 == 0)
                PumpOnce();
            if (i % 200 == 199) {
                jvmtest::DrainRecords();
                std::string out = jvmtest::TakeOutput();
                ASSERT_EQ(out.find("WARNING"), std::string::npos) << state << " before " << HostileCalls::Current() << "\n" << out;
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
            }
        }
    }

    static bool Runs()
    {
        return MsgMapProc(7, 0, 0, 0) == 1;
    }

    // The counts settle a little after shut-down: the engine's threads end, and close their
    // sockets, as they see it, which on a loaded machine can take seconds; a minute at most.
    template <typename Pred>
    static bool Settles(Pred ok)
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until;) {
            if (ok())
                return true;
            PumpFor(50);
        }
        return ok();
    }
};

TEST_F(HostileInputTest, SeedsAcrossStartShutDownAndRestart)
{
    Watchdog watchdog;
    jobject bundle = NewBundle();
    ASSERT_EQ(CallInt(map, "initClass", "(Landroid/os/Bundle;I)I", bundle, 0), 1);
    E()->DeleteLocalRef(bundle);
    CallVoid(map, "RecDeviceDpi", "(III)V", 240, 240, 240);

    const uint32_t seeds[] = {20240501u, 77u, 4099u};
    int baseThreads = -1, baseFiles = -1;
    std::map<std::string, int> baseNames;
    std::string baseFds;
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        HostileCalls hostile(seed);
        long long before = HostileCalls::Calls();
        auto t0 = std::chrono::steady_clock::now();
        {
            GlThread gl(seed);
            Calls(hostile, kCallsIdle, false, "before the start");
            ASSERT_FALSE(HasFatalFailure());

            ASSERT_EQ(CallInt(map, "InitMapEngine", "(II)I", 480, 800), 1);
            ASSERT_TRUE(Runs());
            Calls(hostile, kCallsRunning, true, "running");
            ASSERT_FALSE(HasFatalFailure());
            PumpFor(500);  // answers of the last requests arrive while the engine runs
            ASSERT_TRUE(Runs()) << "the engine stopped without message 6";

            jvmtest::DrainRecords();
            EXPECT_EQ(MapProc(6, 0, 0), 0);
            EXPECT_FALSE(Runs());
            PumpFor(200);
            Calls(hostile, kCallsIdle, false, "after shut-down");
            ASSERT_FALSE(HasFatalFailure());
            if (gl.Opened()) {
                EXPECT_GT(gl.Frames(), 0);
            }
        }
        printf("seed %u: %lld calls in %.1f s, %lld answered\n", seed, HostileCalls::Calls() - before,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), hostile.Answered());
        EXPECT_GT(hostile.Answered(), kCallsRunning / 10);
        jvmtest::DrainRecords();
        std::string out = jvmtest::TakeOutput();
        ASSERT_EQ(out.find("WARNING"), std::string::npos) << out;

        if (baseThreads < 0) {
            // The first cycle loads what stays for the process (classes, the JVM's own threads).
            PumpFor(500);
            baseNames = ThreadsByName();
            baseThreads = Count(baseNames);
            baseFiles = OpenDescriptorCount();
            baseFds = FdTargets();
            continue;
        }
        EXPECT_TRUE(Settles([&] { return Count(ThreadsByName()) <= baseThreads; }))
            << "threads after the first shut-down: " << Describe(baseNames) << "\nnow: " << Describe(ThreadsByName());
        EXPECT_TRUE(Settles([&] { return OpenDescriptorCount() <= baseFiles; }))
            << "files after the first shut-down: " << baseFds << "\nnow: " << FdTargets();
    }
}

}  // namespace
