// Set-up shared by the services' tests in a real JVM: the stand-in Java side's host object (whose
// looper hands engine messages back through the given MsgMapProc on the test's thread), the socket
// thread, the code pages, an engine window, the URL builder and the local map service with every
// endpoint pointed at it. Header only: it needs the JVM test's ME_HOST_CLASSES.
#ifndef TESTS_SERVICES_JVMSERVICEPEER_H
#define TESTS_SERVICES_JVMSERVICEPEER_H

#include <gtest/gtest.h>

#include "../net/HttpClientPeer.h"
#include "../vi/CodePageEnv.h"
#include "../vi/JvmHarness.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "VJavaCall.h"

namespace jvmservice {

inline int32_t IgnoreMessage(void*, unsigned int, unsigned int, uint32_t) { return 0; }

struct Setup {
    jobject engine = nullptr;
    jmethodID pump = nullptr;  // int pump(long ms) of the host object
    CodePageEnv* codes = nullptr;
    CVWnd wnd;
    CUrlTranslater* urls = nullptr;
    testservice::TestService* service = nullptr;

    // Fails the calling test (fatally) when a step fails.
    void Up(jvmtest::MsgMapProcFn msgMapProc)
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        engine = jvmtest::NewHostObject(msgMapProc);
        ASSERT_NE(engine, nullptr);
        JNIEnv* env = jvmtest::Env();
        jclass cls = env->GetObjectClass(engine);
        pump = env->GetMethodID(cls, "pump", "(J)I");
        env->DeleteLocalRef(cls);
        g_pJavaVM = jvmtest::Vm();
        g_jEngineObject = engine;
        SocketThreadEnv::Up(false);  // makes the global record, which the code pages then fill
        codes = new CodePageEnv;
        ASSERT_EQ(wnd.CreateVWindow(&wnd, IgnoreMessage, IgnoreMessage, 0, nullptr), 1);
        GetGlobalMan()->m_pVWnd = &wnd;
        urls = new CUrlTranslater;
        GetGlobalMan()->m_pUrlTranslater = urls;
        service = new testservice::TestService;
        ASSERT_TRUE(service->Start());
        ASSERT_EQ(SetAllServiceAddresses(CVString(service->BaseUrl().c_str())), 1);
    }
    void Down()
    {
        delete service;
        service = nullptr;
        ResetServiceAddresses();
        GetGlobalMan()->m_pUrlTranslater = nullptr;
        delete urls;
        urls = nullptr;
        wnd.StopTimerThread();
        GetGlobalMan()->m_pVWnd = nullptr;
        SocketThreadEnv::Down();
        delete codes;
        codes = nullptr;
    }
};

}  // namespace jvmservice

#endif
