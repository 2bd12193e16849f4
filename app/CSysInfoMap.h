// CSysInfoMap: the map system of the UI model. It turns the UI's map commands (zoom to a level or
// a rectangle, zoom in and out, free map mode with a move to a point or a shape) into calls of the
// map control, and its result object answers questions about the map: the city under the view or
// of the current location, which offline city package covers the view, the level at which a city
// switches its data, the map point under a screen point, and saving the current picture.
//
// The map control is reached through the application's peers (its face and the data-engine
// query), so the system works on whatever map control the application gives it; without one the
// actions answer 0 and the look-ups -1 or 0.
//
// Java thread.
#ifndef APP_CSYSINFOMAP_H
#define APP_CSYSINFOMAP_H

#include <stdint.h>

#include "CGeoElement.h"
#include "CVRect.h"
#include "CVString.h"
#include "CZVDEQuery.h"

// 0 zoom to a level, 1 zoom to a rectangle, 2 zoom in, 3 zoom out, 4 to 6 nothing, 7 free map
// mode and move.
typedef uint8_t ESysInfoMap_Action;

struct CSysInfoMap_Params {
    CVPoint pt1;
    CVPoint pt2;
    CSysInfoMap_Params() : pt1(0, 0), pt2(0, 0) {}
};

class CSysInfoMap_Option {};

class CSysInfoMap_Result {
public:
    virtual ~CSysInfoMap_Result() {}

    int GetLocCityInfo(int& code, CVString& name);
    // The map point under a screen point; 0 when it cannot be converted.
    int GetMapCoordinate(CVPoint screen, CVPoint& map);
    // The location city the search control learnt from the position (code -1 until then); 1.
    int GetVMPLocCityInfo(int& code, CVString& name, int& state);
    // The current city of the search control; 0 when there is none.
    int GetMapCityInfo(int& code, CVString& name);
    int SaveScreenBitmap(CVString& path);
    // The offline directory's record for the type in the 1000 x 1000 square around the view
    // centre at the view's level: 1 with its code and name (traffic: the first record with
    // traffic, satellite: the first with satellite), 0 when none qualifies or for another type,
    // -1 when the directory cannot be asked or finds nothing.
    int GetVMPMapCityInfo(int type, int& code, CVString& name);
    // Kind 0: the city's switch level (12, or the level of a type-2 directory record of the
    // package under the view: answer 1); kind 1: 17 (answer 1); any other kind 0.
    int GetSwitchScale(int kind, int& level);

    Attribute m_attr;  // kept for the window procedures; nothing here fills it
};

class CSysInfoMap {
public:
    CSysInfoMap() : m_nAction(0) {}
    virtual ~CSysInfoMap() {}

    // Stores the action; above 7 answers 0. l points at what the action takes: 1 a CVRect (left,
    // top, right, bottom), 7 with w 0 or 3 a _VPoint, with w 1 or 2 a CComplexPt (hundredths).
    intptr_t SetAction(int action, unsigned int w, intptr_t l);
    int GetAction() const { return (int)(int8_t)m_nAction; }
    CSysInfoMap_Result* GetResult() { return &m_result; }

    // The switch level of a kind as the gesture procedure asks for it; -1 for another kind.
    float GetSwitchScale(int kind);
    // Whether the city under the view has data of a query type (16, 256): as the result's look-up.
    int GetVMPMapCityInfo(int queryType);

    CSysInfoMap_Params m_params;
    ESysInfoMap_Action m_nAction;
    CSysInfoMap_Result m_result;
};

#endif
