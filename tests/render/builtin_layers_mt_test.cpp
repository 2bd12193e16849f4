// The map view's own loader with the route-with-traffic and position layers as the application
// core configures them: the callbacks of the record handed to CMapCore::Init fill the layers on the
// loader thread, the location check gets the markers just installed, and the layers' hit results
// carry what the callbacks wrote into their data id words.
#include <gtest/gtest.h>

#include <atomic>

#include "CMapCore.h"
#include "GLThreadCheck.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"

using renderpeer::MessageSink;

namespace {

const int ICON = 1, LINE = 60;
std::atomic<int> g_routeCalls{0}, g_locationCalls{0}, g_checks{0}, g_checkedMarkers{-1};

int Route(tagDataset& d, uint32_t& stamp)
{
    ++g_routeCalls;
    if (stamp == 9)
        return 0;  // nothing new since the last answer
    stamp = 9;
    CGeoElement point = overlaypeer::Point(1000, 1000, ICON, ICON, 0);
    d.arrElements.Add(point);
    return 1;
}

int Location(CLocationParamArray& markers, uint32_t& id)
{
    ++g_locationCalls;
    tagLocationDrawParam m;
    m.x = 1000;
    m.y = 1000;
    m.fAccuracy = 10;
    m.nNormalStyle = ICON;
    m.strLabel = "Location";
    markers.Add(m);
    id = 3;
    return 1;
}

int OnScreen(CLocationParamArray& markers, CMapStatus&)
{
    g_checkedMarkers = markers.GetSize();
    ++g_checks;
    return 1;
}

TEST(BuiltInLayers, InitCallbacksFillTheRouteAndPositionLayersOnTheLoader)
{
    glcheck::SetStub(true);
    renderpeer::RenderEnv env;
    overlaypeer::OverlayStyles styles{{{ICON, 16, 16, 0xFF0000FF, 0xFF0000FF, 0}}, {{LINE, 200, 20, 20, 4}}};
    ASSERT_TRUE(styles.ok);
    tagMapCoreCallBacks callBacks = {};
    callBacks.pfnItsRouteData = Route;
    callBacks.pfnLocationData = Location;
    callBacks.pfnIsValidLocationInfo = OnScreen;
    CMapStatus status;
    status.fLevel = 18;
    status.ptCenter.x = 1000;
    status.ptCenter.y = 1000;
    status.rcScreen = CVRect(0, 0, 480, 800);
    CMapCore core;
    ASSERT_EQ(core.Init(status, &callBacks), 1);
    core.ShowLayers(LAYER_ITS_ROUTE, 1);
    core.SetLoaderStates(1);
    core.UpdataLayers(LAYER_ITS_ROUTE);
    core.UpdataLayers(LAYER_LOCATION);
    ASSERT_TRUE(MessageSink::WaitFor([] { return g_routeCalls >= 1 && g_checks >= 1; }));
    core.SetLoaderStates(0);
    core.UnInit();
    EXPECT_EQ(g_checkedMarkers, 1) << "the check sees the markers just installed";
    EXPECT_GE(g_locationCalls, 1);

    // What the frames would swap in: the callbacks' content, hit with their id words.
    core.m_itsRouteLayer.m_dataControl.SwitchData(status);
    core.m_locationLayer.m_dataControl.SwitchData(status);
    CVPoint at(1000, 1000);
    CLayerObjID hit;
    ASSERT_EQ(core.m_itsRouteLayer.GetNearlyObjID(hit, at, 1), 1);
    EXPECT_EQ(hit.m_nObjID, 9u);
    EXPECT_EQ(hit.m_nLayerType, LAYER_ITS_ROUTE);
    ASSERT_EQ(core.m_locationLayer.GetNearlyObjID(hit, at, 1), 1);
    EXPECT_EQ(hit.m_nObjID, 3u);
    EXPECT_EQ(hit.m_nLayerType, LAYER_LOCATION);
    EXPECT_EQ(hit.m_element.m_attr.m_strName.Compare(CVString("Location")), 0);
    glcheck::SetStub(false);
}

}  // namespace
