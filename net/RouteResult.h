// The records that the service's route answers end up in: car and foot routes with their steps,
// cameras and traffic; bus routes regrouped into rides and stops; the candidates of an ambiguous
// start or end; bus line details; and the requests' route ends.
//
// The rules of ResultRecords.h hold here too: plain value types with deep copies (every member
// copies itself deeply, so the compiler's copy and assignment are deep; self-assignment changes
// nothing), fixed GBK text fields char x[N] zero-filled and holding at most N - 1 bytes, geometry
// in hundredths of a map unit, 32-bit signed integers unless the type says otherwise.
// Records made only of numbers and fixed texts (tag_RPNode, tag_RPAddrResultInfo,
// tag_VehicleStepInfo) are copied as bytes.
#ifndef NET_ROUTERESULT_H
#define NET_ROUTERESULT_H

#include <stdint.h>

#include "CComplexPt.h"
#include "CVArray.h"
#include "CVString.h"
#include "ResultRecords.h"

// The way of travel a route parser works for.
enum EN_TRAFFIC_KIND : uint8_t {
    TRAFFIC_KIND_CAR = 0,
    TRAFFIC_KIND_BUS = 1,
    TRAFFIC_KIND_FOOT = 2,
};

// The route preference: three car preferences, the default, three bus preferences.
enum EN_PLAN_KIND : uint8_t {
    PLAN_KIND_CAR_0 = 0,
    PLAN_KIND_CAR_1 = 1,
    PLAN_KIND_CAR_2 = 2,
    PLAN_KIND_DEFAULT = 3,
    PLAN_KIND_BUS_0 = 4,
    PLAN_KIND_BUS_1 = 5,
    PLAN_KIND_BUS_2 = 6,
};

// The answer's "sy" as a plan kind: car 0..2 stay, bus 2..4 become 4..6, anything else 3.
EN_PLAN_KIND int2PlanKind(EN_TRAFFIC_KIND kind, int sy);

// A start or end of a route request (whole map units). The URL builder sends nodeType as "type"
// and adds the point as "xy" only for type 1.
struct tag_RPNode {
    double x;
    double y;
    uint8_t nodeType;  // 0, 1 or 2
    uint8_t spare;
    char keyword[100];
    char uid[98];

    tag_RPNode();
};

// The start or end of a route answer.
struct tag_BusRouteNode {
    int32_t busStop;   // "bus_stop" is 1
    CComplexPt pt;     // "pt"
    char uid[32];      // "uid"
    char keyword[100]; // "wd"

    tag_BusRouteNode();
};

// One step of a car or foot route. After parsing, the path of every step but the first begins
// with the last point of the previous step's path whenever both hold points.
struct tag_LinkSteps {
    int32_t distance;   // metres
    int32_t duration;   // seconds
    int32_t type;
    int32_t area;
    int32_t direction;
    CComplexPt startLocation;  // "start_location"
    CComplexPt endLocation;    // "end_location"
    CComplexPt path;           // "path"
    CVString startInstructions;  // "start_instructions"
    CVString endInstructions;    // "end_instructions"
    CVString instructions;       // "instructions"

    tag_LinkSteps();
};

// The traffic of one step, index by index.
struct tag_LinkItsSteps {
    CVArray<int, int> ends;      // "end"
    CVArray<int, int> statuses;  // "status"
};

// Kinds of tag_TipInfo.
enum {
    TIP_KIND_INSTRUCTION = 0,  // answer type 400: the text is the answer's instruction
    TIP_KIND_CAMERA = 1,       // answer types 200, 203, 209
    TIP_KIND_NAMED_POINT = 2,  // answer types 100 .. 199
};

// One point of interest along a step.
struct tag_TipInfo {
    int32_t kind;         // TIP_KIND_*
    CVString text;        // the text shown for it
    CComplexPt location;  // "location"
    int32_t speed;        // "speed" (sent as decimal text)
    int32_t tipIndex;     // the tip's place in its step's list, written only into the route alerts' copies
    int32_t position;     // "position": the side of the road, 0 left, 1 right, anything else none
    int32_t played;       // 1 once the route alerts announced or skipped it

    tag_TipInfo();
};

typedef CVArray<tag_TipInfo, tag_TipInfo&> CTipInfoArray;

