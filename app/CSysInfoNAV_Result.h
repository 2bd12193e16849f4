// CSysInfoNAV_Result: a cursor over one route answer that the search control keeps (a car or
// walking route, the plans of a bus answer, the start and goal choices of an ambiguous-address
// answer, or a share link). It answers what the route pages ask, gives the rows of the step list,
// walks them one by one for the map (focusing the step on the route layers when asked) and
// remembers which row is current. The texts of the step list, the length and fare line, the share
// and report texts and the favourite records are built here too (CSysInfoNAV_ResultTexts.cpp).
//
// The record is the control's, not the view's: a view is empty (type 0xFF) until InitNAVListData
// finds an answer and then reads it until the next preparation, on the Java thread that the
// answers arrive on. Position, step, state and the row table are kept across preparations, so a
// plan chosen on the bus-plan list carries over when the same view is prepared as that plan's steps.
//
// Server texts are cut at marks: every index is checked, and a missing mark gives an empty piece.
// Java thread only; no lock.
#ifndef APP_CSYSINFONAV_RESULT_H
#define APP_CSYSINFONAV_RESULT_H

#include <stdint.h>

#include "CSysInfoDAT.h"
#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "RouteResult.h"

struct CSysInfoNAV_Param;
struct tagFavPathInfo;
struct CNaviPathHis;
struct CBusInfo;

enum ESysNavDatType : uint8_t {
    ESYSNAV_CAR = 0,
    ESYSNAV_FOOT = 1,
    ESYSNAV_BUS_PLANS = 2,
    ESYSNAV_BUS_STEPS = 3,
    ESYSNAV_START_PLACES = 4,
    ESYSNAV_START_CITIES = 5,
    ESYSNAV_GOAL_PLACES = 6,
    ESYSNAV_GOAL_CITIES = 7,
    ESYSNAV_SHARE = 8,
    ESYSNAV_TYPE_COUNT = 9,
    ESYSNAV_EMPTY = 0xFF
};

// The route option items (8-bit): 0 bus, 1 car, 2 walking.
typedef uint8_t ESysInfoNAV_Option_Item;
enum { NAV_OPT_BUS = 0, NAV_OPT_CAR = 1, NAV_OPT_FOOT = 2 };

// Which end of a route a map popup names.
typedef int EN_NODE_KIND;
enum { NODE_KIND_START = 1, NODE_KIND_GOAL = 2 };

// Cursor states.
enum { NAV_STATE_STEP = 0, NAV_STATE_BOARD = 1, NAV_STATE_START = 2, NAV_STATE_GOAL = 3, NAV_STATE_NONE = 0xFF };

// One row of the step list: the cursor state and position that show it.
struct tag_RtIndexInfo {
    uint8_t state = 0;
    int32_t pos = 0;
};

class CSysInfoNAV_Result {
public:
    CSysInfoNAV_Result();

    // The route system whose parameters the favourite records read (node types); may stay null.
    void SetOwnerParam(const CSysInfoNAV_Param* param) { m_pOwnerParam = param; }

    int InitNAVListData(ESysNavDatType type);
    int GetNAVListDataType() const { return (int8_t)m_eType; }
    int SetNAVListPage(int page)
    {
        m_nPage = page;
        return 1;
    }
    int GetNAVListPage() const { return m_nPage; }

    int IsHaveSubWay();
    int IsStartDirected();
    int IsGoalsDirected();
    int IsStartCityList();
    int IsGoalsCityList();
    int GetCuCityCode(int& code) { return CityCode(END_CURRENT, code); }
    int GetStCityCode(int& code) { return CityCode(END_START, code); }
    int GetEnCityCode(int& code) { return CityCode(END_GOAL, code); }
    CVString GetStCityName() { return CityName(END_START); }
    CVString GetEnCityName() { return CityName(END_GOAL); }
    int GetStartKey(CVString& key) { return Keyword(END_START, key); }
    int GetGoalsKey(CVString& key) { return Keyword(END_GOAL, key); }
    int GetStartCoor(CVPoint& pt) { return Coor(END_START, pt); }
    int GetGoalsCoor(CVPoint& pt) { return Coor(END_GOAL, pt); }
    int GetNAVPlanKind(int& kind);
    int GetNAVPlanOption(ESysInfoNAV_Option_Item* item);
    int GetNAVPlanParam(CSysInfoNAV_Param* param);
    int GetNAVShareMMS(CVString& text)
    {
        text = m_strShare;
        return 1;
    }

