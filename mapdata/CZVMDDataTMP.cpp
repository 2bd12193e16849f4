#include "CZVMDDataTMP.h"

#include <string.h>
#include <zlib.h>

#include "CVFile.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDBUrl.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataEngine.h"
#include "ZVIDGrids.h"
#include "ZVTempStore.h"

namespace {

const char kIndexName[] = "DTTempidx";
const char kDataName[] = "DTTempdat";

}  // namespace

CZVMDDataTMP::CZVMDDataTMP()
    : m_pCfg(nullptr),
      m_pCache(nullptr),
      m_pBuffer(nullptr),
      m_bUpdate(1),
      m_ulRequestId(0),
      m_cState(STATE_NONE),
      m_bRepeated(0)
{
    m_requestLock.Create();
    m_storeLock.Create();
}

CZVMDDataTMP::~CZVMDDataTMP()
{
    Release();
}

int CZVMDDataTMP::Init(const CVString& folder, const CVString& otherFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
                       CZVMDCache* cache, int memEntries, int fileEntries, int byteLimit)
{
    if (folder.IsEmpty() || !cfg || !buffer || !cache)
        return 0;
    m_strFolder = folder;
    m_strOtherFolder = otherFolder;
    m_pCfg = cfg;
    m_pBuffer = buffer;
    m_pCache = cache;
    const unsigned short* f = folder;
    if (!CVFile::IsDirectoryExit(f))
        CVFile::CreateDirectory(f);
    m_storeLock.Lock();
    m_store.InitGridDataCache(ZVTempStorePath(folder, kIndexName), ZVTempStorePath(folder, kDataName), memEntries,
                              fileEntries, byteLimit);
    m_storeLock.Unlock();
    m_http.Init(3, 20480, 0);
    m_http.SetKeepAlive(1);
    m_http.SetRequestType(E_HTTP_REQ_MAPTILE);
    m_http.SetTimeOut(10000);
    m_http.SetMaxReadFaildCnt(6);
    m_http.SetUseGzip(0);
    m_http.SetNeedReceicedMSG(1);
    m_http.SetEventCallBack(CZVDEDataEngine::MsgProc);
    m_requestLock.Lock();
    m_cState = STATE_NONE;
    m_ulRequestId = 0;
    m_bRepeated = 0;
    m_package.Init();
    m_receive.Allocate(1024);
    m_requestLock.Unlock();
    return 1;
}

void CZVMDDataTMP::Release()
{
    m_http.UnInit();
    m_requestLock.Lock();
    m_strFolder.Empty();
    m_pCfg = nullptr;
    m_pCache = nullptr;
    m_pBuffer = nullptr;
    m_bUpdate = 1;
    m_package.Init();
    m_cState = STATE_NONE;
    m_requestLock.Unlock();
}

uint32_t CZVMDDataTMP::GetRequestId()
{
    m_requestLock.Lock();
    uint32_t id = m_ulRequestId;
    m_requestLock.Unlock();
    return id;
}

int CZVMDDataTMP::SendGet(CVString& url, uint32_t id)
{
    return m_http.RequestGet(url, id, 1);
}

int CZVMDDataTMP::ReceivedSize()
{
    return m_http.GetValidDataSize();
}

int CZVMDDataTMP::IsRequestRunning()
{
    return m_http.IsBusy(nullptr);
}

int CZVMDDataTMP::ReceiveData(unsigned char* out, int n)
{
    return m_http.ReadData(out, n);
}

void CZVMDDataTMP::RepeatRequest(int noRange)
{
    if (noRange)
        m_http.SetNoRange(1);
    m_http.RepeatLastReq(0);
}

void CZVMDDataTMP::PostNewData()
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, 65289, 11, 0);
}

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

