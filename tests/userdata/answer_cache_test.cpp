// Answer keys against Python's hashlib and gbk codec, the answer cache's persistence per entry and
// its parsed answers, and the counted references of the parsed-result cache: a record someone holds
// outlives its eviction, and its destructor runs exactly once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CAppDataCache.h"
#include "CHisCacheEngine.h"
#include "CPOIHisMan.h"
#include "CResultKeeper.h"
#include "CRoadPathHisMan.h"
#include "CSysUserDataMan.h"
#include "CVMem.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "RouteFixtures.h"
#include "RouteResult.h"
#include "UserFilesPeer.h"

namespace {

using routefix::BusAnswer;
using routefix::CarAnswer;
using routefix::ToGbk;

// How often each block was freed, by address. Checks that a block is still alive use count(),
// because operator[] would insert an entry and make a later count() see it.
std::map<void*, int> g_freed;

// Has the shape the cache expects of a destructor: it takes the pointer by reference and leaves it
// null. The address is counted before the free, while data still holds it.
void CountingDestructor(void*& data, EN_APP_RESULT_TYPE)
{
    ++g_freed[data];
    VFreeCounted(data);
    data = nullptr;
}

void* Block() { return VAllocCounted(1, 8); }

// Spells a key the way the peer prints its "units" list, quoted four-digit hex joined by a comma
// and a space. The key test searches the peer's text for this string, so the spacing has to match
// exactly.
std::string Units(const CVString& key)
{
    std::string out;
    char buf[16];
    for (int i = 0; i < key.GetLength(); ++i) {
        snprintf(buf, sizeof buf, "%s\"%04x\"", i ? ", " : "", key[i]);
        out += buf;
    }
    return out;
}

class AnswerCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test goes on without the
        // code page tables.
        ASSERT_TRUE(env.Loaded());
        // The map is global and outlives each fixture, and the allocator can hand out an address
        // again in a later test.
        g_freed.clear();
    }
    CodePageEnv env;
    TempDir dir;
};

TEST_F(AnswerCacheTest, KeysAreTheDigestDigitsTwoAUnitAsThePeerComputesThem)
{
    const char* texts[] = {"abc", "http://127.0.0.1/?qt=s&wd=%E5%8C%97", "\xe5\x8c\x97\xe4\xba\xac\xe5\xa4\xa7\xe5\xad\xa6"};
    for (const char* t : texts) {
        CVString text;
        // The first byte decides for the whole text: the Chinese sample is turned into GBK bytes
        // for the engine, while the peer gets the UTF-8 form and does its own encoding.
        if ((unsigned char)t[0] >= 0x80) {
            std::string gbk = ToGbk(t);
            text = CVString(gbk.c_str());
        } else {
            text = CVString(t);
        }
        CVString key = CHisCacheEngine::MakeKey(text);
        ASSERT_EQ(key.GetLength(), 16) << t;
        std::string peer = userfiles::Key(t);
        EXPECT_NE(peer.find("\"units\": [" + Units(key) + "]"), std::string::npos) << t << " " << peer;
    }
    CVString abc = CHisCacheEngine::MakeKey(CVString("abc"));
    // The digest of "abc" starts with 90015098. Each unit packs two digits, the first in the low
    // byte: '9' (0x39) and '0' (0x30) give 0x3039, then "01" gives 0x3130. That turns 32 digits
    // into 16 units.
    EXPECT_EQ(abc[0], 0x3039);
    EXPECT_EQ(abc[1], 0x3130);
    EXPECT_EQ(abc[2], 0x3035);
    EXPECT_EQ(abc[3], 0x3839);

    // In a slot the key field holds the 32 digits and 36 zero bytes.
    tagCPOIInfo rec;
    rec.SetKey(abc);
    unsigned char slot[tagCPOIInfo::SLOT_BYTES];
    rec.WriteSlot(slot);
    EXPECT_EQ(std::string((const char*)slot + 132, 32), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(std::string((const char*)slot + 164, 36), std::string(36, '\0'));
    // Reading the key back must stop at the zero padding, or it would not equal the 16 units that
    // went in.
    EXPECT_EQ(rec.Key().Compare((const unsigned short*)abc), 0);
}

TEST_F(AnswerCacheTest, EmptyTextHasAnEmptyKeyAndNothingIsStoredUnderIt)
{
    CHisCacheEngine cache;
    ASSERT_EQ(cache.init(userfiles::Folder(dir.Path()), CVString("c.Index"), CVString("c.dat"), 7, 50), 1);
    // Starts out filled so the test can see that a refused AddCache empties the key instead of
    // leaving the old one.
    CVString key("stale");
    const unsigned char data[] = "{}";
    EXPECT_EQ(cache.AddCache(CVString(), data, 2, key), 0);
    EXPECT_TRUE(key.IsEmpty());
    EXPECT_EQ(cache.SaveCache(CVString()), 0);
    EXPECT_EQ(cache.GetGridKeyCount(), 0);
    CVArray<CVString, CVString&> keys;
    EXPECT_EQ(cache.GetGridKey(keys), 0);
}

// Saves two answers, takes one out of the file again and reopens the folder with a second engine,
// to tell what lives in memory from what lives on disk.
TEST_F(AnswerCacheTest, PersistenceIsDecidedPerEntry)
{
    CVString folder = userfiles::Folder(dir.Path());
    CVString a, b;
    const unsigned char da[] = "answer a", db[] = "answer b";
    {
        CHisCacheEngine cache;
        ASSERT_EQ(cache.init(folder, CVString("c.Index"), CVString("c.dat"), 7, 50), 1);
        cache.AddCache(CVString("request a"), da, 8, a);
        cache.AddCache(CVString("request b"), db, 8, b);
        EXPECT_EQ(cache.SaveCache(a), 1);
        EXPECT_EQ(cache.SaveCache(b), 1);
        cache.RemoveAt(b);
        int n = 0;
        unsigned char* got = cache.AskCache(b, n);
        ASSERT_TRUE(got) << "usable in memory after it left the file";
        EXPECT_EQ(std::string((char*)got, (size_t)n), "answer b");
        // AskCache hands over a buffer of n bytes that the caller must free with
        // CVMem::Deallocate.
        CVMem::Deallocate(got);
    }
    CHisCacheEngine again;
    ASSERT_EQ(again.init(folder, CVString("c.Index"), CVString("c.dat"), 7, 50), 1);
    int n = 0;
    // This form is compared as a C string, so it has to end in a zero byte; the 8 bytes stored for
    // the answer do not include one.
    char* text = again.AskCacheForJsonData(a, n);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "answer a");
    CVMem::Deallocate(text);
    EXPECT_FALSE(again.AskCache(b, n));
    // Never given to init: saving and asking must fail quietly, even for a key that is valid
    // elsewhere.
    CHisCacheEngine unprepared;
    EXPECT_EQ(unprepared.SaveCache(a), 0);
    EXPECT_FALSE(unprepared.AskCache(a, n));
}

