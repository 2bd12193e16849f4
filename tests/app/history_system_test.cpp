// The history system over the real user-data manager and its files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../net/NetPeer.h"
#include "../net/PlaceTestUtil.h"
#include "CPOIHisMan.h"
#include "CRoadPathHisMan.h"
#include "CSysInfoDAT.h"
#include "CSysInfoHis.h"
#include "CSysUserDataMan.h"
#include "SearchPeer.h"

// Drives keyword, place and route history through CSysInfoHis while a real CSysUserDataMan keeps
// the records in a temporary folder. The fixture opens the manager and its place and route
// histories first; the tests then add, look up and remove entries through his. Nothing is passed
// from user to his, so the manager has to be set up before the first call on his.
PLACETEST_CODE_PAGES();

namespace {

using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

class HistorySystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = CVString((dir.Path() + "/").c_str());
        // Written before Init so that the required words ab and ac are on disk whichever later
        // call reads them.
        ASSERT_TRUE(WriteFile(dir.Path() + "/CMRequire.dat", "[{\"k\": \"a\", \"e\": [{\"n\": \"ab\"}, {\"n\": \"ac\"}]}]"));
        ASSERT_EQ(user.Init(folder), 1);
        ASSERT_EQ(user.GetPOIHisMan().LoadPOIHisMan(folder), 1);
        ASSERT_EQ(user.GetRoadPathHisMan().LoadRoadPathHisMan(folder), 1);
    }
    TempDir dir;
    CVString folder;
    CSysUserDataMan user;
    CSysInfoHis his;
};

TEST_F(HistorySystem, KeywordsWithTheRequiredWords)
{
    for (const char* k : {"ab", "a", "b"}) {
        CVString w(k);
        ASSERT_EQ(his.OnHisKeyAdd(w), 1) << k;
    }
    CVString text("a");
    CVArray<CVString, CVString&> list;
    // Three matches, not four: ab is both typed and required but is listed once, ac comes from the
    // required words alone, and b does not match.
    EXPECT_EQ(his.OnHisKeySearch(text, list), 3);
    std::vector<std::string> got;
    for (int i = 0; i < list.GetSize(); ++i)
        got.push_back(Utf8(list[i]));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "ab", "ac"}));

    // Clearing the keyword history leaves the required words.
    EXPECT_EQ(his.OnHisDatRemove(ECACHETYPE_KEYWORD_HISTORY), 1);
    EXPECT_EQ(his.OnHisKeySearch(text, list), 2);
    CVString none("zz");
    EXPECT_EQ(his.OnHisKeySearch(none, list), 0);
}

TEST_F(HistorySystem, PlaceInTheHistory)
{
    EXPECT_EQ(his.OnHisPoiIsExist(nullptr), 0);
    CSysInfoDAT_Detail d;
    d.title = Wide("中心路");
    d.uid = Wide("u1");
    EXPECT_EQ(his.OnHisPoiIsExist(&d), 0);  // empty history

    tagCPOIInfo rec;
    rec.SetName((const unsigned short*)Wide("中心路"));
    CVString uid = Wide("u1");
    for (int i = 0; i < uid.GetLength(); ++i)
        rec.uid[i] = uid[i];
    ASSERT_EQ(his.OnHisPoiAdd(&rec, 0, 0), 1);
    tagCPOIInfo* first = nullptr;
    EXPECT_EQ(his.OnHisPoiGetData(&first), 1);

    // Row four has the stored uid, but type 5 goes by the name, which differs. In row five u is
    // only the start of u1, so a uid has to match whole.
    struct {
        const char* title;
        const char* uid;
        uint8_t type;
        int exists;
    } cases[] = {
        {"中心路", "other", 5, 1},  // an address matches by name
        {"中心路", "other", 0, 0},  // a place of another uid does not
        {"别处", "u1", 0, 1},       // a place matches by uid
        {"别处", "u1", 5, 0},
        {"中心", "u", 0, 0},
    };
    for (auto& c : cases) {
        CSysInfoDAT_Detail q;
        q.title = Wide(c.title);
        q.uid = Wide(c.uid);
        q.placeType = c.type;
        EXPECT_EQ(his.OnHisPoiIsExist(&q), c.exists) << c.title << " " << c.uid << " " << (int)c.type;
    }
    EXPECT_EQ(his.OnHisPoiRemove(0, 1), 1);
    EXPECT_EQ(his.OnHisPoiGetData(&first), 0);
}

TEST_F(HistorySystem, RoutesAreNamedByTheirEnds)
{
    tag_CarRouteRst car;
    canned::CarRoute(car, 2);
    SetField(car.start.uid, "s1");
    SetField(car.end.uid, "g1");
    EXPECT_GT(his.OnHisNavAddCar(&car, PLAN_KIND_CAR_1), 0);
    // The same route record is added again as a walk and becomes a second entry.
    EXPECT_GT(his.OnHisNavAddFoot(&car), 0);
    CNaviPathHis* first = nullptr;
    ASSERT_EQ(his.OnHisNavGetData(&first), 2);
    std::vector<std::string> names = {Utf8(CVString(first[0].name)), Utf8(CVString(first[1].name))};
    // Sorted so that the check does not depend on which route the history lists first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"步行：S-G", "自驾：S-G"}));
    EXPECT_EQ(his.OnHisNavRemove(0, 2), 1);
    EXPECT_EQ(his.OnHisNavGetData(&first), 0);
}

}  // namespace
