// The route system's city resolution against a real search control and the local map service: the
// cities of each request are read from the service's log.
#include <gtest/gtest.h>

#include <string>

#include "CSysInfoNAV.h"
#include "SearchPeer.h"

namespace {

using placetest::SetField;

TEST(RouteSearch, CitiesOfTheRequest)
{
    SearchPeer peer(true);
    ASSERT_TRUE(peer.Ready());
    CSysInfoNAV nav;
    CSysInfoNAV_Param& p = nav.m_param;
    p.start.nodeType = p.goal.nodeType = 2;
    SetField(p.start.keyword, "起点甲");
    SetField(p.goal.keyword, "终点乙");
    p.useCurCity = p.useStartCity = p.useGoalCity = 0;

    // Flags 0 and city 131: nothing is looked up, 131 goes out.
    p.curCity = 131;
    ASSERT_EQ(nav.OnSearch(&p, NAV_OPT_CAR), 1);
    EXPECT_NE(peer.WaitUrl("qt=car&sy=0&sn="), "");
    std::string url = peer.WaitUrl("qt=car");
    EXPECT_NE(url.find("&c=131&"), std::string::npos) << url;
    EXPECT_EQ(url.find("&sc="), std::string::npos) << url;  // start and goal city -1 are left out

    // City -1: looked up; the look-up fails (no answer, no settings) and -1 still goes out.
    peer.ResetLog();
    p.curCity = -1;
    ASSERT_EQ(nav.OnSearch(&p, NAV_OPT_FOOT), 1);
    url = peer.WaitUrl("qt=walk2");
    ASSERT_NE(url, "");
    EXPECT_EQ(url.find("&c="), std::string::npos) << url;
    EXPECT_EQ(p.curCity, -1);

    // Only the goal flag: the look-up must succeed.
    p.useGoalCity = 1;
    uint32_t id = peer.Control().GetSearchId();
    EXPECT_EQ(nav.OnSearch(&p, NAV_OPT_CAR), 0);
    EXPECT_EQ(peer.Control().GetSearchId(), id);
    tag_CityQueryRst* city = peer.KeepNew<tag_CityQueryRst>(4);
    city->code = 2900;
    peer.ResetLog();
    p.curCity = 7;
    ASSERT_EQ(nav.OnSearch(&p, NAV_OPT_CAR), 1);
    url = peer.WaitUrl("qt=car");
    EXPECT_NE(url.find("&c=7&ec=2900&"), std::string::npos) << url;
    EXPECT_EQ(p.goalCity, 2900);
    EXPECT_EQ(p.startCity, -1);

    // Flags 0 and city 1: looked up, and the current city replaces it.
    p.useGoalCity = 0;
    p.goalCity = -1;
    p.curCity = 1;
    peer.ResetLog();
    ASSERT_EQ(nav.OnSearch(&p, NAV_OPT_BUS), 1);
    url = peer.WaitUrl("qt=bus");
    EXPECT_NE(url.find("&c=2900&"), std::string::npos) << url;

    // Unknown items and a missing set send nothing.
    id = peer.Control().GetSearchId();
    EXPECT_EQ(nav.OnSearch(&p, 3), 0);
    EXPECT_EQ(nav.OnSearch(nullptr, NAV_OPT_CAR), 0);
    EXPECT_EQ(peer.Control().GetSearchId(), id);
}

}  // namespace
