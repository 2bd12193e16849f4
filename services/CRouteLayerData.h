// CRouteLayerData: the builders of the two route layers' data from kept route records: a car or
// walking route (its step lines, a point at every turn with its instruction, the cameras of a car
// route, the start and end markers), a bus transfer scheme (walks, rides, boarding and alighting
// points, markers) and a car route coloured step by step by the traffic of a later answer.
//
// Stateless: each builder reads the records it is given and appends to the dataset. The search
// control copies its counted references under its lock and calls these outside it, on the loader
// thread, so a route replaced meanwhile on the Java thread stays whole until the build ends.
//
// Behaviour kept safe: the traffic steps and the transfer stops are matched to the steps and the
// rides by position, and a step or ride without its partner gives no element rather than reading
// past a list; a traffic segment past the end of its step's path gets no shape.
#ifndef SERVICES_CROUTELAYERDATA_H
#define SERVICES_CROUTELAYERDATA_H

#include "CGeoElement.h"
#include "RouteResult.h"

class CRouteLayerData {
public:
    // Element values of the route layers.
    enum {
        LINE_ICON_SECOND = 68,
        CAR_LINE_ICON = 63, BUS_WALK_ICON = 62, BUS_LINE_ICON = 61,
        TURN_STYLE = 8, TURN_ICON = 37,
        TIP_STYLE = 20,
        START_STYLE = 1, START_ICON = 17, END_STYLE = 2, END_ICON = 18,
        BUS_STOP_ICON = 15, BUS_STOP_ICON_TYPE1 = 16,
    };

    // A car route (step indices from 0, cameras, indexed markers) or a walking route (step indices
    // from 1, no cameras, markers without index). 1 when the route has a step, else 0.
    static int BuildCar(const tag_CarRouteRst& route, tagDataset& data);
    static int BuildFoot(const tag_CarRouteRst& route, tagDataset& data);
    // Scheme and transfer list as asked when they exist, else the first. 0 without a scheme.
    static int BuildBus(const tag_BusRouteRst& route, unsigned scheme, unsigned transfer, tagDataset& data);
    // The route with a path coloured by the traffic steps of the last car route; the plain car
    // route when the first has no traffic digest or the second no traffic.
    static int BuildItsCar(const tag_CarRouteRst& withPath, const tag_CarRouteRst& last, tagDataset& data);
    // Icon styles of a traffic segment by its status.
    static void TrafficIcons(int status, int& icon, int& secondIcon);

private:
    static void AddStepLines(const tag_CarRoute& route, int firstIndex, tagDataset& data, CVRect& bound);
    static void AddTurnsTipsMarkers(const tag_CarRouteRst& route, bool car, tagDataset& data);
};

#endif
