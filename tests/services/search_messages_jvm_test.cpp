// The search control against the local map service, with every message read by the stand-in Java
// classes in a real JVM: the engine's notifications come back through MsgMapProc on the test's
// thread, as the application's looper hands them back, and go to the control's MsgProc.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../net/HttpClientPeer.h"
#include "../net/PlaceTestUtil.h"
#include "../vi/JvmHarness.h"
#include "HexText.h"
#include "JvmServicePeer.h"
#include "CSearchControl.h"
#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "ServiceAddress.h"
#include "TestService.h"
#include "VJavaCall.h"
#include "cJSON.h"

namespace {

using placetest::FromGbk;
using placetest::Wide;

CSearchControl* g_control = nullptr;

jint JNICALL RouteToControl(JNIEnv*, jclass, jint type, jint msg, jint wParam, jint lParam)
{
    bool notice = msg == 102 || (msg >= 1002 && msg <= 1009) || msg == 1120;
    if (type != 1 || !notice || !g_control)
        return 0;
    if (wParam == E_HTTP_REQ_SEARCH)
        return g_control->MsgProc((unsigned)msg, (unsigned)wParam, (uint32_t)lParam);
    if (wParam == E_HTTP_REQ_CURCITY)
        return g_control->MsgUpdateCityProc((unsigned)msg, (unsigned)wParam, (uint32_t)lParam);
    return 0;
}

class SearchMessagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setup.Up(&RouteToControl);
        engine = setup.engine;
        pump = setup.pump;
        codes = setup.codes;
        urls = setup.urls;
        service = setup.service;
    }
    static void TearDownTestSuite() { setup.Down(); }
    void SetUp() override
    {
        ASSERT_TRUE(codes->Loaded());
        std::string ignored;
        ASSERT_TRUE(service->Get("/_search/reset", &ignored));
        control = new CSearchControl;
        control->Init();
        g_control = control;
        jvmtest::DrainRecords();
        jvmtest::TakeOutput();
    }
    void TearDown() override
    {
        g_control = nullptr;
        if (control)
            control->UnInit();
        delete control;
        std::string out = jvmtest::TakeOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    // Hands engine messages back until a result reaches the UI (or 5 s pass); the messages 2000 and
    // 511 to Java and to the engine, in order, as "ui|engine message wParam lParam".
    static std::vector<std::string> Run(bool wait = true)
    {
        std::vector<std::string> out;
        JNIEnv* env = jvmtest::Env();
        for (int i = 0; i < (wait ? 50 : 1); ++i) {
            env->CallIntMethod(engine, pump, (jlong)(wait ? 100 : 1));
            if (env->ExceptionCheck()) {
                env->ExceptionDescribe();
                env->ExceptionClear();
                ADD_FAILURE() << "pump threw";
            }
            bool done = false;
            for (const jvmtest::Record& r : jvmtest::DrainRecords()) {
                if (r.method == "callBackProc") {
                    out.push_back("ui " + r.args[0] + " " + r.args[1] + " " + r.args[2]);
                    done = true;
                } else if (r.method == "MapcallBackProc" && r.args[1] == "2000") {
                    out.push_back("engine 2000 " + r.args[2] + " " + r.args[3]);
                }
            }
            if (done)
                break;
        }
        return out;
    }
    // Requests the service saw per URL (its path and query).
    static int Count(const std::string& qtPart)
    {
        std::string body;
        if (!service->Get("/_search/counts", &body))
            return -1;
        cJSON* root = cJSON_Parse(body.c_str());
        int n = 0;
        for (cJSON* e = root ? root->child : nullptr; e; e = e->next)
            if (std::string(e->string).find(qtPart) != std::string::npos)
                n += e->valueint;
        cJSON_Delete(root);
        return n;
    }
    static std::vector<std::string> Names(void* record)
    {
        std::vector<std::string> out;
        tag_PoiRst* rst = (tag_PoiRst*)record;
        for (int i = 0; rst && i < rst->pois.GetSize(); ++i)
            out.push_back(FromGbk(rst->pois[i].name));
        return out;
    }
    int Search(const std::string& keyword, int page = 0)
    {
        CVString wd = Wide(keyword);
        CVMapStringToString extra;
        return control->OneSearch(nullptr, wd, extra, 2900, page, 10);
    }
    static tag_RPNode Node(const char* keyword)
    {
        tag_RPNode n;
        n.nodeType = 0;
        strncpy(n.keyword, keyword, sizeof n.keyword - 1);
        return n;
    }

    static jobject engine;
    static jmethodID pump;
    static CodePageEnv* codes;
    static jvmservice::Setup setup;
    static CUrlTranslater* urls;
    static testservice::TestService* service;
    CSearchControl* control = nullptr;
};