TEST_F(AnswerCacheTest, ParsedAnswersByKind)
{
    CHisCacheEngine cache;
    ASSERT_EQ(cache.init(userfiles::Folder(dir.Path()), CVString("c.Index"), CVString("c.dat"), 7, 50), 1);
    std::string car = CarAnswer();
    std::string rgcError = R"J({"result": {"type": 44, "error": 5},
 "content": {"address": "北京市海淀区中关村大街27号", "address_detail": {"city_code": 131, "province": "北京市"},
  "point": {"x": "12958000.56", "y": "4825000.9"},
  "surround_poi": [
   {"name": "中关村大厦", "addr": "中关村大街27号", "tel": "010-82650000", "zip": "100080",
    "uid": "rgc1", "distance": "35.8", "point": {"x": "12958012.25", "y": "4825010.5"}}]}})J";
    std::string rgc = rgcError;
    // Both variants come from one text and differ in a single digit, so only the error number can
    // explain a different outcome. The pattern is 10 characters long and must occur in the text:
    // replace throws when find returns npos.
    rgc.replace(rgc.find("\"error\": 5"), 10, "\"error\": 0");
    std::string carError = car;
    carError.replace(carError.find("\"error\": 0"), 10, "\"error\": 3");
    struct Case {
        const char* what;
        std::string answer;
        EN_APP_RESULT_TYPE kind;
        bool found;
    } cases[] = {
        {"car route", car, APP_RESULT_CAR_ROUTE, true},
        {"car route with an error number", carError, APP_RESULT_CAR_ROUTE, false},
        {"reverse geocoding", rgc, APP_RESULT_RGC, true},
        // The answer parser itself refuses an answer with an error number.
        {"reverse geocoding with an error number", rgcError, APP_RESULT_RGC, false},
        {"not JSON", "{\"result\": ", APP_RESULT_RGC, false},
        {"another kind", car, APP_RESULT_POI_LIST, false},
        {"a car answer as a bus route", car, APP_RESULT_BUS_ROUTE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVString key;
        // The case's description serves as the request text, which gives each row its own key.
        cache.AddCache(CVString(c.what), (const unsigned char*)c.answer.data(), (int)c.answer.size(), key);
        CAppDataRef rec = cache.AskCache(key, c.kind);
        EXPECT_EQ(!rec.IsEmpty(), c.found);
        if (rec.IsEmpty())
            continue;
        EXPECT_EQ(rec.Kind(), c.kind);
        // The rows that are found are reverse geocoding or car routes, so two branches are enough.
        // A new found row of another kind needs its own branch here, or the record would be read
        // as the wrong type.
        const CVString& stored = c.kind == APP_RESULT_RGC ? rec.As<tag_PoiRst>()->cacheKey : rec.As<tag_CarRouteRst>()->cacheKey;
        EXPECT_EQ(stored.Compare((const unsigned short*)key), 0);
    }
    CVString key;
    cache.AddCache(CVString("car again"), (const unsigned char*)car.data(), (int)car.size(), key);
    CAppDataRef held = cache.AskCache(key, APP_RESULT_CAR_ROUTE);
    ASSERT_FALSE(held.IsEmpty());
    cache.Release();  // the one-entry cache lets go; the holder keeps the route
    EXPECT_EQ(held.UseCount(), 1);
    EXPECT_GT(held.As<tag_CarRouteRst>()->route.steps.GetSize(), 0);
}

