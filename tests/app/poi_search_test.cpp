// The place-search system against a real search control and the local map service: what each
// option item sends is read from the service's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CSysInfoPOI.h"
#include "SearchPeer.h"

namespace {

using placetest::Utf8;
using placetest::Wide;

class PoiSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new SearchPeer(true); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(peer->Ready());
        peer->ResetLog();
        param.useCurrentCity = 0;
    }
    static SearchPeer* peer;
    CSysInfoPOI poi;
    CSysInfoPOI_Param param;
};
SearchPeer* PoiSearch::peer = nullptr;

TEST_F(PoiSearch, AreaAroundTheCentreOrAsGiven)
{
    param.keyword = Wide("火锅");
    param.centreX = 1000;
    param.centreY = 2000;
    param.radius = 500;
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_RANGE), 1);
    EXPECT_NE(peer->WaitUrl("qt=bd2&ie=utf-8&pn=0&rn=10&oue=0&ar=(500,1500;1500,2500)"), "");
    EXPECT_EQ(poi.GetParam().bound[2], 1500.0);
    EXPECT_EQ(param.bound[2], 0.0);  // the caller's set is copied, not changed

    // With a centre x of 0 the bound goes as given.
    peer->ResetLog();
    param.centreX = 0;
    param.bound[0] = 10;
    param.bound[1] = 20;
    param.bound[2] = 30;
    param.bound[3] = 40;
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_NEARBY), 1);
    EXPECT_NE(peer->WaitUrl("ar=(10,20;30,40)"), "");
}

TEST_F(PoiSearch, SuggestionWithAnEmptyKeywordCancelsThePendingOne)
{
    param.keyword = Wide("中");
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_SUGGESTION), 1);
    EXPECT_EQ(peer->Control().GetPendingKind(), APP_RESULT_SUGGEST);
    uint32_t id = peer->Control().GetSearchId();
    param.keyword = CVString("");
    EXPECT_EQ(poi.OnSearch(&param, POI_OPT_SUGGESTION), 1);
    EXPECT_EQ(peer->Control().GetSearchId(), id);  // no new request

    // Nothing outstanding: the empty keyword goes to the control as a new suggestion request,
    // whose URL builder sends nothing for it, so it takes no number and answers 0.
    param.centreX = 1;
    param.centreY = 1;
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_RGC), 1);
    uint32_t rgc = peer->Control().GetSearchId();
    EXPECT_EQ(poi.OnSearch(&param, POI_OPT_SUGGESTION), 0);
    EXPECT_EQ(peer->Control().GetSearchId(), rgc);
    EXPECT_EQ(peer->Control().GetPendingKind(), APP_RESULT_RGC);
}

TEST_F(PoiSearch, ReverseGeocodingTruncatesThePoint)
{
    param.centreX = 123.9;
    param.centreY = -45.9;
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_RGC), 1);
    EXPECT_NE(peer->WaitUrl("x=123&y=-45&qt=rgc"), "");
}

TEST_F(PoiSearch, ItemsWithoutARequestStillReplaceTheParameters)
{
    uint32_t id = peer->Control().GetSearchId();
    for (int item : {8, 12, 0x80}) {
        param.keyword = Wide("k" + std::to_string(item));
        EXPECT_EQ(poi.OnSearch(&param, (ESysInfoPOI_Option_Item)item), 0) << item;
        EXPECT_EQ(Utf8(poi.GetParam().keyword), "k" + std::to_string(item));
        EXPECT_EQ(poi.GetCurrentOption(), item);
    }
    EXPECT_EQ(poi.OnSearch(nullptr, POI_OPT_KEYWORD), 0);
    EXPECT_EQ(Utf8(poi.GetParam().keyword), "k128");
    EXPECT_EQ(peer->Control().GetSearchId(), id);
}

TEST_F(PoiSearch, CityOfTheRequest)
{
    // Use-current-city 0: the city goes as given, also -1.
    param.keyword = Wide("火锅");
    param.cityCode = -1;
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_KEYWORD), 1);
    EXPECT_NE(peer->WaitUrl("qt=s&c=-1&"), "");

    // Use-current-city 1: the control's current city replaces it; without one nothing is sent.
    peer->ResetLog();
    param.useCurrentCity = 1;
    param.keyword = Wide("公园");
    EXPECT_EQ(poi.OnSearch(&param, POI_OPT_KEYWORD), 0);
    tag_CityQueryRst* city = peer->KeepNew<tag_CityQueryRst>(4);
    city->code = 2900;
    ASSERT_EQ(poi.OnSearch(&param, POI_OPT_KEYWORD), 1);
    EXPECT_NE(peer->WaitUrl("qt=s&c=2900&"), "");
    for (const std::string& u : peer->Urls(0)) {  // the failed look-up sent nothing
        if (u.find("wd=%E5%85%AC%E5%9B%AD") != std::string::npos) {
            EXPECT_NE(u.find("c=2900"), std::string::npos) << u;
        }
    }
    EXPECT_EQ(poi.GetParam().cityCode, 2900);
}

}  // namespace
