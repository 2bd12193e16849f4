// Favourites, place search answers and route search through libmapengine.so in a real JVM
// (-Xcheck:jni) over the real application core, the local map service and a temporary module
// folder: favourites added from a keyword result and from a reverse-geocoding answer, listed,
// renamed, deleted and kept across shut-down and a new start; the place search's early refusals;
// a car route and its favourite.
#include "EngineFixture.h"

namespace {

using namespace bridgejava;

// The favourite places' names in the store's order (the whole store).
std::vector<std::string> FavNames(int opt = 14010100)
{
    jobject b = ActBundle(14020100, opt);
    PutInt(b, "pageIndex", 0);
    PutInt(b, "count", 0);
    int r = SendBundle(b);
    std::vector<std::string> names = r ? GetStringArray(b, "name") : std::vector<std::string>();
    E()->DeleteLocalRef(b);
    return names;
}

bool Has(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}


class FavSearchTest : public EngineFixture {
public:
    static std::vector<std::string> AwaitRoutes(size_t n);
    void PumpFor(int ms) { Pump(ms); }
};

TEST_F(FavSearchTest, FavouritesFromResultsSurviveAShutDownAndANewStart)
{
    ASSERT_TRUE(StartEngine());
    Pump(200);
    EXPECT_TRUE(FavNames().empty());

    // 12 without a reverse-geocoding answer stores nothing but switches the favourites layer on.
    EXPECT_EQ(Send(14020200, 14010100, {{"detailtype", 12}}), 0);
    jobject keys = GetNewBundle(65288, 0, 0);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(GetInt(keys, "favoropen"), 1);
    E()->DeleteLocalRef(keys);
    // 9 without one returns 0 as well; an act or store outside the tables 0.
    EXPECT_EQ(Send(14020200, 14010100, {{"detailtype", 9}}), 0);
    EXPECT_EQ(Send(14020100, 14010300), 0);

    ASSERT_EQ(Send(11010203, 11010101, {{"reccount", 10}}, {{"key", u"火锅"}}), 1);
    ASSERT_EQ(AwaitUi("2000/11/"), "2000/11/0");
    jobject rows = GetNewBundle(11010204, 11, 0);
    ASSERT_NE(rows, nullptr);
    std::vector<std::string> found = GetStringArray(rows, "strkey1");
    E()->DeleteLocalRef(rows);
    ASSERT_GE(found.size(), 2u);

    // From the keyword result: the row's own name, whatever "name" says.
    EXPECT_GT(Send(14020200, 14010100, {{"detailtype", 0}, {"index", 0}}, {{"name", u"ignored"}}), 0);
    EXPECT_GT(Send(14020200, 14010100, {{"detailtype", 0}, {"index", 1}}), 0);
    EXPECT_EQ(Send(14020200, 14010100, {{"detailtype", 0}, {"index", 40}}), 0);  // no such row
    std::vector<std::string> names = FavNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(Has(names, found[0]) && Has(names, found[1]));
    // The place row now reads as a favourite.
    jobject detail = GetNewBundle(11010205, 11, 0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(GetInt(detail, "havefav"), 1);
    E()->DeleteLocalRef(detail);

    // A reverse-geocoding answer, stored under "未命名地点" when the name is empty.
    ASSERT_EQ(Send(11010203, 11010109, {{"x", 1200100}, {"y", 400020}, {"bPoiRGCShow", 1}}), 1);
    ASSERT_EQ(AwaitUi("2000/44/"), "2000/44/0");
    EXPECT_GT(Send(14020200, 14010100, {{"detailtype", 9}}, {{"name", u""}}), 0);
    names = FavNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(Has(names, "未命名地点"));

    // Rename to "" is refused with -2 and changes nothing; a real rename sticks.
    EXPECT_EQ(Send(14020300, 14010100, {{"index", 0}}, {{"newname", u""}}), -2);
    EXPECT_EQ(FavNames(), names);
    // Done, not found, name taken and nothing handled answer apart (1, -1, -2, 0).
    EXPECT_EQ(Send(14020300, 14010100, {{"index", 0}}, {{"newname", u"家"}}), 1);
    EXPECT_EQ(Send(14020300, 14010100, {{"index", 40}}, {{"newname", u"远"}}), -1);
    EXPECT_EQ(Send(14020300, 14010100, {{"index", 1}}, {{"newname", u"家"}}), -2);
    EXPECT_EQ(Send(14020300, 14019999, {{"index", 0}}, {{"newname", u"远"}}), 0);
    names = FavNames();
    EXPECT_EQ(names[0], "家");

    // Paging: one entry of page 1 is the second favourite.
    jobject page = ActBundle(14020100, 14010100);
    PutInt(page, "pageIndex", 1);
    PutInt(page, "count", 1);
    EXPECT_EQ(SendBundle(page), 1);
    EXPECT_EQ(GetStringArray(page, "name"), (std::vector<std::string>{names[1]}));
    E()->DeleteLocalRef(page);

    // Delete by position.
    EXPECT_GT(Send(14020400, 14010100, {{"pos", 1}}), 0);
    std::vector<std::string> kept = FavNames();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_FALSE(Has(kept, names[1]));

    jobject count = ActBundle(14020600, 0);
    EXPECT_EQ(SendBundle(count), 1);
    EXPECT_EQ(GetInt(count, "poifavnum"), 2);
    EXPECT_EQ(GetInt(count, "pathfavnum"), 0);
    E()->DeleteLocalRef(count);

    // Shut-down (message 6) and a new start keep them.
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
    ASSERT_TRUE(StartEngine());
    Pump(100);
    EXPECT_EQ(FavNames(), kept);

    // Opening a favourite with its detail gives its keys and "fromfav".
    jobject open = ActBundle(14020500, 14010100);
    PutInt(open, "index", 1);
    EXPECT_EQ(SendBundle(open), 0);
    EXPECT_EQ(GetString(open, "strkey1"), kept[1]);
    EXPECT_EQ(GetInt(open, "fromfav"), 1);
    E()->DeleteLocalRef(open);

    EXPECT_EQ(Send(14020800, 0, {{"cleanLoc", 1}}), 1);
    EXPECT_TRUE(FavNames().empty());
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// How many requests of the service's log hold text.
size_t Asked(testservice::TestService* service, const std::string& text)
{
    std::string log;
    service->Get("/_log", &log);
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

TEST_F(FavSearchTest, PlaceSearchRefusalsSendNothing)
{
    ASSERT_TRUE(StartEngine());
    // Place searches go to the service's root ("/?qt=..."); the start-up's own fetches, which
    // may still be going out, go elsewhere.
    const std::string search = "\"target\": \"/?qt=";
    size_t before = Asked(service, search);
    EXPECT_EQ(SendUid(11010101, std::string(40, 'u')), 0);
    for (int opt : {11010106, 11010108, 11010113, 11010102})
        EXPECT_EQ(Send(11010203, opt, {}, {{"key", u"火锅"}}), 0) << opt;
    for (int centre : {2, 5, 1})  // 1: no location fix here
        EXPECT_EQ(Send(11010203, 11010104, {{"x", 1200100}, {"y", 400020}, {"centertype", centre}}), 0) << centre;
    Pump(200);
    EXPECT_EQ(Asked(service, search), before);
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// The target of the service's last request whose target starts with prefix, up to its end; "" when
// none came within 5 s.
std::string AwaitRequest(FavSearchTest* t, testservice::TestService* service, const std::string& prefix, size_t after)
{
    const std::string head = "\"target\": \"" + prefix;
    for (int waited = 0; waited < 5000; waited += 50) {
        std::string log;
        service->Get("/_log", &log);
        size_t at = log.rfind(head);
        if (at != std::string::npos && at >= after) {
            size_t from = at + 12, to = log.find("\", \"", from);
            return log.substr(from, to == std::string::npos ? std::string::npos : to - from);
        }
        t->PumpFor(50);
    }
    return "";
}

size_t LogSize(testservice::TestService* service)
{
    std::string log;
    service->Get("/_log", &log);
    return log.size();
}

TEST_F(FavSearchTest, PlaceSearchRequestsCarryTheirFields)
{
    ASSERT_TRUE(StartEngine());
    Pump(200);
    struct Case {
        int opt;
        std::vector<std::pair<const char*, int>> ints;
        std::vector<std::pair<const char*, std::u16string>> texts;
        const char* prefix;
        std::vector<std::string> holds;
    };
    const Case cases[] = {
        // A new keyword search sends the view's level and bound; an absent record count is 0.
        {11010101, {}, {{"key", u"火锅"}}, "/?qt=s&", {"&rn=0&", "&l=", "&b=%28"}},  // b is "(l,t;r,b)" encoded
        // A city makes it a forced search in that city.
        {11010101, {{"cityid", 2}, {"reccount", 10}}, {{"key", u"火锅"}}, "/?qt=con&", {"c=2&", "&rn=10&"}},
        // An area search: a given distance is the radius and ranks 3, none ranks 2.
        {11010104, {{"x", 1200100}, {"y", 400020}, {"centertype", 3}, {"reccount", 10}}, {{"key", u"火锅"}},
         "/?qt=bd2&", {"center_rank=2"}},
        {11010104, {{"x", 1200100}, {"y", 400020}, {"centertype", 3}, {"reccount", 10}},
         {{"key", u"咖啡"}, {"distance", u"800"}}, "/?qt=bd2&", {"center_rank=3", "distance=800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(c.opt));
        size_t before = LogSize(service);
        ASSERT_EQ(Send(11010203, c.opt, c.ints, c.texts), 1);
        std::string req = AwaitRequest(this, service, c.prefix, before);
        ASSERT_FALSE(req.empty());
        for (const std::string& h : c.holds)
            EXPECT_NE(req.find(h), std::string::npos) << h << " in " << req;
        AwaitUi("2000/");
    }
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

TEST_F(FavSearchTest, BusLineTextsAndResultsWithoutAView)
{
    ASSERT_TRUE(StartEngine());
    Pump(200);
    ASSERT_EQ(SendUid(11010105, "line1"), 1);
    ASSERT_EQ(AwaitUi("2000/18/"), "2000/18/0");
    jobject line = GetNewBundle(11010204, 18, 0);
    ASSERT_NE(line, nullptr);
    // Stations numbered from 1; a line without a price shows "—:—", without monthly tickets "否".
    EXPECT_EQ(GetStringArray(line, "strkey1"), (std::vector<std::string>{"1  中心站", "2  湖畔站"}));
    EXPECT_EQ(GetStringArray(line, "strkey2"), (std::vector<std::string>{"", "", "—:—", "否", "<null>"}));
    EXPECT_EQ(GetInt(line, "poitype"), 0);
    E()->DeleteLocalRef(line);

    // Results without a view: no background tiles give nothing, no short link an empty long link;
    // location sharing gives its limit for a = 1, and nothing for an a outside its three.
    struct Direct {
        int type, a;
        std::vector<std::string> keys;
    };
    const Direct direct[] = {{65296, 0, {}}, {65290, 0, {"longurl"}}, {65287, 1, {"fmax"}}, {65287, 5, {}},
                             {65287, 2, {"phone", "sk", "wk"}}};
    for (const Direct& d : direct) {
        SCOPED_TRACE(std::to_string(d.type) + "/" + std::to_string(d.a));
        jobject r = GetNewBundle(d.type, d.a, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Size(r), (int)d.keys.size());
        E()->DeleteLocalRef(r);
    }
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

TEST_F(FavSearchTest, CarRouteAndItsFavourite)
{
    ASSERT_TRUE(StartEngine());
    Pump(200);
    ASSERT_EQ(Send(11020203, 11020102,
                   {{"starttype", 1}, {"startx", 1200100}, {"starty", 400020}, {"endtype", 1}, {"endx", 1200500},
                    {"endy", 400010}, {"searchtype", 0}}),
              1);
    ASSERT_EQ(AwaitUi("2000/20/"), "2000/20/0");
    jobject route = GetNewBundle(11020204, 20, 0);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(GetInt(route, "havefav"), 0);
    EXPECT_FALSE(GetStringArray(route, "strkey3").empty());
    E()->DeleteLocalRef(route);

    jobject add = ActBundle(14020200, 14010200);
    PutInt(add, "navitype", 0);
    PutString(add, "name", u"上班");
    EXPECT_EQ(SendBundle(add), 1);
    std::string key = GetString(add, "key");
    EXPECT_FALSE(key.empty());
    E()->DeleteLocalRef(add);
    EXPECT_EQ(FavNames(14010200), (std::vector<std::string>{"上班"}));
    EXPECT_EQ(Send(14020200, 14010200, {{"navitype", 9}}), 0);  // no such view kind
    route = GetNewBundle(11020204, 20, 0);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(GetInt(route, "havefav"), 1);
    E()->DeleteLocalRef(route);

    EXPECT_GT(Send(14020400, 14010200, {}, {{"key", std::u16string(key.begin(), key.end())}}), 0);
    EXPECT_TRUE(FavNames(14010200).empty());
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

// The route requests of the service's log so far, as "car&sy=N&sn=...&en=...&c=..." (or bus), in order.
std::vector<std::string> RouteRequests(testservice::TestService* service)
{
    std::string log;
    service->Get("/_log", &log);
    // Each request is logged once as it reaches the service ("target"; the relay's own entry names
    // it too). The node texts hold quotes (escaped in the log's JSON), so a request reads up to its
    // fixed part.
    std::vector<std::string> out;
    const std::string head = "\"target\": \"/?qt=", tail = "&ie=utf-8";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        size_t from = at + head.size(), to = log.find(tail, from);
        std::string req = log.substr(from, to == std::string::npos ? 0 : to - from);
        if (req.compare(0, 4, "car&") == 0 || req.compare(0, 4, "bus&") == 0)
            out.push_back(req);
    }
    return out;
}

// Pumps until the service has seen n route requests (at most 5 s); the requests.
std::vector<std::string> FavSearchTest::AwaitRoutes(size_t n)
{
    std::vector<std::string> r;
    for (int waited = 0; waited < 5000; waited += 50) {
        r = RouteRequests(service);
        if (r.size() >= n)
            break;
        Pump(50);
    }
    return r;
}

TEST_F(FavSearchTest, RouteChangesRepeatTheKeptParameters)
{
    ASSERT_TRUE(StartEngine());
    Pump(200);
    size_t n = RouteRequests(service).size();
    ASSERT_EQ(Send(11020203, 11020102,
                   {{"starttype", 1}, {"startx", 1200100}, {"starty", 400020}, {"endtype", 1}, {"endx", 1200500},
                    {"endy", 400010}, {"searchtype", 1}}),
              1);
    std::vector<std::string> r = AwaitRoutes(++n);
    ASSERT_EQ(r.size(), n);
    const std::string first = r.back();
    EXPECT_EQ(first.compare(0, 9, "car&sy=1&"), 0) << first;

    struct Change {
        int opt, searchtype;
        const char* starts;
    };
    // Bus plan kinds 3 to 6 pass, others become 3 (sy 0); car kinds 0 to 2 pass, others become 0.
    const Change changes[] = {{11020101, 7, "bus&sy=0&"}, {11020101, 5, "bus&sy=3&"}, {11020102, 3, "car&sy=0&"},
                              {11020102, 2, "car&sy=2&"}};
    for (const Change& c : changes) {
        SCOPED_TRACE(std::to_string(c.opt) + "/" + std::to_string(c.searchtype));
        EXPECT_EQ(Send(11020206, c.opt, {{"searchtype", c.searchtype}}), 1);
        r = AwaitRoutes(++n);
        ASSERT_EQ(r.size(), n);
        EXPECT_EQ(r.back().compare(0, strlen(c.starts), c.starts), 0) << r.back();
    }
    // Back swaps start and goal and is sent; twice asks the request before it again, which the
    // route answer cache may serve: either way no other request goes out.
    const std::string before = r.back();
    auto repeats = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(AwaitUi("2000/20/"), "2000/20/0");
        std::vector<std::string> now = RouteRequests(service);
        ASSERT_TRUE(now.size() == n || now.size() == n + 1);
        if (now.size() == n + 1) {
            EXPECT_EQ(now.back(), before);
        }
        n = now.size();
    };
    jvmtest::DrainRecords();
    EXPECT_EQ(Send(11020207, 0), 1);
    r = AwaitRoutes(++n);
    ASSERT_EQ(r.size(), n);
    EXPECT_NE(r.back(), before);
    EXPECT_EQ(AwaitUi("2000/20/"), "2000/20/0");
    EXPECT_EQ(Send(11020207, 0), 1);
    repeats("back twice");

    // A chosen place with y 0 leaves the start as it was; "bsendnow" 0 sends nothing.
    EXPECT_EQ(Send(11020208, 0, {{"startx", 1200300}, {"starty", 0}, {"bsendnow", 1}}, {{"startname", u"x"}}), 1);
    repeats("a start with y 0");
    EXPECT_EQ(Send(11020208, 0, {{"startx", 1200300}, {"starty", 400300}}), 1);
    Pump(300);
    EXPECT_EQ(RouteRequests(service).size(), n);

    // The bus report's device summary needs no view.
    jobject stat = GetNewBundle(11020212, 17, 0);
    ASSERT_NE(stat, nullptr);
    std::vector<std::string> text = GetStringArray(stat, "stat");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_FALSE(text[0].empty());
    E()->DeleteLocalRef(stat);
    EXPECT_EQ(MapProc(6, 0, 0), 0);
    Pump(100);
}

}  // namespace
