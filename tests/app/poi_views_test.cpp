// Place result views over canned answers kept by a real search control, and the subway table read
// from a resource pack that the sample-data generator builds (and from damaged tables).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <random>
#include <string>

#include "../net/NetPeer.h"
#include "CMapResMan.h"
#include "CPOIHisMan.h"
#include "CSearchEngine.h"
#include "CSysInfo.h"
#include "CSysInfoPOI.h"
#include "CSysUserDataMan.h"
#include "CVMainGlobalMan.h"
#include "SearchPeer.h"

namespace {

using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

// Checks that one view class reads answers of very different shape through the same calls for
// rows, details and the list cursor. Each result test fills an answer structure, keeps it in the
// fixture's search control under a numeric kind, and asks `poi.OnResult` for the view of that
// kind, so keeping must come before asking. Some tests publish local objects through the global
// manager and clear the pointer again before those objects go away. The subway tests need no
// search control: they load JSON text, packed or literal, and compare the city and line arrays it
// yields.
class PoiViews : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.Ready()); }

    // A keyword answer of n places p0..p(n-1); the place at `bus` (if any) is a bus line.
    tag_PoiRst* KeepPlaces(int kind, int n, int bus = -1)
    {
        // Points into the data that `ref` holds, so filling `r` fills the answer handed to `Keep`
        // below.
        tag_PoiRst* r;
        CAppDataRef ref = SearchPeer::New(kind, r);
        // With the flag at 0 the answer reads as a list; at 1 a view returns the matched address
        // instead of the places, as AddressMatchOfAKeywordSearch shows.
        r->addrSearchFlag = 0;
        // Deliberately unlike any n used here, so a view that mixed up the total with the number
        // of places held would be caught.
        r->total = 42;
        SetField(r->keyword, "火锅");
        for (int i = 0; i < n; ++i) {
            // Coordinates are in hundredths: place 2 gets x = 1000 * 2 + 250 = 2250, which a row
            // shows as 22.
            tag_PoiInfo p = canned::Place("p" + std::to_string(i), "u" + std::to_string(i), 1000 * i + 250, -1050,
                                          i == bus ? 2 : 0);
            r->pois.Add(p);
        }
        peer.Keep(kind, ref);
        return (tag_PoiRst*)peer.Control().GetSearchResult((EN_APP_RESULT_TYPE)kind);
    }

    // Declared before `poi`, so the control is built first and is still alive when `poi` is
    // destroyed.
    SearchPeer peer;
    CSysInfoPOI poi;
};

TEST_F(PoiViews, WalkingStopsBeforeABusLine)
{
    // Places 0 to 9 with the bus line at 4, so the walk has ordinary places on both sides of the
    // obstacle.
    KeepPlaces(11, 10, 4);
    CSysInfoPOI_Result* v = poi.OnResult(APP_RESULT_POI_LIST);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetPoiListSize(), 10);
    EXPECT_EQ(v->GetPoiDataTotal(), 42);
    // Position 3 is the last one before the bus line, so the next step would land on it.
    ASSERT_EQ(v->SetPoiListPos(3), 1);
    CSysInfoDAT_Record row;
    // The step is refused rather than skipping ahead to place 5: it returns 0, and the cursor and
    // `row` keep their values.
    EXPECT_EQ(v->GetPoiListNext(row), 0);
    EXPECT_EQ(v->GetPoiListPos(), 3);
    // Answers 0 although places 5 to 9 follow, because it applies the same type test as the step
    // itself. It is a pure query, hence the position check after it.
    EXPECT_EQ(v->IsHaveListNext(), 0);
    EXPECT_EQ(v->GetPoiListPos(), 3);
    EXPECT_TRUE(row.title.IsEmpty());  // nothing written

    EXPECT_EQ(v->IsHaveListPrev(), 1);
    EXPECT_EQ(v->GetPoiListPos(), 3);
    ASSERT_EQ(v->GetPoiListPrev(row), 1);
    EXPECT_EQ(v->GetPoiListPos(), 2);
    EXPECT_EQ(Utf8(row.title), "p2");
    EXPECT_EQ(Utf8(row.subText), "u2");
    EXPECT_EQ(row.x, 22);  // 2250 / 100
    // -1050 / 100 is -10.5; rounding down would give -11.
    EXPECT_EQ(row.y, -10);  // truncated toward zero
    EXPECT_EQ(row.kind, 0);

    // Valid positions are 0 to 9. These are the two nearest values outside, and a refusal must
    // leave the cursor at 2.
    for (int bad : {-1, 10})
        EXPECT_EQ(v->SetPoiListPos(bad), 0) << bad;
    EXPECT_EQ(v->GetPoiListPos(), 2);
    CSysInfoDAT_Record none;
    EXPECT_EQ(v->GetPoiListAt(-1, none), 0);
    EXPECT_EQ(v->GetPoiListAt(10, none), 0);
    // Reading by index has no type test, so the bus line that stops the walk can still be fetched
    // and shows its type 2 as the kind.
    EXPECT_EQ(v->GetPoiListAt(4, none), 1);
    EXPECT_EQ(none.kind, 2);

    CVString key;
    ASSERT_EQ(v->GetSearchKey(key), 1);
    EXPECT_EQ(Utf8(key), "火锅");
    ESysInfoPOI_Option_Item item = POI_OPT_NONE;
    ASSERT_EQ(v->GetSearchOption(item), 1);
    EXPECT_EQ(item, POI_OPT_KEYWORD);
}

