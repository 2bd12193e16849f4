/*
 * Walks from a package name and a rectangle to one decoded tile. Query opens the package through
 * LoadStorage, turns level and rectangle into a grid key through LoadIDTab, then follows file
 * offsets from layer to block set, block and parcel, down to the entity that LoadEntiy decodes.
 * Index records stay in m_cache, which owns them, while an entity goes to the caller. Init must
 * succeed first, since it supplies the folder and the scratch buffer.
 */
#include "CZVMDFrame.h"

#include <zlib.h>

#include <vector>

#include "CSysConfigMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CZVDBBuffer.h"
#include "VBytes.h"

namespace {
const uint32_t NO_DATA = 0xFFFFFFFFu;

CSysConfigMan* Settings()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysConfigMan : nullptr;
}
}  // namespace

CZVMDFrame::CZVMDFrame() : m_nKind(0), m_nFileLength(0), m_pBuffer(nullptr), m_ulSaveFlax(0)
{
    m_aLayers.SetSize(0, 4);
}

CZVMDFrame::~CZVMDFrame()
{
    Release();
}

int CZVMDFrame::Init(const CVString& folder, int capacity, CZVDBBuffer* buffer)
{
    // Bad arguments are refused before Release, so such a call leaves the open package as it was.
    if (folder.IsEmpty() || !buffer || capacity < 0)
        return 0;
    Release();
    m_strFolder = folder;
    m_pBuffer = buffer;
    if (!m_cache.Init(capacity)) {
        Release();
        return 0;
    }
    CSysConfigMan* s = Settings();
    m_ulSaveFlax = s ? s->GetSaveFlax() : 0;
    return 1;
}

void CZVMDFrame::Close()
{
    int capacity = m_cache.GetCapacity();
    m_strName.Empty();
    m_nKind = 0;
    m_file.Close();
    m_nFileLength = 0;
    // IndexKey carries no package name, so records of the old package would answer lookups in the
    // next one if they stayed cached.
    m_cache.Release();
    m_cache.Init(capacity);
    m_info.Release();
    for (int i = 0; i < m_aLayers.GetSize(); ++i)
        VDelete(m_aLayers[i]);
    m_aLayers.SetSize(0, 4);
}

void CZVMDFrame::Release()
{
    m_strFolder.Empty();
    m_pBuffer = nullptr;
    m_strName.Empty();
    m_nKind = 0;
    m_file.Close();
    m_nFileLength = 0;
    m_cache.Release();
    m_info.Release();
    for (int i = 0; i < m_aLayers.GetSize(); ++i)
        VDelete(m_aLayers[i]);
    m_aLayers.SetSize(0, 4);
}

int CZVMDFrame::ReadAt(uint32_t offset, char* dst, uint32_t n)
{
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 32 would wrap to 16 in 32 bits and pass.
    // As the length is a positive int32_t, an accepted offset also fits the signed argument of
    // Seek.
    if (!m_file.IsOpened() || m_nFileLength <= 0 || (uint64_t)offset + n > (uint64_t)m_nFileLength)
        return 0;
    if (m_file.Seek((int32_t)offset, VFILE_SEEK_BEGIN) != (int32_t)offset)
        return 0;
    return m_file.Read(dst, n) == n;
}

int CZVMDFrame::LoadStorage(const CVString& name, int kind)
{
    if (name.IsEmpty())
        return 0;
    if (!m_strName.IsEmpty() && m_strName.Compare((const unsigned short*)name) == 0)
        return 1;
    Close();
    CVString path = m_strFolder + name + ".dat";
    if (!m_file.Open(path, VFILE_READ))
        return 0;
    m_strName = name;
    m_nKind = kind;
    m_nFileLength = m_file.GetLength();
    char head[CZVMDInfo::LENGTH];
    if (!ReadAt(0, head, sizeof head) || m_info.Read(head, sizeof head) != CZVMDInfo::LENGTH) {
        Close();
        return 0;
    }
    // Layers are added in the header's order, so the index GetLayer returns also selects the entry
    // in m_aLayers. One bad layer therefore refuses the whole package instead of being skipped.
    for (int i = 0; i < m_info.m_aLayers.GetSize(); ++i) {
        char lh[CZVMDLayer::HEAD_LENGTH];
        CZVMDLayer* layer = VNew<CZVMDLayer>();
        bool ok = layer && ReadAt(m_info.m_aLayers[i]->m_ulOffset, lh, sizeof lh) &&
                  layer->ReadHead(lh, sizeof lh) == CZVMDLayer::HEAD_LENGTH;
        if (ok && layer->GetDataLength()) {
            std::vector<char> data(layer->GetDataLength());
            ok = ReadAt(layer->m_ulDataOffset, data.data(), (uint32_t)data.size()) &&
                 layer->ReadData(data.data(), (uint32_t)data.size()) == layer->GetDataLength();
        }
        if (!ok) {
            VDelete(layer);
            Close();
            return 0;
        }
        m_aLayers.Add(layer);
    }
    return 1;
}

