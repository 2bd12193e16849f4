// CZVIDDataEVT: the traffic event lists of up to eleven cities (the oldest is dropped before a new one
// joins ten or more), refreshed through the traffic data set's mission queue; the details of one event
// by its key (command 402) and the refresh interval (command 404).
//
// Threads and locks: RstParse on the socket thread, Query from the loader thread's label query,
// OnCommand on the Java caller's thread. The array lock guards the list of cities and is only tried
// once; each list has its own lock (see CZVIDDataEVTElement). Lists are held in shared ownership:
// Query hands out a reference, so a list dropped from the array stays valid while a reader holds it.
// The copy handed out by command 402 is guarded by its own lock and stays valid until the next 402.
#ifndef MAPDATA_CZVIDDATAEVT_H
#define MAPDATA_CZVIDDATAEVT_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBMission.h"
#include "CZVIDDataEVTElement.h"
#include "CZVObjectCache.h"

class CZVDEDataCfg;
class CZVDBBuffer;

class CZVIDDataEVT {
public:
    enum { MAX_LISTS = 10, DEFAULT_INTERVAL = 300 };
    typedef std::shared_ptr<CZVIDDataEVTElement> ElementPtr;

    CZVIDDataEVT();
    virtual ~CZVIDDataEVT();
    CZVIDDataEVT(const CZVIDDataEVT&) = delete;
    CZVIDDataEVT& operator=(const CZVIDDataEVT&) = delete;

    int Init(const CVString& folder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int maxLists, CZVIDCache* cache);
    void Release();

    // The list of a city (-1 finds nothing), newest first; null when the array lock is busy.
    ElementPtr Query(int cityId);
    // A type 10 mission keyed by the decimal city id; 0 when no URL can be made.
    int GetMission(int cityId, const CVString& eventTime, CZVDBMission& mission);
    // Socket thread: stores an answer (text zero-terminated by the caller); 0 or -1.
    int RstParse(const CVString& key, char* text, unsigned int length, int& error);
    // 402 OnEventGetAt (in: the key text, char*; out: the copy), 404 the interval; else 0.
    int OnCommand(int action, void* in, void** out);
    int OnEventGetAt(const char* key, void** out);
    int OnEVTIntervalGet() { return (int)m_ulInterval.load(); }
    int GetListCount();

protected:
    virtual void PostNewData();

private:
    CVString m_strFolder;
    CZVDEDataCfg* m_pCfg;
    int m_nMaxLists;
    CZVIDCache* m_pCache;
    std::atomic<uint32_t> m_ulInterval;
    CVMutex m_arrayLock;
    std::vector<ElementPtr> m_aLists;
    CVMutex m_detailLock;
    CZVDBGeoMEventLable m_detail;
};

#endif