TEST_F(PoiViews, RoadTrafficReadsLikeKeywordResults)
{
    KeepPlaces(505, 3);
    CSysInfoPOI_Result* v = poi.OnResult((EN_APP_RESULT_TYPE)505);
    ASSERT_NE(v, nullptr);
    CSysInfoDAT_Detail d;
    ASSERT_EQ(v->GetPoiListAt(1, d), 1);
    EXPECT_EQ(Utf8(d.title), "p1");
    EXPECT_EQ(Utf8(d.uid), "u1");
    EXPECT_EQ(d.source, DAT_SOURCE_RESULT);
    // The detail also carries the raw place record, so the uid is checked in both the converted
    // field and the record.
    EXPECT_EQ(Utf8(CVString(d.place.uid)), "u1");
    int city = 0;
    EXPECT_EQ(v->GetSearchCity(city), 1);
    ESysInfoPOI_Option_Item item = POI_OPT_NONE;
    // The option comes from the kind of the answer: the same structure gives the keyword option
    // under 11 and the road traffic option under 505.
    ASSERT_EQ(v->GetSearchOption(item), 1);
    EXPECT_EQ(item, POI_OPT_ROAD_TRAFFIC);
}

TEST_F(PoiViews, AddressMatchOfAKeywordSearch)
{
    tag_PoiRst* r;
    CAppDataRef ref = SearchPeer::New(11, r);
    r->addrSearchFlag = 1;
    SetField(r->addrMatch.name, "中心路");
    SetField(r->addrMatch.addr, "示例市中心路");
    // Only the geometry is borrowed from a canned place; x = 12345 becomes 123 in the row.
    r->addrMatch.geo = canned::Place("x", "y", 12345, 6789).geo;
    peer.Keep(11, ref);
    CSysInfoPOI_Result* v = poi.OnResult(APP_RESULT_POI_LIST);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->IsAddrSearch(), 1);
    CSysInfoDAT_Record row;
    ASSERT_EQ(v->GetAddrInfo(row), 1);
    EXPECT_EQ(Utf8(row.title), "中心路");
    EXPECT_EQ(row.kind, 5);
    EXPECT_EQ(row.x, 123);
    CSysInfoDAT_Detail d;
    // No place was added to this answer, so index 7 would be out of range for a list; with the
    // flag set the match is returned anyway.
    ASSERT_EQ(v->GetPoiListAt(7, d), 1);  // whatever the index
    EXPECT_EQ(d.placeType, 5);
    EXPECT_EQ(Utf8(d.address), "示例市中心路");
    EXPECT_STREQ(d.place.addr, r->addrMatch.addr);
}