int CZVMDFrame::LoadIDTab(unsigned short level, const CVRect* rect, CZVDBIDArray& ids, int maxKeys)
{
    if (!rect || rect->IsRectEmpty() || m_aLayers.GetSize() == 0)
        return 0;
    unsigned short index = 0, start = 0, dataLevel = 0;
    if (!m_info.GetLayer(level, index, start, dataLevel) || index >= m_aLayers.GetSize())
        return 0;
    CVRect world(m_info.m_nDataBound[0], m_info.m_nDataBound[3], m_info.m_nDataBound[2], m_info.m_nDataBound[1]);
    if (world.IsRectEmpty())
        return 0;
    const CZVMDLayer* layer = m_aLayers[index];
    int32_t d[8];
    for (int i = 0; i < 8; ++i)
        d[i] = layer->m_ucDiv[i];
    CVRect r(*rect);
    return CZVMDID_GetID(level, &r, index, start, dataLevel, level, world, d, ids, maxKeys) && ids.GetSize() > 0;
}

// Builds a key only as deep as the kind needs: kind 2 takes block set and block and leaves parcel
// and entity at their defaults. Tiles of one block thus share its cached record, and the kind in
// m_ucRecType keeps the index levels apart.
CZVDBID CZVMDFrame::IndexKey(const CZVDBID& key, int kind)
{
    CZVDBID k;
    k.m_ulType = ZVDB_KIND_MAP;
    k.m_ucRecType = (uint8_t)kind;
    k.m_cClass = key.m_cClass;
    k.m_cRow = key.m_cRow;
    k.m_cRowLow = key.m_cRowLow;
    k.m_cDataLevel = key.m_cDataLevel;
    k.m_nBlockSet = key.m_nBlockSet;
    if (kind >= 2)
        k.m_nBlock = key.m_nBlock;
    if (kind >= 3)
        k.m_nParcel = key.m_nParcel;
    if (kind >= 4) {
        k.m_nEntity = key.m_nEntity;
        k.m_rcBound = key.m_rcBound;
        k.m_cReqLevel = key.m_cReqLevel;
        k.m_cViewLevel = key.m_cViewLevel;
    }
    return k;
}

// Shared by the three index levels: entry points into the parent's table and holds the record's
// file offset, while the two divisions give its size. With 16 across and 8 down, Init makes 128
// entries and 512 bytes are read.
template <class Record>
Record* CZVMDFrame::LoadCells(const CZVDBID& key, int kind, const uint32_t* entry, int across, int down)
{
    if (!entry || *entry == NO_DATA || *entry == 0)
        return nullptr;
    Record* rec = VNew<Record>();
    if (!rec || !rec->Init(across, down, 4)) {
        VDelete(rec);
        return nullptr;
    }
    std::vector<char> bytes(rec->GetLength());
    // Push comes last, so a record that could not be read in full never enters the cache. Once
    // Push succeeds the cache owns the record; until then it is deleted here.
    if (!ReadAt(*entry, bytes.data(), (uint32_t)bytes.size()) ||
        rec->Read(bytes.data(), (uint32_t)bytes.size()) != rec->GetLength() ||
        !m_cache.Push(IndexKey(key, kind), rec)) {
        VDelete(rec);
        return nullptr;
    }
    return rec;
}

// The first step takes its offset from the layer's own table, the next two from the record above.
// Divisions 2 and 3 size a block set, 4 and 5 a block, 6 and 7 a parcel.
CZVMDIdxBlockSet* CZVMDFrame::LoadIndex(const CZVDBID& key)
{
    if (key.m_cRow < 0 || key.m_cRow >= m_aLayers.GetSize())
        return nullptr;
    const CZVMDLayer* l = m_aLayers[key.m_cRow];
    return LoadCells<CZVMDIdxBlockSet>(key, 1, l->GetAt(key.m_nBlockSet), l->m_ucDiv[2], l->m_ucDiv[3]);
}

CZVMDIdxBlock* CZVMDFrame::LoadIndex(const CZVDBID& key, CZVMDIdxBlockSet* set)
{
    if (!set || key.m_cRow < 0 || key.m_cRow >= m_aLayers.GetSize())
        return nullptr;
    const CZVMDLayer* l = m_aLayers[key.m_cRow];
    return LoadCells<CZVMDIdxBlock>(key, 2, set->GetAt(key.m_nBlock), l->m_ucDiv[4], l->m_ucDiv[5]);
}

CZVMDIdxParcel* CZVMDFrame::LoadIndex(const CZVDBID& key, CZVMDIdxBlock* block)
{
    if (!block || key.m_cRow < 0 || key.m_cRow >= m_aLayers.GetSize())
        return nullptr;
    const CZVMDLayer* l = m_aLayers[key.m_cRow];
    return LoadCells<CZVMDIdxParcel>(key, 3, block->GetAt(key.m_nParcel), l->m_ucDiv[6], l->m_ucDiv[7]);
}

