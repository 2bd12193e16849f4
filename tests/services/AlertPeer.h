// Shared helpers of the route-alert tests: car routes built in route units (steps with road types
// and polylines, tips per step), GPS fixes written exactly as the device-position export stores
// them, the UI messages the engine posts (through the window's post sink), and a map view that
// records which route step was focused.
#ifndef TESTS_SERVICES_ALERTPEER_H
#define TESTS_SERVICES_ALERTPEER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CAppDataCache.h"
#include "CServiceMapView.h"
#include "CVString.h"
#include "RouteResult.h"

namespace alertpeer {

struct StepPlan {
    int roadType;
    std::vector<_VPoint> path;  // route units
};

struct TipPlan {
    int step;
    int kind;
    std::u16string text;
    int32_t x;
    int32_t y;
    int32_t limit = 0;
    int32_t side = -1;
};

// A kept-route record (kind 20) of the steps, with one tip list per step.
CAppDataRef MakeRoute(const std::vector<StepPlan>& steps, const std::vector<TipPlan>& tips);
tag_TipInfo MakeTip(int kind, const std::u16string& text, int32_t x, int32_t y, int32_t limit = 0, int32_t side = -1);

// The fix as the device-position export stores it (x and y narrowed to floats, the radius as a
// float, the source word).
void FeedFix(double x, double y, float direction, float speed, float radius, int source);

std::u16string U16(const CVString& s);
CVString Str(const std::u16string& s);

// The global record with an engine window that posts (to the sink below, or to Java); no timer
// thread. One per test program.
class AlertEnv {
public:
    AlertEnv();
    ~AlertEnv();
};

// Every UI message posted while installed: "message wParam lParam".
class UiMessages {
public:
    UiMessages();
    ~UiMessages();
    std::vector<std::string> Take();
};

// The map control as the search control sees it; records SetFocus as "layer:index".
class FocusView : public CServiceMapView {
public:
    CMapStatus GetMapStatus() override;
    tagMBR GetViewBound() override;
    int LayersIsShow(int) override { return 1; }
    void ShowLayers(int, int) override {}
    void UpdataLayers(int) override {}
    int SetFocus(int layerType, int index, int focus, int extra) override;
    int OnCommand(unsigned int, unsigned int, int32_t) override { return 0; }
    std::vector<std::string> focus;
};

}  // namespace alertpeer

#endif
