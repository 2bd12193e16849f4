// The service URL builder: every URL, form body and JSON body is checked by Python's own parsers
// (url_check.py) against the keys and values the caller meant, for a table of hostile inputs
// (spaces, &, =, #, %, line breaks, quotes, backslashes, Chinese, characters outside the BMP);
// digests and Base64 texts against hashlib and base64.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CHttpRequestBase.h"
#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "DigitTableConst.h"
#include "HttpUrl.h"
#include "NetPeer.h"
#include "ServiceAddress.h"
#include "UrlPeer.h"

namespace {

// Stands in for the application's map view, so that tests set by hand everything the URL builder
// asks of it. Each getter reads its field at the moment of the call, so a test may change a field
// between two calls and the next URL should show the change.
struct FakeView : CUrlAppView {
    int level = 12;
    // The expected text is each number divided by 100 and cut toward zero: -150 becomes -1, not
    // -2, and -765000001 becomes -7650000. The uneven last digits are there so that rounding or
    // flooring would show as a different text.
    CVRect bound{-150, 765432199, 1234999999, -765000001};  // bound text (-1,7654321;12349999,-7650000)
    // Holds the layer numbers that count as shown; LayersIsShow answers 1 for a member and 0 for
    // the rest.
    std::set<int> shown{URL_LAYER_VECTOR};
    // Type 4 with state 3 is a pair that counts as a fix: it gives the location kind 2, and the
    // suggestion URL then carries its loc pair.
    int locType = 4, locState = 3;
    // The fractions are close to 1 and the signs differ, so the expected 12958000 and -4825000
    // hold only if the builder cuts toward zero.
    double locX = 12958000.9, locY = -4825000.9;
    int routeKind = 0;
    // Holds an ampersand and an equals sign, so that a version put into the URL without encoding
    // would split off an extra pair named x.
    std::string navVersion = "1.2 beta&x=1";
    // These choose the density name of the offline map URLs: 240 by 240 is expected as hdpi, and
    // 180 by 120, set later by a test, as ldpi.
    int dpiX = 240, dpiY = 240;

    int GetZoomLevel() override { return level; }
    CVRect GetViewBound() override { return bound; }
    int LayersIsShow(int t) override { return shown.count(t) ? 1 : 0; }
    void GetLocationInfo(int& type, int& state, double& x, double& y) override
    {
        type = locType;
        state = locState;
        x = locX;
        y = locY;
    }
    int GetRouteKind() override { return routeKind; }
    CVString GetNavModuleVersion() override { return W(navVersion); }
    void GetScreenDensity(int& x, int& y) override
    {
        x = dpiX;
        y = dpiY;
    }
};

// The text form of FakeView's default bound. The two have to be changed together, since most view
// parts in the tests below are compared with this text.
const char* const kViewBound = "(-1,7654321;12349999,-7650000)";

// Hostile texts for every place a caller's text goes.
const std::vector<std::string> kHostile = {
    "a b",           "a&b=c",        "x#y?z",        "100%25%",      "l1\r\nHost: evil",
    "say \"hi\" 'x'", "\xe4\xb8\xad\xe6\x96\x87 \xe5\x8c\x97\xe4\xba\xac", "a+b/c;d", "\\back\\slash",
    "\"}, {\"type\":9", "tab\tand\x01", "\xf0\x9f\x98\x80 smile",
};
// Those that GBK can carry (the route nodes and the Base64 bodies are GBK).
std::vector<std::string> GbkHostile()
{
    std::vector<std::string> v;
    // Picks out the emoji by its first two UTF-8 bytes, so of the twelve texts only the last is
    // dropped. Another text outside GBK added to kHostile would pass this test unless it starts
    // its characters with the same two bytes.
    for (const auto& s : kHostile)
        if (s.find("\xf0\x9f") == std::string::npos)
            v.push_back(s);
    return v;
}

// Gives each endpoint a port of its own, 8001 for number 0, 8002 for number 1 and so on. A URL
// built for the wrong service therefore differs in its origin and fails the comparison.
std::string Port(int endpoint) { return "http://127.0.0.1:" + std::to_string(8001 + endpoint); }

// Fixture that connects one translater to known device facts, a fake view and distinct service
// addresses. Tests call the builders on t, queue each result in cases together with the pairs they
// meant, and have the whole batch judged at the end by ExpectPeerAgrees. The global manager and
// the address table outlive a test, so TearDown has to undo what SetUp put there.
class UrlTranslaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.Loaded());
        g = GetGlobalMan();
        ASSERT_NE(g, nullptr);
        // All endpoints are redirected before any URL is built, because the tests compare the
        // origin as well as the query.
        for (int e = 0; e < SVC_COUNT; ++e)
            ASSERT_EQ(SetServiceAddress(e, CVString(Port(e).c_str())), 1);
        // Most of these facts hold characters with a meaning in a query (#, &, =, %), so the
        // device suffix tests the encoding in each URL that carries it.
        info.m_strAppRom = W("2.3.4 r#1");
        info.m_versionInfo.strPhoneType = W("GT I9000&mb=x");
        // Left empty on purpose: the suffix is still expected to say os=android.
        info.m_versionInfo.strOS = CVString();
        info.m_versionInfo.nScreenWidth = 480;
        info.m_versionInfo.nScreenHeight = 800;
        info.m_versionInfo.nXDpi = 240;
        info.m_versionInfo.nYDpi = 160;
        info.m_strIMEI = W("35 0000#1");
        // An empty value does not remove its key here; the suffix is expected to hold imrand with
        // nothing after the equals sign.
        info.m_strIMEIRand = CVString();
        info.m_strCPU = W("ARMv7 rev 2 (v7l)");
        info.m_strGLRenderer = W("Adreno (TM) 200");
        info.m_strGLVersion = W("OpenGL ES-CM 1.1");
        info.m_strResId = W("1%2");
        info.m_strChannel = W("\xe6\xb8\xa0\xe9\x81\x93=a");
        info.m_strNetMode = W("3g net&x");
        // The OEM text is read from a file named oem under this path. The path ends in a slash,
        // and the directory belongs to this test, so at first no such file exists and the builder
        // has to use its fallback text.
        info.m_strModulePath = CVString((dir.Path() + "/").c_str());
        // The global manager gets plain pointers to members of this fixture, so they must be
        // cleared before the fixture is destroyed.
        g->m_pSysInfo = &info;
        g->m_pUrlTranslater = &t;
        t.SetAppView(&view);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp has failed, so g can still be null
        // here.
        if (g) {
            g->m_pSysInfo = nullptr;
            g->m_pUrlTranslater = nullptr;
        }
        // Puts the default origins back, so that tests running later in the same process do not
        // see the local ports.
        ResetServiceAddresses();
    }
    // The device suffix as the receiver should see it after decoding, one pair per fact. The mb
    // value contains "&mb=x" as part of its text; if it went out without encoding, the parser
    // would find a second mb pair instead.
    std::vector<QPair> Suffix() const
    {
        return {P("ver", "1"),
                P("rom", "2.3.4 r#1"),
                P("screen", "(480,800)"),
                P("dpi", "(240,160)"),
                P("mb", "GT I9000&mb=x"),
                P("os", "android"),
                P("sv", "3.1.0"),
                P("im", "35 0000#1"),
                P("imrand", ""),
                P("cpu", "ARMv7 rev 2 (v7l)"),
                P("glr", "Adreno (TM) 200"),
                P("glv", "OpenGL ES-CM 1.1"),
                P("resid", "1%2"),
                P("channel", "\xe6\xb8\xa0\xe9\x81\x93=a"),
                P("net", "3g net&x")};
    }
    // The same fifteen facts joined without any encoding. This form is used where the suffix is
    // digested or put into a JSON string instead of a query; it can't be split back into pairs,
    // because some values contain & and = themselves. A change to a device fact in SetUp has to be
    // made here and in Suffix.
    std::string PlainSuffix() const
    {
        return "&ver=1&rom=2.3.4 r#1&screen=(480,800)&dpi=(240,160)&mb=GT I9000&mb=x&os=android&sv=3.1.0"
               "&im=35 0000#1&imrand=&cpu=ARMv7 rev 2 (v7l)&glr=Adreno (TM) 200&glv=OpenGL ES-CM 1.1"
               "&resid=1%2&channel=\xe6\xb8\xa0\xe9\x81\x93=a&net=3g net&x";
    }
    // Takes the first list by value and appends to that copy, so the caller's list stays as it
    // was.
    static std::vector<QPair> Cat(std::vector<QPair> a, const std::vector<QPair>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // The calls on cases only queue work; their comparison results are reported here, one test
    // failure for each text that Run returns. A test that queues cases and ends without this call
    // would pass without checking them.
    void ExpectPeerAgrees()
    {
        std::vector<std::string> fails = cases.Run();
        for (const auto& f : fails)
            ADD_FAILURE() << f;
    }

    // Declared first, so it is built before the strings and the translater below and destroyed
    // after them.
    CodePageEnv env;
    TempDir dir;
    CVMainGlobalMan* g = nullptr;
    CSysInfo info;
    FakeView view;
    CUrlTranslater t;
    PyCases cases;
};