// Follows single blocks through eviction, Clear and the release of references, checking after each
// step which ones have been freed.
TEST_F(AnswerCacheTest, EvictedOrClearedRecordsLiveWhileReferencedAndAreFreedOnce)
{
    CAppDataCache cache;
    cache.SetCacheSize(5);
    void* blocks[7];
    for (int i = 0; i < 5; ++i) {
        blocks[i] = Block();
        ASSERT_EQ(cache.AddCacheElem(CVString(("url" + std::to_string(i)).c_str()), blocks[i], APP_RESULT_POI_LIST,
                                     CountingDestructor),
                  1);
    }
    CAppDataRef held;
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    ASSERT_EQ(cache.FindCacheElem(CVString("url0"), held, kind), 1);
    EXPECT_EQ(kind, APP_RESULT_POI_LIST);
    // Assigning to held drops its reference to url0's block, so the coming eviction can free that
    // block at once. The lookups do not renew an entry's age: url0 is still the first to go,
    // although it was asked for after url2 to url4 were added.
    ASSERT_EQ(cache.FindCacheElem(CVString("url1"), held, kind), 1);  // the oldest but one

    blocks[5] = Block();
    cache.AddCacheElem(CVString("url5"), blocks[5], APP_RESULT_POI_LIST, CountingDestructor);
    EXPECT_EQ(g_freed[blocks[0]], 1) << "the oldest goes before the new one enters";
    EXPECT_EQ(cache.GetCount(), 5);
    blocks[6] = Block();
    // The cache is full again, so url6 pushes out url1. Its block survives because held still
    // refers to it, and the lookup below no longer finds the key.
    cache.AddCacheElem(CVString("url6"), blocks[6], APP_RESULT_POI_LIST, CountingDestructor);
    EXPECT_EQ(g_freed.count(blocks[1]), 0u) << "evicted while held";
    EXPECT_EQ(held.Get(), blocks[1]);
    EXPECT_EQ(cache.FindCacheElem(CVString("url1"), held, kind), 0);
    held.Release();
    EXPECT_EQ(g_freed[blocks[1]], 1);

    CAppDataRef a, b;
    cache.FindCacheElem(CVString("url6"), a, kind);
    // The url6 block now has three references: the cache, a and b. Clear takes away the first,
    // a.Release() the second, and assigning an empty reference to b the last, which frees it. The
    // final Release on the empty b must do nothing.
    b = a;
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(g_freed.count(blocks[6]), 0u);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(g_freed[blocks[i]], 1) << i;
    a.Release();
    EXPECT_EQ(g_freed.count(blocks[6]), 0u);
    b = CAppDataRef();
    EXPECT_EQ(g_freed[blocks[6]], 1);
    b.Release();
    EXPECT_EQ(g_freed[blocks[6]], 1) << "exactly once";
}

