// The set-up shared by the bridge's JVM tests over the stand-in application core: every export of
// the table registered in the harness's JVM once per suite, a fresh stand-in, settings and a
// zero-flag initClass before each test, and a check after it that -Xcheck:jni printed no warning
// and no Java exception is left pending.
#ifndef TESTS_JNI_BRIDGEFIXTURE_H
#define TESTS_JNI_BRIDGEFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppCoreStandIn.h"
#include "BridgeJava.h"
#include "BridgeState.h"
#include "BundleFrame.h"
#include "CVString.h"
#include "NarrowText.h"
#include "../vi/CodePageEnv.h"

namespace bridgejava {

class BridgeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        JNIEnv* env = E();
        for (const tagBridgeExport& e : g_BridgeExports) {
            jclass c = Cls(e.className);
            JNINativeMethod m = {(char*)e.name, (char*)e.signature, e.function};
            ASSERT_EQ(env->RegisterNatives(c, &m, 1), 0) << e.name;
            env->DeleteLocalRef(c);
        }
        map = NewGlobal("com/zorqa/ZorqaMap/ZorqaMap");
        codePages = new CodePageEnv();
    }

    void SetUp() override
    {
        standin::Reset();
        jvmtest::ClearSettings();
        InitClass(0);
        jvmtest::DrainRecords();
        jvmtest::TakeOutput();
    }

    void TearDown() override
    {
        ExpectCleanJni();
        standin::Reset();
    }

    static int InitClass(int flag)
    {
        jobject b = NewBundle();
        int r = CallInt(map, "initClass", "(Landroid/os/Bundle;I)I", b, flag);
        E()->DeleteLocalRef(b);
        return r;
    }

    static int Start(int w = 480, int h = 800)
    {
        return CallInt(map, "InitMapEngine", "(II)I", w, h);
    }

    // Hands the queued engine messages back, as the main looper does.
    static void Pump()
    {
        JNIEnv* env = E();
        jclass c = env->GetObjectClass(map);
        env->CallIntMethod(map, env->GetMethodID(c, "pump", "(J)I"), (jlong)0);
        NoException();
        env->DeleteLocalRef(c);
    }

    static std::vector<std::string> Calls() { return standin::Get().calls; }

    static inline jobject map;
    static inline CodePageEnv* codePages;
};

// One action sent through sendBundle over the stand-in: its ints and texts, the result and the
// stand-in calls it must make.
struct ActionCase {
    int act, opt;
    std::vector<std::pair<const char*, int>> ints;
    std::vector<std::pair<const char*, std::u16string>> texts;
    int result;
    std::vector<std::string> calls;
};

inline void RunActionCases(const std::vector<ActionCase>& cases)
{
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.act) + "/" + std::to_string(c.opt));
        standin::Get().calls.clear();
        jobject b = NewBundle();
        PutInt(b, "act", c.act);
        PutInt(b, "opt", c.opt);
        for (const auto& i : c.ints)
            PutInt(b, i.first, i.second);
        for (const auto& t : c.texts)
            PutString(b, t.first, t.second);
        EXPECT_EQ(SendBundle(b), c.result);
        EXPECT_EQ(standin::Get().calls, c.calls);
        E()->DeleteLocalRef(b);
    }
}

} // namespace bridgejava

#endif