jobject SearchMessagesTest::engine;
jmethodID SearchMessagesTest::pump;
CodePageEnv* SearchMessagesTest::codes;
jvmservice::Setup SearchMessagesTest::setup;
CUrlTranslater* SearchMessagesTest::urls;
testservice::TestService* SearchMessagesTest::service;

typedef std::vector<std::string> Lines;

TEST_F(SearchMessagesTest, KeywordSearchIsAnsweredNarrowedAndThenFromTheCache)
{
    ASSERT_EQ(Search("火锅"), 1);
    EXPECT_NE(placetest::Utf8(control->Engine().RequestUrl()).find("/?qt=s&c=2900&"), std::string::npos);
    EXPECT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    // Page 0 shows only the exact matches; the full list comes back on request.
    EXPECT_EQ(Names(control->GetSearchResult(APP_RESULT_POI_LIST)), (Lines{"中心火锅", "火锅城"}));
    tag_PoiRst* shown = (tag_PoiRst*)control->GetSearchResult(APP_RESULT_POI_LIST);
    EXPECT_EQ(FromGbk(shown->keyword), "火锅");
    EXPECT_EQ(shown->currentCity.code, 2900);
    control->ShowHiddenPOI(APP_RESULT_POI_LIST);
    EXPECT_EQ(Run(false), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Names(control->GetSearchResult(APP_RESULT_POI_LIST)), (Lines{"中心火锅", "老街火锅", "火锅城"}));

    // The same search again: answered at once from the cache, nothing sent.
    ASSERT_EQ(Search("火锅"), 1);
    EXPECT_EQ(Run(false), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Count("qt=s&"), 1);
    // A later page is not narrowed.
    ASSERT_EQ(Search("火锅", 1), 1);
    EXPECT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Names(control->GetSearchResult(APP_RESULT_POI_LIST)).size(), 3u);
}

