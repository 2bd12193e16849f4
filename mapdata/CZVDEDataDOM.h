// CZVDEDataDOM: the satellite data set of the data engine. For the satellite layer on the loader
// thread it turns a view into the ids of its satellite tiles (remembering the last answer), asks for
// the missing ones where the city directory has imagery, finds held coarser tiles to draw in place of
// missing ones, and builds the image entities of a list of tiles.
//
// The entity set it hands out (GetBacks) belongs to it and stays valid until its next GetBacks or
// GetIDTab; it owns a copy of every entity but the last, so an entity that the one-entity cache
// evicts while the set is built stays alive until the set is released.
//
// Threads and locks: the queries take the data set's lock for their whole run; MsgProc (socket
// thread) and OnCommand (Java caller's thread) forward to the data set, whose clean waits for it.
#ifndef MAPDATA_CZVDEDATADOM_H
#define MAPDATA_CZVDEDATADOM_H

#include <stdint.h>

#include "CZVDDDataset.h"
#include "CZVDEDataFacade.h"

class CZVDEDataDOM : public CZVDEDataFacade<CZVDDDataset> {
public:
    CZVDEDataDOM() {}
    ~CZVDEDataDOM() override;

    int Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
             const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int unused,
             int cacheCapacity, int memoryEntries, int fileEntries, int byteLimit);
    void Release() override;

    int GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request);
    int GetIDTab(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& missing,
                 CVArray<CZVDBID, CZVDBID&>& fallback);
    int GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set);
};

#endif