int CZVMDDataTMP::BuildLists(CZVDBID** ids, int count, int skipLoaded, CVString& keys, CVString& versions,
                             CVArray<CZVDBID*, CZVDBID*&>& chosen)
{
    for (int i = count - 1; i >= 0 && chosen.GetSize() < CZVMDBinaryPackage::MAX_RECORDS; --i) {
        CZVDBID* id = ids[i];
        if (!id || (skipLoaded && m_package.IsHaveLoadedData(id)))
            continue;
        CVString rid, ver;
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
    return chosen.GetSize();
}

int CZVMDDataTMP::Request(CZVDBID** ids, int count)
{
    if (!ids || count <= 0)
        return 0;
    CVString keys, versions, url;
    CVArray<CZVDBID*, CZVDBID*&> chosen;
    m_requestLock.Lock();
    // Tiles count as outstanding only while the request that asked for them is still running: an
    // answer that broke off, failed or came back short of bodies must not keep them from being asked
    // again.
    int running = IsRequestRunning();
    int all = 1, any = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (!ids[i])
            continue;
        any = 1;
        if (!running || !m_package.IsHaveSendedData(ids[i])) {
            all = 0;
            break;
        }
    }
    if (!any || all || !BuildLists(ids, count, 1, keys, versions, chosen)) {
        m_requestLock.Unlock();
        return 0;
    }
    CZVDBUrl builder;
    if (!builder.GetMapBlockUnit(url, keys, versions)) {
        m_requestLock.Unlock();
        return 0;
    }
    uint32_t id = ++m_ulRequestId;
    m_bRepeated = 0;
    m_cState = STATE_TILES;
    m_package.SetRequest(chosen.GetData(), chosen.GetSize());
    m_receive.Allocate(1024);
    m_requestLock.Unlock();
    if (SendGet(url, id))
        return 1;
    m_requestLock.Lock();
    if (m_ulRequestId == id)
        m_package.Init();
    m_requestLock.Unlock();
    return 0;
}

int CZVMDDataTMP::MsgProc(unsigned int code, unsigned int, uint32_t lParam)
{
    switch (code) {
    case HTTP_NOTIFY_PROGRESS:
    case HTTP_NOTIFY_COMPLETE:
        OnAnswer(lParam, code == HTTP_NOTIFY_COMPLETE);
        break;
    case HTTP_NOTIFY_NO_RANGE:
    case 1100:
    case HTTP_NOTIFY_REDIRECT:
        Repeat(code);
        break;
    default:
        break;
    }
    return -1;
}

void CZVMDDataTMP::Repeat(unsigned int code)
{
    if (!m_requestLock.Lock(0))
        return;
    int go = !m_bRepeated && m_cState == STATE_TILES;
    if (go) {
        m_bRepeated = 1;
        // The repeated answer starts from its first byte again.
        m_package.Restart();
        m_receive.Allocate(1024);
        RepeatRequest(code == HTTP_NOTIFY_NO_RANGE);
    }
    m_requestLock.Unlock();
}

void CZVMDDataTMP::OnAnswer(uint32_t id, int last)
{
    if (!m_requestLock.Lock(0))
        return;
    if (id < m_ulRequestId) {
        m_requestLock.Unlock();
        return;
    }
    int n = ReceivedSize();
    int stored = 0;
    CVString resume;
    uint32_t resumeId = 0;
    if (n > 0) {
        if (m_cState != STATE_TILES || (int64_t)m_receive.GetUsed() + n > MAX_ANSWER_BYTES) {
            // Nothing of this answer is kept: drain it.
            m_cState = STATE_NONE;
            m_package.Init();
            unsigned char sink[4096];
            while (n > 0) {
                int r = ReceiveData(sink, n < (int)sizeof(sink) ? n : (int)sizeof(sink));
                if (r <= 0)
                    break;
                n -= r;
            }
            m_requestLock.Unlock();
            return;
        }
        char* at = m_receive.GetBytes((size_t)n, 1024);
        int r = at ? ReceiveData((unsigned char*)at, n) : -1;
        if (r < 0) {
            m_requestLock.Unlock();
            return;
        }
        m_receive.AddUsed((size_t)r);
    }
    if (m_cState == STATE_TILES) {
        stored = Parse(resume);
        if (!resume.IsEmpty())
            resumeId = m_ulRequestId;
        else if (last && id == m_ulRequestId && m_package.m_nRequested > 0)
            m_package.Init();  // the whole answer is in and some records never came whole
    }
    m_requestLock.Unlock();
    if (!resume.IsEmpty() && !SendGet(resume, resumeId)) {
        m_requestLock.Lock();
        if (m_ulRequestId == resumeId)
            m_package.Init();
        m_requestLock.Unlock();
    }
    if (stored)
        PostNewData();
}

