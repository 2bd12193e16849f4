// The application manager's routing of engine messages, as pure functions of the message and its
// parameters: which owner a timer tick or an HTTP notification goes to and with which request
// type. CAppMan's message procedures call the owner the route names; keeping the rules apart
// from the owners lets every case of the tables be checked without the engines behind them.
//
// Notifications carry message = code, wParam = request type of the client, lParam = request id.
// Failures (1004 to 1006) are routed by the whole wParam, only for the owners that learn of
// failures, and are dropped while the socket layer is still connecting; every other notification
// (1000 to 1003, 1007 to 1009, 1120) is routed by the low byte of wParam. The owner is called
// with the wParam it came with; the data sets take the routed request type as their first
// argument.
#ifndef APP_APPMSGROUTE_H
#define APP_APPMSGROUTE_H

#include <stdint.h>

enum ENetOwner {
    NET_DROP = 0,
    NET_CONNECT_READY,   // 1100
    NET_SEARCH,          // 0
    NET_MAP_CONTROL,     // 1
    NET_LOCATION,        // 2, 5
    NET_CITY_UPDATE,     // 3
    NET_USAGE_LOG,       // 4
    NET_APP_UPDATE,      // 6
    NET_LOC_SHARE,       // 7
    NET_CONFIG_QUEUE,    // 9
    NET_VOICE,           // 11
    NET_MAP_DATA,        // 13, 14
    NET_SATELLITE,       // 15
    NET_TRAFFIC,         // 16
    NET_NAV_UPDATE,      // 17
    NET_NAV_LOG,         // 18
    NET_FAV_SYNC,        // 19
    NET_USER_INFO        // 20
};

struct tagNetRoute {
    ENetOwner owner;
    int requestType;  // the type the route was chosen by (the data sets' first argument)
};

// connectStatus: the socket layer's connection state (1 connecting).
tagNetRoute RouteNetMessage(unsigned int message, unsigned int wParam, int connectStatus);

enum ETimerOwner {
    TIMER_TO_JAVA = 0,     // a timer that Java set through the engine window: UI message 8
    TIMER_LOCATION_AND_MAP,  // 1000: location control, then map control
    TIMER_USAGE_LOG,       // 1002
    TIMER_CONFIG_QUEUE,    // 1004
    TIMER_MAP_CONTROL,     // 1007
    TIMER_ROUTE_ALERT,     // 1008
    TIMER_NAV_LOG,         // 1009
    TIMER_LOC_SHARE        // 1093
};

ETimerOwner RouteTimer(unsigned int timerId);

// Engine message 65289 (new data in a temporary store): the layers to reload, each when shown
// (0 ends the list); wParam 12 (offline import wanted) and others give none.
struct tagReloadLayers {
    int first;
    int second;
};
tagReloadLayers LayersOfNewData(unsigned int wParam);

#endif
