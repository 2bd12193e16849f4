// CUserFavMan: the one way into the favourites: the POI and route stores, the cloud
// synchronisation (CSyncCloudDataHttp with its request state), the account cookie value, and the
// move of the favourites that old versions kept in "poihis.dat" and "pathhis.dat".
//
// Threads and locks: "UserData_Mutex" (recursive) guards the POI store: every POI call except
// Recycle and IsFavPoiExit, the fetch of pending places and the whole merge of a synchronisation
// answer, so that the place layer may read the places from the loader thread through
// GetFavPoiGenInfo while a merge runs. Route calls take no lock (they come from the Java caller's
// thread, as the merge does); the merge of a route answer holds the same lock. Messages to the UI
// are posted after the lock is released.
//
// A synchronisation runs batch after batch of at most 8 changes; an answer that leaves the
// pending list as it was ends the run with UI message 2000 (517, 2) instead of sending the same
// batch again for ever.
//
// Behaviour kept safe: an old history file is removed only once every record the stores took is
// on disk (durable stores) and no write failed; a move cut short by a kill is done again at the
// next start, where the same-name rule keeps the records already moved from coming twice. The
// cookie is never logged; it goes only into the synchronisation's form.
#ifndef USERDATA_CUSERFAVMAN_H
#define USERDATA_CUSERFAVMAN_H

#include <stdint.h>

#include "CHisCacheEngine.h"
#include "CPOIFavMan.h"
#include "CPOIHisMan.h"
#include "CPathFavMan.h"
#include "CRoadPathHisMan.h"
#include "CSyncCloudDataHttp.h"
#include "CVMutex.h"

class CUserFavMan {
public:
    CUserFavMan();
    ~CUserFavMan();
    CUserFavMan(const CUserFavMan&) = delete;
    CUserFavMan& operator=(const CUserFavMan&) = delete;

    // folder: the module folder (the Java side's); empty takes CSysOSAPI::GetModuleFileName.
    int Init(const CVString& folder = CVString());
    int UnInit() { return 1; }

    int AddFavPoi(tagFavPoiInfo& item);
    int DeleteFavPoi(const CVArray<int, int>& positions);
    int ModifyFavPoi(int position, const CVString& name);
    int UpdatePoiDetailInfo(tagFavPoiInfo& item);
    int CleanFavPoi(int all);
    int GetFavPoiInfo(CPOIFavMan::ItemList& list, int start, int count);
    int GetFavPoiGenInfo(CPOIFavMan::ItemList& list);
    int GetPoiDataSize();
    int GetFavPoiDetailInfo(tagFavPoiInfo& item);
    int RecycleFavPoi() { return m_poi.Recycle(); }
    int IsFavPoiExit(const tagFavPoiInfo& item) { return m_poi.IsFavPoiExit(item); }

    int AddFavPath(tagFavPathInfo& route) { return m_path.Add(route); }
    int DeleteFavPath(const CVString& key) { return m_path.Delete(key); }
    int DeleteFavPath(const CVArray<int, int>& positions) { return m_path.Delete(positions); }
    int ModifyFavPath(int position, const CVString& name) { return m_path.Modify(position, name); }
    int UpdatePathDetailInfo(tagFavPathInfo& route) { return m_path.UpdateDetailInfo(route); }
    int GetFavPathDetailInfo(const tagFavPathInfo& route) { return m_path.GetFavPathDetailInfo(route); }
    int CleanFavPath(int all) { return m_path.Clean(all); }
    int GetFavPathInfo(CPathFavMan::ItemList& list, int start, int count) { return m_path.GetFavPathInfo(list, start, count); }
    int GetFavPathGenInfo(CPathFavMan::ItemList& list) { return m_path.GetFavPathGenInfo(list); }
    int IsFavPathExit(const tagFavPathInfo& route) { return m_path.IsFavPathExit(route); }
    int GetPathDataSize() { return m_path.GetDataSize(); }

    int AddFavPathCache(const CVString& text, const unsigned char* data, int length, CVString& key)
    {
        return m_path.AddCache(text, data, length, key);
    }
    int GetZquss(CVString& value);
    int SetZquss(const CVString& value);

    // Synchronisation.
    int SyncCloudData(int kind);
    int MsgProc(unsigned int message, unsigned int wParam, uint32_t lParam);
    int CancelSyncData() { return m_sync.CancelSyncData(); }
    int SyncCloudDataVersion();
    int GetSyncDataRst(int&) { return 1; }
    int UploadPOIData(CPOIFavMan::ItemList& list);
    int UploadPathData() { return 1; }
    CSyncCloudDataHttp& SyncClient() { return m_sync; }
    uint32_t GetRequestId() const { return m_nRequestId; }

    int TransOldPOI(const CVString& folder);
    int TransOldRoadPath(const CVString& folder);

    CPOIFavMan& PoiStore() { return m_poi; }
    CPathFavMan& PathStore() { return m_path; }

private:
    template <class Store, class Item>
    int Merge(Store& store, CVArray<Item, Item&>& sent, tagSyncCloudRst& answer);

    CVString m_strZquss;
    CSyncCloudDataHttp m_sync;
    uint32_t m_nRequestId;
    int16_t m_nReqKind;   // 516 version, 517 synchronisation, 518 upload
    int32_t m_nSyncType;  // 0 places, 1 routes
    CPOIFavMan::ItemList m_aSentPoi;
    CPathFavMan::ItemList m_aSentPath;
    CPOIFavMan m_poi;
    CPathFavMan m_path;
    CRoadPathHisMan m_oldPath;
    CPOIHisMan m_oldPoi;
    CVMutex m_lock;
};

#endif