// Fills a route node the way the builders expect it: a number for the kind, a coordinate, and two
// texts as GBK bytes in fixed arrays. The input texts are UTF-8 and go through a wide string
// first.
tag_RPNode Node(int type, const std::string& keyword, const std::string& uid, double x, double y)
{
    tag_RPNode n;
    n.nodeType = (uint8_t)type;
    n.x = x;
    n.y = y;
    // The node's texts are GBK.
    CVString k = W(keyword), u = W(uid);
    // The room given is one byte less than the array, which keeps a place for the terminator
    // written on the next line. A result of 0 or less, as for an empty text, puts the terminator
    // at index 0 and so leaves an empty text.
    int kn = VUtil_WideCharToMultiByte(0, k, k.GetLength(), n.keyword, sizeof(n.keyword) - 1, nullptr, nullptr);
    n.keyword[kn > 0 ? kn : 0] = 0;
    int un = VUtil_WideCharToMultiByte(0, u, u.GetLength(), n.uid, sizeof(n.uid) - 1, nullptr, nullptr);
    n.uid[un > 0 ? un : 0] = 0;
    return n;
}

// Builds the JSON expected for a node, in the order type, uid, keyword, xy. Empty texts leave out
// their key, and xy is written for type 1 only. For example, type 2 with just a uid of a1b2c3
// gives {"type":2,"uid":"a1b2c3"}.
std::string NodeJson(int type, const std::string& keyword, const std::string& uid, const std::string& xy)
{
    std::string s = "{\"type\":" + std::to_string(type);
    if (!uid.empty())
        s += ",\"uid\":" + J(uid);
    if (!keyword.empty())
        s += ",\"keyword\":" + J(keyword);
    if (type == 1)
        s += ",\"xy\":" + J(xy);
    return s + "}";
}

// Sends each text through every search builder in the places where a caller's text can go. A text
// that broke out of its value would show up as a missing, changed or additional pair.
TEST_F(UrlTranslaterTest, SearchUrlsCarryHostileTextsAsSingleValues)
{
    std::string view_l = "12";
    for (size_t i = 0; i < kHostile.size(); ++i) {
        const std::string& h = kHostile[i];
        std::string tag = "#" + std::to_string(i);
        CVString kw = W(h), uid = W(h), out;

        CVMapStringToString extra;
        extra.SetAt(CVString("nb x"), W(h));  // a key with a space goes encoded too
        // This key appears in none of the expected lists below: an extra with an empty value is
        // left out of the URL.
        extra.SetAt(CVString("empty"), CVString());
        ASSERT_EQ(t.OneSearch(out, kw, extra, 131, 2, 10), 1);
        cases.Url("OneSearch" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "s"), P("c", "131"), P("ie", "utf-8"), P("tn", "wl01"), P("pn", "2"), P("rn", "10"),
                       P("lc", "0"), P("oue", "0"), P("lrn", "20"), P("extinfo", "32"), P("wd", h), P("l", view_l),
                       P("b", kViewBound), P("nb x", h), P("req", "1"), P("version", "3")},
                      Suffix()));

        // Shares its arguments with OneSearch, but the expected list has no tn, lrn, extinfo, req
        // or version.
        ASSERT_EQ(t.ForceSearchPOI(out, kw, extra, 131, 0, 10), 1);
        cases.Url("ForceSearchPOI" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "con"), P("c", "131"), P("ie", "utf-8"), P("pn", "0"), P("rn", "10"), P("lc", "0"),
                       P("oue", "0"), P("wd", h), P("l", view_l), P("b", kViewBound), P("nb x", h)},
                      Suffix()));

        // The corners are cut toward zero, so -12960000.9 is expected as -12960000. Both ar and b
        // carry this area; the view supplies only the level 12.
        _VDPoint c1{12950000.7, 4820000.2}, c2{-12960000.9, 4830000.9};
        ASSERT_EQ(t.AreaSearchPOI(out, kw, extra, c1, c2, 131, 1, 5), 1);
        cases.Url("AreaSearchPOI" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "bd2"), P("ie", "utf-8"), P("pn", "1"), P("rn", "5"), P("oue", "0"),
                       P("ar", "(12950000,4820000;-12960000,4830000)"),
                       P("b", "(12950000,4820000;-12960000,4830000)"), P("l", "12"), P("wd", h), P("nb x", h)},
                      Suffix()));

        // The radius goes out as r, and the uid follows the keyword as a text of its own, so both
        // hold the hostile text at once.
        ASSERT_EQ(t.CircumSearchPOI(out, kw, 1000, uid, 131, 0, 10), 1);
        cases.Url("CircumSearchPOI" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "nb"), P("c", "131"), P("r", "1000"), P("l", "12"), P("b", kViewBound),
                       P("ie", "utf-8"), P("pn", "0"), P("rn", "10"), P("oue", "0"), P("wd", h), P("uid", h)},
                      Suffix()));

        ASSERT_EQ(t.GetPOIDetail(out, uid), 1);
        cases.Url("GetPOIDetail" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "inf"), P("ie", "utf-8"), P("uid", h)}, Suffix()));

        ASSERT_EQ(t.GetBusLineDetail(out, 131, uid), 1);
        cases.Url("GetBusLineDetail" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "bsl"), P("ie", "utf-8"), P("oue", "0"), P("c", "131"), P("uid", h)}, Suffix()));

        // The tile names are joined with a comma into one xy value. The first is harmless and the
        // second hostile, which tests that the separator and the name's own characters are kept
        // apart.
        CVArray<CVString, CVString&> tiles;
        CVString t1("12_34"), t2 = W(h);
        tiles.Add(t1);
        tiles.Add(t2);
        // Here b comes from this rectangle and not from the view: -12345699 becomes -123456 and
        // 1299999999 becomes 12999999, divided by 100 and cut toward zero. The level is the 14 of
        // the call, although the view says 12.
        tagMBR mbr{-12345699, 480000099, 1299999999, 490000050};
        ASSERT_EQ(t.GetPoiBkgDataUrl(out, 131, kw, 14, tiles, 10, mbr), 1);
        cases.Url("GetPoiBkgDataUrl" + tag, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "bkg_data_ex"), P("wd", h), P("c", "131"), P("rn", "10"), P("l", "14"),
                       P("xy", "12_34," + h), P("b", "(-123456,4800000;12999999,4900000)")},
                      Suffix()),
                  {}, {"xy=12_34,"});

        // The loc pair is expected because the view still has its default fix; its coordinates are
        // cut to whole numbers but not divided by 100.
        ASSERT_EQ(t.SuggestionSearch(out, kw, 0, 131), 1);
        cases.Url("SuggestionSearch" + tag, out, Port(SVC_WEB_MAP), "/su",
                  Cat({P("wd", h), P("cid", "131"), P("type", "0"), P("b", kViewBound),
                       P("loc", "(12958000,-4825000)")},
                      Suffix()));
    }
    ExpectPeerAgrees();
}

