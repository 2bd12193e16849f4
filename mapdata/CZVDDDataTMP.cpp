/*
 * Fetches satellite tiles, stores their JPEG bytes and turns stored bytes into image entities on
 * demand. Request leads to BuildRequest, which picks tiles and forms the URL; notifications enter
 * through MsgProc, and the answered records end in StoreRecord. Query works from the other end: it
 * reads a stored blob, decodes it outside the store lock and returns a new entity. The blob store
 * and the copy of the default image are shared between these paths under m_storeLock. Init must
 * come first, since Query gives null while there is no configuration.
 */
#include "CZVDDDataTMP.h"

#include <string.h>

#include "CVFile.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoLayer.h"
#include "CZVDBUrl.h"
#include "CZVDEDataCfg.h"
#include "ImageConvert.h"
#include "ZVTempStore.h"

namespace {

const char kIndexName[] = "DMTempidx";
const char kDataName[] = "DMTempdat";

}  // namespace

CZVDDDataTMP::CZVDDDataTMP()
    : CZVTileRequester<CZVDDBinaryPackage>(STATE_UNITS),
      CZVTempTileStore<CZVDDCache>(kIndexName, kDataName),
      m_pDefault(nullptr),
      m_nDefault(0)
{
    m_storeLock.Create();
}

CZVDDDataTMP::~CZVDDDataTMP()
{
    Release();
}

int CZVDDDataTMP::Init(const CVString& folder, const CVString& previousFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
                       CZVDDCache* cache, int memoryEntries, int fileEntries, int byteLimit)
{
    // Checked before Release, so a refused call does not close a store that is already open.
    if (!Usable(folder, cfg, buffer, cache))
        return 0;
    Release();
    Attach(folder, previousFolder, cfg, buffer, cache);
    OpenStore(m_storeLock, m_store, memoryEntries, fileEntries, byteLimit);
    StartRequests(E_HTTP_REQ_SATELLITE);
    return 1;
}

void CZVDDDataTMP::Release()
{
    // The HTTP client is shut down before the request lock is taken. The two locks are then held
    // one after the other, not nested.
    m_http.UnInit();
    m_requestLock.Lock();
    Detach();
    DropRequest();
    m_requestLock.Unlock();
    m_storeLock.Lock();
    // StoreRecord reads this copy under the same lock, so it must not be freed outside it. The
    // null pointer lets DefaultImage take a fresh copy after the next Init.
    CVMem::Deallocate(m_pDefault);
    m_pDefault = nullptr;
    m_nDefault = 0;
    m_storeLock.Unlock();
}

void CZVDDDataTMP::PostNewData()
{
    CVMainGlobalMan* g = GetGlobalMan();
    // Without a global manager or window the notice is dropped; the tiles stay stored.
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, 65289, 31, 0);
}

// Walks the marker segments after the start marker until a frame header gives the size. For FF D8
// FF E0 00 10, n is 16 and at moves from 2 to 20, where the next marker must begin.
int CZVDDDataTMP::JpegSize(const unsigned char* d, int length, int& width, int& height)
{
    if (!d || length < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return 0;
    int at = 2;
    while (at + 4 <= length) {
        if (d[at] != 0xFF)
            return 0;
        unsigned char m = d[at + 1];
        // FF may be repeated as padding before a marker, so only one byte is skipped.
        if (m == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone with no length field; reading one would misplace every later
        // segment.
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
            at += 2;
            continue;
        }
        // The image data or the end of the file came before any frame header, so there is no size
        // to report.
        if (m == 0xD9 || m == 0xDA)
            return 0;
        int n = (d[at + 2] << 8) | d[at + 3];
        // The length counts its own two bytes, so less than 2 is malformed. The second test keeps
        // the whole segment inside the buffer.
        if (n < 2 || at + 2 + n > length)
            return 0;
        // C0 to CF are frame headers except C4, C8 and CC, which have other uses in the same
        // range.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // Seven bytes cover the length, the precision, the height and the width, so the reads
            // up to at + 8 stay inside the segment.
            if (n < 7)
                return 0;
            // Both sides are big-endian, height first: bytes 04 00 give 1024, the largest side
            // MakeEntity accepts.
            height = (d[at + 5] << 8) | d[at + 6];
            width = (d[at + 7] << 8) | d[at + 8];
            return width > 0 && height > 0;
        }
        at += 2 + n;
    }
    return 0;
}