TEST_F(PoiViews, RowsOfTheOtherKinds)
{
    CSysInfoDAT_Record row;
    CSysInfoDAT_Detail d;

    tag_CityListRst* cities = peer.KeepNew<tag_CityListRst>(7);
    tag_CityInfo a;
    SetField(a.name, "A");
    a.num = 12;
    a.code = 289;
    cities->cities.Add(a);
    CSysInfoPOI_Result* v = poi.OnResult((EN_APP_RESULT_TYPE)7);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetPoiListAt(0, row), 1);
    // The row joins name and count for display, while the detail below keeps the bare name and
    // gives the city code, 289, as its number.
    EXPECT_EQ(Utf8(row.title), "A(12)");
    ASSERT_EQ(v->GetPoiListAt(0, d), 1);
    EXPECT_EQ(d.number, 289);
    EXPECT_EQ(Utf8(d.caption), "A");

    tag_PoiDeInfo* detail = peer.KeepNew<tag_PoiDeInfo>(6);
    SetField(detail->name, "站");
    // The first of each pair goes into `addr` and the second into `name`; the text built from them
    // is addr(name), joined by semicolons.
    for (auto line : {std::make_pair("1", "a"), std::make_pair("2", "b")}) {
        tag_BusLineInfo l;
        SetField(l.addr, line.first);
        SetField(l.name, line.second);
        detail->passLines.Add(l);
    }
    v = poi.OnResult(APP_RESULT_POI_DETAIL);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Utf8(v->GetPasslineRst(0)), "1(a);2(b)");
    EXPECT_EQ(v->GetPoiListSize(), 1);
    // A fresh detail, since `d` was already filled from the city list; the two pass lines must
    // come from this call alone.
    CSysInfoDAT_Detail dd;
    ASSERT_EQ(v->GetPoiListAt(0, dd), 1);
    EXPECT_EQ(dd.passLines.GetSize(), 2);
    EXPECT_EQ(Utf8(dd.caption), "站");

    tag_EspecailQueryRst* special = peer.KeepNew<tag_EspecailQueryRst>(26);
    // Fractional values show the conversion: this kind drops the fraction toward zero, and a
    // division by 100 would give 12 instead of 1234.
    special->x = 1234.9;
    special->y = -77.9;
    special->level = 15;
    v = poi.OnResult(APP_RESULT_ESPECIAL);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetPoiListAt(0, row), 1);
    EXPECT_EQ(row.x, 1234);  // not divided
    EXPECT_EQ(row.y, -77);
    EXPECT_EQ(v->GetPoiDataLevel(), 15);

    tag_SuggestionResult* sug = peer.KeepNew<tag_SuggestionResult>(506);
    sug->query = Wide("中");
    CVString m = Wide("中心"), l = Wide("老");
    sug->matched.Add(m);
    sug->leading.Add(l);
    v = poi.OnResult(APP_RESULT_SUGGEST);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetPoiListAt(0, d), 1);
    // Entry 0 of the two parallel arrays makes one result: the matched text is the title and the
    // leading text the address.
    EXPECT_EQ(Utf8(d.title), "中心");
    EXPECT_EQ(Utf8(d.address), "老");
    // One matched text means position 0 is the only valid one.
    EXPECT_EQ(v->SetPoiListPos(1), 0);

    CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&>* links =
        peer.KeepNew<CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&>>(513);
    tag_RecommandLinkInfo link;
    link.name = Wide("n");
    link.summary = Wide("s");
    link.url = Wide("u");
    links->Add(link);
    v = poi.OnResult((EN_APP_RESULT_TYPE)513);
    ASSERT_NE(v, nullptr);
    CSysInfoDAT_Detail ld;
    ASSERT_EQ(v->GetPoiListAt(0, ld), 1);
    // Joined in this order, the text proves three mappings at once: name to caption, summary to
    // title, url to address.
    EXPECT_EQ(Utf8(ld.caption) + Utf8(ld.title) + Utf8(ld.address), "nsu");

    // A bus line: its stations, walked without the type test.
    tag_BusLineDetailRst* bus = peer.KeepNew<tag_BusLineDetailRst>(18);
    // A total of 1 with no line added: the size must come from the stations actually held, not
    // from this number.
    bus->total = 1;
    v = poi.OnResult(APP_RESULT_BUS_LINE_DETAIL);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetPoiListSize(), 0);
    EXPECT_EQ(v->SetPoiListPos(0), 0);  // no line
    tag_BusLineDetail line;
    SetField(line.name, "56路");
    for (int i = 0; i < 3; ++i) {
        tag_BusStationInfo s;
        SetField(s.name, "s" + std::to_string(i));
        line.stations.Add(s);
    }
    bus->lines.Add(line);
    // The view was obtained before the line was added, yet reports its three stations, so it reads
    // the kept answer at each call instead of a snapshot.
    EXPECT_EQ(v->GetPoiListSize(), 3);
    ASSERT_EQ(v->SetPoiListPos(1), 1);
    ASSERT_EQ(v->GetPoiListNext(row), 1);
    EXPECT_EQ(Utf8(row.title), "s2");
    EXPECT_EQ(v->IsHaveListNext(), 0);
    CVString key;
    ASSERT_EQ(v->GetSearchKey(key), 1);
    // For this kind the search key is the name of the line, not a keyword the user typed.
    EXPECT_EQ(Utf8(key), "56路");

    // Kinds without a view, and views that hold nothing.
    EXPECT_EQ(poi.OnResult((EN_APP_RESULT_TYPE)14), nullptr);
    // This kind does have a view, as the next test shows, but no city answer has been kept in this
    // control yet.
    EXPECT_EQ(poi.OnResult(APP_RESULT_CITY), nullptr);
    CSysInfoPOI_Result empty;
    EXPECT_EQ(empty.GetKind(), -1);
    EXPECT_EQ(empty.GetPoiListSize(), 0);
    EXPECT_EQ(empty.GetPoiListAt(0, row), 0);
    EXPECT_EQ(empty.IsHaveListNext(), 0);
}

