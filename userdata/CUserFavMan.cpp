/*
 * Keeps the favourite places and routes, moves the two old history files into them at start, and
 * synchronises them with the cloud. SyncCloudData posts the pending changes and keeps copies of
 * what it sent; the answer comes back through MsgProc, which has it parsed, lets Merge settle the
 * sent items and apply the service's changes, and starts another round while changes are pending
 * and progress is made. The request id, request kind and sync type describe the one request under
 * way, and the outcome reaches the application as posted UI messages.
 */
#include "CUserFavMan.h"

#include <stdio.h>
#include <string.h>

#include "CSysOSAPI.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CUserFile.h"
#include "CVFile.h"

namespace {

// Without a global manager or its window the message is dropped.
void PostUI(unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, message, wParam, lParam);
}

// Builds {"size": n, "data": [...]}, leaving "data" out when there are no items. Entries keep the
// order of the items, and Merge depends on it when it matches the answer to them.
template <class Item>
CVString PostData(CVArray<Item, Item&>& items, int type)
{
    CVBundle root;
    root.SetInt(CVString("size"), items.GetSize());
    if (items.GetSize() > 0) {
        CVArray<CVBundle, CVBundle&> list;
        for (int i = 0; i < items.GetSize(); ++i) {
            CVBundle entry, data;
            items[i].GetCloudBundle(data);
            entry.SetBundle(CVString("data"), data);
            entry.SetInt(CVString("id"), items[i].cloudId);
            entry.SetInt(CVString("type"), type);
            entry.SetInt(CVString("action"), items[i].action);
            list.Add(entry);
        }
        root.SetBundleArray(CVString("data"), list);
    }
    CVString text;
    root.SerializeToString(text);
    return text;
}

CVString Decimal(int v)
{
    // The longest value, "-2147483648", takes 11 characters and the closing zero.
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    return CVString(text);
}

}  // namespace

CUserFavMan::CUserFavMan() : m_nRequestId(0), m_nReqKind(0), m_nSyncType(0)
{
    m_lock.Create(CVString("UserData_Mutex"));
}

CUserFavMan::~CUserFavMan() {}

int CUserFavMan::Init(const CVString& folder)
{
    m_nRequestId = 0;
    CVString dir = folder.IsEmpty() ? CSysOSAPI::GetModuleFileName() : folder;
    m_sync.Init();
    // Both favourite stores are opened before the migrations, which add to them. The migrations'
    // results are ignored: a file that could not be moved stays on disk and is tried again at the
    // next start.
    m_poi.InitPOIFav(dir);
    m_path.InitPathFav(dir);
    if (m_oldPoi.POIHisManValid(dir) == 1)
        TransOldPOI(dir);
    TransOldRoadPath(dir);
    return 1;
}

