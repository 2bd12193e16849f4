// CZVDEDataEngine: the one facade of the map data engine. The application manager owns one,
// initialises it at start-up with the data folders, the screen size and the byte limits of the
// temporary tile stores, and publishes it in the global manager's data-engine slot. It owns the
// shared scratch buffer and the data sets (configuration, vector map, satellite, traffic), each in a
// counted block of one. MsgProc is the HTTP event callback of every data set's client.
//
// Threads: Init and Release on the Java caller's thread, before the loader and socket threads start
// and after they stop; MsgProc on the socket thread. The facade takes no lock; s_bIntanceOK is set
// only when Init completed and cleared first by Release, and the getters and MsgProc look only at it.
#ifndef MAPDATA_CZVDEDATAENGINE_H
#define MAPDATA_CZVDEDATAENGINE_H

#include <stdint.h>

#include <atomic>

#include "CVRect.h"
#include "CVString.h"
#include "CVWnd.h"

class CZVDBBuffer;
class CZVDEDataCfg;
class CZVDEDataMap;
class CZVDEDataDOM;
class CZVDEDataITS;

class CZVDEDataEngine {
public:
    enum { SCRATCH_BYTES = 0x40000 };

    CZVDEDataEngine();
    virtual ~CZVDEDataEngine();
    CZVDEDataEngine(const CZVDEDataEngine&) = delete;
    CZVDEDataEngine& operator=(const CZVDEDataEngine&) = delete;

    int Init(CVString cfgFolder, CVString vmpFolder, CVString tmpFolder, CVString otherTmpFolder, const CVSize& screen,
             int screenType, int mapLimit, int satelliteLimit, int trafficLimit);
    void Release();

    CZVDEDataCfg* GetCfg();
    CZVDEDataMap* GetMap();
    CZVDEDataDOM* GetDOM();
    CZVDEDataITS* GetITS();

    // Every notification of the data sets' HTTP clients, on the socket thread: 0 while the engine is
    // not ready, without the application core's procedure, and for codes outside 1000-1009,
    // 1100-1102 and 1120; else what the application core's network procedure returns.
    static int32_t MsgProc(EMSGTYPE type, unsigned int code, unsigned int wParam, uint32_t lParam);

    static std::atomic<int> s_bIntanceOK;

private:
    CZVDBBuffer* m_pBuffer;
    CZVDEDataCfg* m_pCfg;
    CZVDEDataMap* m_pMap;
    CZVDEDataDOM* m_pDOM;
    CZVDEDataITS* m_pITS;
};

#endif