// Route nodes travel as JSON inside a query value, so a text has to survive two layers: JSON
// escaping and URL encoding. The cases name sn and en as JSON values, and NodeJson supplies what
// they should hold.
TEST_F(UrlTranslaterTest, RouteNodesAreJsonThatDecodesToTheInputs)
{
    for (const std::string& h : GbkHostile()) {
        // Three shapes of node: keyword only, uid only, and a coordinate with both texts. The last
        // one shows that the texts are kept next to xy.
        tag_RPNode a = Node(0, h, "", 0, 0), b = Node(2, "", h, 0, 0), c = Node(1, h, h, 12958000.9, -4825000.9);
        CVString out;
        // A city of -1 is left out, so this URL has no ec. The first city is given, so the view
        // part is not needed and l and b are absent.
        ASSERT_EQ(t.RoutePlanByFoot(out, 131, 131, -1, a, b), 1);
        cases.Url("walk " + h, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "walk2"), PJ("sn", NodeJson(0, h, "", "")), PJ("en", NodeJson(2, "", h, "")),
                       P("c", "131"), P("sc", "131"), P("ie", "utf-8"), P("oue", "0"), P("lrn", "20"),
                       P("version", "3")},
                      Suffix()),
                  {"sn", "en"});
        // With -1 for the first city, the level and bound of the view take the place of c. The
        // second -1 leaves out sc, and 289 goes out as ec.
        ASSERT_EQ(t.RoutePlanByCar(out, -1, -1, 289, c, a, PLAN_KIND_CAR_2, 0, 0), 1);
        cases.Url("car " + h, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "car"), P("sy", "2"), PJ("sn", NodeJson(1, h, h, "12958000,-4825000")),
                       PJ("en", NodeJson(0, h, "", "")), P("l", "12"), P("b", kViewBound), P("ec", "289"),
                       P("ie", "utf-8"), P("oue", "0"), P("lrn", "20"), P("version", "3"), P("extinfo", "32")},
                      Suffix()),
                  {"sn", "en"});
    }
    // A node of type 1 with no texts has type and xy only; braces and quotes go as they are.
    tag_RPNode p = Node(1, "", "", 100.5, -200.5), q = Node(2, "", "a1b2c3", 0, 0);
    CVString s;
    ASSERT_EQ(t.GetRPNodeString(s, p), 1);
    EXPECT_EQ(U8(s), "{\"type\":1,\"xy\":\"100,-200\"}");
    ASSERT_EQ(t.GetRPNodeString(s, q), 1);
    EXPECT_EQ(U8(s), "{\"type\":2,\"uid\":\"a1b2c3\"}");
    // Type 3 is not a known kind of node. It is tried as the start for foot and bus and as the end
    // for car, and each builder must return 0.
    tag_RPNode bad = Node(3, "x", "", 0, 0);
    CVString out;
    EXPECT_EQ(t.RoutePlanByFoot(out, 1, 1, 1, bad, p), 0);
    EXPECT_EQ(t.RoutePlanByCar(out, 1, 1, 1, p, bad, PLAN_KIND_CAR_0, 0, 0), 0);
    EXPECT_EQ(t.RoutePlanByBus(out, bad, p, PLAN_KIND_BUS_0, 1), 0);
    ExpectPeerAgrees();
}

TEST_F(UrlTranslaterTest, PlanValuesTrafficAndBusFilter)
{
    tag_RPNode a = Node(1, "", "", 1, 2), b = Node(1, "", "", 3, 4);
    std::string sn = NodeJson(1, "", "", "1,2"), en = NodeJson(1, "", "", "3,4");
    // The car plan value for each kind. The default kind and a bus kind both fall back to 0.
    struct Car {
        EN_PLAN_KIND kind;
        const char* sy;
    } cars[] = {{PLAN_KIND_CAR_0, "0"}, {PLAN_KIND_CAR_1, "1"}, {PLAN_KIND_CAR_2, "2"}, {PLAN_KIND_DEFAULT, "0"},
                {PLAN_KIND_BUS_0, "0"}};
    for (const Car& c : cars) {
        CVString out;
        // The traffic argument is 0, so neither route_traffic nor tick is expected, and the 7
        // after it leaves no trace in the URL. The missing start and end cities do not bring in
        // the view part, because the first city is given.
        ASSERT_EQ(t.RoutePlanByCar(out, 131, -1, -1, a, b, c.kind, 0, 7), 1);
        cases.Url(std::string("car sy ") + c.sy, out, Port(SVC_CLIENT_SEARCH), "/",
                  Cat({P("qt", "car"), P("sy", c.sy), PJ("sn", sn), PJ("en", en), P("c", "131"), P("ie", "utf-8"),
                       P("oue", "0"), P("lrn", "20"), P("version", "3"), P("extinfo", "32")},
                      Suffix()),
                  {"sn", "en"});
    }
    // Bus kinds 0, 1 and 2 map to 2, 3 and 4, so the value is not the number in the kind's name. A
    // car kind falls back to 0.
    struct Bus {
        EN_PLAN_KIND kind;
        const char* sy;
    } buses[] = {{PLAN_KIND_BUS_0, "2"}, {PLAN_KIND_BUS_1, "3"}, {PLAN_KIND_BUS_2, "4"}, {PLAN_KIND_CAR_1, "0"}};
    for (const Bus& bus : buses) {
        CVString out;
        ASSERT_EQ(t.RoutePlanByBus(out, a, b, bus.kind, -1), 1);
        std::vector<QPair> pairs = {P("qt", "bus"), P("sy", bus.sy), PJ("sn", sn), PJ("en", en), P("l", "12"),
                                    P("b", kViewBound)};
        // Only the plan value 4 brings the filter f, and it stands between the view part and ie.
        if (std::string(bus.sy) == "4")
            pairs.push_back(P("f", "[0,2,4,7,5,8,9,10,11]"));
        pairs = Cat(pairs, {P("ie", "utf-8"), P("oue", "0"), P("lrn", "20"), P("version", "3")});
        cases.Url(std::string("bus sy ") + bus.sy, out, Port(SVC_CLIENT_SEARCH), "/", Cat(pairs, Suffix()),
                  {"sn", "en"});
    }
    // Route traffic adds its value and the tick.
    CVString out;
    // The tick can't be known beforehand, so this URL is searched for the text up to "tick="
    // instead of being compared pair by pair.
    ASSERT_EQ(t.RoutePlanByCar(out, 131, -1, -1, a, b, PLAN_KIND_CAR_0, 3, 0), 1);
    std::string u = U8(out);
    EXPECT_NE(u.find("&extinfo=32&route_traffic=3&tick="), std::string::npos) << u;
    ExpectPeerAgrees();
}