    int GetNAVListSize();
    int GetNAVListAt(int i, CSysInfoDAT_Record& row);
    int GetNAVListAt(int i, CSysInfoDAT_Detail& d);
    int GetNAVListNext(CSysInfoDAT_Record& row, int focus);
    int GetNAVListPrev(CSysInfoDAT_Record& row, int focus);
    int IsHaveListNext();
    int IsHaveListPrev();
    int GetNAVListPos();
    int SetNAVListPos(int i, int mode, EN_NODE_KIND node);
    int SetNAVListPos(CVString& name, EN_NODE_KIND node);
    CVRect GetNavDataBound();
    // The last bus plan whose transfer stops are those of a route-history record's first ride
    // (same count, same uids in order); 1 with its index.
    int GetNAVMatchNum(const CBusInfo* bus, int& index);

    // Texts, share links and favourite records.
    int GetNAVListData(CVArray<CVString, CVString&>& list);
    int GetNAVPlanLength(int& unused, CVString& text);
    int GetNAVPlanLength(CVArray<CVString, CVString&>& lengths, CVString& fare);
    int GetBusLineReportData(CVArray<CVString, CVString&>& lines, CVArray<CVString, CVString&>& stations,
                             CVArray<CVString, CVString&>& info);
    int GetNAVShareUrl(intptr_t requester);
    int BuildToFavPathInfo(tagFavPathInfo& fav, unsigned short* name);
    int SaveToFavorite(unsigned short* name);
    int GetFavDefautName(unsigned short* buffer);
    int IsHaveFavorite(CVString& name);

    // The cursor, for the route system and tests.
    int GetPosition() const { return m_nPos; }
    int GetStep() const { return m_nStep; }
    int GetState() const { return m_nState; }
    // The selected bus plan's line count and stop count of its first alternative (0, 0 when the
    // view holds no plan there).
    void GetPlanCounts(int& lines, int& stops) const;
    const CVArray<tag_RtIndexInfo, tag_RtIndexInfo&>& GetRowTable() const { return m_rows; }

private:
    enum { END_START = 0, END_GOAL = 1, END_CURRENT = 2 };
    // What the answer says of one end (the current city: its code): car and walking routes have
    // a city per end, a bus answer one city for both, the address choices no shapes.
    struct tagNavEnd {
        int32_t cityCode = 0;
        CVString cityName;
        CVString keyword;
        const CComplexPt* shape = nullptr;
    };
    int End(int which, tagNavEnd& out) const;
    int CityCode(int which, int& code) const;
    int Keyword(int which, CVString& key) const;
    int Coor(int which, CVPoint& pt) const;
    CVString CityName(int which) const;
    tag_CarRouteRst* Car() const;
    tag_BusRouteRst* Bus() const;
    tag_RouteAddrRst* Addr() const;
    // The plan at the position with its first alternative's lines and its stops, or null.
    tag_BusRoute* Plan(CBusLineArray** lines = nullptr, CBusTransStopArray** stops = nullptr) const;
    // The plan's lines and stops when it has lines, stops and one stop more than lines.
    bool WholePlan(CBusLineArray*& lines, CBusTransStopArray*& stops) const;
    enum { WALK_NONE = 0, WALK_ROW = 1, WALK_END = 2 };
    template <class NEXT, class BUILD>
    int Walk(int dir, CSysInfoDAT_Record& row, int focus, int32_t& at, NEXT next, BUILD build);
    int CarStep(int dir, CSysInfoDAT_Record& row, int focus);
    int BusStep(int dir, CSysInfoDAT_Record& row, int focus);
    // One step forwards (dir 1) or back (-1) in the car or bus step list; CanStep puts it back.
    int Step(int dir, CSysInfoDAT_Record& row, int focus);
    int CanStep(int dir);
    void CarRow(int row, CSysInfoDAT_Record& out, bool shape);
    int CarListAt(int i, CSysInfoDAT_Record& row, bool shape);
    // The start or goal row: keyword and point; 0 when needPoint and the end has no point.
    int EndRow(bool start, CSysInfoDAT_Record& row, bool needPoint) const;
    void BusRidingRow(int stop, CSysInfoDAT_Record& out, bool shape);
    void BusBoardingRow(int stop, CSysInfoDAT_Record& out, bool shape);
    int BuildHistory(CNaviPathHis& record);
    CVString DefaultName(const CVString& start, const CVString& goal) const;

    ESysNavDatType m_eType;
    int32_t m_nPage;
    void* m_pRecord;
    int32_t m_nPos;
    int32_t m_nStep;
    uint8_t m_nState;
    CVArray<tag_RtIndexInfo, tag_RtIndexInfo&> m_rows;
    CVString m_strShare;
    const CSysInfoNAV_Param* m_pOwnerParam;
};

// A bus plan's name: its lines joined by sep, each cut before its first "(" and, for a bus line
// (type 0) whose name ends neither in the line nor the road character, followed by the road one.
CVString BusPlanName(const CBusLineArray& lines, const unsigned short* sep);

#endif
