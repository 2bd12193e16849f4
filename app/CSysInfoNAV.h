// CSysInfoNAV: the route search system of the UI model. Only its frame is here: the current route
// parameters and option (the traffic switches read and change them), the start of a route search,
// and the nine result views (ESysNavDatType) with the plan selection of the bus-plan list. The
// views' preparation and rows come with the route search work.
//
// Java thread.
#ifndef APP_CSYSINFONAV_H
#define APP_CSYSINFONAV_H

#include <stdint.h>

#include "CSysInfoNAV_Result.h"

class CSysInfoNAV {
public:
    virtual ~CSysInfoNAV() {}

    int OnSearch(tagNavPlanParam* params, uint8_t option);
    // The view of a type, or null when it holds no answer.
    CSysInfoNAV_Result* GetView(int type);
    // Marks a view as holding an answer (the route search work fills it for real).
    CSysInfoNAV_Result& PrepareView(int type);
    // Whether the start (or the goal) of the pending address choice is unsettled and a list of
    // cities.
    int StartIsCityList() const { return m_bStartCities; }
    int GoalIsCityList() const { return m_bGoalCities; }

    tagNavPlanParam m_param;  // the current route parameters
    int m_nOption = 1;        // 1 car, 2 bus, 3 walking
    int m_nSearches = 0;
    int m_bStartCities = 0;
    int m_bGoalCities = 0;

private:
    CSysInfoNAV_Result m_views[ESYSNAV_TYPE_COUNT];
};

#endif
