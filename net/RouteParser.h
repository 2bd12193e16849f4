// The reader of the map service's route answers: car and foot routes with their steps, cameras
// and traffic; bus routes, whose steps are regrouped into rides and stops and given the direction
// texts of the route list; the choice between ambiguous start and end addresses; bus line details;
// and the taxi fare that comes with car and bus routes. It fills the records of RouteResult.h.
//
// It is the answer parser of CJsonObjParser.h with the route operations added, and keeps its
// rules: the tree is GBK (the caller converted the UTF-8 body before parsing) and belongs to the
// caller; no state, no lock; 1 for success, 0 when the answer lacks a required member, with what
// was filled before staying in the record; a null tree is failure.
//
// A route record is filled once, from a freshly constructed record.
#ifndef NET_ROUTEPARSER_H
#define NET_ROUTEPARSER_H

#include "CJsonObjParser.h"
#include "RouteResult.h"
#include "cJSON.h"

class CJsonRouteParser : public CJsonObjParser {
public:
    CJsonRouteParser() {}
    ~CJsonRouteParser() {}

    // Car and foot routes (result kinds 20 and 31).
    int ParseCarRouteRst(cJSON* root, tag_CarRouteRst& rst);
    int ParseFootRouteRst(cJSON* root, tag_CarRouteRst& rst);
    // The kind changes nothing in the reading; the plan kind is the car one for both.
    int ParseCarOrFootRouteRst(cJSON* root, tag_CarRouteRst& rst, EN_TRAFFIC_KIND kind);
    // The "content" of a car or foot answer: the first route's first leg, the taxi fare, the
    // traffic. Fails when a present "routes" lacks its leg, or the leg has no steps.
    int GetCarorFootRouteFromJson(cJSON* content, tag_CarRoute& route, EN_TRAFFIC_KIND kind);
    // A step's "pois": cameras, named points and instructions are kept, other types dropped.
    // Anything but an array adds nothing and succeeds.
    int GetTipPoisFromJson(cJSON* pois, CVArray<tag_TipInfo, tag_TipInfo&>& tips);
    // The fare of the first "taxi" "detail" entry whose "desc" names the all-day or daytime
    // tariff; 0 without one. Fails, price untouched, when content is not an object.
    int GetTaxiPrice(cJSON* content, int& price);

    // Bus routes (result kind 14), with the texts of BuildBusTipString. Succeeds also when no
    // scheme could be read.
    int ParseBusRouteRst(cJSON* root, tag_BusRouteRst& rst);
    // One scheme: its steps become rides (one leg group) and stops (one stop group of one stop
    // more than rides). A scheme without readable steps fails.
    int GetBusRouteFromJson(cJSON* route, tag_BusRoute& scheme);
    int GetBusRouteStepFromJson(cJSON* obj, tag_BusRouteStep& step);
    // The ride, walk, boarding and arrival texts and the total distance of every scheme whose
    // first stop group holds one stop more than its first leg group has legs; always 1.
    int BuildBusTipString(tag_BusRouteRst& rst);

    // Route address choice (result kind 23).
    int ParseRouteAddrRst(cJSON* root, tag_RouteAddrRst& ra);
    int GetRPAddrResInfoFromJson(cJSON* result, tag_RPAddrResultInfo& info);
    int GetRPAddrListFromJson(cJSON* list, CVArray<tag_RPAddrPoi, tag_RPAddrPoi&>& cands);
    // "code" and "cname" (100) of a route city.
    int GetRouteCityInfoFromJson(cJSON* obj, tag_CityInfo& city);

    // Bus line detail (result kind 18).
    int ParseBusLineDeInfo(cJSON* root, tag_BusLineDetailRst& rst);
    int GetOneLineDetaiInfo(cJSON* obj, tag_BusLineDetail& line);
    int GetBusStationInfo(cJSON* obj, tag_BusStationInfo& station);

    // Readers of older route forms that no answer of the service uses any more.
    int GetKPSFromJson(cJSON* obj, tag_CarRouteKeyPt& kp, EN_TRAFFIC_KIND kind);
    int GetLinkFromJson(cJSON* obj, tag_Link& link);
    int GetTransStopFromJson(cJSON* obj, tag_BusTransStop& stop);
    int GetOneTransFromJson(cJSON* list, CVArray<tag_BusTransStop, tag_BusTransStop&>& stops);
    int GetBusLineFromJson(cJSON* obj, tag_BusLine& leg);
    // Elements that are not legs give their integer value to first, then to second.
    int GetOneBusRouteFromJson(cJSON* list, CVArray<tag_BusLine, tag_BusLine&>& legs, int& first, int& second);
    // 1 for an object; fills nothing.
    int GetTipInfoListFromJson(cJSON* obj, tag_CarRoute& route, int n);
    // Car and foot routes carry no built texts: both only return 1.
    int BuildCarTipString(tag_CarRouteRst& rst);
    int BuildFootTipString(tag_CarRouteRst& rst);

private:
    // "bus_stop", "uid", "wd" and "pt" of a route end.
    void ReadRouteNode(cJSON* obj, tag_BusRouteNode& node);
    void BuildSchemeTexts(tag_BusRoute& scheme);
};

#endif