TEST_F(PoiViews, CityLevelFollowsTheScreen)
{
    tag_CityQueryRst* city = peer.KeepNew<tag_CityQueryRst>(2);
    city->level = 12;
    SetField(city->name, "示例市");
    CSysInfo info;
    // The view reads the screen size through this global pointer. `info` is a local, so the
    // pointer is cleared at the end of the test.
    GetGlobalMan()->m_pSysInfo = &info;
    CSysInfoPOI_Result* v = poi.OnResult(APP_RESULT_CITY);
    ASSERT_NE(v, nullptr);
    // 480 x 800 keeps the level of 12 in either orientation; one pixel row less, or an unknown
    // size of 0 x 0, lowers it to 11.
    struct {
        int w, h, level;
    } cases[] = {{480, 800, 12}, {480, 799, 11}, {800, 480, 12}, {0, 0, 11}};
    for (auto& c : cases) {
        info.m_versionInfo.nScreenWidth = c.w;
        info.m_versionInfo.nScreenHeight = c.h;
        EXPECT_EQ(v->GetPoiDataLevel(), c.level) << c.w << "x" << c.h;
    }
    GetGlobalMan()->m_pSysInfo = nullptr;
}

TEST_F(PoiViews, ReverseGeocodedPointSavedToHistory)
{
    // Declared first and so destroyed last, after `user`, whose history and cache use this folder.
    TempDir dir;
    CVString folder((dir.Path() + "/").c_str());
    CSysUserDataMan user;
    ASSERT_EQ(user.Init(folder), 1);
    ASSERT_EQ(user.GetPOIHisMan().LoadPOIHisMan(folder), 1);
    CHisCacheEngine& cache = user.GetPOIHisMan().GetCache();
    CVString answerKey = CHisCacheEngine::MakeKey(Wide("rgc answer"));
    const char answer[] = "{\"result\":{}}";
    // The length leaves out the terminating zero, so the bytes read back later compare equal to
    // the text.
    ASSERT_EQ(cache.AddCache(answerKey, (const unsigned char*)answer, (int)sizeof answer - 1), 1);

    tag_PoiRst* r;
    CAppDataRef ref = SearchPeer::New(44, r);
    r->addrSearchFlag = 0;
    r->pointX = 1200000;
    r->pointY = 400000;
    SetField(r->rgcAddress, "示例市湖路");
    // Ties the answer to its cached bytes; saving uses this key to find what to copy and as the
    // start of the new entry's key.
    r->cacheKey = answerKey;
    tag_PoiInfo p = canned::Place("p", "u", 1, 1);
    r->pois.Add(p);
    peer.Keep(44, ref);
    CSysInfoPOI_Result* v = poi.OnResult(APP_RESULT_RGC);
    ASSERT_NE(v, nullptr);
    // An empty name is accepted, and the entry gets the default name checked below.
    ASSERT_EQ(v->SaveToFavorite(CVString("")), 1);

    tagCPOIInfo* first = nullptr;
    ASSERT_EQ(user.GetPOIHisMan().GetPOIContent(first), 1);
    EXPECT_EQ(first->kind, 3u);
    EXPECT_EQ(Utf8(CVString(first->name)), "未命名地点");
    // The history stores the point undivided, unlike the rows of a view, which would show 12000.
    EXPECT_EQ(first->x, 1200000.0);
    ASSERT_NE(first->detail, nullptr);
    EXPECT_STREQ(first->detail->addr, r->rgcAddress);
    // The key gains the year twice, and the answer is copied under it.
    CVString key = first->Key();
    // The 16 characters of the answer's key plus two four-digit years.
    ASSERT_EQ(key.GetLength(), 16 + 8);
    EXPECT_EQ(Utf8(key.Left(16)), Utf8(answerKey));
    EXPECT_EQ(Utf8(key.Mid(16, 4)), Utf8(key.Mid(20, 4)));
    int length = 0;
    unsigned char* copied = cache.AskCache(key, length);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::string((char*)copied, length), answer);
    // The buffer from `AskCache` belongs to the caller and is released with the library's own
    // deallocator.
    CVMem::Deallocate(copied);

    // Only the reverse-geocoding view saves.
    KeepPlaces(11, 2);
    // The non-empty name rules out the name as the reason for the refusal; the kind alone decides.
    EXPECT_EQ(poi.OnResult(APP_RESULT_POI_LIST)->SaveToFavorite(Wide("x")), 0);
}