int CUserFavMan::AddFavPoi(tagFavPoiInfo& item)
{
    // Held over the whole store call, as in the other place calls, because MsgProc merges answers
    // into the same store under this lock.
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

// Gives 1 only when the records were taken over and the old file was removed from use; 0 covers
// both nothing to move and a failed write.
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
        // Provisional: when the record has a detail, the detail's own type replaces it below.
        fav.poitype = (int32_t)r.kind;
        // The lengths come from the favourite's fields, so the old record's name and uid must be
        // at least as large.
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
    // One failed write keeps the whole file. The next start goes through all its records again,
    // and those already stored are then refused by name.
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
        // A record without a key is passed over without counting as a failure, so it does not hold
        // back the removal of the file.
        if (oldKey.IsEmpty())
            continue;
        tagFavPathInfo fav;
        // Cut to the favourite's name length, which must not exceed the 100 units of the old
        // field.
        memcpy(fav.sfavnode.name, r.startName, sizeof(unsigned short) * tagFavPathInfo::NAME_UNITS);
        memcpy(fav.sfavnode.uid, r.startUid, sizeof fav.sfavnode.uid);
        // The division is done on integers before the cast, so the last two digits are dropped:
        // 1234567 becomes 12345.0, and -150 becomes -1.0.
        fav.sfavnode.geoptx = (double)(r.startX / 100);
        fav.sfavnode.geopty = (double)(r.startY / 100);
        // The old record has a single city, which serves for the start, the goal and the route.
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
        // Files of version 220 and above have their raw answers in the answer cache. A found
        // answer is stored again for the favourite, which takes the new key only if that worked;
        // otherwise it keeps the old one.
        if (version >= CRoadPathHisMan::CACHED_ANSWERS_VERSION) {
            int length = 0;
            unsigned char* answer = m_oldPath.GetCache().AskCache(oldKey, length);
            if (answer && length > 0) {
                CVString key;
                if (AddFavPathCache(oldKey, answer, length, key))
                    fav.SetKey(key);
            }
            // The answer returned by AskCache is released here, whether or not it was stored
            // again.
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

int CUserFavMan::SyncCloudData(int kind)
{
    // Remembered because MsgProc needs it to choose the store for the answer and to start the next
    // round.
    m_nSyncType = kind;
    CVString postData, version;
    if (kind == 0) {
        CVMutexHold hold(m_lock);
        // The sent list is replaced on each round and must stay unchanged until the answer comes,
        // since Merge finds the items in it by index.
        m_aSentPoi.RemoveAll();
        m_poi.GetFavPoiNeedSyncInfo(m_aSentPoi, 8);
        postData = PostData(m_aSentPoi, 0);
        version = Decimal(m_poi.GetDataVersion());
    } else if (kind == 1) {
        m_aSentPath.RemoveAll();
        m_path.GetFavPathNeedSyncInfo(m_aSentPath, 8);
        postData = PostData(m_aSentPath, 1);
        version = Decimal(m_path.GetDataVersion());
    }
    // Id and kind are set before the request goes out, so its notifications meet the right values.
    // A higher id also retires earlier requests: once it is 5, a late message for 4 is turned away
    // by MsgProc.
    ++m_nRequestId;
    m_nReqKind = CSyncCloudDataHttp::KIND_SYNC;
    return m_sync.SyncCloudData(m_strZquss, postData, version, Decimal(kind), m_nRequestId);
}

// Leaves m_nSyncType alone, so the answer is compared with the store of the last SyncCloudData, or
// with the places if there was none.
int CUserFavMan::SyncCloudDataVersion()
{
    ++m_nRequestId;
    m_nReqKind = CSyncCloudDataHttp::KIND_VERSION;
    return m_sync.SyncCloudDataVersion(m_nRequestId);
}

int CUserFavMan::UploadPOIData(CPOIFavMan::ItemList& list)
{
    ++m_nRequestId;
    m_nReqKind = CSyncCloudDataHttp::KIND_UPLOAD;
    CVBundle root;
    root.SetInt(CVString("size"), list.GetSize());
    CVArray<CVBundle, CVBundle&> entries;
    for (int i = 0; i < list.GetSize(); ++i) {
        CVBundle entry, data;
        data.SetInt(CVString("poistyle"), 1);
        data.SetString(CVString("name"), CVString("12345"));
        entry.SetBundle(CVString("data"), data);
        entry.SetInt(CVString("id"), list[i].cloudId);
        entry.SetInt(CVString("type"), 2);
        entry.SetInt(CVString("action"), 0);
        entries.Add(entry);
    }
    if (list.GetSize() > 0)
        root.SetBundleArray(CVString("data"), entries);
    CVString text;
    root.SerializeToString(text);
    return m_sync.UploadCloudData(m_strZquss, text, m_nRequestId);
}

// Settles the sent items with the upload block, then applies the download block, and returns how
// many changes are still pending. The caller holds m_lock.
template <class Store, class Item>
int CUserFavMan::Merge(Store& store, CVArray<Item, Item&>& sent, tagSyncCloudRst& answer)
{
    // Bounded by both lists: five answered entries for three sent items settle three, and two
    // entries for three items leave the third pending.
    for (int i = 0; i < answer.upload.entries.GetSize() && i < sent.GetSize(); ++i) {
        Item& item = sent[i];
        // Read before it is overwritten with 3, the value given to items in step with the service,
        // as it still decides which store call follows.
        int action = item.action;
        // Only an add takes its id from the answer; a modify or delete keeps the id it was sent
        // with.
        if (action == 0)
            item.cloudId = answer.upload.entries[i].id;
        item.action = 3;
        item.issync = 1;
        if (action == 2)
            store.DeleteSyncData(item, 0);
        else if (action == 0 || action == 1)
            store.UpdateSyncData(item, 0);
    }
    for (int i = 0; i < answer.download.entries.GetSize(); ++i) {
        tagSyncData& e = answer.download.entries[i];
        Item fresh;
        // A delete may come with empty text, and then the cloud id set next is all that identifies
        // the item.
        fresh.InitWithString(e.text);
        fresh.cloudId = e.id;
        fresh.action = 3;
        fresh.issync = 1;
        if (e.action == 1)
            store.UpdateSyncData(fresh, 1);
        else if (e.action == 2)
            store.DeleteSyncData(fresh, 1);
        else if (e.action == 0)
            store.AddSyncData(fresh);
    }
    // The upload block's version is the one kept, and only after both lists are merged; the next
    // SyncCloudData sends it as the local data version.
    store.SetDataVersion(answer.upload.data_version);
    return store.GetPendingCount();
}

// Gives -1 for a message that is not about the current request, so that it can be told from a
// handled one, which gives 0. The low byte of wParam is the request type and lParam the request
// id.
int CUserFavMan::MsgProc(unsigned int message, unsigned int wParam, uint32_t lParam)
{
    if ((wParam & 0xFF) != (unsigned)E_HTTP_REQ_FAVSYNC || lParam < m_nRequestId)
        return -1;
    unsigned int kind = (unsigned int)m_nReqKind;
    // These four messages end the run as a failure; of the others, only 1003 leads to an answer
    // being read.
    if (message >= 1004 && message <= 1007) {
        PostUI(2000, kind, 2);
        return 0;
    }
    if (message != 1003)
        return 0;
    int status = 0;
    void* record = m_sync.ParseCloudRst(m_nReqKind, status);
    // No body, or one that cannot be read: a failure like any other, so that the application, which
    // waits for the end of the run, hears of it.
    if (status == CSyncCloudDataHttp::STATUS_UNREADABLE) {
        PostUI(2000, kind, 2);
        return 0;
    }
    if (status == CSyncCloudDataHttp::STATUS_SEVEN) {
        PostUI(521, 3, 0);
        return 0;
    }
    if (status == CSyncCloudDataHttp::STATUS_BAD) {
        // A service status 3 has its own notice; any other unusable answer is a failure.
        if (m_sync.LastServiceStatus() == 3)
            PostUI(521, 4, 0);
        else
            PostUI(2000, kind, 2);
        return 0;
    }
    if (m_nReqKind == CSyncCloudDataHttp::KIND_VERSION && record) {
        tagSyncVersionRst* v = (tagSyncVersionRst*)record;
        // The version of the kind under way, when the service holds another.
        if (m_nSyncType == 0) {
            CVMutexHold hold(m_lock);
            if (v->data_version != m_poi.GetDataVersion())
                m_poi.SetDataVersion(v->data_version);
        } else if (m_nSyncType == 1 && v->data_version != m_path.GetDataVersion()) {
            m_path.SetDataVersion(v->data_version);
        }
        return 0;
    }
    // An upload answer has no record and ends quietly here. A synchronisation answer without one
    // had entries that could not be read, and is reported as a failure.
    if (m_nReqKind != CSyncCloudDataHttp::KIND_SYNC || !record) {
        if (m_nReqKind == CSyncCloudDataHttp::KIND_SYNC)
            PostUI(2000, kind, 2);
        return 0;
    }
    tagSyncCloudRst* answer = (tagSyncCloudRst*)record;
    if (answer->need_set_cookie == 1) {
        // Taken over before any further round, so that the next request already carries the new
        // cookie.
        m_strZquss = answer->zquss;
        PostUI(521, 1, 0);
    }
    int pendingBefore, pendingAfter;
    CVArray<CVString, CVString&> before;
    {
        // The pending keys are copied before Merge changes them, for the comparison below. The
        // block ends before SyncCloudData is called, which takes the lock itself for places.
        CVMutexHold hold(m_lock);
        if (m_nSyncType == 0) {
            before.Copy(m_poi.Pending());
            pendingBefore = m_poi.GetPendingCount();
            pendingAfter = Merge(m_poi, m_aSentPoi, *answer);
        } else {
            before.Copy(m_path.Pending());
            pendingBefore = m_path.GetPendingCount();
            pendingAfter = Merge(m_path, m_aSentPath, *answer);
        }
    }
    if (pendingAfter == 0) {
        PostUI(521, 2, 0);
        return 0;
    }
    // Nothing confirmed: sending the same changes again would never end.
    const CVArray<CVString, CVString&>& now = m_nSyncType == 0 ? m_poi.Pending() : m_path.Pending();
    // Progress means a different count or a different key: 10 pending before and 2 after goes on,
    // and so does 10 and 10 with one key changed. Equal counts also keep the index into the
    // earlier copy within range.
    int same = pendingAfter == pendingBefore;
    for (int i = 0; same && i < now.GetSize(); ++i)
        same = now[i].Compare((const unsigned short*)before[i]) == 0;
    if (same) {
        PostUI(2000, kind, 2);
        return 0;
    }
    // This only sends the next request, under a new id; its answer arrives in a later MsgProc
    // call, so rounds do not nest.
    SyncCloudData(m_nSyncType);
    return 0;
}