int CZVMDDataTMP::StoreRecord(const CVString& key, int32_t length, const char* body)
{
    int stored = 0;
    if (length > 0) {
        if (!IsWholeRecord((const unsigned char*)body, length) || length == 1)
            return 0;
        if (!m_storeLock.Lock(0))
            return 0;
        m_store.RemoveAtGridData(key, 1);
        stored = m_store.AddToGridDataCache(key, (const unsigned char*)body, length, 1);
        m_storeLock.Unlock();
    } else if (length == -2) {
        if (!m_storeLock.Lock(0))
            return 0;
        int n = 0;
        unsigned char* old = m_store.AskForGridDataCache(key, n);
        if (old && n >= 16) {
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

int CZVMDDataTMP::Parse(CVString& resumeUrl)
{
    m_package.Read(m_receive.GetData(), (uint32_t)m_receive.GetUsed());
    if (m_package.m_bDamaged) {
        m_package.Init();
        m_cState = STATE_NONE;
        return 0;
    }
    int stored = 0;
    for (int i = m_package.m_nParsed; i < m_package.m_nComplete; ++i) {
        g_ulOnlinesReqNum.fetch_add(1, std::memory_order_relaxed);
        CVString key;
        m_package.m_aRequested[i].GetMapCID(key);
        if (StoreRecord(key, m_package.m_nLengths[i], m_package.m_pBodies[i]))
            stored = 1;
    }
    m_package.m_nParsed = m_package.m_nComplete;
    if (m_package.IsComplete() && m_package.m_nRecords < m_package.m_nRequested) {
        // A short package: ask at once for the tiles it did not answer, in their order.
        CVArray<CZVDBID, CZVDBID&> rest;
        for (int i = m_package.m_nComplete; i < m_package.m_nRequested; ++i)
            rest.Add(m_package.m_aRequested[i]);
        CVArray<CZVDBID*, CZVDBID*&> ptrs;
        for (int i = rest.GetSize() - 1; i >= 0; --i) {
            CZVDBID* p = &rest[i];
            ptrs.Add(p);
        }
        CVString keys, versions;
        CVArray<CZVDBID*, CZVDBID*&> chosen;
        CZVDBUrl builder;
        m_package.Init();
        if (BuildLists(ptrs.GetData(), ptrs.GetSize(), 0, keys, versions, chosen) &&
            builder.GetMapBlockUnit(resumeUrl, keys, versions)) {
            ++m_ulRequestId;
            m_cState = STATE_TILES;
            m_package.SetRequest(chosen.GetData(), chosen.GetSize());
            m_receive.Allocate(1024);
        } else {
            resumeUrl.Empty();
        }
    } else if (m_package.IsComplete()) {
        // Answered: nothing is outstanding any more, so a tile whose record was dropped (a busy
        // store lock, a damaged body) can be asked for again by the next view.
        m_package.Init();
        m_receive.Allocate(1024);
    }
    return stored;
}

void CZVMDDataTMP::RemoveRecord(const CVString& key)
{
    m_storeLock.Lock();
    m_store.RemoveAtGridData(key, 1);
    m_storeLock.Unlock();
}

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
    e = ok ? VNew<CZVDBEntiy>() : nullptr;
    if (e) {
        e->m_id = *key;
        if (packed == 0) {
            ok = e->Read((const char*)r + 16, raw) == raw;
        } else {
            unsigned char* plain = (unsigned char*)CVMem::Allocate(raw);
            uLongf out = raw;
            ok = plain && uncompress(plain, &out, r + 16, packed) == Z_OK && out == raw &&
                 e->Read((const char*)plain, raw) == raw;
            CVMem::Deallocate(plain);
        }
    }
    CVMem::Deallocate(r);
    if (!ok) {
        VDelete(e);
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
    return ZVTempStoreSize(m_store);
}

int CZVMDDataTMP::OnTemporyClean()
{
    return ZVTempStoreClean(m_storeLock, m_store, m_pCache, m_strFolder, m_strOtherFolder, kIndexName, kDataName);
}
