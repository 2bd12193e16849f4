#include "AppMsgRoute.h"

namespace {

struct RequestTypeRule {
    ENetOwner owner;
    bool failures;  // learns of 1004 to 1006
};

// By request type 0 to 20.
const RequestTypeRule kRules[21] = {
    {NET_SEARCH, true},        // 0
    {NET_MAP_CONTROL, true},   // 1
    {NET_LOCATION, false},     // 2
    {NET_CITY_UPDATE, false},  // 3
    {NET_USAGE_LOG, false},    // 4
    {NET_LOCATION, false},     // 5
    {NET_APP_UPDATE, true},    // 6
    {NET_LOC_SHARE, true},     // 7
    {NET_DROP, false},         // 8
    {NET_CONFIG_QUEUE, false}, // 9
    {NET_DROP, false},         // 10
    {NET_VOICE, true},         // 11
    {NET_DROP, false},         // 12
    {NET_MAP_DATA, true},      // 13
    {NET_MAP_DATA, true},      // 14
    {NET_SATELLITE, true},     // 15
    {NET_TRAFFIC, true},       // 16
    {NET_NAV_UPDATE, true},    // 17
    {NET_NAV_LOG, false},      // 18
    {NET_FAV_SYNC, true},      // 19
    {NET_USER_INFO, true},     // 20
};

const tagNetRoute kDrop = {NET_DROP, -1};

} // namespace

tagNetRoute RouteNetMessage(unsigned int message, unsigned int wParam, int connectStatus)
{
    if (message == 1100)
        return {NET_CONNECT_READY, -1};
    if (message >= 1004 && message <= 1006) {
        if (connectStatus == 1 || wParam >= 21)
            return kDrop;
        const RequestTypeRule& r = kRules[wParam];
        return r.failures ? tagNetRoute{r.owner, (int)wParam} : kDrop;
    }
    // An answer too large for its owner's buffer (the HTTP client's receive error) ends the
    // request as a failure does, so it goes where failures go; dropped, the owner would wait for
    // ever (a search never told, an update check or a city download never ended). The answer did
    // come, so a connection being set up does not drop it.
    if (message == 102) {
        if (wParam >= 21)
            return kDrop;
        const RequestTypeRule& r = kRules[wParam];
        return r.failures ? tagNetRoute{r.owner, (int)wParam} : kDrop;
    }
    bool routed = (message >= 1000 && message <= 1003) || (message >= 1007 && message <= 1009) || message == 1120;
    if (!routed)
        return kDrop;
    unsigned int type = wParam & 0xFF;
    if (type > 20)
        return kDrop;
    const RequestTypeRule& r = kRules[type];
    return r.owner == NET_DROP ? kDrop : tagNetRoute{r.owner, (int)type};
}

tagNetRoute RouteSocketThreadMessage(unsigned int message, unsigned int wParam, int connectStatus)
{
    tagNetRoute r = RouteNetMessage(message, wParam, connectStatus);
    if (r.owner == NET_MAP_DATA || r.owner == NET_SATELLITE || r.owner == NET_TRAFFIC)
        return r;
    return kDrop;
}

ETimerOwner RouteTimer(unsigned int timerId)
{
    switch (timerId) {
    case 1000: return TIMER_LOCATION_AND_MAP;
    case 1002: return TIMER_USAGE_LOG;
    case 1004: return TIMER_CONFIG_QUEUE;
    case 1007: return TIMER_MAP_CONTROL;
    case 1008: return TIMER_ROUTE_ALERT;
    case 1009: return TIMER_NAV_LOG;
    case 1093: return TIMER_LOC_SHARE;
    default: return TIMER_TO_JAVA;
    }
}

tagReloadLayers LayersOfNewData(unsigned int wParam)
{
    switch (wParam) {
    case 11: return {1, 4};  // vector map, labels
    case 21: return {3, 6};  // traffic, traffic events
    case 31: return {2, 5};  // satellite, satellite labels
    default: return {0, 0};
    }
}
