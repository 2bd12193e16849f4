// CUiSysManager: the six systems of the UI model, held by value and built in this order (destroyed
// in the reverse): map, POI search, route search, network, location source, history. GetOff reaches
// the map control's own data-engine query through the application's peers.
//
// Java thread.
#ifndef APP_CUISYSMANAGER_H
#define APP_CUISYSMANAGER_H

#include <stdint.h>

#include "CSysInfoGBS.h"
#include "CSysInfoHis.h"
#include "CSysInfoMap.h"
#include "CSysInfoNAV.h"
#include "CSysInfoNet.h"
#include "CSysInfoPOI.h"

class CUiSysManager {
public:
    CSysInfoMap* GetMap() { return &m_map; }
    CSysInfoPOI* GetPOI() { return &m_poi; }
    CSysInfoNAV* GetNAV() { return &m_nav; }
    CSysInfoNet* GetNet() { return &m_net; }
    CSysInfoGBS* GetGBS() { return &m_gbs; }
    CSysInfoHis* GetHis() { return &m_his; }
    // Runs a data-engine command through the map control's query; -1 when there is none.
    int OffCommand(int command, void* in, void** out);

private:
    CSysInfoMap m_map;
    CSysInfoPOI m_poi;
    CSysInfoNAV m_nav;
    CSysInfoNet m_net;
    CSysInfoGBS m_gbs;
    CSysInfoHis m_his;
};

#endif
