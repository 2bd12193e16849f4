// CZVDEDataITS: the real-time traffic data set of the data engine. For the traffic layer on the
// loader thread it turns a view into the traffic tiles that have data (re-requesting missing and stale
// ones, at most once per refresh interval for an unchanged view), builds their drawable entities, and
// answers the traffic event labels of a view; the commands 400-404 reach the stores.
//
// The entity sets it hands out (GetBacks, GetLBEvt) belong to it and stay valid until its next such
// query or GetIDTab; they own a copy of every entity but the last, so an entity the one-entity tile
// cache evicts while the set is built stays alive until the set is released.
//
// Threads and locks: the queries take the data set's lock for their whole run; MsgProc (socket
// thread) and OnCommand (Java caller's thread) forward to the data set.
#ifndef MAPDATA_CZVDEDATAITS_H
#define MAPDATA_CZVDEDATAITS_H

#include <stdint.h>

#include "CZVDEDataFacade.h"
#include "CZVIDDataset.h"

class CZVDEDataITS : public CZVDEDataFacade<CZVIDDataset> {
public:
    CZVDEDataITS() : m_ulLastTime(0) {}
    ~CZVDEDataITS() override;

    int Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
             const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int labelCapacity,
             int tileCapacity, int memoryEntries, int fileEntries, int byteLimit);
    void Release() override;

    int GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request);
    int GetIDTab(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& missing,
                 CVArray<CZVDBID, CZVDBID&>& fallback);
    int GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set);
    int GetLBEvt(CZVDBID* ids, int count, CZVDBEntiySet*& set);

private:
    uint32_t m_ulLastTime;
};

#endif