TEST_F(UrlTranslaterTest, ViewPartLayersAndLocationKind)
{
    // An extra "l" replaces the view part and goes out as an extra pair.
    CVMapStringToString extra;
    extra.SetAt(CVString("l"), CVString("15"));
    CVString kw("cafe"), out;
    ASSERT_EQ(t.OneSearch(out, kw, extra, 1, 0, 10), 1);
    cases.Url("OneSearch l", out, Port(SVC_CLIENT_SEARCH), "/",
              Cat({P("qt", "s"), P("c", "1"), P("ie", "utf-8"), P("tn", "wl01"), P("pn", "0"), P("rn", "10"),
                   P("lc", "0"), P("oue", "0"), P("lrn", "20"), P("extinfo", "32"), P("wd", "cafe"), P("l", "15"),
                   P("req", "1"), P("version", "3")},
                  Suffix()));
    CVString empty;
    // An empty keyword and a result count of -1 are both refused with 0.
    EXPECT_EQ(t.OneSearch(out, empty, extra, 1, 0, 10), 0);
    EXPECT_EQ(t.OneSearch(out, kw, extra, 1, 0, -1), 0);
    EXPECT_EQ(t.ForceSearchPOI(out, kw, extra, 1, 0, -1), 0);
    EXPECT_EQ(t.SuggestionSearch(out, empty, 0, 1), 0);

    // Expected layer lists. A shown satellite layer replaces the vector layer, so both together
    // give 2, and nothing shown gives -1. The route layer's number depends on the route kind: 24
    // for kind 0, 26 for 1, 22 for 3 and none for 2; route traffic takes the next number up. The
    // row with 0x103 expects the same family as kind 3, which is its low byte.
    struct Layers {
        std::set<int> shown;
        int routeKind;
        const char* list;
    } layers[] = {
        {{URL_LAYER_VECTOR, URL_LAYER_SATELLITE}, 0, "2"},
        {{}, 0, "-1"},
        {{URL_LAYER_VECTOR, URL_LAYER_TRAFFIC, URL_LAYER_ROUTE_TRAFFIC}, 0, "1,3,25"},
        {{URL_LAYER_VECTOR, URL_LAYER_ROUTE}, 0, "1,24"},
        {{URL_LAYER_VECTOR, URL_LAYER_ROUTE}, 1, "1,26"},
        {{URL_LAYER_VECTOR, URL_LAYER_ROUTE_TRAFFIC}, 1, "1,27"},
        {{URL_LAYER_VECTOR, URL_LAYER_ROUTE}, 3, "1,22"},
        {{URL_LAYER_VECTOR, URL_LAYER_ROUTE_TRAFFIC}, 0x103, "1,23"},
        {{URL_LAYER_VECTOR, URL_LAYER_ROUTE}, 2, "1"},
        {{URL_LAYER_SATELLITE, URL_LAYER_SEARCH_RESULT}, 0, "2,21"},
    };
    for (const Layers& l : layers) {
        view.shown = l.shown;
        view.routeKind = l.routeKind;
        ASSERT_EQ(t.GetMapLayersInfo(out), 1);
        // The list goes out encoded, and the encoder also escapes the minus sign. So 1,3,25
        // becomes 1%2C3%2C25 and -1 becomes %2D1.
        std::string want = "&layer=";
        for (const char* c = l.list; *c; ++c)
            want += *c == ',' ? "%2C" : *c == '-' ? "%2D" : std::string(1, *c);
        EXPECT_EQ(U8(out), want);
    }
    // The type counts only in state 3: types 4 and 2 give kind 2, and type 3 gives kind 3. In any
    // other state tried here the kind is 1, whatever the type.
    struct Loc {
        int type, state;
        const char* kind;
    } locs[] = {{4, 3, "2"}, {2, 3, "2"}, {3, 3, "3"}, {1, 3, "1"}, {4, 2, "1"}, {3, 0, "1"}};
    for (const Loc& l : locs) {
        view.locType = l.type;
        view.locState = l.state;
        ASSERT_EQ(t.GetLocTypeInfo(out), 1);
        EXPECT_EQ(U8(out), std::string("&loc=") + l.kind);
    }
    // Without a fix the suggestion carries no loc pair.
    ASSERT_EQ(t.SuggestionSearch(out, kw, 3, 7), 1);
    cases.Url("Suggestion without fix", out, Port(SVC_WEB_MAP), "/su",
              Cat({P("wd", "cafe"), P("cid", "7"), P("type", "3"), P("b", kViewBound)}, Suffix()));
    EXPECT_EQ(U8(t.GetMapBoundUrl()), std::string("&l=12&b=") + kViewBound);

    // Without a view: zeros in the view part, no layer list and no location kind.
    t.SetAppView(nullptr);
    // The marker shows that the two refused calls leave the output alone instead of emptying it.
    out = "keep";
    EXPECT_EQ(t.GetMapLayersInfo(out), 0);
    EXPECT_EQ(t.GetLocTypeInfo(out), 0);
    EXPECT_EQ(U8(out), "keep");
    EXPECT_EQ(U8(t.GetMapBoundUrl()), "&l=0&b=(0,0;0,0)");
    tag_RPNode a = Node(1, "", "", 1, 2);
    // With all cities at -1 the view part is needed even though there is no view, so it goes out
    // as zeros and the call still succeeds.
    ASSERT_EQ(t.RoutePlanByFoot(out, -1, -1, -1, a, a), 1);
    EXPECT_NE(U8(out).find("&l=0&b=(0,0;0,0)&ie=utf-8"), std::string::npos) << U8(out);
    CVString current;
    // The corners are cut toward zero, 1.9 to 1 and -2.9 to -2, and are expected without the
    // parentheses that the other bounds have.
    _VDPoint c1{1.9, -2.9}, c2{3, 4};
    ASSERT_EQ(t.UpdateCurrentCity(current, c1, c2, 11), 1);
    cases.Url("UpdateCurrentCity", current, Port(SVC_CLIENT_SEARCH), "/",
              Cat({P("qt", "cen"), P("b", "1,-2;3,4"), P("l", "11"), P("ie", "utf-8"), P("tn", "wl01"),
                   P("oue", "0")},
                  Suffix()));
    _VPoint pt{-5, 77};
    ASSERT_EQ(t.ReverseGeocodingSearch(current, pt), 1);
    cases.Url("ReverseGeocoding", current, Port(SVC_REVERSE_GEOCODING), "/api",
              Cat({P("x", "-5"), P("y", "77"), P("qt", "rgc")}, Suffix()));
    ExpectPeerAgrees();
}