TEST_F(AnswerCacheTest, CacheRulesForKeysKindsAndSize)
{
    CAppDataCache cache;  // size 0 counts as 1
    void* x = Block();
    void* y = Block();
    ASSERT_EQ(cache.AddCacheElem(CVString("same"), x, APP_RESULT_POI_LIST, CountingDestructor), 1);
    // With room for one entry, y pushes x out, so the count stays at 1 and x is freed.
    ASSERT_EQ(cache.AddCacheElem(CVString("same"), y, APP_RESULT_POI_LIST, CountingDestructor), 1);
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(g_freed[x], 1);
    cache.SetCacheSize(5);
    void* z = Block();
    // With room for five, y stays and z joins it under the same key, so the cache does hold
    // duplicates and the lookup has to choose.
    cache.AddCacheElem(CVString("same"), z, APP_RESULT_SUGGEST, CountingDestructor);
    CAppDataRef got;
    EN_APP_RESULT_TYPE kind;
    ASSERT_EQ(cache.FindCacheElem(CVString("same"), got, kind), 1);
    EXPECT_EQ(got.Get(), z) << "the newer of two equal keys";
    EXPECT_EQ(kind, APP_RESULT_SUGGEST);

    // Kinds the shared destructor does not free are refused; the caller keeps the record.
    void* p = VNewArray<tag_PoiRst>(2);
    EXPECT_EQ(cache.AddCacheElem(CVString("k"), p, APP_RESULT_CITY_LIST, APPDataDestructCallBack), 0);
    EXPECT_EQ(cache.AddCacheElem(CVString("k"), p, APP_RESULT_POI_LIST, nullptr), 0);
    EXPECT_EQ(cache.AddCacheElem(CVString("k"), nullptr, APP_RESULT_POI_LIST, APPDataDestructCallBack), 0);
    // The refused calls left p with the caller, which is why it can be offered again. Once
    // accepted it belongs to the cache, and the test must not free it.
    ASSERT_EQ(cache.AddCacheElem(CVString("k"), p, APP_RESULT_POI_LIST, APPDataDestructCallBack), 1);

    // The flag says whether the shared destructor frees a record of that kind, which shows in the
    // pointer becoming null. For the other kinds the pointer stays unchanged and the test deletes
    // the array itself.
    struct { EN_APP_RESULT_TYPE kind; bool freed; } table[] = {
        {APP_RESULT_CIRCUM_SEARCH, true}, {APP_RESULT_AREA_SEARCH, true}, {(EN_APP_RESULT_TYPE)22, true},
        {APP_RESULT_RGC, true}, {APP_RESULT_CITY, false}, {APP_RESULT_SHORT_URL, false},
    };
    for (auto& t : table) {
        void* d = VNewArray<tag_PoiRst>(3);
        void* before = d;
        APPDataDestructCallBack(d, t.kind);
        EXPECT_EQ(d == nullptr, t.freed) << t.kind;
        if (d) {
            EXPECT_EQ(d, before);
            VDelete((tag_PoiRst*)d);
        }
    }
    void* car = VNewArray<tag_CarRouteRst>(2);
    // Foot routes use the car route record type, as BuildFootRouteToFavoPath below also shows.
    APPDataDestructCallBack(car, APP_RESULT_FOOT_ROUTE);
    EXPECT_EQ(car, nullptr);
    void* plain = VAllocCounted(4, 16);
    APPDataDestructCallBack(plain, (EN_APP_RESULT_TYPE)503);
    EXPECT_EQ(plain, nullptr);
}

