// CZVDEDataFacade: what the data engine's facades over one data set (vector map, satellite,
// traffic) share: the holder of the configuration records and the conversion buffer they are
// given at Init, the last view and the tile ids answered for it, the entity set they hand out,
// and the forwarding of notices and commands to the data set.
//
// Threads and locks: the derived queries run on the loader thread and take the data set's lock
// for their whole run; the steps below that read or write the remembered view expect that lock
// held. MsgProc (socket thread) and OnCommand (Java caller's thread) go to the data set as they
// come, its own locks keep them safe.
#ifndef MAPDATA_CZVDEDATAFACADE_H
#define MAPDATA_CZVDEDATAFACADE_H

#include <stdint.h>

#include <initializer_list>

#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "CZVDBEntiySet.h"
#include "CZVDBID.h"
#include "CZVMTQSorter.h"
#include "ZVIDGrids.h"
#include "ZVQuerySteps.h"
#include "tagQuadrangle.h"

class CZVDEDataCfg;
class CZVDBBuffer;

template <class DATASET>
class CZVDEDataFacade {
public:
    enum { MAX_IDS = 100, MAX_FALLBACKS = 10 };
    typedef int (*PFN_GridQuery)(unsigned short level, CVRect* rect, CZVDBIDArray& keys, unsigned short up);

    virtual ~CZVDEDataFacade() {}
    CZVDEDataFacade(const CZVDEDataFacade&) = delete;
    CZVDEDataFacade& operator=(const CZVDEDataFacade&) = delete;

    virtual void Release() = 0;

    int MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam)
    {
        return m_dataset.MsgProc(type, code, wParam, lParam);
    }
    int OnCommand(int action, void* in, void** out) { return m_dataset.OnCommand(action, in, out); }

    DATASET& GetDataset() { return m_dataset; }

protected:
    CZVDEDataFacade() : m_pCfg(nullptr), m_usLastLevel(0), m_pBuffer(nullptr) { m_aLastIds.SetSize(0, 16); }

    // Init's first part: 0 when a folder is empty, the holder or buffer is null or a count is
    // negative (nothing changes then); else releases what the facade held and takes both.
    int Attach(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder, CZVDEDataCfg* cfg,
               CZVDBBuffer* buffer, std::initializer_list<int> counts)
    {
        if (cfgFolder.IsEmpty() || vmpFolder.IsEmpty() || tmpFolder.IsEmpty() || !cfg || !buffer)
            return 0;
        for (int c : counts)
            if (c < 0)
                return 0;
        Release();
        m_pCfg = cfg;
        m_pBuffer = buffer;
        return 1;
    }

    // Forgets the holder, the buffer, the view and the set handed out; the data set's lock held.
    void Detach()
    {
        m_pCfg = nullptr;
        m_usLastLevel = 0;
        m_rcLastBound.SetRectEmpty();
        m_aLastIds.SetSize(0, 16);
        m_set.Release();
        m_pBuffer = nullptr;
    }

    // The tiles of a view from the grid, nearest first: the last answer again for an unchanged
    // view, else a new one that is remembered (also when it is empty). 0 when there are none.
    // The data set's lock held.
    int ViewIds(unsigned short level, const tagQuadrangle* quad, CVRect& bound, CVArray<CZVDBID, CZVDBID&>& ids,
                PFN_GridQuery query, PFN_ZVCompareID compare)
    {
        if (level == m_usLastLevel && bound == m_rcLastBound) {
            if (m_aLastIds.GetSize() == 0)
                return 0;
            ids.Copy(m_aLastIds);
            return 1;
        }
        m_usLastLevel = level;
        m_rcLastBound = bound;
        m_aLastIds.SetSize(0, 16);
        if (!query(level, &bound, ids, 0) || ids.GetSize() == 0)
            return 0;
        if (!ZVKeepViewTiles(quad, bound, ids, compare, MAX_IDS))
            return 0;
        m_aLastIds.Copy(ids);
        return 1;
    }

    // Puts the entity of every tile (entityOf(id), null for none) into the set handed out, which
    // also takes each tile's level and bound. The data set's lock held.
    template <class ENTITY>
    void CollectEntities(CZVDBID* ids, int count, ENTITY entityOf)
    {
        for (int i = 0; i < count; ++i) {
            m_set.SetLevel((unsigned short)(uint8_t)ids[i].m_cViewLevel);
            m_set.MixBound(ids[i].m_rcBound);
            ZVKeepEntity(m_set, entityOf(ids[i]), i + 1 < count);
        }
    }

    // The held tiles of the nearest coarser row (up to 3 rows up) that overlap a missing tile, at
    // most MAX_FALLBACKS, nearest to the view's centre first; held(id) says whether one may be
    // drawn. The data set's lock held.
    template <class HELD>
    void Fallbacks(unsigned short level, CVRect& bound, CVArray<CZVDBID, CZVDBID&>& missing,
                   CVArray<CZVDBID, CZVDBID&>& fallback, PFN_GridQuery query, PFN_ZVCompareID compare, HELD held)
    {
        CVArray<CZVDBID, CZVDBID&> candidates;
        for (unsigned short up = 3; up >= 1; --up) {
            if (!query(level, &bound, candidates, up) || candidates.GetSize() == 0)
                continue;
            int found = 0;
            for (int i = candidates.GetSize() - 1; i >= 0 && fallback.GetSize() < MAX_FALLBACKS; --i) {
                const CVRect& c = candidates[i].m_rcBound;
                int used = 0;
                for (int k = 0; k < missing.GetSize() && k < MAX_IDS && !used; ++k) {
                    const CVRect& m = missing[k].m_rcBound;
                    used = c.left < m.right && c.right > m.left && c.bottom < m.top && c.top > m.bottom;
                }
                if (used && held(&candidates[i])) {
                    fallback.InsertAt(0, candidates[i]);
                    found = 1;
                }
            }
            if (found)
                break;
        }
        if (fallback.GetSize() >= 2) {
            CVPoint centre = ZVRectCentre(bound);
            CZVMTQSorter::QSort(fallback.GetData(), (size_t)fallback.GetSize(), sizeof(CZVDBID), &centre, compare);
        }
    }

    CZVDEDataCfg* m_pCfg;
    unsigned short m_usLastLevel;
    CVRect m_rcLastBound;
    CVArray<CZVDBID, CZVDBID&> m_aLastIds;
    CZVDBEntiySet m_set;
    CZVDBBuffer* m_pBuffer;
    DATASET m_dataset;
};

#endif