// Follows the cached suffix through its states: filled, kept while the inputs change, emptied by
// request, bypassed without a renderer, and unavailable without device information. The steps
// build on each other, so their order matters.
TEST_F(UrlTranslaterTest, DeviceSuffixCacheAndRebuilds)
{
    CVString enc, plain;
    ASSERT_EQ(t.GetPhoneInfoUrl(enc, 1), 1);
    ASSERT_EQ(t.GetPhoneInfoUrl(plain, 0), 1);
    EXPECT_EQ(U8(plain), PlainSuffix());
    EXPECT_NE(U8(enc).find("&sv=3%2E1%2E0&"), std::string::npos) << U8(enc);
    // The suffix starts with &, so a made-up pair x=1 goes in front to give the parser a complete
    // URL.
    cases.Url("encoded suffix", CVString("http://127.0.0.1:1/?x=1") + enc, "http://127.0.0.1:1", "/",
              Cat({P("x", "1")}, Suffix()));

    // Cached while the GL renderer is known: a changed input shows only after EmptyPhoneInfo.
    info.m_strNetMode = CVString("wifi");
    // The network text has already changed to wifi, yet the old one must still be returned, which
    // shows that the answer came from the cache.
    ASSERT_EQ(t.GetPhoneInfoUrl(plain, 0), 1);
    EXPECT_NE(U8(plain).find("&net=3g net&x"), std::string::npos);
    EXPECT_EQ(t.EmptyPhoneInfo(), 1);
    ASSERT_EQ(t.GetPhoneInfoUrl(plain, 0), 1);
    EXPECT_NE(U8(plain).find("&net=wifi"), std::string::npos);

    // Without a GL renderer every call builds anew.
    info.m_strGLRenderer = CVString();
    // This call is made before the IMEI changes. If it stored its result, the next call would
    // still return the old IMEI, and the check for 999 would fail.
    ASSERT_EQ(t.GetPhoneInfoUrl(plain, 0), 1);
    info.m_strIMEI = CVString("999");
    ASSERT_EQ(t.GetPhoneInfoUrl(plain, 0), 1);
    EXPECT_NE(U8(plain).find("&im=999&"), std::string::npos);
    EXPECT_NE(U8(plain).find("&glr=&"), std::string::npos);

    // Without device information and nothing cached: 0, output untouched.
    g->m_pSysInfo = nullptr;
    // The previous builds had no renderer and so left nothing cached, which is what makes the call
    // below fail.
    plain = "untouched";
    EXPECT_EQ(t.GetPhoneInfoUrl(plain, 1), 0);
    EXPECT_EQ(U8(plain), "untouched");
    CVString uid("u1"), out;
    // A missing suffix does not stop the URL: the builder still returns 1 and the URL ends after
    // its own pairs.
    ASSERT_EQ(t.GetPOIDetail(out, uid), 1);
    EXPECT_EQ(U8(out), Port(SVC_CLIENT_SEARCH) + "/?qt=inf&ie=utf-8&uid=u1");
    ExpectPeerAgrees();
}

// The bytes of a POST built the engine's way, split into content type and body.
void PostOf(const std::vector<std::pair<CVString, CVString>>& fields, bool withPart, std::string& type,
            std::string& body)
{
    // Goes through the real request class, so the form checks cover the bytes that would be sent
    // and not just the list of fields.
    CHttpPost post;
    CVString url("http://127.0.0.1:1/p");
    post.SetUrl(url);
    for (const auto& f : fields)
        post.AddPostField(f.first, f.second);
    if (withPart) {
        // The zero byte at the front makes sure that the data is carried by length, because a text
        // function would stop there at once.
        static const unsigned char bytes[] = {0, 1, 2, 'x'};
        post.AddPostBinData(CVString("datafile"), bytes, sizeof(bytes));
    }
    // The size is asked for after all fields are added, since it has to cover the complete
    // request; the buffer is then filled from offset 0.
    int n = post.GetSendDataSize();
    std::string all((size_t)n, '\0');
    post.GetSendData((unsigned char*)&all[0], 0, n);
    // The blank line separates head and body. The head keeps the line break of its last header
    // (end + 2), so the search for the end of Content-Type succeeds even when that header comes
    // last. The body starts after all four characters.
    size_t end = all.find("\r\n\r\n");
    std::string head = all.substr(0, end + 2);
    body = all.substr(end + 4);
    size_t at = head.find("Content-Type: ");
    // 14 is the length of "Content-Type: ". A request without that header gives an empty type.
    type = at == std::string::npos ? "" : head.substr(at + 14, head.find("\r\n", at) - at - 14);
}

// A share builder returns three texts: the address of the short-link service, the name of a form
// field, and the page link that goes into that field. The page is checked as a URL in its own
// right and then again after passing through a form.
TEST_F(UrlTranslaterTest, ShareLinksAsFormFieldsOfTheShortLinkService)
{
    for (const std::string& h : kHostile) {
        CVString url, field, page, name = W(h);
        // The end point is expected as -1 and 2, since -1.5 and 2.5 are cut toward zero.
        _VDPoint s{12958000.9, 4825000.1}, e{-1.5, 2.5};
        ASSERT_EQ(t.GetCarRouteSharUrl(url, field, page, 131, 131, -1, s, e, name, name), 1);
        cases.PathQuery("short link", url, Port(SVC_SHORT_LINK), Suffix());
        cases.Url("car share " + h, page, Port(SVC_SHARE_PAGE), "/s",
                  {P("city_code", "131"), P("tn", "Drive"), P("sx", "12958000"), P("sy", "4825000"), P("ex1", "-1"),
                   P("ey", "2"), P("sc", "131"), P("ec", "-1"), P("info", "1"), P("refer", "1"), P("start", h),
                   P("end", h)});
        // The page link already contains percent signs and is encoded once more as a form value.
        // Decoding the form once must give back exactly the link, with its inner encoding still in
        // place.
        std::string type, body;
        PostOf({{field, page}}, false, type, body);
        cases.Form("short-link form " + h, body, type, {{"url", U8(page)}});

        ASSERT_EQ(t.GetBusRouteSharUrl(url, field, page, 131, s, e, name, name, 2), 1);
        cases.Url("bus share " + h, page, Port(SVC_SHARE_PAGE), "/s",
                  {P("city_code", "131"), P("tn", "Line"), P("sx", "12958000"), P("sy", "4825000"), P("ex1", "-1"),
                   P("ey", "2"), P("pn", "2"), P("brn", "1"), P("info", "1"), P("start", h), P("end", h)});

        ASSERT_EQ(t.GetPoiDeShareUrl(url, field, page, name), 1);
        cases.Url("poi share " + h, page, Port(SVC_SHARE_PAGE), "/s", {P("tn", "Detail"), P("pid", h)});

        // The builder overwrites both texts it is given, so it gets copies made for this call and
        // not the shared name.
        CVString n2 = W(h), a2 = W(h + " addr"), out;
        ASSERT_EQ(t.GetPoiRGCShareUrl(-7, 8, n2, a2, out), 1);
        cases.Url("rgc share " + h, out, Port(SVC_SHARING), "/ps",
                  Cat({P("qt", "cs"), P("geo", "-7|8"), P("t", h), P("cnt", h + " addr")}, Suffix()));
        // The comparison starts from a fresh copy, because n2 already holds the encoded text and
        // encoding that again would escape its percent signs a second time.
        CVString again = W(h);
        EXPECT_EQ(U8(n2), U8(UrlEncode(again)));  // the caller's text was replaced
    }
    CVString url, field, page("unset"), empty;
    // An empty id is refused, but only after the address and the field name have been filled in. A
    // caller must therefore go by the return value and not by whether url is empty.
    EXPECT_EQ(t.GetPoiDeShareUrl(url, field, page, empty), 0);
    EXPECT_EQ(U8(field), "url");
    EXPECT_EQ(U8(page), "unset");
    EXPECT_EQ(U8(url).rfind(Port(SVC_SHORT_LINK) + "/&ver=1&", 0), 0u);
    _VDPoint p{100.9, -3.2};
    // The point is cut to 100 and -3 and goes out twice, as x and y and again as x1 and y1.
    ASSERT_EQ(t.GetMapShareUrl(url, field, page, p, 15), 1);
    cases.Url("map share", page, Port(SVC_SHARE_PAGE), "/s",
              {P("tn", "Pic"), P("level", "15"), P("x", "100"), P("y", "-3"), P("x1", "100"), P("y1", "-3"),
               P("height", "150"), P("width", "128")});
    ExpectPeerAgrees();
}