TEST_F(SearchMessagesTest, OutcomesOfKeywordSearches)
{
    struct Case {
        const char* keyword;
        Lines messages;
        int storedKind;  // the kind that holds a record afterwards, 0 for none
    };
    const Case cases[] = {
        {"没有的地方", {"ui 2000 11 11"}, 0},
        // A route within one city asked for by navigation: told with (14, 13), nothing stored.
        {"中心到湖畔", {"ui 2000 14 13"}, 0},
        // An area answer goes to the place-list cache as 11 but is reported as 21.
        {"区域", {"engine 2000 21 0", "ui 2000 21 0"}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        CSearchControl fresh;
        fresh.Init();
        CSearchControl* ctl = c.storedKind == 21 ? control : &fresh;
        g_control = ctl;
        CVString wd = Wide(c.keyword);
        CVMapStringToString extra;
        ctl->OneSearch(nullptr, wd, extra, 2900, 0, 10);
        EXPECT_EQ(Run(), c.messages);
        EXPECT_EQ(ctl->GetSearchResult(APP_RESULT_ROUTE_ADDR), nullptr);
        EXPECT_EQ(ctl->GetSearchResult((EN_APP_RESULT_TYPE)(c.storedKind ? c.storedKind : 11)) != nullptr,
                  c.storedKind != 0);
        g_control = control;
        fresh.UnInit();
    }
    // The area answer came from the cache under kind 11 the second time.
    ASSERT_EQ(Search("区域"), 1);
    EXPECT_EQ(Run(false), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Count("wd=%E5%8C%BA%E5%9F%9F"), 1);
}

TEST_F(SearchMessagesTest, StaleNotificationsAreDroppedAndFailuresReported)
{
    ASSERT_EQ(Search("火锅"), 1);
    ASSERT_EQ(Search("公园"), 1);
    EXPECT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Names(control->GetSearchResult(APP_RESULT_POI_LIST)), (Lines{"中心公园"}));
    uint32_t id = control->GetSearchId();
    EXPECT_EQ(control->MsgProc(HTTP_NOTIFY_COMPLETE, 0, id - 1), -1);

    struct Case {
        unsigned int notice;
        Lines loud;  // with a place search pending
    };
    const Case cases[] = {
        {HTTP_NOTIFY_NET_FAIL, {"ui 2000 0 2"}},
        {HTTP_NOTIFY_SERVER_ERROR, {"ui 2000 0 2"}},
        {HTTP_NOTIFY_NO_MEMORY, {"ui 2000 11 101"}},
        {HTTP_NOTIFY_RECV_ERROR, {"ui 2000 11 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        EXPECT_EQ(control->MsgProc(c.notice, 0, id), 0);
        EXPECT_EQ(Run(false), c.loud);
    }
    // Suggestions fail silently. The suggestion's own request to the service still runs, and on a
    // loaded machine its answer (result kind 506) can be in before the failures are handled: that
    // result is not a failure report.
    CVString wd = Wide("火");
    control->SuggestionSearch(nullptr, wd, 0, 2900);
    id = control->GetSearchId();
    for (const Case& c : cases)
        EXPECT_EQ(control->MsgProc(c.notice, 0, id), 0);
    Lines reported;
    for (const std::string& m : Run(false))
        if (m.rfind("ui 2000 506 ", 0) != 0)
            reported.push_back(m);
    EXPECT_EQ(reported, Lines{});
}

TEST_F(SearchMessagesTest, AnEmptyKeywordAsksNothingAndKeepsTheSearchBeforeIt)
{
    ASSERT_EQ(Search("公园"), 1);
    const uint32_t id = control->GetSearchId();
    // Nothing goes out for an empty keyword: no number, no pending kind, and the answer awaited
    // is still the one of the search before (not dropped as stale when it arrives).
    CVString empty("");
    CVMapStringToString extra;
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"one box", [&] { return control->OneSearch(nullptr, empty, extra, 2900, 0, 10); }},
        {"suggestion", [&] { return control->SuggestionSearch(nullptr, empty, 0, 2900); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(control->GetSearchId(), id);
        EXPECT_EQ(control->GetPendingKind(), APP_RESULT_POI_LIST);
    }
    EXPECT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Names(control->GetSearchResult(APP_RESULT_POI_LIST)), (Lines{"中心公园"}));
}

// The loader asks for background place data whenever the search client looks idle. Between a
// search's answer arriving and the Java thread handling it the client is idle, but the answer is
// not yet told: a background request then would take a newer id, the answer would be dropped as
// stale, and the user would never hear of the search. It waits until the answer is handled.
TEST_F(SearchMessagesTest, BackgroundDataWaitsUntilTheSearchsAnswerIsHandled)
{
    CMapStatus st;
    st.fLevel = 17;
    st.ptCenter.x = 1000;
    for (int i = 0; i < 4; ++i) {
        st.ptBound[i].x = st.ptCenter.x + ((i >= 2) ? 600 : -600);
        st.ptBound[i].y = (i == 1 || i == 2) ? 600 : -600;
    }
    control->Engine().CalPOIBkgQurry(st);
    control->Engine().CalPOIBkgURLArr(st);
    CVString kw("bkg");
    int missing = 0;
    control->GetPoiBkgDataFromCache(kw, missing);
    ASSERT_GT(missing, 0);

    ASSERT_EQ(Search("火锅"), 1);
    // The answer arrives; its notification waits for the Java thread.
    for (int waited = 0; waited < 5000 && control->Engine().SearchClient().IsBusy(nullptr); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(control->Engine().SearchClient().IsBusy(nullptr));
    EXPECT_EQ(control->GetPoiBkgDataFromNet(kw), 0);
    EXPECT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Names(control->GetSearchResult(APP_RESULT_POI_LIST)), (Lines{"中心火锅", "火锅城"}));
    // Told: the background data is asked for now. The service's background answer holds no
    // place, which is no result, and background results are told to nobody.
    EXPECT_EQ(control->GetPoiBkgDataFromNet(kw), 1);
    EXPECT_EQ(Run(), Lines{});
}

TEST_F(SearchMessagesTest, RouteOutcomes)
{
    struct Case {
        int kind;  // 20 car, 14 bus
        const char* end;
        Lines messages;
    };
    const Case cases[] = {
        {20, "err4", {"ui 2000 20 14"}},
        {20, "err2", {"ui 2000 20 11"}},
        {14, "err1", {"ui 2000 14 14"}},
        {14, "err4", {"ui 2000 14 11"}},
        {14, "home", {"engine 2000 14 0", "ui 2000 14 0"}},
        {20, "home", {"engine 2000 20 0", "ui 2000 20 0"}},
    };
    tag_RPNode start = Node("start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        tag_RPNode end = Node(c.end);
        if (c.kind == 20)
            control->RoutePlanByCar(nullptr, 2900, 2900, 2900, start, end, (EN_PLAN_KIND)0, 0, 0);
        else
            control->RoutePlanByBus(nullptr, start, end, (EN_PLAN_KIND)0, 2900);
        EXPECT_EQ(Run(), c.messages);
    }
    EXPECT_NE(control->GetSearchResult(APP_RESULT_BUS_ROUTE), nullptr);
    EXPECT_NE(control->GetSearchResult(APP_RESULT_CAR_ROUTE), nullptr);

    // A car route without a path is kept as the last car route but not cached: asked again, it is
    // fetched again.
    tag_RPNode end = Node("nopath");
    int before = control->GetCarRouteCount();
    for (int i = 0; i < 2; ++i) {
        control->RoutePlanByCar(nullptr, 2900, 2900, 2900, start, end, (EN_PLAN_KIND)0, 0, 0);
        EXPECT_EQ(Run(), (Lines{"engine 2000 20 0", "ui 2000 20 0"}));
    }
    EXPECT_EQ(Count("nopath"), 2);
    EXPECT_EQ(control->GetCarRouteCount(), before + 2);
    // The car route with a path is still the one found before.
    tag_CarRouteRst* withPath = (tag_CarRouteRst*)control->GetSearchResult(APP_RESULT_CAR_ROUTE);
    ASSERT_NE(withPath, nullptr);
    EXPECT_EQ(withPath->HavePath(), 1);
    // A cached route answers at once.
    tag_RPNode home = Node("home");
    control->RoutePlanByCar(nullptr, 2900, 2900, 2900, start, home, (EN_PLAN_KIND)0, 0, 0);
    EXPECT_EQ(Run(false), (Lines{"engine 2000 20 0", "ui 2000 20 0"}));
    EXPECT_EQ(Count("home"), 2);  // one bus and one car request
}

}  // namespace

