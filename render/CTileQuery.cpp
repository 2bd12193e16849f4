/*
 * Passes each tile query on to the source installed at that moment, and answers 0 or null while
 * there is none.
 */
#include "CTileQuery.h"

#include <atomic>

namespace {
std::atomic<ITileQuerySource*> g_source{nullptr};
}

ITileQuerySource* CTileQuery::SetSource(ITileQuerySource* source)
{
    // Swapped in one step, so the caller gets exactly the source it replaced and can put it back
    // later.
    return g_source.exchange(source);
}

ITileQuerySource* CTileQuery::GetSource()
{
    return g_source.load();
}

int CTileQuery::GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request)
{
    // Loaded once, so the null test and the call use the same pointer even if the source changes
    // in between.
    ITileQuerySource* s = g_source.load();
    return s ? s->GetIDSet(type, level, quad, ids, request) : 0;
}

int CTileQuery::GetIDTab(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& missing,
                         CZVDBIDList& fallback)
{
    ITileQuerySource* s = g_source.load();
    return s ? s->GetIDTab(type, level, quad, missing, fallback) : 0;
}

CZVDBEntiySet* CTileQuery::GetBacks(int type, CZVDBID* ids, int count)
{
    ITileQuerySource* s = g_source.load();
    return s ? s->GetBacks(type, ids, count) : nullptr;
}

CZVDBEntiySet* CTileQuery::GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind)
{
    ITileQuerySource* s = g_source.load();
    return s ? s->GetLable(type, level, quad, kind) : nullptr;
}