TEST_F(UrlTranslaterTest, LogUpdateAndConfigurationUrls)
{
    CVString out;
    // Only counters above zero are sent, each as its index and its value. These four give
    // (1,5;3,7;), and an array of zeros gives an empty pair of parentheses.
    uint32_t counts[] = {0, 5, 0, 7};
    CVString model = W("nav&x=1 \xe4\xb8\xad");
    ASSERT_EQ(t.GetLogUrl(out, counts, 4, 0, nullptr), 1);
    cases.Url("log kind 0", out, Port(SVC_CLIENT_SEARCH), "/net.gif",
              Cat({P("qt", "tj"), P("c", "(1,5;3,7;)")}, Suffix()));
    // Kind 1 differs from kind 0 in its qt value, sends the counters as v instead of c, and adds
    // the model text.
    ASSERT_EQ(t.GetLogUrl(out, counts, 4, 1, &model), 1);
    cases.Url("log kind 1", out, Port(SVC_CLIENT_SEARCH), "/net.gif",
              Cat({P("qt", "ll"), P("v", "(1,5;3,7;)"), P("model", "nav&x=1 \xe4\xb8\xad")}, Suffix()));
    uint32_t zeros[] = {0, 0};
    ASSERT_EQ(t.GetLogUrl(out, zeros, 2, 0, nullptr), 1);
    EXPECT_NE(U8(out).find("?qt=tj&c=()&ver=1"), std::string::npos) << U8(out);
    // No array, a length of 0 and an unknown kind are each refused.
    EXPECT_EQ(t.GetLogUrl(out, nullptr, 2, 0, nullptr), 0);
    EXPECT_EQ(t.GetLogUrl(out, counts, 0, 0, nullptr), 0);
    EXPECT_EQ(t.GetLogUrl(out, counts, 4, 2, nullptr), 0);

    CVString ver = W("2.0 #b");
    ASSERT_EQ(t.GetPVLogUrl(out, W("nav x"), &model, &ver), 1);
    cases.Url("pv log", out, Port(SVC_CLIENT_SEARCH), "/net.gif",
              Cat({P("qt", "pv"), P("service", "nav x"), P("model", "nav&x=1 \xe4\xb8\xad"), P("modelver", "2.0 #b")},
                  Suffix()));
    // Null pointers for the model and its version leave out both pairs instead of sending them
    // empty.
    ASSERT_EQ(t.GetPVLogUrl(out, CVString("nav"), nullptr, nullptr), 1);
    cases.Url("pv log bare", out, Port(SVC_CLIENT_SEARCH), "/net.gif",
              Cat({P("qt", "pv"), P("service", "nav")}, Suffix()));

    // OEM text: "zorqa" without a file, else the file's first bytes.
    ASSERT_EQ(t.GetVersionCheckUrl(out), 1);
    cases.Url("version check", out, Port(SVC_UPDATE), "/s/UpdateInfo.php",
              Cat({P("qt", "upv"), P("oem", "zorqa")}, Suffix()));
    // The module check uses its own selection and order of device facts. It has no rom, imrand or
    // net, and no device sv, because sv in this URL is the version of the navigation module.
    std::vector<QPair> navDevice = {P("mb", "GT I9000&mb=x"), P("os", "android"), P("im", "35 0000#1"),
                                    P("cpu", "ARMv7 rev 2 (v7l)"), P("glr", "Adreno (TM) 200"),
                                    P("glv", "OpenGL ES-CM 1.1"), P("resid", "1%2"),
                                    P("channel", "\xe6\xb8\xa0\xe9\x81\x93=a"), P("ver", "1"),
                                    P("screen", "(480,800)"), P("dpi", "(240,160)")};
    ASSERT_EQ(t.GetNavModuleVersionCheckUrl(out, 1), 1);
    cases.Url("nav check", out, Port(SVC_UPDATE), "/s/UpdateInfo.php",
              Cat({P("qt", "upv"), P("oem", "zorqa"), P("key", "map.android.zorqa.nav"), P("sv", "1.2 beta&x=1")},
                  navDevice));
    // The length 12 is given because a string made from the literal alone would end at the zero
    // byte. The OEM text is expected to stop at that byte, so "junk" must not appear in the URL.
    ASSERT_TRUE(WriteFile(dir.Path() + "/oem", std::string("sdcard2\0junk", 12)));
    ASSERT_EQ(t.GetNavModuleVersionCheckUrl(out, 1), 1);
    cases.Url("nav check sdcard2", out, Port(SVC_UPDATE), "/s/UpdateInfo.php",
              Cat({P("qt", "upv"), P("oem", "sdcard2"), P("key", "map.android.sdcard2.nav"), P("sv", "1.2 beta&x=1")},
                  navDevice));
    // The file is replaced and the new text is expected at once, with no call in between to empty
    // a cache.
    ASSERT_TRUE(WriteFile(dir.Path() + "/oem", "shop&x=1"));
    ASSERT_EQ(t.GetVersionCheckUrl(out), 1);
    cases.Url("version check oem", out, Port(SVC_UPDATE), "/s/UpdateInfo.php",
              Cat({P("qt", "upv"), P("oem", "shop&x=1")}, Suffix()));
    g->m_pSysInfo = nullptr;
    // Returns 0 but leaves a partial text without an origin in the output. The oem file still
    // exists, yet the fallback text appears, because the path to the file is part of the device
    // information that is missing here.
    EXPECT_EQ(t.GetNavModuleVersionCheckUrl(out, 1), 0);
    EXPECT_EQ(U8(out).rfind("?qt=upv&oem=zorqa&key=map.android.zorqa.nav&sv=", 0), 0u) << U8(out);
    // The calls that follow run with the device information in place again.
    g->m_pSysInfo = &info;

    // Builders whose URL is a fixed path: no query and no device suffix, so the whole text is
    // compared directly.
    struct Fixed {
        int (CUrlTranslater::*fn)(CVString&);
        int endpoint;
        const char* path;
    } fixed[] = {{&CUrlTranslater::GetPoiRGCUrl, SVC_WEB_MAP, "/userflag/share.php"},
                 {&CUrlTranslater::RecommandLinkSearch, SVC_CONFIG, "/product/list"},
                 {&CUrlTranslater::GetPNavUDCUploadRequestUrl, SVC_NAV_LOG, "/up"}};
    for (const Fixed& f : fixed) {
        ASSERT_EQ((t.*f.fn)(out), 1);
        EXPECT_EQ(U8(out), Port(f.endpoint) + f.path);
    }
    CVString file("VerDatset.dat");
    ASSERT_EQ(t.ConfigureFileSearch(out, file), 1);
    EXPECT_EQ(U8(out), Port(SVC_CONFIG) + "/dat/VerDatset.dat");
    // The name becomes a single path segment. Its slash is encoded as %2F, so the leading dots
    // can't climb out of /dat, and ? and # can't begin a query or a fragment. Dots stay as they
    // are here, whereas the device suffix escapes them.
    CVString hostile = W("../x?y#z &\xe4\xb8\xad");
    ASSERT_EQ(t.ConfigureFileSearch(out, hostile), 1);
    EXPECT_EQ(U8(out), Port(SVC_CONFIG) + "/dat/..%2Fx%3Fy%23z%20%26%E4%B8%AD");
    ASSERT_EQ(t.ConfigureVerSearch(out, file), 1);
    EXPECT_EQ(U8(out), Port(SVC_CONFIG_SECOND) + "/jt/VerDatset.dat");

    CVArray<int, int&> cities;
    // An empty city list is refused, since the URL would have no task to name.
    ASSERT_EQ(t.OfflineTaskSearch(out, 0, cities), 0);
    int c1 = 131, c2 = -2;
    // The array takes its elements by reference, so the numbers need named variables. The -2 shows
    // that a sign is kept in the joined list.
    cities.Add(c1);
    cities.Add(c2);
    ASSERT_EQ(t.OfflineTaskSearch(out, 0, cities), 1);
    cases.Url("offline tasks", out, Port(SVC_OFFLINE_MAP), "/offlinemap/",
              {P("qt", "taskcity"), P("c", "131,-2"), P("dpi", "hdpi")});
    view.dpiX = 180;
    view.dpiY = 120;
    // The new density gives ldpi. The URL for versions has no city list, so it needs none of the
    // cities added above.
    ASSERT_EQ(t.OfflineVersSearch(out, 0), 1);
    EXPECT_EQ(U8(out), Port(SVC_OFFLINE_MAP) + "/offlinemap/?qt=taskcity&dpi=ldpi");
    tag_MapReq req;
    CVString tile("1_2");
    req.tiles.Add(tile);
    EXPECT_EQ(t.GetMapImgReqUrl(out, req, 1), 0);  // no base address list is ever filled
    ExpectPeerAgrees();
}