// Builds car, foot and bus history records from parsed answers. One rec is reused for all three,
// so each check also shows what a build overwrites and what it leaves from the one before.
TEST_F(AnswerCacheTest, RouteRecordsBuiltFromResults)
{
    CRoadPathHisMan his;
    CVString folder = userfiles::Folder(dir.Path());
    ASSERT_EQ(his.LoadRoadPathHisMan(folder), 1);
    std::string car = CarAnswer(), bus = BusAnswer();
    CVString carKey, busKey;
    his.GetCache().AddCache(CVString("car"), (const unsigned char*)car.data(), (int)car.size(), carKey);
    his.GetCache().AddCache(CVString("bus"), (const unsigned char*)bus.data(), (int)bus.size(), busKey);
    // The references must stay in scope to the end: c and b below are plain pointers into the
    // records they hold.
    CAppDataRef carRec = his.GetCache().AskCache(carKey, APP_RESULT_CAR_ROUTE);
    CAppDataRef busRec = his.GetCache().AskCache(busKey, APP_RESULT_BUS_ROUTE);
    ASSERT_FALSE(carRec.IsEmpty());
    ASSERT_FALSE(busRec.IsEmpty());
    const tag_CarRouteRst* c = carRec.As<tag_CarRouteRst>();
    const tag_BusRouteRst* b = busRec.As<tag_BusRouteRst>();

    CNaviPathHis rec;
    EXPECT_EQ(his.BuildCarRouteToFavoPath(nullptr, 1, rec), 0);
    ASSERT_EQ(his.BuildCarRouteToFavoPath(c, 4, rec), 1);
    EXPECT_EQ(rec.routeKind, 0);
    EXPECT_EQ(rec.planKind, 4);
    EXPECT_EQ(rec.startByPoint, 1);
    EXPECT_EQ(rec.startX, c->start.pt.GetPartPt(0, 0).x);
    EXPECT_EQ(rec.goalY, c->end.pt.GetPartPt(0, 0).y);
    EXPECT_EQ(CVString(rec.startName).Compare(CVString(c->start.keyword)), 0);
    EXPECT_EQ(rec.Key().Compare((const unsigned short*)carKey), 0);
    ASSERT_EQ(his.BuildFootRouteToFavoPath(c, rec), 1);
    EXPECT_EQ(rec.routeKind, 2);
    EXPECT_EQ(rec.planKind, 4) << "left as it was";

    // The scheme index is zero-based, so the number of schemes is the first invalid one and is
    // refused.
    EXPECT_EQ(his.BuildBusRouteToFavoPath(b, b->schemes.GetSize(), 3, rec), 0);
    ASSERT_EQ(his.BuildBusRouteToFavoPath(b, 0, 3, rec), 1);
    EXPECT_EQ(rec.routeKind, 1);
    EXPECT_EQ(rec.startByPoint, 0) << "a start uid of two characters";
    EXPECT_EQ(CVString(rec.startUid).Compare("s0"), 0);
    EXPECT_EQ(rec.cityId, 131);
    ASSERT_TRUE(rec.bus);
    ASSERT_EQ(rec.bus->GetCount(), 1);
    EXPECT_EQ(rec.bus->legs[0].GetSize(), b->schemes[0].stopGroups.GetSize());
    // After the 32 digits the bus key goes on with '1' and a zero byte, one more unit, which makes
    // 17 instead of 16. The explicit length 2 keeps the zero byte in the expected string.
    EXPECT_EQ(std::string((const char*)rec.key + 32, 2), std::string("1\0", 2));
    CVString longer = rec.Key();
    EXPECT_EQ(longer.GetLength(), 17);
    int n = 0;
    // The lookup has to accept the longer key and still find the answer stored under the 16-unit
    // one.
    unsigned char* again = his.GetCache().AskCache(longer, n);
    ASSERT_TRUE(again) << "the plan's key names the same answer";
    EXPECT_EQ(std::string((char*)again, (size_t)n), bus);
    CVMem::Deallocate(again);
}

// Records the kinds it is given and holds a counted reference, so the last record stays alive
// after the replay has returned.
class Keeper : public CResultKeeper {
public:
    int KeepResult(EN_APP_RESULT_TYPE kind, const CAppDataRef& record) override
    {
        kinds.push_back(kind);
        kept = record;
        return 1;
    }
    std::vector<int> kinds;
    CAppDataRef kept;
};

TEST_F(AnswerCacheTest, ReplaysGoToTheRegisteredKeeper)
{
    CSysUserDataMan man;
    CVString folder = userfiles::Folder(dir.Path());
    man.Init(folder);
    // Only the route history is loaded. The POI history is left unprepared on purpose for the
    // place replay at the end.
    ASSERT_EQ(man.GetRoadPathHisMan().LoadRoadPathHisMan(folder), 1);
    std::string car = CarAnswer();
    CVString key;
    man.GetRoadPathHisMan().GetCache().AddCache(CVString("car request"), (const unsigned char*)car.data(),
                                                (int)car.size(), key);
    CNaviPathHis route;
    // The record carries just a kind and a key; OnSearch has to find the stored answer, parse it
    // and hand it to the keeper.
    route.routeKind = CNaviPathHis::ROUTE_CAR;
    route.SetKey(key);
    EXPECT_EQ(route.OnSearch(), 0) << "no keeper registered";
    Keeper keeper;
    CResultKeeper::Register(&keeper);
    EXPECT_EQ(route.OnSearch(), 1);
    // Exactly one call arrived, so the attempt made before registration was not kept and delivered
    // later.
    ASSERT_EQ(keeper.kinds, std::vector<int>{20});
    EXPECT_FALSE(keeper.kept.IsEmpty());
    // Not one of the route kinds 0, 1 and 2 that the builders set, so the replay is refused
    // although the key is still good.
    route.routeKind = 7;
    EXPECT_EQ(route.OnSearch(), 0);
    tagCPOIInfo place;
    place.kind = tagCPOIInfo::KIND_RGC;
    place.SetKey(key);
    EXPECT_EQ(place.OnSearch(), 0) << "the POI history's cache is not prepared";
    // The keeper is a local registered by address, so it has to be unregistered before it goes out
    // of scope.
    CResultKeeper::Unregister(&keeper);
    EXPECT_EQ(CResultKeeper::Registered(), nullptr);
}

}  // namespace
