// Threads of the route-with-traffic, position and traffic event layers together: a loader that
// keeps reloading all three with changing content, a GL thread that keeps drawing them (GL
// answered by the stub), and a caller's thread that keeps hit-testing them and moving the route's
// focus. Nothing races (the ThreadSanitizer run), GL is called from the GL thread only, texture
// references balance when the layers are cleared, and the last content is what the hits find.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CITSRouteLayer.h"
#include "CLocationLayer.h"
#include "CMapCore.h"
#include "CTrafficEventLayer.h"
#include "CVZGL.h"
#include "CZVDBGeoMEventLable.h"
#include "GLThreadCheck.h"
#include "GridPeer.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"

using namespace overlaypeer;

namespace {

// One round number drives most of the content: the loader thread publishes it in g_round, the two
// data callbacks below turn it into route elements and a position marker, and Req takes them into
// the layers. The events come from three fixed labels in a fake tile query. Two more threads draw
// and hit-test until the loader is done. After the joins the main thread switches the last data
// in, checks hits worked out from round 299, then clears the layers and reads the texture counts.
const int ICON = 1, DASH = 2, FLAT = 60, TEXTURED = 61, FOCUS = 62, EVENT_STYLE = 3;
const int ROUNDS = 300;

// Written by the loader alone and left at ROUNDS - 1, which is 299, when its loop ends; the hits
// expected after the joins count on that value.
std::atomic<int> g_round{0};

int RouteData(tagDataset& d, uint32_t& id)
{
    // Read once, so that the id, the pieces and the point belong to the same round. Round 299
    // gives id 300 and a point at x = 299 % 50 = 49.
    const int r = g_round;
    id = (uint32_t)r + 1;
    for (int i = 0; i < 4; ++i) {
        // Odd pieces are textured and end at a y of 30 to 36 that depends on the round; even ones
        // are flat and the same in each load.
        CGeoElement piece = i % 2 ? Polyline({{{i * 50, 0}, {i * 50 + 50, 30 + r % 7}}}, TEXTURED, FOCUS)
                                  : Polyline({{{i * 50, 0}, {i * 50 + 50, 20}}}, FLAT, FOCUS);
        d.arrElements.Add(piece);
    }
    CGeoElement point = Point(r % 50, 0, ICON, ICON, 4);
    d.arrElements.Add(point);
    for (int i = 0; i < d.arrElements.GetSize(); ++i)
        d.arrElements[i].m_attr.m_nIndex = i;
    return 1;
}

int LocationData(CLocationParamArray& markers, uint32_t& id)
{
    tagLocationDrawParam m;
    // Runs from 1000 to 1009, and round 299 leaves it at 1009. The id set below stays 7 although
    // the marker moves.
    m.x = 1000 + g_round % 10;
    m.y = 1000;
    m.fAccuracy = 20;
    m.fHeading = (float)(g_round % 360);
    m.nBlinkPeriod = 500;
    m.nNormalStyle = m.nAltStyle = m.nArrowStyle = m.nAltArrowStyle = ICON;
    m.nFillClr = FLAT;
    m.nOutlineClr = FOCUS;
    markers.Add(m);
    id = 7;
    return 1;
}

TEST(OverlayThreads, LoaderFramesHitTestsAndFocusTogether)
{
    glcheck::SetStub(true);
    renderpeer::RenderEnv env;
    // TEXTURED and FOCUS both name DASH, so the reference check at the end has a line texture to
    // count besides the icon.
    OverlayStyles styles{{{ICON, 16, 16, 0xFF0000FF, 0xFF0000FF, 0}, {DASH, 8, 16, 0xFF00FF00, 0xFF00FF00, 0}},
                         {{FLAT, 200, 20, 20, 4}, {TEXTURED, 90, 90, 90, 4, DASH}, {FOCUS, 20, 200, 20, 4, DASH}}};
    ASSERT_TRUE(styles.ok);
    gridpeer::StyleBook traffic;
    traffic.Icon(EVENT_STYLE, "accident");
    const std::vector<unsigned char> file = traffic.File();
    ASSERT_EQ(styles.res.LoadMapStyle(MAPSTYLE_TRAFFIC, file.data(), (uint32_t)file.size(), 0), 1);
    gridpeer::FillImage(styles.res, EVENT_STYLE, 18, MAPDIS_POINT, MAPSTYLE_TRAFFIC, 16, 16, 0xFF0000FF);
    gridpeer::FakeTileQuery query;
    gridpeer::TileMaker events(gridpeer::MapKey(0, 0));
    events.Layer(ZVDB_GEO_MEVENTLABLE);
    // Labels at x = 1000, 1040 and 1080 with keys "a", "b" and "c"; the last hit test looks for
    // the third.
    for (int i = 0; i < 3; ++i) {
        CZVDBGeoMEventLable label;
        label.m_lX = 1000 + 40 * i;
        label.m_lY = 1000;
        label.m_nStyle = EVENT_STYLE;
        label.m_szKey[0] = (char)('a' + i);
        events.Add(EVENT_STYLE, label);
    }
    query.labels = events.Make();

    CVZGL gl;
    CVZGL::VZGLInit(&gl);
    CVZGL::VZGLResize(320, 320, 400, 5000, 1200);
    CVZGL::SaveMatrix(0, 0, 1);
    CMapStatus status;
    status.fLevel = 18;
    status.ptCenter.x = 1000;
    status.ptCenter.y = 1000;
    status.rcScreen = CVRect(0, 0, 320, 320);
    // Corners in order: (500, 500), (500, 1500), (1500, 1500), (1500, 500).
    for (int i = 0; i < 4; ++i)
        status.ptBound[i] = CVPoint(i == 2 || i == 3 ? 1500 : 500, i == 1 || i == 2 ? 1500 : 500);
    CMapCore::SetLevel(18);

    CITSRouteLayer route;
    route.SetLayerType(LAYER_ITS_ROUTE, LAYER_ALIGN_CENTER);
    route.SetDataCallBackFunc(RouteData);
    CLocationLayer location;
    location.SetLayerType(LAYER_LOCATION, LAYER_ALIGN_CENTER);
    location.SetDataCallBackFunc(LocationData);
    CTrafficEventLayer eventLayer;
    eventLayer.SetLayerType(LAYER_TRAFFIC_EVENT, LAYER_ALIGN_CENTER);
    CBaseLayer* layers[3] = {&route, &location, &eventLayer};
    for (CBaseLayer* l : layers) {
        l->m_bShow = 1;
        l->m_bClickable = 1;
    }

    // Ends the two other loops, which still make at least 50 passes if the loader finishes early.
    std::atomic<bool> loaded{false};
    std::thread loader([&] {
        for (int r = 0; r < ROUNDS; ++r) {
            g_round = r;
            for (CBaseLayer* l : layers) {
                l->m_nReloadReason = UPDATA_FORCE;
                // Each call works on its own copy, so the threads do no more than read the shared
                // status.
                CMapStatus s = status;
                l->Req(s);
            }
        }
        loaded = true;
    });
    std::thread frames([&] {
        glcheck::SetGLThread();
        // Frames at the level of the loads and one above, so the route is also rebuilt here.
        for (int f = 0; !loaded || f < 50; ++f) {
            CMapStatus s = status;
            s.fLevel = f % 2 ? 18.0f : 19.0f;
            for (CBaseLayer* l : layers) {
                l->Draw(s);
                // Released on the thread that draws, because the GL check registers this thread as
                // the GL one.
                l->ReleaseGLRes();
            }
        }
    });
    std::thread caller([&] {
        for (int k = 0; !loaded || k < 50; ++k) {
            CVPoint p(1000 + k % 80, 1000);
            for (CBaseLayer* l : layers) {
                CLayerObjID one;
                l->GetNearlyObjID(one, p, 100);
                CVArray<CLayerObjID, CLayerObjID&> all;
                l->GetNearlyObjID(all, p, 100);
            }
            CLayerObjID result;
            // The number runs from 0 to 5 while RouteData hands out indexes 0 to 4, so one call in
            // six names an element that does not exist.
            route.SetFocus((unsigned long)(k % 6), k % 5 != 0, &result);
        }
    });
    loader.join();
    frames.join();
    caller.join();
    glcheck::ClearGLThread();
    // Read before the main thread's own ReleaseGLRes calls below, which therefore cannot add to
    // the count.
    EXPECT_EQ(glcheck::Violations(), 0) << glcheck::FirstViolation();

    // The last loads are what the hits find.
    route.m_dataControl.SwitchData(status);
    // Switching by hand does not rely on a frame having followed the last load, and with the
    // threads joined no frame can switch at the same time.
    location.m_dataControl.SwitchData(status);
    eventLayer.m_dataControl.SwitchData(status);
    CLayerObjID hit;
    CVPoint point((ROUNDS - 1) % 50, 0);
    ASSERT_EQ(route.GetNearlyObjID(hit, point, 10), 1);
    EXPECT_EQ(hit.m_nObjID, (uint32_t)ROUNDS);
    CVPoint at(1009, 1000);
    ASSERT_EQ(location.GetNearlyObjID(hit, at, 0), 1);
    CVPoint third(1080, 1000);
    ASSERT_EQ(eventLayer.GetNearlyObjID(hit, third, 0), 1);
    EXPECT_STREQ(hit.m_element.m_attr.m_szID, "c");
    for (CBaseLayer* l : layers) {
        l->ClearLayer();
        l->ReleaseGLRes();
    }
    CVString names[2] = {styles.res.GetPointDrawParam(ICON)->strName, styles.res.GetPointDrawParam(DASH)->strName};
    for (CVString& n : names) {
        for (CBaseLayer* l : layers) {
            tagImageTextrueRes* rec = l->GetImageFromGroup(n);
            // A texture record that is already gone counts as zero references.
            EXPECT_EQ(rec ? rec->nRef : 0, 0);
        }
    }
    glcheck::SetStub(false);
}

}  // namespace
