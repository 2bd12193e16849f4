// The map data URLs: every builder's exact text, with the bases from the service-address table and
// the device suffix of the global manager's URL builder.
#include <gtest/gtest.h>

#include "../vi/CodePageEnv.h"
#include "CHttpClient.h"
#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "CZVDBUrl.h"
#include "CZVDCPhone.h"
#include "HttpUrl.h"
#include "ServiceAddress.h"
#include "UrlPeer.h"

namespace {

// Checks the map data URLs as text. The fixture gives four services local addresses, describes a
// 480 by 800 screen, and hangs its own system info and translator on the global manager. The
// device suffix comes from that same translator, so expected and built URLs end alike. A builder
// fills the string passed to it and returns 1, or returns 0 when it refuses its arguments.
// Addresses, screen type and manager pointers are global state, which is why TearDown resets them
// after each test.
class DataUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.Loaded());
        g = GetGlobalMan();
        // Each service has its own port, so a URL built on the wrong base cannot match the
        // expected text.
        SetServiceAddress(SVC_VECTOR_MAP, CVString("http://127.0.0.1:8101"));
        SetServiceAddress(SVC_SATELLITE, CVString("http://127.0.0.1:8102"));
        SetServiceAddress(SVC_TRAFFIC, CVString("http://127.0.0.1:8003"));
        SetServiceAddress(SVC_CLIENT_SEARCH, CVString("http://127.0.0.1:8100"));
        info.m_versionInfo.nScreenWidth = 480;
        info.m_versionInfo.nScreenHeight = 800;
        info.m_versionInfo.nXDpi = 160;
        info.m_versionInfo.nYDpi = 160;
        g->m_pSysInfo = &info;
        g->m_pUrlTranslater = &t;
        t.GetPhoneInfoUrl(suffix, 1);
        // Searching for an empty suffix would succeed in any URL, so the test stops here instead.
        ASSERT_FALSE(suffix.IsEmpty());
    }
    void TearDown() override
    {
        // The manager was given addresses of fixture members, which would dangle once the fixture
        // is destroyed.
        g->m_pSysInfo = nullptr;
        g->m_pUrlTranslater = nullptr;
        ResetServiceAddresses();
        // The high-density test does not set a screen type itself and expects /vmap/high/, so type
        // 1 must not leak into it.
        CZVDCPhone::SetScreenType(0);
    }
    std::string S() const { return U8(suffix); }

    CodePageEnv env;
    CVMainGlobalMan* g = nullptr;
    CSysInfo info;
    CUrlTranslater t;
    CVString suffix;
};

TEST_F(DataUrlTest, EveryBuilderText)
{
    CZVDCPhone::SetScreenType(1);
    CZVDBUrl u;
    CVString url;
    const std::string low = "http://127.0.0.1:8101/vmap/low/";
    struct Case {
        const char* name;
        int result;
        std::string expected;
    };
    std::vector<Case> cases;
    // The builder call is an argument, so url is filled before the case is stored. The text is
    // compared right after each run because the next builder overwrites url; the return codes wait
    // for the loop below.
    auto run = [&](const char* name, int r, const std::string& expected) { cases.push_back({name, r, expected}); };
    run("unit", u.GetMapBlockUnit(url, W("1,2"), W("7,8")), low + "?qt=vUnit&c=1,2&v=7,8&fv=1000" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("city", u.GetMapOffPackage(url, W("131"), W("5")), low + "?qt=vCity&c=131&v=5&fv=1000" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    // An empty version drops the &v= parameter altogether, while the satellite style with 3 keeps
    // it.
    run("map style", u.GetFileMapStyle(url, W("")), low + "?qt=vFile&c=mstyle&fv=102" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("sat style", u.GetFileDOMStyle(url, W("3")), low + "?qt=vFile&c=sstyle&v=3&fv=102" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("its style", u.GetFileITSStyle(url, W("")), low + "?qt=vFile&c=istyle&fv=103" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("res", u.GetFileMapRes(url, W(""), W("9")), low + "?qt=vFile&c=rsc&serv=9&fv=1" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("hot", u.GetFileHotCity(url, W("2")), low + "?qt=vFile&c=hotcity&v=2&fv=1" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("idx", u.GetFileCityIdx(url, W("")), low + "?qt=vFile&c=cityidx&fv=1" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    // With both arguments empty, c and v disappear and only p=map remains.
    run("version", u.GetLatestVersion(url, W(""), W("")), low + "?qt=vVer&p=map" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    run("event", u.GetItsEvent(url, 131, W("1200")), "http://127.0.0.1:8003/its.php?qt=etra&c=131&time=1200" + S());
    EXPECT_EQ(U8(url), cases.back().expected);
    CVArray<CVString, CVString&> keys;
    CVString a("a1"), b("b2");
    keys.Add(a);
    keys.Add(b);
    // The keys are joined with a bar, so a1 and b2 become idv=a1|b2. Only the beginning and the
    // presence of the suffix are checked, not the text between them.
    u.GetItsBacks(url, keys, 10);
    EXPECT_EQ(0, U8(url).find("http://127.0.0.1:8003/its.php?qt=vtra&idv=a1|b2&fv=10"));
    EXPECT_NE(std::string::npos, U8(url).find(S()));
    for (const Case& k : cases)
        EXPECT_EQ(1, k.result) << k.name;

    // The satellite units go only through the relay, percent-encoded.
    ASSERT_EQ(1, u.GetDomUnits(url, 15, W("k1,k2")));
    // The whole inner URL, suffix included, is encoded as one value, so its own & and = do not
    // split the relay's query.
    CVString inner = W("http://127.0.0.1:8102/sat/?type=rawsate&l=15&c=k1,k2") + suffix;
    EXPECT_EQ(U8(url), "http://127.0.0.1:8100/?qt=rg&url=" + U8(UrlEncode(inner)));
}

TEST_F(DataUrlTest, RefusalsAndTheHighDensityVariant)
{
    CZVDBUrl high;
    CVString url;
    ASSERT_EQ(1, high.GetMapBlockUnit(url, W("1"), W("2")));
    EXPECT_EQ(0, U8(url).find("http://127.0.0.1:8101/vmap/high/?qt=vUnit"));
    ASSERT_EQ(1, high.GetDomUnits(url, 3, W("k")));
    // Percent-encoding leaves letters alone, so the type can be found without decoding the inner
    // URL.
    EXPECT_NE(std::string::npos, U8(url).find("rawsateH"));
    // Block units need both lists, unlike the file builders, which accept an empty version.
    EXPECT_EQ(0, high.GetMapBlockUnit(url, W(""), W("2")));
    EXPECT_EQ(0, high.GetMapBlockUnit(url, W("1"), W("")));
    EXPECT_EQ(0, high.GetMapOffPackage(url, W("1"), W("")));
    EXPECT_EQ(0, high.GetItsEvent(url, -1, W("")));
    // Without a base the vector builders return 0 rather than a URL that lacks its host.
    high.m_strVectorBase.Empty();
    EXPECT_EQ(0, high.GetFileMapStyle(url, W("")));
    EXPECT_EQ(0, high.GetLatestVersion(url, W(""), W("")));
    // Without a URL builder there is no suffix.
    g->m_pUrlTranslater = nullptr;
    CZVDBUrl bare;
    ASSERT_EQ(1, bare.GetLatestVersion(url, W("131,289"), W("3,4")));
    EXPECT_EQ(U8(url), "http://127.0.0.1:8101/vmap/high/?qt=vVer&c=131,289&v=3,4&p=map");
}

}  // namespace
