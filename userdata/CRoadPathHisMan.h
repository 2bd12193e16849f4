// CRoadPathHisMan: the route history, up to 20 planned routes (car, bus, foot) newest first, in
// "pathhis.dat"; CNaviPathHis: one route (its 680-byte slot form, and in memory the bus data it
// owns); CBusInfo, COneRoute, CPOIUID: the bus data, legs of lines of stop uids. A legacy store:
// the running system reads the file once for the favourites migration and clears the history.
//
// "pathhis.dat": the user-file header (3,1,0,'b' when created; count; completion word), 20 slots of
// 680 bytes at 64, then one bus-data block per bus record with bus data at the offset its slot word
// 676 names: u32 legs; per leg u32 lines, u32 uids per line, then the lines' 64-byte uids. The
// version tells readers whether the raw answers are in the answer cache (220 and above).
//
// Behaviour kept safe where a plain reading would not be:
//  - a save builds the whole image and replaces the file atomically, keeping the version bytes of
//    the file it replaces; a save still fails on a missing file, as it always did;
//  - a leg whose lines hold different numbers of uids is written with the first line's count: a
//    longer line is cut to it, a shorter one padded with empty uids, never read beyond its end;
//  - a bus-data block is checked against the file's size (offsets, legs, lines and uids) before
//    anything is allocated; a file that fails its checks is set aside as "pathhis.dat.bad" and
//    what could be read takes its place.
//
// Threads: the Java caller's thread only; no lock.
#ifndef USERDATA_CROADPATHHISMAN_H
#define USERDATA_CROADPATHHISMAN_H

#include <stdint.h>

#include "CHisCacheEngine.h"
#include "CUserFile.h"
#include "CVArray.h"
#include "CVString.h"

struct CPOIUID {
    enum { UNITS = 32, BYTES = 64 };
    unsigned short uid[UNITS];
    CPOIUID();
};

struct COneRoute {
    CVArray<CPOIUID, CPOIUID&> uids;
};

typedef CVArray<COneRoute, COneRoute&> CBusLeg;

struct CBusInfo {
    CVArray<CBusLeg, CBusLeg&> legs;
    int GetCount() const { return legs.GetSize(); }
    // The bytes of the block this writes.
    size_t BlockBytes() const;
    void WriteBlock(unsigned char* p) const;
};

struct CNaviPathHis {
    enum { SLOT_BYTES = 680, NAME_UNITS = 22, PLACE_UNITS = 100, UID_UNITS = 32, KEY_BYTES = 68, MAX_NAME = 20 };
    enum { ROUTE_CAR = 0, ROUTE_BUS = 1, ROUTE_FOOT = 2 };

    unsigned short name[NAME_UNITS];
    unsigned short startName[PLACE_UNITS];
    unsigned short goalName[PLACE_UNITS];
    int32_t routeKind;
    int32_t planKind;
    int32_t startByPoint;
    int32_t goalByPoint;
    int32_t startX, startY;
    int32_t goalX, goalY;
    int32_t cityId;
    unsigned short startUid[UID_UNITS];
    unsigned short goalUid[UID_UNITS];
    unsigned char key[KEY_BYTES];
    CBusInfo* bus;  // owned; bus routes only; copies are deep

    CNaviPathHis();
    CNaviPathHis(const CNaviPathHis& src);
    CNaviPathHis& operator=(const CNaviPathHis& src);
    ~CNaviPathHis();

    void FreeBus();
    CVString Key() const;
    void SetKey(const CVString& key);
    void SetName(const unsigned short* text);
    // Writes the slot with the given bus-data offset in word 676.
    void WriteSlot(unsigned char* p, uint32_t busOffset) const;
    // Fills the fields from a slot; returns the bus-data offset.
    uint32_t ReadSlot(const unsigned char* p);

    // Replays the route's cached answer through the result keeper; 1 when found.
    int OnSearch();
};

struct tag_CarRouteRst;
struct tag_BusRouteRst;

class CRoadPathHisMan {
public:
    enum { MAX_RECORDS = 20, SLOTS_AT = 64, BUS_AT = 64 + 20 * 680, CACHED_ANSWERS_VERSION = 220 };

    CRoadPathHisMan();
    ~CRoadPathHisMan();

    int LoadRoadPathHisMan(const CVString& folder);
    int SaveRoadPathHisMan();
    int AddNaviPath(const CNaviPathHis* record);
    int ModifyNaviPathName(const unsigned short* oldName, const unsigned short* newName);
    int IsNaviPathExist(const CNaviPathHis* record) const;
    int CleanNaviPath(int first, int count);
    int CleanNaviPath(const CNaviPathHis* record);
    int CleanNaviPath(const CVString& key);
    int GetNaviPathContent(CNaviPathHis*& first);

    // Fill a record from a route result; 1, or 0 without a result (bus: also for a plan index not
    // below the plan count). A bus record's key is the result's key and the plan number; the plain
    // key's answer is stored again under it (in memory) when the cache has nothing there.
    int BuildCarRouteToFavoPath(const tag_CarRouteRst* result, int planKind, CNaviPathHis& record);
    int BuildFootRouteToFavoPath(const tag_CarRouteRst* result, CNaviPathHis& record);
    int BuildBusRouteToFavoPath(const tag_BusRouteRst* result, int planIndex, int planKind, CNaviPathHis& record);

    int GetVersion() const { return m_nVersion; }
    CHisCacheEngine& GetCache() { return m_cache; }
    const CVString& GetPath() const { return m_strPath; }

    // Reads a bus-data block at offset, checked against the bytes; null when it does not fit.
    static CBusInfo* ReadBusBlock(const CUserBytes& bytes, uint32_t offset);

private:
    int WriteImage(const unsigned char version[3]);
    void ClearAll();
    int FindName(const unsigned short* name) const;

    CVString m_strPath;
    CNaviPathHis m_aSlots[MAX_RECORDS];
    int m_nCount;
    int m_nVersion;
    CHisCacheEngine m_cache;
};

#endif