namespace {

TEST_F(SearchMessagesTest, ShareLinksPostTheirPageAndKeepTheShortLink)
{
    // The short-link path carries the device suffix, as on the phone.
    CSysInfo info;
    GetGlobalMan()->m_pSysInfo = &info;
    std::string page = service->BaseUrl() + "/s";
    _VDPoint centre{1295890.7, 482550.2}, from{1.9, 2.1}, to{3, 4};
    CVString a("a"), b("b"), uid("u1"), none;
    struct Case {
        std::function<int()> call;
        std::string page;
    } cases[] = {
        {[&] { return control->GetMapShareUrl(nullptr, centre, 12); },
         page + "?tn=Pic&level=12&x=1295890&y=482550&x1=1295890&y1=482550&height=150&width=128"},
        {[&] { return control->GetCarRouteSharUrl(nullptr, 2900, 2900, 131, from, to, a, b); },
         page + "?city_code=2900&tn=Drive&sx=1&sy=2&ex1=3&ey=4&sc=2900&ec=131&info=1&refer=1&start=a&end=b"},
        {[&] { return control->GetBusRouteSharUrl(nullptr, 2900, from, to, a, b, 2); },
         page + "?city_code=2900&tn=Line&sx=1&sy=2&ex1=3&ey=4&pn=2&brn=1&info=1&start=a&end=b"},
        {[&] { return control->GetPoiDeShareUrl(nullptr, uid); }, page + "?tn=Detail&pid=u1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(c.call(), 1);
        EXPECT_EQ(Run(), (Lines{"ui 2000 500 0"}));
        CVString* link = (CVString*)control->GetSearchResult(APP_RESULT_SHORT_URL);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(placetest::Utf8(*link), "http://t.example/" + std::to_string(++n));
    }
    // A detail without an id has no page: nothing is sent.
    EXPECT_EQ(control->GetPoiDeShareUrl(nullptr, none), 0);
    EXPECT_EQ(Run(false), Lines{});
    GetGlobalMan()->m_pSysInfo = nullptr;

    std::string body;
    ASSERT_TRUE(service->Get("/_search/shares", &body));
    cJSON* root = cJSON_Parse(body.c_str());
    ASSERT_EQ(cJSON_GetArraySize(root), 4) << body;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        cJSON* share = cJSON_GetArrayItem(root, i);
        EXPECT_EQ(std::string(cJSON_GetObjectItem(share, "path")->valuestring).rfind("/&ver=1", 0), 0u);
        cJSON* fields = cJSON_GetObjectItem(share, "fields");
        ASSERT_EQ(cJSON_GetArraySize(fields), 1);
        EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetArrayItem(fields, 0), 0)->valuestring, "url");
        EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetArrayItem(fields, 0), 1)->valuestring, cases[i].page);
    }
    cJSON_Delete(root);
}

