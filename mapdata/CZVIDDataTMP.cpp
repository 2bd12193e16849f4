/*
 * Turns a list of tiles into one service request and keeps the answered records until the loader
 * draws them. RstParse matches each complete record to the requested tile at the same index and
 * files it by tile key in the state store, the shape store or both. Query later decodes the stored
 * shape, adds states from that record or, once it is too old, from the state store, and builds the
 * entity. The package must therefore hold the tiles of the current request before an answer is
 * parsed.
 */
#include "CZVIDDataTMP.h"

#include <string.h>

#include "CVFile.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "CZVDBUrl.h"
#include "CZVIDDataTMPElement.h"
#include "MapDataWords.h"
#include "VBytes.h"
#include "ZVDBBytes.h"
#include "ZVTempStore.h"

namespace {

const char kIndexName[] = "ITTempidx";
const char kDataName[] = "ITTempdat";

// A record worth keeping in a store: the shape store wants a shape that reads (and whose states, when
// it brings some, fit that shape); the state store wants M values of 2 or 4 bits.
int IsStorable(const unsigned char* record, uint32_t length, int shape)
{
    if (!shape)
        return CZVIDDataTMPElement::IsStateRecord(record, length);
    // A trial decode into a throwaway element. ReadShape must run first, because ReadState
    // compares its record with the count and bound that ReadShape left there.
    CZVIDDataTMPElement e;
    int error = 0;
    if (e.ReadShape((const char*)record, length, error) != 0)
        return 0;
    // A shape that brings no states is still worth storing; states that are present must fit it,
    // or the whole record is refused.
    return e.m_ulStateLen == 0 || e.ReadState((const char*)record, length, error) == 0;
}

}  // namespace

CZVIDDataTMP::CZVIDDataTMP()
    : CZVTempTileStore<CZVIDCache>(kIndexName, kDataName), m_ulInterval(DEFAULT_INTERVAL)
{
    m_stateLock.Create();
    m_shapeLock.Create();
}

CZVIDDataTMP::~CZVIDDataTMP()
{
    Release();
}

int CZVIDDataTMP::Init(const CVString& folder, const CVString& previousFolder, CZVDEDataCfg* cfg,
                       CZVDBBuffer* buffer, CZVIDCache* cache, int memoryEntries, int fileEntries, int byteLimit)
{
    // The arguments are checked before Release, so a refused call leaves the stores in use as they
    // were.
    if (!Usable(folder, cfg, buffer, cache))
        return 0;
    Release();
    Attach(folder, previousFolder, cfg, buffer, cache);
    CVString none;
    m_stateLock.Lock();
    m_stateStore.InitGridDataCache(none, none, STATE_ENTRIES, 0, 0);
    m_stateLock.Unlock();
    OpenStore(m_shapeLock, m_shapeStore, memoryEntries, fileEntries, byteLimit);
    return 1;
}

void CZVIDDataTMP::Release()
{
    Detach();
    m_ulInterval = DEFAULT_INTERVAL;
}

int CZVIDDataTMP::GetMission(CZVDBID** tiles, int count, CVArray<CZVDBID, CZVDBID&>& collected,
                             CZVDBMission& mission)
{
    collected.RemoveAll();
    if (!tiles || count <= 0)
        return 0;
    CVArray<CVString, CVString&> keys;
    // The cap favours the end of the list: of 150 usable tiles, 149 down to 50 are taken and 0 to
    // 49 are left out. Skipped tiles do not count towards it.
    for (int i = count - 1; i >= 0 && collected.GetSize() < CZVIDBinaryPackage::MAX_RECORDS; --i) {
        if (!tiles[i])
            continue;
        CVString rid;
        if (!tiles[i]->GetITSRID(rid) || rid.IsEmpty())
            continue;
        // Both arrays grow together, so a key and its tile share one index. RstParse relies on
        // that order when it names record i by requested tile i.
        keys.Add(rid);
        collected.Add(*tiles[i]);
    }
    if (collected.GetSize() == 0)
        return 0;
    CZVDBUrl builder;
    CVString url;
    if (!builder.GetItsBacks(url, keys, CZVIDBinaryPackage::FORMAT)) {
        // Emptied again, so that a caller never finds tiles that belong to no request.
        collected.RemoveAll();
        return 0;
    }
    mission.Release();
    mission.m_eType = EZVDB_MISSION_ITSBACK;
    mission.m_strName = "ITSBack";
    mission.m_strUrl = url;
    return 1;
}

void CZVIDDataTMP::PostNewData()
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, 65289, 21, 0);
}

// Stamps a private copy, leaving the package's bytes unchanged, and frees it whether or not the
// store took the record. Returns 0 when memory is short, the lock is busy or the add fails.
int CZVIDDataTMP::StoreRecord(CVMutex& lock, CGridDataCache& store, const CVString& key, const unsigned char* record,
                              uint32_t length, uint32_t now, int files)
{
    unsigned char* copy = (unsigned char*)CVMem::Allocate(length);
    if (!copy)
        return 0;
    memcpy(copy, record, length);
    // The stamp fills bytes 10 to 13, so the record needs at least 14 bytes.
    if (length > 13)
        VPutLE32(copy + 10, now);
    int added = 0;
    if (lock.Lock(0)) {
        // Removal and add share one hold of the lock, so a reader that takes it cannot come
        // between them and miss the key.
        store.RemoveAtGridData(key, files);
        added = store.AddToGridDataCache(key, copy, (int)length, files);
        lock.Unlock();
    }
    CVMem::Deallocate(copy);
    return added;
}

