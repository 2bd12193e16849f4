// CSysInfoNAV_Result: a cursor over one route answer, one per view type of the route system
// (ESysNavDatType: 0 car route, 1 walking route, 2 bus plans, 3 the steps of one bus plan, 4 start
// places, 5 start cities, 6 goal places, 7 goal cities, 8 share link). Only its frame is here: the
// preparation from an answer and the rows it pages come with the route result views.
//
// Java thread only; no lock.
#ifndef APP_CSYSINFONAV_RESULT_H
#define APP_CSYSINFONAV_RESULT_H

#include <stdint.h>

enum ESysNavDatType {
    ESYSNAV_CAR = 0,
    ESYSNAV_FOOT = 1,
    ESYSNAV_BUS_PLANS = 2,
    ESYSNAV_BUS_STEPS = 3,
    ESYSNAV_START_PLACES = 4,
    ESYSNAV_START_CITIES = 5,
    ESYSNAV_GOAL_PLACES = 6,
    ESYSNAV_GOAL_CITIES = 7,
    ESYSNAV_SHARE = 8,
    ESYSNAV_TYPE_COUNT = 9
};

// The parameters of a route search that a view was made from (copied back into the route system
// when Java shows the view, so that a following search starts from the shown route).
struct tagNavPlanParam {
    int32_t nTraffic;   // 1: ask for the traffic along a car route
    int32_t nPlanKind;  // EN_PLAN_KIND
    tagNavPlanParam() : nTraffic(0), nPlanKind(3) {}
};

class CSysInfoNAV_Result {
public:
    CSysInfoNAV_Result() : m_nType(0), m_bPrepared(0), m_nListPos(-1), m_nOption(1) {}
    virtual ~CSysInfoNAV_Result() {}

    // Moves the list position to index (index -1 keeps it); the page arguments are kept for the
    // paged rows. 1 when the position is index afterwards.
    int SetNAVListPos(int index, int pageCount, int pageSize);
    int GetNAVListPos() const { return m_nListPos; }
    const tagNavPlanParam& GetNAVPlanParam() const { return m_param; }
    int GetNAVPlanOption() const { return m_nOption; }

    int m_nType;
    int m_bPrepared;  // 1 while the view holds an answer
    int m_nListPos;
    int m_nOption;    // 1 car, 2 bus, 3 walking
    tagNavPlanParam m_param;
};

#endif