TEST_F(SearchMessagesTest, RepeatsOfOtherKindsComeFromTheirCaches)
{
    CVString hotpot = Wide("火锅"), centreUid("c1");
    CVMapStringToString extra;
    _VPoint point{1295890, 482550};
    struct Case {
        const char* name;
        std::function<int()> call;
        Lines first;     // from the service
        Lines repeated;  // from the cache (or the kept result), at once
        const char* url; // the one request both made
    } cases[] = {
        {"circum", [&] { return control->CircumSearchPOI(nullptr, hotpot, 1000, centreUid, 2900, 0, 10); },
         {"engine 2000 12 0", "ui 2000 12 0"}, {"engine 2000 12 0", "ui 2000 12 0"}, "qt=nb"},
        {"nearby centre", [&] { return control->NearbyCenterSearch(nullptr, hotpot, extra, 2900, 0, 10); },
         {"ui 2000 22 0"}, {"engine 2000 22 0", "ui 2000 22 0"}, "qt=s"},
        {"reverse geocoding", [&] { return control->ReverseGeocodingSearch(nullptr, point); }, {"ui 2000 44 0"},
         {"ui 2000 44 0"}, "qt=rgc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.call(), 1);
        EXPECT_EQ(Run(), c.first);
        ASSERT_EQ(c.call(), 1);
        EXPECT_EQ(Run(false), c.repeated);
        EXPECT_EQ(Count(c.url), 1);
    }
    tag_PoiRst* nearby = (tag_PoiRst*)control->GetSearchResult((EN_APP_RESULT_TYPE)22);
    ASSERT_NE(nearby, nullptr);
    EXPECT_GT(nearby->pois.GetSize(), 0);
    tag_PoiRst* rgc = (tag_PoiRst*)control->GetSearchResult(APP_RESULT_RGC);
    ASSERT_NE(rgc, nullptr);
    EXPECT_EQ(rgc->pointX, point.x);
}

TEST_F(SearchMessagesTest, AMovedSearchIsAskedAgainWhereItMoved)
{
    ASSERT_EQ(Search("hop"), 1);
    EXPECT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    EXPECT_EQ(Count("wd=hop"), 1);
    EXPECT_EQ(Count("wd=%E7%81%AB%E9%94%85"), 1);
    std::vector<std::string> names = Names(control->GetSearchResult(APP_RESULT_POI_LIST));
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names[0].find("火锅"), std::string::npos);
}

