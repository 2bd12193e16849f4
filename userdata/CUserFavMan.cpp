#include "CUserFavMan.h"

#include <string.h>

#include "CSysOSAPI.h"
#include "CUserFile.h"
#include "CVFile.h"

CUserFavMan::CUserFavMan() { m_lock.Create(CVString("UserData_Mutex")); }

CUserFavMan::~CUserFavMan() {}

int CUserFavMan::Init(const CVString& folder)
{
    CVString dir = folder.IsEmpty() ? CSysOSAPI::GetModuleFileName() : folder;
    m_poi.InitPOIFav(dir);
    m_path.InitPathFav(dir);
    if (m_oldPoi.POIHisManValid(dir) == 1)
        TransOldPOI(dir);
    TransOldRoadPath(dir);
    return 1;
}

int CUserFavMan::AddFavPoi(tagFavPoiInfo& item)
{
    CVMutexHold hold(m_lock);
    return m_poi.Add(item);
}

int CUserFavMan::DeleteFavPoi(const CVArray<int, int>& positions)
{
    CVMutexHold hold(m_lock);
    return m_poi.Delete(positions);
}

int CUserFavMan::ModifyFavPoi(int position, const CVString& name)
{
    CVMutexHold hold(m_lock);
    return m_poi.Modify(position, name);
}

int CUserFavMan::UpdatePoiDetailInfo(tagFavPoiInfo& item)
{
    CVMutexHold hold(m_lock);
    return m_poi.UpdateDetailInfo(item);
}

int CUserFavMan::CleanFavPoi(int all)
{
    CVMutexHold hold(m_lock);
    return m_poi.Clean(all);
}

int CUserFavMan::GetFavPoiInfo(CPOIFavMan::ItemList& list, int start, int count)
{
    CVMutexHold hold(m_lock);
    return m_poi.GetFavPoiInfo(list, start, count);
}

int CUserFavMan::GetFavPoiGenInfo(CPOIFavMan::ItemList& list)
{
    CVMutexHold hold(m_lock);
    return m_poi.GetFavPoiGenInfo(list);
}

int CUserFavMan::GetPoiDataSize()
{
    CVMutexHold hold(m_lock);
    return m_poi.GetDataSize();
}

int CUserFavMan::GetFavPoiDetailInfo(tagFavPoiInfo&)
{
    CVMutexHold hold(m_lock);
    return 1;
}

int CUserFavMan::GetZquss(CVString& value)
{
    value = m_strZquss;
    return 1;
}

int CUserFavMan::SetZquss(const CVString& value)
{
    m_strZquss = value;
    return 1;
}

int CUserFavMan::TransOldPOI(const CVString& folder)
{
    CVString path = folder + "poihis.dat";
    // Loading a missing history would create an empty one.
    if (!CUserFile::Exists(path) || m_oldPoi.LoadPOIHisMan(folder) != 1)
        return 0;
    tagCPOIInfo* records = nullptr;
    int n = m_oldPoi.GetPOIContent(records);
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        const tagCPOIInfo& r = records[i];
        tagFavPoiInfo fav;
        fav.poitype = (int32_t)r.kind;
        memcpy(fav.name, r.name, sizeof fav.name);
        memcpy(fav.uid, r.uid, sizeof fav.uid);
        fav.geoptx = r.x;
        fav.geopty = r.y;
        if (r.detail) {
            fav.SetDetail(r.detail);
            fav.detailFlag = 1;
            fav.poitype = r.detail->poiType;
        }
        // Refused records (full store, a name already there) are dropped; a failed write keeps
        // the file for the next start.
        if (AddFavPoi(fav) == 0)
            failed = 1;
    }
    if (failed)
        return 0;
    CVFile::Remove(path);
    return 1;
}

int CUserFavMan::TransOldRoadPath(const CVString& folder)
{
    CVString path = folder + "pathhis.dat";
    if (!CUserFile::Exists(path) || m_oldPath.LoadRoadPathHisMan(folder) != 1)
        return 0;
    CNaviPathHis* records = nullptr;
    int n = m_oldPath.GetNaviPathContent(records);
    int version = m_oldPath.GetVersion();
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        const CNaviPathHis& r = records[i];
        CVString oldKey = r.Key();
        if (oldKey.IsEmpty())
            continue;
        tagFavPathInfo fav;
        memcpy(fav.sfavnode.name, r.startName, sizeof(unsigned short) * tagFavPathInfo::NAME_UNITS);
        memcpy(fav.sfavnode.uid, r.startUid, sizeof fav.sfavnode.uid);
        fav.sfavnode.geoptx = (double)(r.startX / 100);
        fav.sfavnode.geopty = (double)(r.startY / 100);
        fav.sfavnode.cityid = r.cityId;
        fav.sfavnode.type = r.startByPoint;
        memcpy(fav.efavnode.name, r.goalName, sizeof(unsigned short) * tagFavPathInfo::NAME_UNITS);
        memcpy(fav.efavnode.uid, r.goalUid, sizeof fav.efavnode.uid);
        fav.efavnode.geoptx = (double)(r.goalX / 100);
        fav.efavnode.geopty = (double)(r.goalY / 100);
        fav.efavnode.cityid = r.cityId;
        fav.efavnode.type = r.goalByPoint;
        memcpy(fav.pathname, r.name, sizeof fav.pathname);
        fav.pathtype = r.routeKind;
        fav.plankind = r.planKind;
        fav.curcityid = r.cityId;
        fav.SetKey(oldKey);
        if (version >= CRoadPathHisMan::CACHED_ANSWERS_VERSION) {
            int length = 0;
            unsigned char* answer = m_oldPath.GetCache().AskCache(oldKey, length);
            if (answer && length > 0) {
                CVString key;
                if (AddFavPathCache(oldKey, answer, length, key))
                    fav.SetKey(key);
            }
            CVMem::Deallocate(answer);
        }
        if (AddFavPath(fav) == 0)
            failed = 1;
    }
    if (failed)
        return 0;
    CVFile::Remove(path);
    return 1;
}
