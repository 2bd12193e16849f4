#include "CZVDEQuery.h"

#include "CVMainGlobalMan.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CZVDEDataMap.h"

namespace {

CZVDEDataEngine* Engine()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pDataEngine : nullptr;
}

CZVDEDataMap* Map()
{
    CZVDEDataEngine* e = Engine();
    return e ? e->GetMap() : nullptr;
}

}  // namespace

int CZVDEQuery::GetIDSet(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                         CVArray<CZVDBID, CZVDBID&>& ids, int request)
{
    CVRect bound;
    if (type == EZVDE_QUERY_NONE || !ZVQuadBound(quad, bound))
        return 0;
    CZVDEDataMap* map = Map();
    if (type == EZVDE_QUERY_MAP && map)
        return map->GetIDSet(level, quad, ids, request);
    return 0;
}

int CZVDEQuery::GetIDTab(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                         CVArray<CZVDBID, CZVDBID&>& missing, CVArray<CZVDBID, CZVDBID&>& fallback)
{
    CVRect bound;
    if (type == EZVDE_QUERY_NONE || !ZVQuadBound(quad, bound))
        return 0;
    CZVDEDataMap* map = Map();
    if (type == EZVDE_QUERY_MAP && map)
        return map->GetIDTab(level, quad, missing, fallback);
    return 0;
}

CZVDBEntiySet* CZVDEQuery::GetBacks(EZVDEQueryType type, CZVDBID* ids, int count)
{
    if (type == EZVDE_QUERY_NONE || !ids || count < 1)
        return nullptr;
    CZVDEDataMap* map = Map();
    if (!map)
        return nullptr;
    CZVDBEntiySet* set = nullptr;
    if (type == EZVDE_QUERY_MAP)
        return map->GetBacks(ids, count, set) ? set : nullptr;
    if (type == EZVDE_QUERY_MAPDOM && ids[0].m_ulType == ZVDB_KIND_MAP)
        return map->GetRoads(ids, count, set) ? set : nullptr;
    return nullptr;
}

CZVDBEntiySet* CZVDEQuery::GetLable(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                                    EZVDELabelType kind)
{
    CVRect bound;
    if (type == EZVDE_QUERY_NONE || kind == EZVDE_LABEL_NONE || !ZVQuadBound(quad, bound))
        return nullptr;
    if (type != EZVDE_QUERY_MAP && type != EZVDE_QUERY_MAPDOM)
        return nullptr;
    CZVDEDataMap* map = Map();
    if (!map)
        return nullptr;
    CVArray<CZVDBID, CZVDBID&> ids;
    if (!map->GetIDSet(level, quad, ids, 0))
        return nullptr;
    CZVDBEntiySet* set = nullptr;
    int ok = 0;
    if (kind == EZVDE_LABEL_ALL)
        ok = map->GetLable(ids.GetData(), ids.GetSize(), set);
    else if (kind == EZVDE_LABEL_POI)
        ok = map->GetLBPoi(ids.GetData(), ids.GetSize(), set);
    else if (kind == EZVDE_LABEL_ARC)
        ok = map->GetLBArc(ids.GetData(), ids.GetSize(), set);
    return ok ? set : nullptr;
}

int CZVDEQuery::OnCommand(int action, void* in, void** out)
{
    CZVDEDataEngine* engine = Engine();
    if (action == -1 || !engine)
        return -1;
    if ((action >= 100 && action <= 102) || action == 108 || (action >= 200 && action <= 215) ||
        (action >= 300 && action <= 302)) {
        CZVDEDataMap* map = engine->GetMap();
        return map ? map->OnCommand(action, in, out) : -1;
    }
    if ((action >= 103 && action <= 107) || action == 109) {
        CZVDEDataCfg* cfg = engine->GetCfg();
        return cfg ? cfg->OnCommand(action, in, out) : -1;
    }
    // 400-404 and 500-501 go to the traffic and satellite data sets, which are not there yet.
    return -1;
}
