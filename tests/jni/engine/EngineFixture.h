// The set-up shared by the tests of the shipped library: libmapengine.so loaded by the
// application's class in the harness's JVM (-Xcheck:jni), a fresh module folder with the code-page
// tables and the local map service, once per suite; the settings the host hands the engine set
// before each test, and a check after it that no JNI warning was printed and no Java exception
// is pending; the map drawn on a GL pbuffer by the test's thread where a test needs frames.
#ifndef TESTS_JNI_ENGINE_ENGINEFIXTURE_H
#define TESTS_JNI_ENGINE_ENGINEFIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../BridgeJava.h"
#include "GLBench.h"
#include "MapgenData.h"
#include "TestService.h"
#include "TestTempDir.h"

namespace bridgejava {

// A new Bundle asking for action a with option opt (the caller deletes it).
inline jobject ActBundle(int a, int opt)
{
    jobject b = NewBundle();
    PutInt(b, "act", a);
    PutInt(b, "opt", opt);
    return b;
}

class EngineFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSuite(false); }

    // The suite's set-up; with onCity the service answers from the generated demo city (mapgen,
    // seed 1, made in the module folder's "city") instead of its fixture city.
    static void StartSuite(bool onCity)
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        std::string tmplPath = TestTempDir::Template("jni_engine_");
        char* tmpl = &tmplPath[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::string codepage = std::string(getenv("ME_BINARY_DIR")) + "/codepage/";
        ASSERT_EQ(system(("cp " + codepage + "MP.dat " + codepage + "WP.dat " + dir + "/").c_str()), 0);
        ASSERT_EQ(system(("mkdir -p " + dir + "/sdcard").c_str()), 0);
        std::string data;
        if (onCity) {
            data = dir + "/city";
            ASSERT_TRUE(GenerateSampleCity(data)) << data;
        }
        service = new testservice::TestService();
        ASSERT_TRUE(service->Start(data));

        JNIEnv* env = E();
        // Loaded by the application's class, so that its natives bind to this library.
        jclass app = Cls("com/zorqa/ZorqaMap/ZorqaMap");
        jstring path = env->NewStringUTF(ME_ENGINE_LIB);
        env->CallStaticVoidMethod(app, env->GetStaticMethodID(app, "loadLibrary", "(Ljava/lang/String;)V"), path);
        NoException();
        env->DeleteLocalRef(path);
        env->DeleteLocalRef(app);
        map = NewGlobal("com/zorqa/ZorqaMap/ZorqaMap");
    }

    static void TearDownTestSuite()
    {
        delete service;  // the service process must not outlive the test
        service = nullptr;
        if (!dir.empty())
            TestTempDir::RemoveTree(dir);
    }

    void SetUp() override
    {
        jvmtest::ClearSettings();
        jvmtest::SetSetting("GetModuleFileName", dir.c_str());
        jvmtest::SetSetting("GetCachePath", (dir + "/cache").c_str());
        jvmtest::SetSetting("getSecondCachePath", (dir + "/cache2").c_str());
        jvmtest::SetSetting("GetSDCardPath", (dir + "/sdcard/").c_str());
        jvmtest::SetSetting("GetServiceOrigin", service->BaseUrl().c_str());
        jvmtest::DrainRecords();
        jvmtest::TakeOutput();
    }

    void TearDown() override
    {
        ExpectCleanJni();
    }

    // Hands the queued engine messages back on this thread (the test is the main looper) for ms.
    static void Pump(int ms)
    {
        JNIEnv* env = E();
        jclass c = env->GetObjectClass(map);
        jmethodID pump = env->GetMethodID(c, "pump", "(J)I");
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            env->CallIntMethod(map, pump, (jlong)20);
            NoException();
        }
        env->DeleteLocalRef(c);
    }

    // Starts the engine on a fresh Bundle frame; 1 when it started.
    static int StartEngine()
    {
        jobject bundle = NewBundle();
        int ok = CallInt(map, "initClass", "(Landroid/os/Bundle;I)I", bundle, 0);
        E()->DeleteLocalRef(bundle);
        return ok && CallInt(map, "InitMapEngine", "(II)I", 480, 800) == 1;
    }

    // Pumps until a UI message "msg/w/l" starting with prefix arrives (at most ms); the whole
    // message, or "" when none came.
    static std::string AwaitUi(const std::string& prefix, int ms = 60000)
    {
        for (int waited = 0; waited < ms; waited += 50) {
            Pump(50);
            for (const std::string& m : UiMessages(jvmtest::DrainRecords()))
                if (m.compare(0, prefix.size(), prefix) == 0)
                    return m;
        }
        return "";
    }

    // The first UI message starting with one of the prefixes, pumping for at most ms, with
    // eachRound (a frame drawn, say) before every pump; "" when none came. Every UI message
    // drained is added to seen, also those after the one awaited, so that a failure can say what
    // the engine told instead.
    static std::string AwaitAnyUi(const std::vector<std::string>& prefixes, int ms, std::vector<std::string>& seen,
                                  const std::function<void()>& eachRound = nullptr)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (eachRound)
                eachRound();
            Pump(40);
            std::string found;
            for (const std::string& m : UiMessages(jvmtest::DrainRecords())) {
                seen.push_back(m);
                for (const std::string& p : prefixes)
                    if (found.empty() && m.compare(0, p.size(), p) == 0)
                        found = m;
            }
            if (!found.empty())
                return found;
        }
        return "";
    }

    // The screen point of a map point (the utility action's conversion).
    static void ScreenOf(int x, int y, int& sx, int& sy)
    {
        int r = 0;
        jobject b = SendAct(15010200, 0, [&](jobject b) {
            PutInt(b, "x", x);
            PutInt(b, "y", y);
        }, r);
        sx = GetInt(b, "x");
        sy = GetInt(b, "y");
        E()->DeleteLocalRef(b);
    }

    // The map drawn on a 480 x 800 pbuffer by this thread (the GL thread's part): the Java
    // renderer's native start and resize once the pbuffer is open; Frames draws and pumps.
    struct PbufferMap {
        glbench::GLBench gl;
        jobject renderer = nullptr;

        ~PbufferMap()
        {
            if (renderer)
                E()->DeleteGlobalRef(renderer);
        }
        // false, with why, when there is no pbuffer.
        bool Open(std::string* why)
        {
            if (!gl.Open(480, 800, why))
                return false;
            renderer = NewGlobal("com/zorqa/ZorqaMap/ui/MapRenderer");
            CallVoid(renderer, "nativeInit", "()V");
            CallVoid(renderer, "nativeResize", "(IIIII)V", 480, 800, 100, 5000, 400);
            return true;
        }
        // n frames, each followed by pumpMs of engine messages.
        void Frames(int n, int pumpMs)
        {
            for (int i = 0; i < n; ++i) {
                CallVoid(renderer, "nativeRender", "()V");
                Pump(pumpMs);
            }
        }
        // The renderer's native end, as when the GL surface goes.
        void Close()
        {
            CallVoid(renderer, "nativeDone", "()V");
            E()->DeleteGlobalRef(renderer);
            renderer = nullptr;
        }
    };

    // How often the service was asked for the version list so far.
    static size_t VersionListAsks()
    {
        std::string log;
        service->Get("/_log", &log);
        size_t n = 0;
        for (size_t at = log.find("VerDatset.dat"); at != std::string::npos; at = log.find("VerDatset.dat", at + 1))
            ++n;
        return n;
    }

    // How often the service's search routes were asked for a URL holding part so far (its
    // per-URL counts, /_search/counts).
    static int SearchAsks(const std::string& part)
    {
        std::string counts;
        service->Get("/_search/counts", &counts);
        int n = 0;
        for (size_t at = counts.find(part); at != std::string::npos; at = counts.find(part, at + 1)) {
            size_t colon = counts.find("\": ", at);
            if (colon != std::string::npos)
                n += atoi(counts.c_str() + colon + 3);
        }
        return n;
    }

    static inline std::string dir;
    static inline testservice::TestService* service;
    static inline jobject map;
};

// Sends action act with option opt and the given ints and texts; sendBundle's result.
inline int Send(int act, int opt, std::vector<std::pair<const char*, int>> ints = {},
                std::vector<std::pair<const char*, std::u16string>> texts = {})
{
    jobject b = ActBundle(act, opt);
    for (const auto& i : ints)
        PutInt(b, i.first, i.second);
    for (const auto& t : texts)
        PutString(b, t.first, t.second);
    int r = SendBundle(b);
    E()->DeleteLocalRef(b);
    return r;
}

// A search by uid with option opt (bus line, station detail...): the uid goes as bytes, as the
// application sends it; sendBundle's result.
inline int SendUid(int opt, const std::string& uid)
{
    jobject b = ActBundle(11010203, opt);
    PutBytes(b, "uid", uid);
    int r = SendBundle(b);
    E()->DeleteLocalRef(b);
    return r;
}

}  // namespace bridgejava

#endif
