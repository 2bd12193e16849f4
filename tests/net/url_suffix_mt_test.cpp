// The cached device suffix read on the map loader thread while the Java thread empties it and
// builds location requests from it: every read is the whole suffix, never a torn or empty one.
// And the device texts that the suffix is built from, changed by the Java side while the loader
// builds it: every value read is one the Java side set, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// The value of key (such as "&mb=") in a plain suffix, up to the next key.
std::string ValueOf(const std::string& suffix, const std::string& key)
{
    const size_t at = suffix.find(key);
    if (at == std::string::npos)
        return "(none)";
    const size_t from = at + key.size();
    return suffix.substr(from, suffix.find('&', from) - from);
}

TEST(UrlSuffixThreads, DeviceTextsChangedByJavaStayWholeInEverySuffix)
{
    CodePageEnv env;
    ASSERT_TRUE(env.Loaded());
    // Two of each, of different lengths, so that a copy of a text being replaced is seen torn
    // (and the memory checkers see the freed source).
    const std::string model[2] = {"model a of a rather long name", "model b"};
    const std::string os[2] = {"os one", "os two of another length entirely"};
    const std::string imei[2] = {"860000000000001", "86000000000000200000"};
    const std::string gl[2] = {"", "renderer b of some length"};
    const std::string net[2] = {"wifi", "mobile network of a long name"};
    CSysInfo info;
    info.SetPhoneInfo(W(model[0]), W(os[0]), W(imei[0]), 240, 240, 480, 800);
    info.SetNetMode(W(net[0]));
    GetGlobalMan()->m_pSysInfo = &info;
    CUrlTranslater t;

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::string> bad[2];
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            const std::map<std::string, std::set<std::string>> allowed = {
                {"&mb=", {model[0], model[1]}}, {"&os=", {os[0], os[1]}}, {"&im=", {imei[0], imei[1]}},
                {"&glr=", {gl[0], gl[1]}},      {"&net=", {net[0], net[1]}},
            };
            while (!stop) {
                CVString s, token, channel;
                if (t.GetPhoneInfoUrl(s, 0) != 1) {
                    bad[r].push_back("no suffix");
                    continue;
                }
                const std::string suffix = U8(s);
                for (const auto& key : allowed)
                    if (!key.second.count(ValueOf(suffix, key.first)) && bad[r].size() < 5)
                        bad[r].push_back(key.first + ValueOf(suffix, key.first));
                // The other request texts built from the same facts.
                t.GetSataInfo(s);
                t.GetVoiceSchKey(W("key"), token, channel);
                ++reads;
            }
        });
    }
    for (int i = 0; i < 4000; ++i) {
        const int k = i & 1;
        info.SetPhoneInfo(W(model[k]), W(os[k]), W(imei[k]), 240 + k, 240 + k, 480, 800);
        info.SetGLInfo(W("2.0"), W(gl[(i >> 1) & 1]));
        info.SetNetMode(W(net[k]));
        t.EmptyPhoneInfo();
    }
    while (reads < 100)
        std::this_thread::yield();
    stop = true;
    for (std::thread& r : readers)
        r.join();
    for (const auto& b : bad)
        EXPECT_TRUE(b.empty()) << b.front();
    GetGlobalMan()->m_pSysInfo = nullptr;
}

}  // namespace
