// CSysInfoGBS: the location-source system of the UI model. The UI chooses the sources of the
// phone's position (GPS, base stations, both or none); the system sets the location control's
// mode to match, shows or hides the own-position layer (7) and hands out the current location
// record while it holds a valid fix.
//
// The location control and the map control are reached through the application's peers; without
// them the choice is only kept.
//
// Java thread.
#ifndef APP_CSYSINFOGBS_H
#define APP_CSYSINFOGBS_H

#include <stdint.h>

#include "CLocationControl.h"
#include "CVArray.h"
#include "CVString.h"

// -1 none, 0 GPS, 1 base station, 2 both.
enum ESysInfoGBS_Option_Item { GBS_NONE = -1, GBS_GPS = 0, GBS_BASE = 1, GBS_BOTH = 2 };
typedef uint8_t ESysInfoGBS_Action;

struct CSysInfoGBS_Option {
    int32_t bGPS = 0;
    int32_t bBase = 0;
};

class CSysInfoGBS_Result {
public:
    tagLocationInfo m_info;
};

class CSysInfoGBS {
public:
    CSysInfoGBS();
    virtual ~CSysInfoGBS() {}

    // Sets the flags and the location mode for the item (-1 off, 0 GPS, 1 network, 2 both; any
    // other item keeps the flags and derives the mode from them); layer 7 is shown unless both
    // flags are 0, and reloaded. 1.
    int SetOption(int item);
    // The GPS flag ("GPS") or the base-station flag ("基站") after the first read of the mode; 0
    // for another item.
    int GetOption(int item, CVString& text);
    int GetOption(CVArray<int, int&>& items);
    // Refreshes the copy of the location record; the copy while it holds a valid fix, else null.
    CSysInfoGBS_Result* GetResult();
    int Initialize();
    // 0 refreshes the copy (1); 1 restarts GPS (the location control's answer); any other 0.
    int SetAction(int action, unsigned int w, intptr_t l);
    int GetAction() const { return (int)(int8_t)m_nAction; }

    CSysInfoGBS_Option m_option;
    ESysInfoGBS_Action m_nAction;
    CSysInfoGBS_Result m_result;
    int32_t m_bInitialized;

private:
    void Refresh();
};

#endif