CZVDBEntiy* CZVDDDataTMP::MakeEntity(const CZVDBID& key, const unsigned char* jpeg, int length)
{
    int w = 0, h = 0;
    if (!JpegSize(jpeg, length, w, h) || w > MAX_SIDE || h > MAX_SIDE)
        return nullptr;
    int size = length;
    unsigned int width = 0, height = 0;
    int bits = 0;
    char* pixels = TranslateJpeg2BmpData((char*)jpeg, &size, &width, &height, &bits);
    if (!pixels)
        return nullptr;
    CZVDBEntiy* e = VNew<CZVDBEntiy>();
    CZVDBGeoLayer images, empty;
    images.SetType(ZVDB_GEO_IMAGE);
    empty.SetType(ZVDB_GEO_BARC);
    CZVDBGeoImage blank;
    CZVDBGeoImage* image = nullptr;
    // The pointer is set only when all three layers are in and the blank image can be reached
    // through the entity. Otherwise it stays null and the clean-up below runs.
    if (e && e->Add(images) && e->Add(empty) && e->Add(empty)) {
        CZVDBGeoLayer* layer = e->GetData()[0];
        if (layer->Add(ZVDB_GEO_IMAGE, 0, &blank) && layer->GetSize() == 1 &&
            layer->GetData()[0]->GetData().GetSize() == 1)
            image = (CZVDBGeoImage*)layer->GetData()[0]->GetData()[0];
    }
    // The decoded rows go into the entity's image as they are: no copy of the pixels.
    if (!image || !image->SetData(pixels, (uint32_t)size, width, height, (uint32_t)bits)) {
        // Until SetData succeeds the pixels belong to this method, so a failure has to free them
        // along with the entity.
        CVMem::Deallocate(pixels);
        VDelete(e);
        return nullptr;
    }
    e->m_id = key;
    return e;
}

const unsigned char* CZVDDDataTMP::DefaultImage(int& length)
{
    length = 0;
    if (!m_pCfg || !m_pCfg->m_domStyle.LoadDefaultImage())
        return nullptr;
    const unsigned char* image = m_pCfg->m_domStyle.GetDefaultImage();
    int n = m_pCfg->m_domStyle.GetDefaultImageSize();
    if (!image || n <= 0)
        return nullptr;
    m_storeLock.Lock();
    // Copied once and kept until Release. If the allocation fails, the next call tries again, and
    // until then StoreRecord stores nothing for a record of length 0.
    if (!m_pDefault) {
        m_pDefault = (unsigned char*)CVMem::Allocate((size_t)n);
        if (m_pDefault) {
            memcpy(m_pDefault, image, (size_t)n);
            m_nDefault = n;
        }
    }
    m_storeLock.Unlock();
    length = n;
    return image;
}

CZVDBEntiy* CZVDDDataTMP::Query(const CZVDBID* tile)
{
    CVString cid;
    if (!tile || !m_pCfg || !tile->GetDOMCID(cid))
        return nullptr;
    if (m_pCfg->m_directory.IsHasDOM((unsigned short)(uint8_t)tile->m_cViewLevel, &tile->m_rcBound)) {
        int n = 0;
        m_storeLock.Lock();
        unsigned char* jpeg = m_store.AskForGridDataCache(cid, n);
        // Released before decoding: the socket thread only tries this lock, and would drop its
        // record if a slow decode held it.
        m_storeLock.Unlock();
        // The directory has imagery here but the tile is not stored yet, so null is returned
        // rather than the default image.
        if (!jpeg)
            return nullptr;
        CZVDBEntiy* e = MakeEntity(*tile, jpeg, n);
        // The blob is the caller's to free, whether or not it decoded.
        CVMem::Deallocate(jpeg);
        if (!e) {
            m_storeLock.Lock();
            // With the bad blob gone, IsExisted stops reporting the tile, so it can be requested
            // again.
            m_store.RemoveAtGridData(cid, 1);
            m_storeLock.Unlock();
        }
        return e;
    }
    int n = 0;
    const unsigned char* image = DefaultImage(n);
    return image ? MakeEntity(*tile, image, n) : nullptr;
}

