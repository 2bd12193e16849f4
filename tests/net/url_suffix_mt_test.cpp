// The cached device suffix read on the map loader thread while the Java thread empties it and
// builds location requests from it: every read is the whole suffix, never a torn or empty one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "../vi/CodePageEnv.h"
#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "UrlPeer.h"

namespace {

TEST(UrlSuffixThreads, ReadsWhileEmptiedStayWhole)
{
    CodePageEnv env;
    ASSERT_TRUE(env.Loaded());
    CSysInfo info;
    info.m_versionInfo.strPhoneType = W("model x");
    info.m_versionInfo.strOS = W("os 1");
    info.m_strIMEI = W("123");
    info.m_strGLRenderer = W("gl r");
    info.m_strNetMode = W("wifi");
    GetGlobalMan()->m_pSysInfo = &info;
    CUrlTranslater t;
    CVString first, plainFirst;
    ASSERT_EQ(t.GetPhoneInfoUrl(first, 1), 1);
    ASSERT_EQ(t.GetPhoneInfoUrl(plainFirst, 0), 1);
    const std::string enc = U8(first), plain = U8(plainFirst);
    ASSERT_FALSE(enc.empty());

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    std::thread loader([&] {
        while (!stop) {
            CVString s;
            if (t.GetPhoneInfoUrl(s, 1) != 1 || U8(s) != enc)
                ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        t.EmptyPhoneInfo();
        CVString s;
        if (t.GetPhoneInfoUrl(s, 0) != 1 || U8(s) != plain)
            ++bad;
        CVArray<CVString, CVString&> names, values, records;
        CVString r("cell");
        records.Add(r);
        CVString url;
        t.GetLocUploadReqUrl(url, names, values, records);
    }
    while (reads < 100)
        std::this_thread::yield();
    stop = true;
    loader.join();
    EXPECT_EQ(bad.load(), 0);
    GetGlobalMan()->m_pSysInfo = nullptr;
}

}  // namespace