TEST_F(PoiViews, BackgroundPlaceByUid)
{
    TempDir dir;
    CSearchEngine& engine = peer.Control().Engine();
    engine.BkgCache().SetFolder(CVString((dir.Path() + "/").c_str()));
    // A view of four tiles at level 16, whose places the cache holds for the keyword.
    CMapStatus st;
    st.fLevel = 16.6f;
    st.ptCenter.x = 1000;
    st.ptCenter.y = 1000;
    // Corners of a 2000 x 1000 rectangle around the centre (1000, 1000), listed in order round its
    // edge.
    int corners[4][2] = {{0, 500}, {0, 1500}, {2000, 1500}, {2000, 500}};
    for (int i = 0; i < 4; ++i) {
        st.ptBound[i].x = corners[i][0];
        st.ptBound[i].y = corners[i][1];
    }
    // The tiles of the view must be computed before `GetBKGData` can list them, because the cached
    // tiles below take their keys from that list.
    engine.CalPOIBkgQurry(st);
    engine.CalPOIBkgURLArr(st);
    CPoiBkgTiles* view = nullptr;
    engine.GetBKGData(&view);
    ASSERT_NE(view, nullptr);
    // The place looked up later, b1_1, is in tile 1, so a single tile would not do.
    ASSERT_GT(view->GetSize(), 1);
    CPoiBkgTiles cached;
    for (int t = 0; t < view->GetSize(); ++t) {
        tag_PoiBkgDataElem tile;
        // All three key parts are copied; a tile stored under other keys would count as missing in
        // the look-up below.
        tile.key1 = (*view)[t].key1;
        tile.key2 = (*view)[t].key2;
        tile.key3 = (*view)[t].key3;
        for (int i = 0; i < 2; ++i) {
            tag_PoiBkgBaseData p;
            SetField(p.name, "店" + std::to_string(t) + std::to_string(i));
            snprintf(p.uid, sizeof p.uid, "b%d_%d", t, i);
            SetField(p.addr, "中心路");
            snprintf(p.tel, sizeof p.tel, "010-%d", i);
            // Each place gets its own coordinates: b1_1 (tile 1, place 1) has x = 123456 + 1 =
            // 123457 and y = -654 - 1 = -655.
            p.x = 123456 + t;
            p.y = -654 - i;
            tile.pois.Add(p);
        }
        cached.Add(tile);
    }
    CVString kw = Wide("火锅");
    ASSERT_EQ(engine.BkgCache().AddPoiBkgDataToCache(kw, cached), 1);
    // Starts at -1 so that 0 can only come from the call, meaning the cache covered every tile of
    // the view.
    int missing = -1;
    engine.GetPoiBkgDataFromCache(kw, missing);
    ASSERT_EQ(missing, 0);

    // Built without any kept answer: the look-up by uid depends on the background tiles, not on
    // the result a view holds.
    CSysInfoPOI_Result v;
    CSysInfoDAT_Detail d;
    CVString uid("b1_1");
    ASSERT_EQ(v.GetPoiBkgInfoByUid(uid, d), 1);
    EXPECT_EQ(Utf8(d.title), "店11");
    EXPECT_EQ(d.placeType, 13);
    EXPECT_EQ(d.x, 123457);  // as stored, not divided
    EXPECT_EQ(d.y, -655);
    EXPECT_EQ(Utf8(d.address), "中心路");
    EXPECT_EQ(Utf8(d.phone), "010-1");
    EXPECT_STREQ(d.place.uid, "b1_1");
    EXPECT_EQ(d.place.geo.GetPartPt(0, 0).x, 123457);
    CVString none("nobody");
    CSysInfoDAT_Detail untouched;
    // An unknown uid gives 0 and leaves the caller's detail unwritten.
    EXPECT_EQ(v.GetPoiBkgInfoByUid(none, untouched), 0);
    EXPECT_TRUE(untouched.title.IsEmpty());
}

