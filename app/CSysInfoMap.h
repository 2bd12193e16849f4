// CSysInfoMap: the map system of the UI model. Only its frame is here: the action record and the
// actions the application core itself uses (zoom in and out one level, free map mode with a move
// to a map point), the switch levels and the city data look-up that the procedures ask for. The
// map system proper (its result view, sharing, overlays) comes with its own work.
//
// Java thread.
#ifndef APP_CSYSINFOMAP_H
#define APP_CSYSINFOMAP_H

#include <stdint.h>

class CSysInfoMap {
public:
    CSysInfoMap() : m_nAction(0), m_nW(0), m_nL(0) {}
    virtual ~CSysInfoMap() {}

    // 2 zoom in, 3 zoom out one level; 4 to 6 only recorded (0); 7 free map mode and an animated
    // move to the map point l points at (a _VPoint, map units; nothing for a null l). Every
    // action is recorded.
    intptr_t SetAction(int action, unsigned int w, intptr_t l);
    // The switch level of a kind: 1 the street level (17), 0 the city level (12); -1 for another
    // kind.
    float GetSwitchScale(int kind);
    // Whether the city under the view centre has data of a query type (16 traffic, 256
    // satellite): 1 it has, 0 it has not, -1 the look-up could not be made.
    int GetVMPMapCityInfo(int queryType);

    int m_nAction;
    unsigned int m_nW;
    intptr_t m_nL;
};

#endif
