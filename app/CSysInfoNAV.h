// CSysInfoNAV: the route-planning system of the UI model. It keeps the route parameter set that the
// route action handlers write into, sends a bus, car or walking route request to the search control
// for it, and hands out one result view per kind of route answer (the answers belong to the control).
//
// OnSearch works on the given parameter set in place (the handlers pass the system's own member),
// so the caller's set keeps the city codes it filled in.
//
// Java thread only; no lock.
#ifndef APP_CSYSINFONAV_H
#define APP_CSYSINFONAV_H

#include <stdint.h>

#include "CSysInfoNAV_Result.h"
#include "CVArray.h"
#include "RouteResult.h"

struct CSysInfoNAV_Param {
    int32_t curCity = -1;
    int32_t useCurCity = 1;
    int32_t startCity = -1;
    int32_t useStartCity = 1;
    int32_t goalCity = -1;
    int32_t useGoalCity = 1;
    uint8_t startMarker = 0xFF;  // how the start was chosen (4 a place taken from a list)
    uint8_t goalMarker = 0xFF;
    tag_RPNode start;
    tag_RPNode goal;
    EN_PLAN_KIND nPlanKind = PLAN_KIND_DEFAULT;
    int32_t number = 0;
    int32_t recordCount = 10;
    intptr_t requester = 0;  // handed unchanged to each route request
    int32_t number2 = 0;
    int32_t nTraffic = 0;    // non-zero asks for the traffic along a car route
};

class CSysInfoNAV {
public:
    CSysInfoNAV();

    int OnSearch(CSysInfoNAV_Param* param, ESysInfoNAV_Option_Item item);
    CSysInfoNAV_Result* OnResult(ESysNavDatType type);
    // The view of a type as it stands (prepared or not); null for a type above 8.
    CSysInfoNAV_Result* View(ESysNavDatType type);

    int GetOption(ESysInfoNAV_Option_Item item, CVString& text);
    int GetOption(CVArray<ESysInfoNAV_Option_Item, ESysInfoNAV_Option_Item&>& items);
    int IsStartValid() const;
    int IsGoalsValid() const;
    int EnStartInvalid();
    int EnGoalsInvalid();
    int IsParamClose() const;
    int HasSubway() const { return m_bHasSubway; }

    uint8_t m_byte;
    CSysInfoNAV_Param m_param;
    ESysInfoNAV_Option_Item m_nOption;  // the shown result's option (0 bus, 1 car, 2 walking)
    int32_t m_bSearch;
    int32_t m_bHasSubway;
    int32_t m_nSearches;  // OnSearch calls with a parameter set, for the UI procedures' callers

private:
    // start places, start cities, goal places, goal cities, bus (plans and steps), car, walking, share
    CSysInfoNAV_Result m_views[8];
};

#endif