// Covers the requests that send a digest together with Base64 text. Python recomputes them from
// the source text, so each case states which text should have gone in.
TEST_F(UrlTranslaterTest, ChecksummedLocationFormsAndDeviceSummary)
{
    // Texts as GBK bytes, digests and Base64 against hashlib and base64.
    for (const std::string& h : GbkHostile()) {
        CVString text = W(h), out;
        ASSERT_EQ(CUrlTranslater::Md5AndBase64Encode(text, out), 1);
        cases.Md5Base64("md5b64 " + h, out, text);
    }
    CVString empty, out;
    ASSERT_EQ(CUrlTranslater::Md5AndBase64Encode(empty, out), 1);
    // Just the ten digest characters that start at offset 5: the Base64 of an empty text is empty
    // and adds nothing.
    EXPECT_EQ(U8(out), "cd98f00b20");  // md5("") = d41d8cd98f00b204e9800998ecf8427e

    // Each record keeps its first two fields between semicolons, and both | and & end a record and
    // are kept. Empty fields count too, so the record ";;z" in the next check becomes a single
    // semicolon.
    EXPECT_EQ(U8(CUrlTranslater::remove_ssid(CVString("a;b;c|d;e;f&g;h;i"))), "a;b|d;e&g;h");
    EXPECT_EQ(U8(CUrlTranslater::remove_ssid(CVString("m;-60;home net;x|;;z"))), "m;-60|;");

    // Location upload: the first request carries the plain suffix, later ones the short text.
    CVArray<CVString, CVString&> names, values, records;
    for (const std::string& h : GbkHostile()) {
        CVString r = W(h);
        records.Add(r);
    }
    CVString url;
    // The translater remembers that it has built a first upload, so this call and the repeat
    // further down give different texts for the same records.
    ASSERT_EQ(t.GetLocUploadReqUrl(url, names, values, records), 1);
    EXPECT_EQ(U8(url), Port(SVC_LOCATION) + "/loc");
    ASSERT_EQ(names.GetSize(), records.GetSize());
    std::vector<std::pair<CVString, CVString>> fields;
    std::vector<std::pair<std::string, std::string>> wantFields;
    for (int i = 0; i < names.GetSize(); ++i) {
        EXPECT_EQ(U8(names[i]), "cldc[" + std::to_string(i) + "]");
        // The record is joined with the plain suffix, without encoding, before the digest is
        // taken.
        CVString src = records[i] + W(PlainSuffix());
        cases.Md5Base64("cldc " + std::to_string(i), values[i], src);
        fields.push_back({names[i], values[i]});
        wantFields.push_back({U8(names[i]), U8(values[i])});
    }
    std::string type, body;
    // The same fields are sent twice, first as an ordinary form and then with a binary part beside
    // them. The names contain square brackets, so both formats have to carry them correctly.
    PostOf(fields, false, type, body);
    cases.Form("location upload form", body, type, wantFields);
    PostOf(fields, true, type, body);
    wantFields.push_back({"datafile", std::string("\0\1\2x", 4)});
    cases.Form("location upload multipart", body, type, wantFields);
    // Emptied so that the size check counts only the pairs of the second request.
    names.RemoveAll();
    values.RemoveAll();
    ASSERT_EQ(t.GetLocUploadReqUrl(url, names, values, records), 1);
    ASSERT_EQ(names.GetSize(), records.GetSize());
    // After the first request only the IMEI follows a record, instead of all fifteen facts.
    cases.Md5Base64("cldc again", values[1], records[1] + W("&im=35 0000#1"));

    CVArray<CVString, CVString&> n2, v2;
    // The network names "my net" and "x" must be gone from the digested text, leaving
    // aa:bb;-50|cc;-70.
    CVString cells = W("460,0,4;5"), times = W("12"), wifis = W("aa:bb;-50;my net|cc;-70;x");
    ASSERT_EQ(t.GetLocationReqUrl(url, n2, v2, cells, times, wifis), 1);
    ASSERT_EQ(n2.GetSize(), 1);
    EXPECT_EQ(U8(n2[0]), "bloc");
    cases.Md5Base64("bloc", v2[0], W("&cl=460,0,4;5&clt=12&wf=aa:bb;-50|cc;-70&im=35 0000#1&prod=zorqamap"));

    // Device summary: scrambled checksummed text; undoing the scramble gives the checksummed form.
    CVString sata;
    ASSERT_EQ(t.GetSataInfo(sata), 1);
    CVString back;
    // The replacement is its own inverse. Letters swap case, and digits move five places in a
    // table of ten, so a second pass completes the circle and brings back the original.
    ASSERT_EQ(CUrlTranslater::CharacterReplace(sata, back), 1);
    // The values inside the summary are percent-encoded before the digest, which keeps a colon or
    // bar in a value apart from the separators.
    cases.Md5Base64("sata", back,
                    W("mb:GT%20I9000%26mb%3Dx|os:android|sv:3%2E1%2E0|im:35%200000%231"));
    CVString mixed = W("aZ09+/=\xe4\xb8\xad-x"), swapped;
    ASSERT_EQ(CUrlTranslater::CharacterReplace(mixed, swapped), 1);
    std::string expect = "Az";
    for (char d : {'0', '9'}) {
        // Finds the digit's position in the table and takes the entry five places on, wrapping at
        // ten: position 7 leads to position 2. Everything that is neither a letter nor a digit
        // stays as it is, including the Chinese character.
        int i = 0;
        while (kScrambleDigits[i] != d)
            ++i;
        expect += (char)kScrambleDigits[(i + 5) % 10];
    }
    expect += "+/=\xe4\xb8\xad-X";
    EXPECT_EQ(U8(swapped), expect);
    // An empty input counts as success but does not write the output, so the old text remains.
    CVString untouched("keep");
    ASSERT_EQ(CUrlTranslater::CharacterReplace(empty, untouched), 1);
    EXPECT_EQ(U8(untouched), "keep");

    // Voice token: the last 15 digest characters of the first 64 GBK bytes of key + IMEI + channel.
    CVString token, channel;
    // Longer than the 64 bytes that are digested. The IMEI and the channel come after the key, so
    // for this key they have no effect and the expected digest is that of the key alone.
    std::string longKey(70, 'k');
    ASSERT_EQ(t.GetVoiceSchKey(W("key \xe4\xb8\xad"), token, channel), 1);
    EXPECT_EQ(U8(channel), "\xe6\xb8\xa0\xe9\x81\x93=a");
    // 17 is where the token starts in the 32 digest characters, which leaves 15, and 64 is the
    // limit on the source bytes.
    cases.Md5("voice", token, W("key \xe4\xb8\xad" "35 0000#1\xe6\xb8\xa0\xe9\x81\x93=a"), 17, 64);
    ASSERT_EQ(t.GetVoiceSchKey(W(longKey), token, channel), 1);
    cases.Md5("voice long", token, W(longKey), 17, 64);
    PostOf({{CVString("tk"), token}, {CVString("channel"), channel}}, false, type, body);
    cases.Form("voice form", body, type, {{"tk", U8(token)}, {"channel", U8(channel)}});
    g->m_pSysInfo = nullptr;
    EXPECT_EQ(t.GetVoiceSchKey(W("k"), token, channel), 0);
    EXPECT_EQ(t.GetSataInfo(sata), 0);
    ExpectPeerAgrees();
}

