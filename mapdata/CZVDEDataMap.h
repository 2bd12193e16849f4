// CZVDEDataMap: the vector map data set of the data engine. For the loader thread it turns a view
// into the ids of its tiles (remembering the last answer, so an unchanged view costs one copy),
// finds held tiles of coarser rows to draw in place of missing ones, and builds the drawable
// content of a list of tiles: backgrounds, roads only (over satellite images), or labels.
//
// The entity set it hands out (GetBacks, GetRoads, GetLable, GetLBPoi, GetLBArc) belongs to it and
// stays valid until its next such query or GetIDTab. Each tile's content goes into an entity of its
// own that the set owns, so no entity is attached or thinned twice.
//
// Threads and locks: the queries run on the loader thread and take the data set's lock for their
// whole run (they read the caches and the caches' entities); MsgProc (socket thread) and OnCommand
// (Java caller's thread) forward to the data set, whose clean command waits for that lock.
#ifndef MAPDATA_CZVDEDATAMAP_H
#define MAPDATA_CZVDEDATAMAP_H

#include "CZVDEDataFacade.h"
#include "CZVDTLableMerger.h"
#include "CZVMDDataset.h"

class CZVDEDataMap : public CZVDEDataFacade<CZVMDDataset> {
public:
    CZVDEDataMap() {}
    ~CZVDEDataMap() override;

    int Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
             const CVString& otherTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int indexCapacity,
             int entityCapacity, int memEntries, int fileEntries, int byteLimit);
    void Release() override;

    int GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request);
    int GetIDTab(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& missing,
                 CVArray<CZVDBID, CZVDBID&>& fallback);
    int GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set);
    int GetRoads(CZVDBID* ids, int count, CZVDBEntiySet*& set);
    int GetLable(CZVDBID* ids, int count, CZVDBEntiySet*& set);
    int GetLBPoi(CZVDBID* ids, int count, CZVDBEntiySet*& set);
    int GetLBArc(CZVDBID* ids, int count, CZVDBEntiySet*& set);

private:
    enum { PART_BACKS = 0, PART_ROADS = 1 };
    int BuildTiles(CZVDBID* ids, int count, int part, CZVDBEntiySet*& set);
    int BuildLabels(CZVDBID* ids, int count, int points, int lines, CZVDBEntiySet*& set);
    void ReleaseAnswers();

    CZVDTLableMerger m_merger;  // owns the merged road-name labels that the set's entity references
};

#endif