TEST_F(SearchMessagesTest, CurrentCityAnswersAreKeptAndStaleOnesDropped)
{
    _VDPoint c1{1295000, 482000}, c2{1296000, 483000};
    ASSERT_EQ(control->UpdateCurrentCity(c1, c2, 12), 1);
    JNIEnv* env = jvmtest::Env();
    for (int i = 0; i < 50 && !control->GetSearchResult(APP_RESULT_CENTER_CITY); ++i) {
        env->CallIntMethod(engine, pump, (jlong)100);
        ASSERT_FALSE(env->ExceptionCheck());
    }
    tag_CityQueryRst* city = (tag_CityQueryRst*)control->GetSearchResult(APP_RESULT_CENTER_CITY);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->code, 2900);
    tag_CityQueryRst info;
    control->GetCurrentCityInfo(info);
    EXPECT_EQ(info.code, 2900);
    EXPECT_EQ(Count("qt=cen"), 1);
    // A notice of an earlier current-city request is stale; nothing reaches the UI either way.
    ASSERT_EQ(control->UpdateCurrentCity(c1, c2, 13), 1);
    EXPECT_EQ(control->MsgUpdateCityProc(1003, E_HTTP_REQ_CURCITY, 0), -1);
    EXPECT_EQ(Run(false), Lines{});
}

TEST_F(SearchMessagesTest, LinksAreFollowedOnlyOnTheShortLinkService)
{
    // A link elsewhere is not asked for.
    CVString foreign("http://192.0.2.1:9/abc");
    EXPECT_EQ(control->GetLongUrl(nullptr, foreign), 0);
    // The service's own short link answers with a redirect, whose target becomes the long link.
    std::string target = service->BaseUrl() + "/s?id=7";
    CVString link((service->BaseUrl() + "/abc?location=" + target).c_str());
    EXPECT_EQ(control->GetLongUrl(nullptr, link), 1);
    EXPECT_EQ(Run(), (Lines{"ui 2000 508 0"}));
    EXPECT_EQ(placetest::Utf8(control->GetLongLink()), target);

    // Without an id, or without a URL builder, nothing is asked for and the caller is told so.
    CVString none;
    EXPECT_EQ(control->GetPoiRGCByShortUrl(nullptr, none), 0);
    GetGlobalMan()->m_pUrlTranslater = nullptr;
    CVString id("share1");
    EXPECT_EQ(control->GetPoiRGCByShortUrl(nullptr, id), 0);
    GetGlobalMan()->m_pUrlTranslater = urls;
    EXPECT_EQ(Run(false), Lines{});
}

}  // namespace

