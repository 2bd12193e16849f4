/*
 * Routes requests from outside to the vector map, satellite and traffic data sets of the one data
 * engine. The helpers look up the engine and its sets again on each call, so a request made while
 * the global manager holds no engine is refused. Single-set query types go through AskOne, while
 * the combined type 257 is put together by hand from the map and satellite sets. GetIDSet names
 * the tiles of a view, GetIDTab looks for substitutes for the missing ones, and GetBacks and
 * GetLable fetch what is drawn. OnCommand picks its target by number range alone.
 */
#include "CZVDEQuery.h"

#include "CVMainGlobalMan.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "CZVDEDataDOM.h"
#include "CZVDEDataITS.h"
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

CZVDEDataDOM* DOM()
{
    CZVDEDataEngine* e = Engine();
    return e ? e->GetDOM() : nullptr;
}

CZVDEDataITS* ITS()
{
    CZVDEDataEngine* e = Engine();
    return e ? e->GetITS() : nullptr;
}

// ask(set) on the data set of a one-set query type; 0 for another type or a missing set.
template <class ASK>
int AskOne(EZVDEQueryType type, ASK ask)
{
    switch (type) {
    case EZVDE_QUERY_MAP: {
        CZVDEDataMap* map = Map();
        return map ? ask(*map) : 0;
    }
    case EZVDE_QUERY_ITS: {
        CZVDEDataITS* its = ITS();
        return its ? ask(*its) : 0;
    }
    case EZVDE_QUERY_DOM: {
        CZVDEDataDOM* dom = DOM();
        return dom ? ask(*dom) : 0;
    }
    default:
        return 0;
    }
}

}  // namespace

int CZVDEQuery::GetIDSet(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                         CVArray<CZVDBID, CZVDBID&>& ids, int request)
{
    // The bound is computed here just to reject a null, invalid or empty view; the sets receive
    // the original quad.
    CVRect bound;
    if (type == EZVDE_QUERY_NONE || !ZVQuadBound(quad, bound) || bound.IsRectEmpty())
        return 0;
    if (type != EZVDE_QUERY_MAPDOM)
        return AskOne(type, [&](auto& set) { return set.GetIDSet(level, quad, ids, request); });
    CZVDEDataMap* map = Map();
    CZVDEDataDOM* dom = DOM();
    // The combined type needs both sets; with one of them absent nothing is asked of the other.
    if (!map || !dom)
        return 0;
    // Satellite ids go straight into the caller's array and the vector ids are appended behind
    // them. If the map query fails, the satellite result decides, so a view can still be answered
    // with satellite tiles alone.
    int sat = dom->GetIDSet(level, quad, ids, request);
    CVArray<CZVDBID, CZVDBID&> vector;
    if (map->GetIDSet(level, quad, vector, request)) {
        ids.Append(vector);
        return 1;
    }
    return sat;
}

int CZVDEQuery::GetIDTab(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                         CVArray<CZVDBID, CZVDBID&>& missing, CVArray<CZVDBID, CZVDBID&>& fallback)
{
    CVRect bound;
    if (type == EZVDE_QUERY_NONE || !ZVQuadBound(quad, bound) || bound.IsRectEmpty())
        return 0;
    if (type != EZVDE_QUERY_MAPDOM)
        return AskOne(type, [&](auto& set) { return set.GetIDTab(level, quad, missing, fallback); });
    CZVDEDataMap* map = Map();
    CZVDEDataDOM* dom = DOM();
    if (!map || !dom)
        return 0;
    // Fallbacks left from an earlier call are dropped first, so with nothing missing the answer is
    // 1 and an empty list.
    fallback.SetSize(0, 100);
    if (missing.GetSize() == 0)
        return 1;
    CVArray<CZVDBID, CZVDBID&> sat, found;
    // Only satellite tiles get fallbacks in the combined view: of two vector ids and three
    // satellite ids in missing, the three are passed on. The caller's missing array is not changed
    // here.
    for (int i = 0; i < missing.GetSize(); ++i)
        if (missing[i].m_ulType == ZVDB_KIND_SATELLITE)
            sat.Add(missing[i]);
    int ok = dom->GetIDTab(level, quad, sat, found);
    fallback.Append(found);
    return ok;
}