int CZVDDDataTMP::IsExisted(const CZVDBID* tile)
{
    CVString cid;
    if (!tile || !tile->GetDOMCID(cid))
        return 0;
    // Tells only that a blob is stored under the key, not that it decodes.
    m_storeLock.Lock();
    int found = m_store.IsExistGridDataCache(cid);
    m_storeLock.Unlock();
    return found;
}

int CZVDDDataTMP::BuildRequest(CZVDBID* const* tiles, int count, int skipDelivered, CVString& url,
                               CVArray<CZVDBID*, CZVDBID*&>& chosen)
{
    CVString keys;
    int level = -1;
    // Runs from the end of the array. With 150 usable tiles and a limit of 100, indices 149 to 50
    // are chosen and the first 50 are left out.
    for (int i = count - 1; i >= 0 && chosen.GetSize() < CZVDDBinaryPackage::MAX_RECORDS; --i) {
        CZVDBID* id = tiles[i];
        if (!id || (skipDelivered && m_package.IsHaveLoadedData(id)))
            continue;
        CVString rid;
        if (!id->GetDOMRID(rid) || rid.IsEmpty())
            continue;
        if (chosen.GetSize() > 0)
            keys += ",";
        keys += rid;
        // The URL carries a single level, taken from the first tile chosen, so the tiles passed in
        // are expected to share it.
        if (level < 0)
            level = (uint8_t)id->m_cReqLevel;
        chosen.Add(id);
    }
    if (chosen.GetSize() == 0)
        return 0;
    CZVDBUrl builder;
    return builder.GetDomUnits(url, level, keys);
}

int CZVDDDataTMP::Request(CZVDBID** tiles, int count)
{
    if (!tiles || count <= 0)
        return 0;
    int n = 0;
    DefaultImage(n);  // the store's copy is ready before an answer may need it
    return SendRequest(tiles, count);
}

int CZVDDDataTMP::MsgProc(unsigned int code, unsigned int wParam, uint32_t lParam)
{
    switch (code) {
    // Progress is handled like completion, so records can be stored before the whole answer has
    // arrived; RstProc passes on which of the two it was.
    case HTTP_NOTIFY_PROGRESS:
    case HTTP_NOTIFY_COMPLETE:
        RstProc(code, wParam, lParam);
        break;
    case 1100:
    case HTTP_NOTIFY_REDIRECT:
        // Also reached from the Java caller's thread: only tried, never waited for.
        Repeat(0);
        break;
    default:
        break;
    }
    return -1;
}

int CZVDDDataTMP::StoreRecord(const CVString& key, const unsigned char* body, int32_t length)
{
    if (length < 0)
        return 0;
    int w = 0, h = 0;
    // The header is checked before the lock is taken, which keeps the time under it short.
    if (length > 0 && (!JpegSize(body, length, w, h) || w > MAX_SIDE || h > MAX_SIDE))
        return 0;
    if (!m_storeLock.Lock(0))
        return 0;
    // The default image is substituted only under the lock, because Release frees it and
    // DefaultImage sets it there.
    if (length == 0) {
        body = m_pDefault;
        length = m_nDefault;
    }
    int stored = 0;
    if (body && length > 0) {
        // The old blob goes first, so the new one replaces it.
        m_store.RemoveAtGridData(key, 1);
        stored = m_store.AddToGridDataCache(key, body, length, 1);
    }
    m_storeLock.Unlock();
    return stored;
}

// Uses the GetDOMCID key, the one Query and IsExisted look up, not the GetDOMRID key that goes
// into the URL.
int CZVDDDataTMP::StoreAnswered(const CZVDBID& tile, int32_t length, const char* body)
{
    CVString cid;
    tile.GetDOMCID(cid);
    return StoreRecord(cid, (const unsigned char*)body, length);
}

int CZVDDDataTMP::RstProc(unsigned int code, unsigned int, uint32_t requestId)
{
    return TakeAnswer(requestId, code == HTTP_NOTIFY_COMPLETE);
}

int CZVDDDataTMP::OnCommand(int action, void*, void**)
{
    switch (action) {
    case 500:
        return OnTemporyGetSize();
    case 501:
        return OnTemporyClean();
    default:
        return 0;
    }
}

int CZVDDDataTMP::OnTemporyGetSize()
{
    return StoreSize(m_store);
}

int CZVDDDataTMP::OnTemporyClean()
{
    return CleanStore(m_storeLock, m_store);
}