namespace {

// The layer the service reckons for a fixture (elements in order and the bound) against the
// dataset: every field the service gives is compared; a missing "icon2" means the same as "icon".
void ExpectLayerAsServed(testservice::TestService* service, const std::string& path, const tagDataset& data)
{
    std::string body;
    ASSERT_TRUE(service->Get(path, &body));
    cJSON* root = cJSON_Parse(body.c_str());
    ASSERT_NE(root, nullptr) << body;
    cJSON* elements = cJSON_GetObjectItem(root, "elements");
    EXPECT_EQ(data.arrElements.GetSize(), cJSON_GetArraySize(elements));
    for (int i = 0; i < data.arrElements.GetSize() && i < cJSON_GetArraySize(elements); ++i) {
        SCOPED_TRACE(i);
        cJSON* want = cJSON_GetArrayItem(elements, i);
        const CGeoElement& e = data.arrElements[i];
        const Attribute& a = e.m_attr;
        auto field = [want](const char* name, int otherwise) {
            cJSON* f = cJSON_GetObjectItem(want, name);
            return f ? f->valueint : otherwise;
        };
        EXPECT_STREQ(a.m_szID, cJSON_GetObjectItem(want, "uid")->valuestring);
        EXPECT_EQ(Hex(placetest::Utf8(a.m_strName)), cJSON_GetObjectItem(want, "name")->valuestring);
        std::vector<int> got = {a.m_nIndex, a.m_nSecondIndex, a.m_nDrawStyle, a.m_nKind, a.m_nIconStyle,
                                a.m_nSecondIconStyle, a.m_nMarker, e.m_geo.GetPartPt(0, 0).x,
                                e.m_geo.GetPartPt(0, 0).y, e.m_geo.GetPartContentSize(0)};
        std::vector<int> expected = {field("index", 0), field("second", a.m_nSecondIndex), field("style", 0),
                                     field("kind", 0), field("icon", 0), field("icon2", field("icon", 0)),
                                     field("marker", a.m_nMarker), field("x", 0), field("y", 0),
                                     field("n", e.m_geo.GetPartContentSize(0))};
        EXPECT_EQ(got, expected) << "index, second, style, kind, icons, marker, x, y, points";
    }
    cJSON* bound = cJSON_GetObjectItem(root, "bound");
    std::vector<int> rect = {data.rcBound.left, data.rcBound.top, data.rcBound.right, data.rcBound.bottom};
    std::vector<int> wantRect;
    for (int i = 0; i < 4; ++i)
        wantRect.push_back(cJSON_GetArrayItem(bound, i)->valueint);
    EXPECT_EQ(rect, wantRect);
    cJSON_Delete(root);
}

TEST_F(SearchMessagesTest, ResultLayerMatchesTheFixture)
{
    ASSERT_EQ(Search("火锅", 1), 1);
    ASSERT_EQ(Run(), (Lines{"engine 2000 11 0", "ui 2000 11 0"}));
    tagDataset data;
    uint32_t word = 0;
    ASSERT_EQ(CSearchControl::GetPoiVectorDataCallBack(data, word), 1);
    ExpectLayerAsServed(service, "/_search/layer?wd=%E7%81%AB%E9%94%85", data);
    CVRect zoom;
    ASSERT_EQ(control->GetSearchResultBound(APP_RESULT_POI_LIST, zoom), 1);
    EXPECT_EQ(zoom.left, data.rcBound.left / 100);
    // Without a control there is nothing to draw.
    g_control = nullptr;
    control->UnInit();
    tagDataset none;
    EXPECT_EQ(CSearchControl::GetPoiVectorDataCallBack(none, word), 0);
    control->Init();
}

TEST_F(SearchMessagesTest, RouteLayerMatchesTheFixture)
{
    struct Case {
        int kind;  // 20 car, 31 walking
        int routeKind;
    } cases[] = {{20, 0}, {31, 1}};
    tag_RPNode start = Node("start"), end = Node("twostep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (c.kind == 20)
            control->RoutePlanByCar(nullptr, 2900, 2900, 2900, start, end, (EN_PLAN_KIND)0, 0, 0);
        else
            control->RoutePlanByFoot(nullptr, 2900, 2900, 2900, start, end);
        std::string k = std::to_string(c.kind);
        ASSERT_EQ(Run(), (Lines{"engine 2000 " + k + " 0", "ui 2000 " + k + " 0"}));
        control->SetRouteKind(c.routeKind);
        tagDataset data;
        uint32_t word = 0;
        ASSERT_EQ(CSearchControl::GetRouteVectorDataCallBack(data, word), 1);
        ExpectLayerAsServed(service, "/_search/route_layer?kind=" + k + "&sn=start&en=twostep", data);
        CVRect zoom;
        ASSERT_EQ(control->GetSearchResultBound((EN_APP_RESULT_TYPE)c.kind, zoom), 1);
        EXPECT_EQ(zoom.right, data.rcBound.right / 100);
    }
}

}  // namespace