// The route itself.
struct tag_CarRoute {
    int32_t distance;   // "distance" of the first leg (metres)
    int32_t duration;   // "duration" of the first leg (seconds)
    int32_t taxiPrice;  // yuan, from the "taxi" block; 0 when there is none
    CVArray<tag_LinkSteps, tag_LinkSteps&> steps;        // the first leg's "steps"
    CVArray<CTipInfoArray, CTipInfoArray&> stepTips;     // one list per step: cameras, named points
    int32_t trafficFlag;                                 // some traffic status is not 0
    CVString trafficDigest;                              // "traffic" "digest"
    CVArray<tag_LinkItsSteps, tag_LinkItsSteps&> trafficSteps;  // one entry per traffic step

    tag_CarRoute();
};

// A car or foot route answer.
struct tag_CarRouteRst {
    int32_t total;     // "total"
    int32_t sy;        // "sy" as sent
    EN_PLAN_KIND planKind;          // int2PlanKind(car, sy); 0 after construction
    tag_CityQueryRst currentCity;   // "current_city"
    tag_BusRouteNode start;         // "start"
    tag_BusRouteNode end;           // the last entry of "end"
    tag_CityInfo startCity;         // "start_city" ("code", "cname")
    tag_CityInfo endCity;           // the first entry of "end_city"
    tag_CarRoute route;             // "content"
    CVString cacheKey;              // the answer cache key, set by the search engine

    tag_CarRouteRst();

    // 1 when the route holds at least one step.
    int HavePath() const;
    // 1 when the traffic digest is not empty.
    int HaveIts() const;
};

// A key point of a route in an older answer form (only GetKPSFromJson fills it).
struct tag_CarRouteKeyPt {
    int32_t action;     // "a"
    CComplexPt pt;      // "pt"
    int32_t routeCode;  // "rt"
    int32_t turnCode;   // "tt"
    CVString icon;      // "ic"
    int32_t iw;         // "iw"
    char routeText[20];
    char turnText[28];
    int16_t spare;
    CVString text1;
    CVString text2;
    CVString text3;

    tag_CarRouteKeyPt();
};

// One road link in the same older form (only GetLinkFromJson fills it).
struct tag_Link {
    char name[100];          // "n"
    int32_t roadType;        // "t"
    char roadTypeText[20];
    int32_t d;               // "d"
    CComplexPt geo;          // "g"
    CVString text1;
    CVString text2;

    tag_Link();
};

// One ride of a bus scheme.
struct tag_BusLine {
    int32_t distance;      // the riding step's distance
    char startUid[32];     // "st_uid" (only GetBusLineFromJson)
    char endUid[32];       // "ed_uid" (likewise)
    char name[100];        // the vehicle's "name"
    int32_t stationCount;  // the vehicle's "stop_num"
    int32_t duration;      // the riding step's duration
    int32_t vehicleType;   // the vehicle's "type"
    char lineKey[32];      // tells alternative lines apart
    CComplexPt path;       // the riding step's "path"
    CVString rideText;     // built by BuildBusTipString
    CVString instructions; // the riding step's "instructions"

    tag_BusLine();
};

// One stop of a bus scheme: where the previous ride ends, the walk from there, where the next
// ride begins. Stop 0 is the start, the last stop the destination.
struct tag_BusTransStop {
    char boardUid[32];
    char alightUid[32];
    char boardName[100];   // "终点" at the destination
    char alightName[100];  // "起点" at the start when the answer has none
    CComplexPt boardPt;
    CComplexPt alightPt;
    int32_t walkDirection;  // only GetTransStopFromJson
    int32_t walkDistance;   // metres
    CComplexPt walkPath;    // joined to the alighting and boarding points
    CVString walkText;
    CVString walkInstructions;
    CVString boardText;
    CVString arrivalText;

    tag_BusTransStop();
};

typedef CVArray<tag_BusLine, tag_BusLine&> CBusLineArray;
typedef CVArray<tag_BusTransStop, tag_BusTransStop&> CBusTransStopArray;

// One transfer scheme: one leg group per way of riding it (the parser makes one; later groups are
// alternatives leg by leg) and a matching stop group of one stop more than legs.
struct tag_BusRoute {
    CVArray<CBusLineArray, CBusLineArray&> legGroups;
    CVArray<CBusTransStopArray, CBusTransStopArray&> stopGroups;
    CVArray<unsigned int, unsigned int> totals;  // the scheme's total distance, from the tip builder
    int32_t distance;  // "distance" of the first leg
    int32_t duration;  // "duration" of the first leg