int CZVMDFrame::LoadEntiy(CZVDBID* key, CZVMDIdxParcel* parcel, CZVDBEntiy*& entity, int presenceOnly)
{
    entity = nullptr;
    if (!key || !parcel || m_strName.IsEmpty() || !m_file.IsOpened() || key->m_cRow < 0 ||
        key->m_cRow >= m_aLayers.GetSize() || !m_pBuffer)
        return 0;
    const uint32_t* entry = parcel->GetAt(key->m_nEntity);
    if (!entry || *entry == NO_DATA)
        return 0;
    // Both cases answer from the parcel entry alone, so presenceOnly reports a tile without
    // testing its head or body.
    if (*entry == 0 || presenceOnly) {
        CZVDBEntiy* e = VNew<CZVDBEntiy>();
        if (!e)
            return 0;
        e->SetID(*key);
        if (*entry == 0)
            e->m_ulStateA = 1;  // the tile exists and is empty
        else
            e->m_ulStateB = 1;  // present, not decoded
        entity = e;
        return 1;
    }
    uint32_t offset = *entry;
    // Ensures that avail is at least ENTITY_HEAD, so the subtraction in the body check cannot
    // wrap.
    if ((int64_t)offset + ENTITY_HEAD > m_nFileLength)
        return 0;
    uint32_t avail = (uint32_t)(m_nFileLength - (int64_t)offset);
    // Near the end of the file only the head is read first. With 20000 bytes left and a body of
    // 5000, 16 bytes are read, then 5016 from the same offset.
    uint32_t first = avail >= (uint32_t)ENTITY_READ ? (uint32_t)ENTITY_READ : (uint32_t)ENTITY_HEAD;
    char* buf = m_pBuffer->Allocate(first);
    if (!buf || !ReadAt(offset, buf, first))
        return 0;
    const unsigned char* h = (const unsigned char*)buf;
    uint32_t mark = VGetLE32(h + 4), raw = VGetLE32(h + 8), stored = VGetLE32(h + 12);
    // A stored length of 0 means a plain body of raw bytes; otherwise it is the length of a zlib
    // stream, which must be shorter than raw.
    if (mark != 1000 || raw == 0 || raw > (uint32_t)MAX_RAW_BYTES || (stored != 0 && stored >= raw))
        return 0;
    uint32_t body = stored ? stored : raw;
    if (body > avail - ENTITY_HEAD)
        return 0;  // the record would run past the end of the file
    if (ENTITY_HEAD + body > first) {
        buf = m_pBuffer->Allocate(ENTITY_HEAD + body);
        if (!buf || !ReadAt(offset, buf, ENTITY_HEAD + body))
            return 0;
    }
    const char* bytes = buf + ENTITY_HEAD;
    std::vector<char> plain;
    if (stored) {
        plain.resize(raw);
        uLongf out = raw;
        // out goes in as the room in plain and comes back as the bytes written, so a stream that
        // unpacks to less than raw is refused too.
        if (uncompress((Bytef*)plain.data(), &out, (const Bytef*)bytes, stored) != Z_OK || out != raw)
            return 0;
        bytes = plain.data();
    }
    CZVDBEntiy* e = CZVDBEntiy::NewFor(bytes, raw);
    if (!e)
        return 0;
    e->SetID(*key);
    if (e->Read(bytes, raw) != raw) {
        VDelete(e);
        return 0;
    }
    m_ulSaveFlax += body;
    if (CSysConfigMan* s = Settings())
        s->SetSaveFlax(m_ulSaveFlax);
    entity = e;
    return 1;
}

CZVDBEntiy* CZVMDFrame::Query(const CVString& name, int kind, unsigned short level, const CVRect* rect,
                              int presenceOnly)
{
    if (name.IsEmpty() || !LoadStorage(name, kind))
        return nullptr;
    CZVDBIDArray ids;
    if (!LoadIDTab(level, rect, ids, 2) || ids.GetSize() != 1)
        return nullptr;
    CZVDBID key = ids[0];
    // The cache is asked from the deepest level up, so a cached parcel needs no index read. A
    // parent that fails to load is null, and the LoadIndex and LoadEntiy calls below turn that
    // into a failed query.
    CZVMDIdxParcel* parcel = static_cast<CZVMDIdxParcel*>(m_cache.Query(IndexKey(key, 3)));
    if (!parcel) {
        CZVMDIdxBlock* block = static_cast<CZVMDIdxBlock*>(m_cache.Query(IndexKey(key, 2)));
        if (!block) {
            CZVMDIdxBlockSet* set = static_cast<CZVMDIdxBlockSet*>(m_cache.Query(IndexKey(key, 1)));
            if (!set)
                set = LoadIndex(key);
            block = LoadIndex(key, set);
        }
        parcel = LoadIndex(key, block);
    }
    CZVDBEntiy* entity = nullptr;
    CZVDBID entityKey = IndexKey(key, 4);
    if (!LoadEntiy(&entityKey, parcel, entity, presenceOnly))
        return nullptr;
    return entity;
}
