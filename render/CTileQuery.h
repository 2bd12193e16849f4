// CTileQuery: the grid layer's handle on the data engine's four tile queries (ids of a view,
// fallback tiles, drawable content, labels). It holds nothing; every call goes to the one installed
// source, so that tests can script the data engine (id sets, fallbacks, tiles still downloading,
// synthetic entity sets) and the engine plugs its data engine in the same way.
//
// Threads: the queries run on the loader thread; the source is installed at start-up or by a test
// while no loader runs, and read through an atomic pointer. Without a source every query answers
// 0 or null, which the layers treat as "nothing known yet".
#ifndef RENDER_CTILEQUERY_H
#define RENDER_CTILEQUERY_H

#include "CVArray.h"
#include "CZVDBEntiySet.h"
#include "CZVDBID.h"
#include "tagQuadrangle.h"

typedef CVArray<CZVDBID, CZVDBID&> CZVDBIDList;

// What answers the queries: the data engine's query handle, or a test's script.
class ITileQuerySource {
public:
    virtual ~ITileQuerySource() {}
    virtual int GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request) = 0;
    virtual int GetIDTab(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& missing,
                         CZVDBIDList& fallback) = 0;
    virtual CZVDBEntiySet* GetBacks(int type, CZVDBID* ids, int count) = 0;
    virtual CZVDBEntiySet* GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind) = 0;
};

class CTileQuery {
public:
    int GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request);
    int GetIDTab(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& missing, CZVDBIDList& fallback);
    CZVDBEntiySet* GetBacks(int type, CZVDBID* ids, int count);
    CZVDBEntiySet* GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind);

    // Installs the source every handle uses (null: none); returns the one it replaces.
    static ITileQuerySource* SetSource(ITileQuerySource* source);
    static ITileQuerySource* GetSource();
};

#endif
