/*
 * Turns map tiles that arrive over HTTP into records of a temporary store, and turns those records
 * back into tile entities. BuildRequest makes one URL out of tile ids. When an answer comes,
 * MsgProc passes it to the base class, whose StoreAnswered hook ends in StoreRecord, and Query
 * later finds the record under the same GetMapCID key. A body is checked before it goes in and
 * again before it is decoded. Each lookup, add and removal of a record here runs under
 * m_storeLock.
 */
#include "CZVMDDataTMP.h"

#include <string.h>
#include <zlib.h>

#include "CVFile.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDBUrl.h"
#include "CZVDEDataCfg.h"
#include "ZVIDGrids.h"
#include "ZVTempStore.h"

namespace {

const char kIndexName[] = "DTTempidx";
const char kDataName[] = "DTTempdat";

}  // namespace

CZVMDDataTMP::CZVMDDataTMP()
    : CZVTileRequester<CZVMDBinaryPackage>(STATE_TILES), CZVTempTileStore<CZVMDCache>(kIndexName, kDataName),
      m_bUpdate(1)
{
    m_storeLock.Create();
}

CZVMDDataTMP::~CZVMDDataTMP()
{
    Release();
}

int CZVMDDataTMP::Init(const CVString& folder, const CVString& otherFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
                       CZVMDCache* cache, int memEntries, int fileEntries, int byteLimit)
{
    if (!Usable(folder, cfg, buffer, cache))
        return 0;
    Attach(folder, otherFolder, cfg, buffer, cache);
    OpenStore(m_storeLock, m_store, memEntries, fileEntries, byteLimit);
    StartRequests(E_HTTP_REQ_MAPTILE);
    return 1;
}

void CZVMDDataTMP::Release()
{
    // The client is shut down before the state its notifications work on is dropped under the
    // request lock.
    m_http.UnInit();
    m_requestLock.Lock();
    Detach();
    m_bUpdate = 1;
    DropRequest();
    m_requestLock.Unlock();
}

void CZVMDDataTMP::PostNewData()
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, 65289, 11, 0);
}

// A single byte counts only when it is zero. A longer record must hold its header and payload: raw
// 5000 with packed 1200 needs 1216 bytes, raw 5000 with packed 0 needs 5016. Extra bytes behind
// the payload are accepted.
int CZVMDDataTMP::IsWholeRecord(const unsigned char* r, int length)
{
    if (!r || length < 1)
        return 0;
    if (length == 1)
        return r[0] == 0;
    if (length < 16 || VGetLE32(r + 4) != RECORD_MARK)
        return 0;
    uint32_t raw = VGetLE32(r + 8), packed = VGetLE32(r + 12);
    if (raw == 0 || raw > MAX_RAW_LENGTH || (packed != 0 && packed >= raw))
        return 0;
    return 16 + (int64_t)(packed ? packed : raw) <= length;
}

int CZVMDDataTMP::BuildRequest(CZVDBID* const* ids, int count, int skipLoaded, CVString& url,
                               CVArray<CZVDBID*, CZVDBID*&>& chosen)
{
    CVString keys, versions;
    // Runs from the last id to the first, so when more than MAX_RECORDS qualify, those at the
    // front of the array are left out.
    for (int i = count - 1; i >= 0 && chosen.GetSize() < CZVMDBinaryPackage::MAX_RECORDS; --i) {
        CZVDBID* id = ids[i];
        if (!id || (skipLoaded && m_package.IsHaveLoadedData(id)))
            continue;
        CVString rid, ver;
        // Both strings must be there before anything is appended: keys, versions and chosen grow
        // together, and position k in each belongs to the same tile.
        if (!id->GetMapRID(rid) || !id->GetVer(ver) || rid.IsEmpty() || ver.IsEmpty())
            continue;
        if (chosen.GetSize() > 0) {
            keys += ",";
            versions += ",";
        }
        keys += rid;
        versions += ver;
        chosen.Add(id);
    }
    if (chosen.GetSize() == 0)
        return 0;
    CZVDBUrl builder;
    return builder.GetMapBlockUnit(url, keys, versions);
}

int CZVMDDataTMP::Request(CZVDBID** ids, int count)
{
    return SendRequest(ids, count);
}

int CZVMDDataTMP::MsgProc(unsigned int code, unsigned int, uint32_t lParam)
{
    switch (code) {
    case HTTP_NOTIFY_PROGRESS:
    case HTTP_NOTIFY_COMPLETE:
        TakeAnswer(lParam, code == HTTP_NOTIFY_COMPLETE);
        break;
    case HTTP_NOTIFY_NO_RANGE:
    case 1100:
    case HTTP_NOTIFY_REDIRECT:
        Repeat(code == HTTP_NOTIFY_NO_RANGE);
        break;
    default:
        break;
    }
    return -1;
}

int CZVMDDataTMP::StoreAnswered(const CZVDBID& tile, int32_t length, const char* body)
{
    g_ulOnlinesReqNum.fetch_add(1, std::memory_order_relaxed);
    CVString key;
    tile.GetMapCID(key);
    return StoreRecord(key, length, body);
}