// Checks the two location sharing requests. Each body is JSON carried as Base64, and it goes out
// as the form field v beside qt.
TEST_F(UrlTranslaterTest, LocationSharingBodiesAreBase64Json)
{
    std::string ext = J(PlainSuffix());
    for (const std::string& h : GbkHostile()) {
        // An id is given here, so the hid is not written to the body; its text "unused" appears
        // nowhere in the expected JSON.
        CVString url, qt, body, tm = W(h), id = W(h), hid = W("unused");
        CVString a = W(h), b = W("f2"), geo = W(h), tt = W(h), cnt = W(h + "!");
        CLSTextList show, add, none;
        // The null in the middle is skipped, and the list is expected as the two texts joined by
        // one comma. Further down, an empty list and a null list are treated alike: their keys are
        // left out.
        show.Add(&a);
        show.Add(nullptr);
        show.Add(&b);
        add.Add(&b);
        ASSERT_EQ(t.GetLSConfigReqUrl(url, qt, body, tm, id, hid, &show, nullptr, &add, &none, nullptr, nullptr, &geo,
                                      &tt, &cnt),
                  1);
        EXPECT_EQ(U8(url), Port(SVC_SHARING) + "/ls");
        EXPECT_EQ(U8(qt), "lsc");
        // Both t and cnt are URL-encoded in the caller's own variables, and the body holds that
        // encoded form. The geo text goes into the JSON unencoded.
        CVString h1 = W(h), h2 = W(h + "!");
        EXPECT_EQ(U8(tt), U8(UrlEncode(h1)));  // the caller's texts were replaced
        EXPECT_EQ(U8(cnt), U8(UrlEncode(h2)));
        // The time changes with each run, so the expected JSON holds <int> in its place and not a
        // fixed number.
        cases.Base64Json("ls config " + h, body,
                         "{\"tm\":" + J(h) + ",\"id\":" + J(h) + ",\"time\":\"<int>\",\"show\":" + J(h + ",f2") +
                             ",\"add\":\"f2\",\"geo\":" + J(h) + ",\"t\":" + J(U8(tt)) + ",\"cnt\":" + J(U8(cnt)) +
                             ",\"extern\":" + ext + "}");
        std::string type, form;
        PostOf({{CVString("qt"), qt}, {CVString("v"), body}}, false, type, form);
        cases.Form("ls form " + h, form, type, {{"qt", "lsc"}, {"v", U8(body)}});

        CVString noId;
        // The negative second value is left out of the body, while the speed of 0 is kept: the
        // limit is below zero, not zero itself. The numbers are exact in binary, so they print
        // without a tail of digits.
        tagFLSLocation pos{116.5f, -39.25f, 90.0f, 0.0f, 12.5f};
        ASSERT_EQ(t.GetLSUploadReqUrl(url, qt, body, noId, id, pos, tm), 1);
        EXPECT_EQ(U8(qt), "ls");
        cases.Base64Json("ls upload " + h, body,
                         "{\"tm\":" + J(h) + ",\"hid\":" + J(h) +
                             ",\"time\":\"<int>\",\"lon\":116.5,\"dir\":90,\"speed\":0,\"accuracy\":12.5,\"extern\":" +
                             ext + "}");
    }
    // Negative and non-finite values are left out; no id and no hid builds nothing.
    CVString url, qt, body, tm("1"), id("me"), none;
    // One negative value, an infinity, a NaN, a valid 1 and another negative: only the speed
    // survives.
    tagFLSLocation pos{-1.0f, 1.0f / 0.0f, 0.0f / 0.0f, 1.0f, -0.5f};
    ASSERT_EQ(t.GetLSUploadReqUrl(url, qt, body, id, none, pos, tm), 1);
    cases.Base64Json("ls upload left out", body,
                     "{\"tm\":\"1\",\"id\":\"me\",\"time\":\"<int>\",\"speed\":1,\"extern\":" + ext + "}");
    EXPECT_EQ(t.GetLSUploadReqUrl(url, qt, body, none, none, pos, tm), 0);
    EXPECT_EQ(t.GetLSConfigReqUrl(url, qt, body, tm, none, none, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr),
              0);
    // The hid alone is enough when the id is empty. All the optional texts and lists are null, so
    // their keys are missing from the body.
    ASSERT_EQ(t.GetLSConfigReqUrl(url, qt, body, tm, none, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
              1);
    cases.Base64Json("ls config bare", body,
                     "{\"tm\":\"1\",\"hid\":\"me\",\"time\":\"<int>\",\"extern\":" + ext + "}");
    ExpectPeerAgrees();
}

// Runs without the fixture, so it resets the process-wide address table itself, before and after.
TEST(ServiceAddress, OverridesAreOriginsOnlyAndRefusalsKeepTheEntry)
{
    ResetServiceAddresses();
    EXPECT_EQ(U8(GetServiceAddress(SVC_CONFIG)), SERVICE_DEFAULT_ORIGIN);
    // One text to try and what the table should hold afterwards. A closing slash is accepted and
    // dropped. Another scheme, a path, a query, a user name, an empty port, port 0, port 65536,
    // line breaks, spaces and a host of 128 characters are refused.
    struct Case {
        std::string text;
        const char* stored;  // null: refused
    } cases[] = {
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
        {"http://127.0.0.1:9001/", "http://127.0.0.1:9001"},
        {"http://map-test.local", "http://map-test.local"},
        {"https://127.0.0.1:9000", nullptr},
        {"http://127.0.0.1:9000/dat", nullptr},
        {"http://127.0.0.1:9000?x=1", nullptr},
        {"http://127.0.0.1:0", nullptr},
        {"http://127.0.0.1:65536", nullptr},
        {"http://127.0.0.1:", nullptr},
        {"http://127.0.0.1\r\nHost: x", nullptr},
        {"http://a b", nullptr},
        {"http://user@host", nullptr},
        {"http://" + std::string(128, 'h'), nullptr},
        {"", nullptr},
        {"127.0.0.1:9000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A known address goes in first, so a refusal can be told from an entry that was emptied
        // or set back to its default.
        ASSERT_EQ(SetServiceAddress(SVC_CONFIG, CVString("http://127.0.0.1:7000")), 1);
        EXPECT_EQ(SetServiceAddress(SVC_CONFIG, CVString(c.text.c_str())), c.stored ? 1 : 0);
        EXPECT_EQ(U8(GetServiceAddress(SVC_CONFIG)), c.stored ? c.stored : "http://127.0.0.1:7000");
        // Setting all entries at once must follow the same rules, and an accepted text has to
        // reach each endpoint.
        EXPECT_EQ(SetAllServiceAddresses(CVString(c.text.c_str())), c.stored ? 1 : 0);
        if (c.stored) {
            for (int e = 0; e < SVC_COUNT; ++e)
                EXPECT_EQ(U8(GetServiceAddress(e)), c.stored);
        }
    }
    // Numbers outside the table are refused on writing and give an empty address on reading.
    EXPECT_EQ(SetServiceAddress(SVC_COUNT, CVString("http://127.0.0.1:1")), 0);
    EXPECT_EQ(SetServiceAddress(-1, CVString("http://127.0.0.1:1")), 0);
    EXPECT_TRUE(GetServiceAddress(SVC_COUNT).IsEmpty());
    ResetServiceAddresses();
    for (int e = 0; e < SVC_COUNT; ++e)
        EXPECT_EQ(U8(GetServiceAddress(e)), SERVICE_DEFAULT_ORIGIN);
}

}  // namespace