CZVDBEntiySet* CZVDEQuery::GetBacks(EZVDEQueryType type, CZVDBID* ids, int count)
{
    if (type == EZVDE_QUERY_NONE || !ids || count < 1)
        return nullptr;
    CZVDBEntiySet* set = nullptr;
    int ok = 0;
    // In the combined type the kind of the first id decides for the whole batch, so a caller must
    // not mix vector and satellite ids in one call. A first id of another kind reaches no set and
    // gives null.
    if (type == EZVDE_QUERY_MAP || (type == EZVDE_QUERY_MAPDOM && ids[0].m_ulType == ZVDB_KIND_MAP)) {
        CZVDEDataMap* map = Map();
        if (!map)
            return nullptr;
        // Over satellite images the map set is asked for GetRoads in place of GetBacks.
        ok = type == EZVDE_QUERY_MAP ? map->GetBacks(ids, count, set) : map->GetRoads(ids, count, set);
    } else if (type == EZVDE_QUERY_DOM || (type == EZVDE_QUERY_MAPDOM && ids[0].m_ulType == ZVDB_KIND_SATELLITE)) {
        CZVDEDataDOM* dom = DOM();
        ok = dom && dom->GetBacks(ids, count, set);
    } else if (type == EZVDE_QUERY_ITS) {
        CZVDEDataITS* its = ITS();
        ok = its && its->GetBacks(ids, count, set);
    }
    return ok ? set : nullptr;
}

CZVDBEntiySet* CZVDEQuery::GetLable(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                                    EZVDELabelType kind)
{
    CVRect bound;
    if (type == EZVDE_QUERY_NONE || kind == EZVDE_LABEL_NONE || !ZVQuadBound(quad, bound) || bound.IsRectEmpty())
        return nullptr;
    CZVDBEntiySet* set = nullptr;
    if (type == EZVDE_QUERY_ITS) {
        // Traffic takes kind 0 or 256. The latter has no name in the label enum, hence the
        // comparison as int with the query constant of that value.
        if (kind != EZVDE_LABEL_ALL && (int)kind != EZVDE_QUERY_DOM)
            return nullptr;
        CZVDEDataITS* its = ITS();
        if (!its)
            return nullptr;
        // One made-up key carrying the level and bound of the whole view stands in for a list of
        // tile ids.
        CZVDBID key;
        key.m_cReqLevel = (int8_t)(level & 0xFF);
        key.m_cViewLevel = (int8_t)(level & 0xFF);
        key.m_rcBound = bound;
        return its->GetLBEvt(&key, 1, set) ? set : nullptr;
    }
    if (type != EZVDE_QUERY_MAP && type != EZVDE_QUERY_MAPDOM)
        return nullptr;
    CZVDEDataMap* map = Map();
    if (!map)
        return nullptr;
    // Map labels are gathered from the vector tiles of the view, so the ids are fetched first; the
    // combined type uses the same vector labels.
    CVArray<CZVDBID, CZVDBID&> ids;
    if (!map->GetIDSet(level, quad, ids, 0))
        return nullptr;
    // A kind that matches no branch leaves ok at 0 and ends in null.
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
    // The ranges interleave: 108 belongs to the map although 103 to 107 and 109 go to the
    // configuration. A new number must be added to one of these tests or it falls through to -1.
    if ((action >= 100 && action <= 102) || action == 108 || (action >= 200 && action <= 215) ||
        (action >= 300 && action <= 302)) {
        CZVDEDataMap* map = engine->GetMap();
        return map ? map->OnCommand(action, in, out) : -1;
    }
    if ((action >= 103 && action <= 107) || action == 109) {
        CZVDEDataCfg* cfg = engine->GetCfg();
        return cfg ? cfg->OnCommand(action, in, out) : -1;
    }
    if (action >= 400 && action <= 404) {
        CZVDEDataITS* its = engine->GetITS();
        return its ? its->OnCommand(action, in, out) : -1;
    }
    if (action == 500 || action == 501) {
        CZVDEDataDOM* dom = engine->GetDOM();
        return dom ? dom->OnCommand(action, in, out) : -1;
    }
    return -1;
}