    tag_BusRoute();
};

// A bus route answer.
struct tag_BusRouteRst {
    int32_t total;             // "total"
    int32_t sy;                // "sy" as sent
    int32_t vehicleType1Flag;  // a scheme holds a leg of vehicle type 1
    EN_PLAN_KIND planKind;     // int2PlanKind(bus, sy); 3 after construction
    tag_CityQueryRst currentCity;
    tag_BusRouteNode start;
    tag_BusRouteNode end;
    CVArray<tag_BusRoute, tag_BusRoute&> schemes;  // "content" "routes"
    CVString cacheKey;         // set by the search engine
    int32_t taxiPrice;         // from the "taxi" block

    tag_BusRouteRst();
};

// The vehicle of a ride.
struct tag_VehicleStepInfo {
    int32_t type;         // "type"
    char name[100];       // "name"
    char startUid[32];    // "start_uid"
    char endUid[32];      // "end_uid"
    char startName[100];  // "start_name"
    char endName[100];    // "end_name"
    int32_t stopNum;      // "stop_num"

    tag_VehicleStepInfo();
};

// Step types of a bus answer.
enum {
    BUS_STEP_RIDE = 3,
    BUS_STEP_WALK = 5,
};

// One step of a bus answer as sent (the parser's scratch record).
struct tag_BusRouteStep {
    int32_t type;  // BUS_STEP_*
    int32_t distance;
    int32_t duration;
    CComplexPt startLocation;
    CComplexPt endLocation;
    CComplexPt path;
    CVString text1;
    CVString text2;
    CVString instructions;
    tag_VehicleStepInfo vehicle;

    tag_BusRouteStep();
};

// The summary of a route address answer.
struct tag_RPAddrResultInfo {
    int32_t spare[2];
    int32_t startCount;       // start candidates or start cities
    int32_t endCount;
    int32_t startCitiesFlag;  // "city_list"[0] is 1: the start matches several cities
    int32_t endCitiesFlag;    // "city_list"[1] is 1
    int32_t startPrioFlag;    // "prio_flag"[0] is 1, or exactly one start candidate
    int32_t endPrioFlag;
    int32_t startCityCode;    // "start_city" "code"
    int32_t endCityCode;
    char startCityName[100];  // "start_city" "cname"
    char endCityName[100];
    char startKeyword[60];    // "s_wd"
    char endKeyword[60];      // "e_wd"
    EN_PLAN_KIND planKind;    // 3 after construction; the search engine sets it
    int32_t navFlag;          // "if_nav" is 1

    tag_RPAddrResultInfo();
};

// One candidate address.
struct tag_RPAddrPoi {
    char uid[32];
    char name[100];
    char addr[100];  // repeated segments removed
    CComplexPt geo;  // "geo"
    int32_t spare1;
    uint8_t spare2;
    int32_t spare3;

    tag_RPAddrPoi();
};

// The candidates when the start or end of a route request is ambiguous.
struct tag_RouteAddrRst {
    tag_RPAddrResultInfo info;
    CVArray<tag_RPAddrPoi, tag_RPAddrPoi&> startPois;
    CVArray<tag_RPAddrPoi, tag_RPAddrPoi&> endPois;
    CVArray<tag_CityInfo, tag_CityInfo&> startCities;
    CVArray<tag_CityInfo, tag_CityInfo&> endCities;
    tag_CityQueryRst currentCity;
};

// One station of a bus line.
struct tag_BusStationInfo {
    char name[100];
    char uid[32];
    CComplexPt geo;

    tag_BusStationInfo();
};

// One bus line.
struct tag_BusLineDetail {
    char spareText[100];
    char endTime[12];        // "endTime": the last departure
    CComplexPt geo;          // "geo": the line's path
    int32_t monTicketFlag;   // "isMonTicket" is 1
    int32_t maxPrice;        // "maxPrice"
    char name[100];          // "name"
    char startTime[12];      // "startTime": the first departure
    char uid[32];            // "uid"
    CVArray<tag_BusStationInfo, tag_BusStationInfo&> stations;  // "stations" in order

    tag_BusLineDetail();
};

// A bus line detail answer.
struct tag_BusLineDetailRst {
    int32_t total;  // "total"
    int32_t count;  // entries of "content"
    CVArray<tag_BusLineDetail, tag_BusLineDetail&> lines;

    tag_BusLineDetailRst();
};

#endif