// ---- subway table ----

class SubwayTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(codes.Loaded()); }
    CodePageEnv codes;
    CSysInfoPOI poi;
};

TEST_F(SubwayTable, LoadsFromTheGeneratedPack)
{
    TempDir dir;
    // Needs python3 on the path. The quotes keep folders with spaces intact, and only standard
    // output is discarded, so errors from the script stay visible.
    std::string cmd = "python3 '" + SourceDir() + "/tools/mapgen/respack.py' build '" + dir.Path() + "/' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    CMapResMan res;
    ASSERT_EQ(res.InitResPackFile(CVString((dir.Path() + "/").c_str())), 1);
    // The failure must leave nothing behind that stops the second attempt, once the pack is set,
    // from loading.
    EXPECT_EQ(poi.InitSubwayData(), 0);  // no pack known yet
    GetGlobalMan()->m_pMapResMan = &res;
    ASSERT_EQ(poi.InitSubwayData(), 1);
    // Cleared before the next call, so its success shows that the table already in memory is kept
    // without opening the pack again.
    GetGlobalMan()->m_pMapResMan = nullptr;
    EXPECT_EQ(poi.InitSubwayData(), 1);  // loaded once
    ASSERT_EQ(poi.GetSubwayCityCount(), 2);
    const tagSubwayCity* c = poi.GetSubwayCities();
    EXPECT_EQ(Utf8(c[0].name), "演示市");
    EXPECT_EQ(c[0].id, 131);
    ASSERT_EQ(c[0].lineCount, 3);
    EXPECT_EQ(Utf8(c[0].lines[2].name), "机场线");
    EXPECT_EQ(Utf8(c[0].lines[2].abbr), "APM");
    EXPECT_EQ(c[0].lines[0].colour, 0xE4002Bu);
    void* found = nullptr;
    ASSERT_TRUE(c[0].byUid.Lookup(Wide("line-0002"), found));
    // The map holds the address of the array element itself, so the line array must not move or be
    // freed while the map is in use.
    EXPECT_EQ(found, &c[0].lines[1]);
    EXPECT_EQ(c[1].lineCount, 1);
    poi.ReleaseSubwayData();
    // Release resets both pointer and count, so no caller can walk freed cities.
    EXPECT_EQ(poi.GetSubwayCities(), nullptr);
    EXPECT_EQ(poi.GetSubwayCityCount(), 0);
}

