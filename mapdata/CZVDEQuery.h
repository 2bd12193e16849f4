// CZVDEQuery: the stateless handle through which everything outside the data engine reaches it: the
// map layers on the loader thread (tile ids, fallback tiles, drawable tiles, labels) and the
// application, UI and JNI code on the Java caller's thread (numbered commands). It holds nothing;
// each call finds the data engine through the global manager, so all handles address one engine.
//
// Every refusal is 0 or null (queries) or -1 (commands). Query types: 1 vector map, 16 traffic,
// 256 satellite, 257 vector map with satellite; label kinds 0 all, 1 points, 16 road names, and for
// traffic 0 or 256 the event labels of the view.
#ifndef MAPDATA_CZVDEQUERY_H
#define MAPDATA_CZVDEQUERY_H

#include "CVArray.h"
#include "CZVDBEntiySet.h"
#include "CZVDBID.h"
#include "tagQuadrangle.h"

enum EZVDEQueryType { EZVDE_QUERY_NONE = -1, EZVDE_QUERY_MAP = 1, EZVDE_QUERY_ITS = 16, EZVDE_QUERY_DOM = 256,
                      EZVDE_QUERY_MAPDOM = 257 };
enum EZVDELabelType { EZVDE_LABEL_NONE = -1, EZVDE_LABEL_ALL = 0, EZVDE_LABEL_POI = 1, EZVDE_LABEL_ARC = 16 };

class CZVDEQuery {
public:
    CZVDEQuery() {}
    CZVDEQuery(const CZVDEQuery&) {}
    CZVDEQuery& operator=(const CZVDEQuery&) { return *this; }
    virtual ~CZVDEQuery() {}
    int Init() { return 1; }
    void Release() {}

    int GetIDSet(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids,
                 int request);
    int GetIDTab(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad,
                 CVArray<CZVDBID, CZVDBID&>& missing, CVArray<CZVDBID, CZVDBID&>& fallback);
    CZVDBEntiySet* GetBacks(EZVDEQueryType type, CZVDBID* ids, int count);
    CZVDBEntiySet* GetLable(EZVDEQueryType type, unsigned short level, tagQuadrangle* quad, EZVDELabelType kind);
    int OnCommand(int action, void* in, void** out);
};

#endif