// The length doubles as a status: above 0 it is a body, -1 an empty tile, -2 a stored record that
// is still good. Other values store nothing. A busy store lock gives 0 in each case.
int CZVMDDataTMP::StoreRecord(const CVString& key, int32_t length, const char* body)
{
    int stored = 0;
    if (length > 0) {
        if (!IsWholeRecord((const unsigned char*)body, length) || length == 1)
            return 0;
        if (!m_storeLock.Lock(0))
            return 0;
        // The old entry goes first, so the add does not depend on how the cache treats a key it
        // already holds.
        m_store.RemoveAtGridData(key, 1);
        stored = m_store.AddToGridDataCache(key, (const unsigned char*)body, length, 1);
        m_storeLock.Unlock();
    } else if (length == -2) {
        if (!m_storeLock.Lock(0))
            return 0;
        int n = 0;
        unsigned char* old = m_store.AskForGridDataCache(key, n);
        if (old && n >= 16) {
            // Only the version word changes, so Query's version check passes again without a new
            // body. An empty mark is shorter than 16 bytes and is left as it is.
            VPutLE32(old, (uint32_t)(m_pCfg ? m_pCfg->GetMapDataVersion() : 0));
            m_store.RemoveAtGridData(key, 1);
            stored = m_store.AddToGridDataCache(key, old, n, 1);
        }
        CVMem::Deallocate(old);
        m_storeLock.Unlock();
    } else if (length == -1) {
        if (!m_storeLock.Lock(0))
            return 0;
        unsigned char empty = 0;
        m_store.RemoveAtGridData(key, 1);
        stored = m_store.AddToGridDataCache(key, &empty, 1, 1);
        m_storeLock.Unlock();
    }
    return stored;
}

void CZVMDDataTMP::RemoveRecord(const CVString& key)
{
    m_storeLock.Lock();
    m_store.RemoveAtGridData(key, 1);
    m_storeLock.Unlock();
}

// Null means no usable record. Otherwise the entity tells the cases apart: m_ulStateA 1 for an
// empty tile, a differing version in m_id for an outdated record, m_ulStateB 1 when only presence
// was asked for, else the decoded tile.
CZVDBEntiy* CZVMDDataTMP::Query(const CZVDBID* key, int request)
{
    if (!key)
        return nullptr;
    CVString cid;
    key->GetMapCID(cid);
    int n = 0;
    m_storeLock.Lock();
    unsigned char* r = m_store.AskForGridDataCache(cid, n);
    m_storeLock.Unlock();
    if (!r)
        return nullptr;
    CZVDBEntiy* e = nullptr;
    if (n == 1 && r[0] == 0) {
        e = VNew<CZVDBEntiy>();
        if (e) {
            e->m_id = *key;
            e->m_ulStateA = 1;
        }
        CVMem::Deallocate(r);
        return e;
    }
    // Comes before the mark check, so an outdated record is reported by its version word alone.
    // With m_bUpdate 0 it is decoded like a current one.
    if (n >= 16 && m_bUpdate && m_pCfg && VGetLE32(r) != (uint32_t)m_pCfg->GetMapDataVersion()) {
        e = VNew<CZVDBEntiy>();
        if (e) {
            e->m_id = *key;
            e->m_id.m_ulVersion = VGetLE32(r);
        }
        CVMem::Deallocate(r);
        return e;
    }
    if (n < 16 || VGetLE32(r + 4) != RECORD_MARK || VGetLE32(r + 8) == 0 ||
        (VGetLE32(r + 12) != 0 && VGetLE32(r + 12) >= VGetLE32(r + 8))) {
        CVMem::Deallocate(r);
        return nullptr;
    }
    if (request) {
        e = VNew<CZVDBEntiy>();
        if (e) {
            e->m_id = *key;
            e->m_ulStateB = 1;
        }
        CVMem::Deallocate(r);
        return e;
    }
    int ok = IsWholeRecord(r, n);
    uint32_t raw = VGetLE32(r + 8), packed = VGetLE32(r + 12);
    // The record as the entity reads it: stored plain, or inflated first.
    const unsigned char* record = r + 16;
    unsigned char* plain = nullptr;
    if (ok && packed != 0) {
        plain = (unsigned char*)CVMem::Allocate(raw);
        uLongf out = raw;
        // out goes in as the buffer's size and comes back as the bytes produced; a stream that
        // inflates to fewer than raw bytes is refused.
        ok = plain && uncompress(plain, &out, r + 16, packed) == Z_OK && out == raw;
        record = plain;
    }
    e = ok ? CZVDBEntiy::NewFor((const char*)record, raw) : nullptr;
    if (e) {
        e->m_id = *key;
        ok = e->Read((const char*)record, raw) == raw;
    }
    CVMem::Deallocate(plain);
    // A record stored plain is read in place inside r, so r must last until Read is done.
    CVMem::Deallocate(r);
    if (!ok) {
        VDelete(e);
        // Without the removal the same broken record would be found by the next Query.
        RemoveRecord(cid);
        return nullptr;
    }
    return e;
}

int CZVMDDataTMP::OnCommand(int action, void* in, void**)
{
    switch (action) {
    case 300:
        return in ? OnTemporySetUpdate(*(int*)in) : 0;
    case 301:
        return OnTemporyGetSize();
    case 302:
        return OnTemporyClean();
    default:
        return 0;
    }
}

int CZVMDDataTMP::OnTemporySetUpdate(int on)
{
    m_bUpdate = on;
    return 1;
}

int CZVMDDataTMP::OnTemporyGetSize()
{
    return StoreSize(m_store);
}

int CZVMDDataTMP::OnTemporyClean()
{
    return CleanStore(m_storeLock, m_store);
}