TEST_F(SubwayTable, MissingOrMistypedMembers)
{
    // The root must be an array. Each of its elements counts as a city whatever its type, so [1,
    // "x", null] gives 3 cities without lines. A line is kept only with a text name and a text
    // abbr; uid and colour are optional.
    struct {
        const char* text;
        int result, cities, lines;
    } cases[] = {
        {"", 0, 0, 0},
        {"{}", 0, 0, 0},
        {"[", 0, 0, 0},
        {"[]", 1, 0, 0},
        {"[1, \"x\", null]", 1, 3, 0},
        {"[{}]", 1, 1, 0},
        {"[{\"cityname\": 5, \"cityid\": \"131\", \"content\": {}}]", 1, 1, 0},
        {"[{\"content\": [{\"name\": \"a\"}, {\"name\": \"a\", \"abbr\": 1}, 7]}]", 1, 1, 0},
        {"[{\"content\": [{\"name\": \"a\", \"abbr\": \"b\"}]}]", 1, 1, 1},  // no uid, no colour
        {"[{\"content\": [{\"name\": \"a\", \"abbr\": \"b\", \"uid\": 3, \"color\": \"red\"}]}]", 1, 1, 1},
        {"[{\"cityid\": 1e300}]", 1, 1, 0},
    };
    for (auto& c : cases) {
        // The same object loads every case in turn, so the counts also show that a load replaces
        // the table before it instead of adding to it.
        EXPECT_EQ(poi.LoadSubwayData(c.text, (int)strlen(c.text)), c.result) << c.text;
        EXPECT_EQ(poi.GetSubwayCityCount(), c.cities) << c.text;
        int lines = 0;
        for (int i = 0; i < poi.GetSubwayCityCount(); ++i)
            lines += poi.GetSubwayCities()[i].lineCount;
        EXPECT_EQ(lines, c.lines) << c.text;
        if (lines == 1) {
            // Holds for both one-line cases: an absent or numeric uid becomes empty text, and an
            // absent colour or the word red becomes 0.
            EXPECT_EQ(poi.GetSubwayCities()[0].lines[0].colour, 0u);
            EXPECT_TRUE(poi.GetSubwayCities()[0].lines[0].uid.IsEmpty());
        }
    }
}

TEST_F(SubwayTable, MutatedTablesLoadOrFailCleanly)
{
    const std::string good =
        "[{\"cityname\": \"a\", \"cityid\": 131, \"content\": [{\"name\": \"1\", \"abbr\": \"1\", \"uid\": \"u1\", "
        "\"color\": \"0xE4002B\"}, {\"name\": \"2\", \"abbr\": \"2\", \"uid\": \"u2\", \"color\": \"0x1\"}]}, "
        "{\"cityname\": \"b\", \"cityid\": 132, \"content\": []}]";
    // A fixed seed makes each run repeat the same mutations, so a failing round can be reproduced.
    // The raw generator with % is used because the standard fixes its sequence, while the results
    // of the distribution classes may differ between libraries.
    std::mt19937 rng(7);
    // Mostly JSON punctuation and pieces of numbers and literals, so edits tend to hit the
    // structure. The `sizeof alphabet - 1` below leaves out the terminating zero.
    const char alphabet[] = "[]{}\",:0x1abnul \\";
    for (int round = 0; round < 2000; ++round) {
        std::string t = good;
        int edits = 1 + (int)(rng() % 4);
        // Erasing can empty the text, and the guard then ends the edits: `rng() % t.size()` would
        // divide by zero.
        for (int e = 0; e < edits && !t.empty(); ++e) {
            size_t at = rng() % t.size();
            switch (rng() % 3) {
            case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            // Removes 1 to 8 characters; `erase` stops at the end of the text when fewer remain.
            case 1: t.erase(at, 1 + rng() % 8); break;
            default: t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            }
        }
        int r = poi.LoadSubwayData(t.data(), (int)t.size());
        // A failed load must also drop the table left by the round before, otherwise stale cities
        // would remain visible.
        if (r == 0) {
            EXPECT_EQ(poi.GetSubwayCities(), nullptr);
            EXPECT_EQ(poi.GetSubwayCityCount(), 0);
        }
        // Every kept line is whole and found by its uid (the sanitizer build checks the reads).
        for (int i = 0; i < poi.GetSubwayCityCount(); ++i) {
            const tagSubwayCity& c = poi.GetSubwayCities()[i];
            for (int j = 0; j < c.lineCount; ++j) {
                void* found = nullptr;
                // Only presence is checked, not which line is found: one edit can turn u2 into u1,
                // and two lines then share a key.
                EXPECT_TRUE(c.byUid.Lookup(c.lines[j].uid, found));
            }
        }
    }
    poi.ReleaseSubwayData();
}

}  // namespace