int CZVIDDataTMP::RstParse(unsigned char* data, unsigned int length, int& error)
{
    error = 0;
    if (m_package.Read((const char*)data, length) != length || m_package.IsDamaged()) {
        error = 3;
        return 0;
    }
    if (!m_package.IsHaveReadedData())
        return 0;
    int16_t minutes = m_package.m_sInterval;
    // Minutes become seconds: 5 gives 300. Zero or a negative value keeps the interval already in
    // force.
    if (minutes > 0)
        m_ulInterval = 60u * (uint32_t)minutes;
    uint32_t now = ZVGetTimeSecs();
    int any = 0;
    // Only records completed since the last pass are looked at, as this runs repeatedly while one
    // answer arrives.
    for (int i = m_package.m_nFirstNew; i < m_package.m_nComplete; ++i) {
        const unsigned char* r = (const unsigned char*)m_package.m_pRecords[i];
        uint32_t n = m_package.m_ulLengths[i];
        CVString cid;
        if (!r || !m_package.m_aRequested[i].GetITSCID(cid))
            continue;
        // A record with both parts is stored whole in both stores under the same key. Either store
        // may take it without the other.
        if (m_package.m_ulStateLen[i] > 0 && IsStorable(r, n, 0) &&
            StoreRecord(m_stateLock, m_stateStore, cid, r, n, now, 0))
            any = 1;
        if (m_package.m_ulShapeLen[i] > 0 && IsStorable(r, n, 1) &&
            StoreRecord(m_shapeLock, m_shapeStore, cid, r, n, now, 1))
            any = 1;
    }
    // Moves on even past records that were refused or met a busy lock; a later pass over this
    // answer does not try them again.
    m_package.m_nFirstNew = m_package.m_nComplete;
    if (any)
        PostNewData();
    return any;
}

CZVDBEntiy* CZVIDDataTMP::Query(const CZVDBID* tile)
{
    CVString cid;
    if (!tile || !tile->GetITSCID(cid))
        return nullptr;
    int n = 0;
    m_shapeLock.Lock();
    // The bytes handed back are this method's to free, so the lock is held for the fetch alone and
    // decoding runs without it.
    unsigned char* shape = m_shapeStore.AskForGridDataCache(cid, n);
    m_shapeLock.Unlock();
    if (!shape)
        return nullptr;
    CZVIDDataTMPElement element;
    int error = 0;
    if (element.ReadShape((const char*)shape, (unsigned int)n, error) != 0) {
        CVMem::Deallocate(shape);
        m_shapeLock.Lock();
        // An unreadable shape is dropped, so that the next query misses instead of failing on it
        // again.
        m_shapeStore.RemoveAtGridData(cid, 1);
        m_shapeLock.Unlock();
        return nullptr;
    }
    CZVDBEntiy* e = VNew<CZVDBEntiy>();
    if (!e) {
        CVMem::Deallocate(shape);
        return nullptr;
    }
    e->m_id = *tile;
    e->m_id.m_ulTrafficB = element.m_usShapeTag;
    uint32_t now = ZVGetTimeSecs(), interval = m_ulInterval;
    // Signed 64-bit arithmetic keeps a clock smaller than the interval from wrapping. With
    // interval 300 and arrival 1000, the record is still current at 1300 and stale at 1301.
    int stale = (int64_t)now - (int64_t)interval > (int64_t)element.m_ulArrival;
    int haveStates = 0;
    if (stale) {
        e->m_id.m_ulVersion = 0;
        e->m_id.m_ulTrafficA = 0;
        int m = 0;
        m_stateLock.Lock();
        unsigned char* state = m_stateStore.AskForGridDataCache(cid, m);
        m_stateLock.Unlock();
        if (state)
            haveStates = element.ReadState((const char*)state, (unsigned int)m, error) == 0;
        CVMem::Deallocate(state);
    } else {
        // A current shape record supplies its own states. If it has none, ReadState fails and the
        // entity goes out without a layer.
        haveStates = element.ReadState((const char*)shape, (unsigned int)n, error) == 0;
    }
    CVMem::Deallocate(shape);
    if (!haveStates)
        return e;
    // ReadState has replaced the arrival and state tag with those of the record that gave the
    // states, so the version dates the states drawn, not the shape.
    e->m_id.m_ulVersion = element.m_ulArrival;
    e->m_id.m_ulTrafficA = element.m_ulStateTag;
    CZVDBGeoLayer layer;
    layer.SetType(ZVDB_GEO_BARC);
    for (int k = 0; k < element.m_aPieces.GetSize(); ++k)
        layer.Add(ZVDB_GEO_BARC, element.m_aPieces[k]->m_ulAttr, element.m_aPieces[k]);
    if (!e->Add(layer))
        e->Release();
    return e;
}

int CZVIDDataTMP::OnCommand(int action)
{
    switch (action) {
    case 400:
        return OnTemporyGetSize();
    case 401:
        return OnTemporyClean();
    case 403:
        return OnITSIntervalGet();
    default:
        return 0;
    }
}

int CZVIDDataTMP::OnTemporyGetSize()
{
    return StoreSize(m_shapeStore);
}

int CZVIDDataTMP::OnTemporyClean()
{
    return CleanStore(m_shapeLock, m_shapeStore);
}
