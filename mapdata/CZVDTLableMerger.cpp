/*
 * Collects road-name parts tile by tile, links those that continue one another and builds one
 * label per chain. AddBArcLable fills the next free slot of the inline record array and hands it
 * to the table of its style, whose Add sets the neighbour pointers. GetMArcLable then starts at
 * each record without a predecessor and follows m_pNext. The tables hold pointers into the record
 * array, so Release resets both together, and it has to run before the parts of a new query are
 * added.
 */
#include "CZVDTLableMerger.h"

#include "CZVDBEntiy.h"
#include "CZVDBGeoBArcLable.h"

CZVDTLableRecord::CZVDTLableRecord()
    : m_ulComputed(0), m_ulStyle(0), m_pName(nullptr), m_pID(nullptr), m_pPart(nullptr), m_pPrev(nullptr),
      m_pNext(nullptr)
{
}

void CZVDTLableRecord::Intance()
{
    // A part with fewer than two points has no separate ends; it stays uncomputed and its points
    // keep their initial values.
    if (m_ulComputed || !m_pPart || !m_pID || m_pPart->GetCount() < 2)
        return;
    const _VPointS3* p = m_pPart->GetData();
    const _VPointS3& last = p[m_pPart->GetCount() - 1];
    // Tile coordinates of different tiles cannot be compared, so both ends are converted to map
    // coordinates with the key of the part's own tile.
    ZVTileToMap(*m_pID, (uint16_t)p[0].x, (uint16_t)p[0].y, m_ptStart.x, m_ptStart.y);
    ZVTileToMap(*m_pID, (uint16_t)last.x, (uint16_t)last.y, m_ptEnd.x, m_ptEnd.y);
    m_ulComputed = 1;
}

const CVPoint& CZVDTLableRecord::GetStart()
{
    Intance();
    return m_ptStart;
}

const CVPoint& CZVDTLableRecord::GetEnd()
{
    Intance();
    return m_ptEnd;
}

int ZVSameName(const unsigned short* a, const unsigned short* b)
{
    for (int i = 0; i < ZVDB_NAME_UNITS; ++i) {
        // The difference test comes before the terminator test, so a zero seen below is known to
        // be in both names. "AB" against "ABC" differs at index 2, and units behind a shared
        // terminator are ignored.
        if (a[i] != b[i])
            return 0;
        if (a[i] == 0)
            return 1;
    }
    return 1;
}

CZVDTLableTable::CZVDTLableTable() : m_ulStyle(0) {}

CZVDTLableTable::CZVDTLableTable(const CZVDTLableTable& o) : m_ulStyle(o.m_ulStyle) { m_arRecords.Copy(o.m_arRecords); }

CZVDTLableTable& CZVDTLableTable::operator=(const CZVDTLableTable& o)
{
    m_ulStyle = o.m_ulStyle;
    m_arRecords.Copy(o.m_arRecords);
    return *this;
}

CZVDTLableTable::~CZVDTLableTable() {}

int CZVDTLableTable::Add(CZVDTLableRecord* rec)
{
    if (!rec)
        return 0;
    // The scan goes on after a link because another record may meet the other end, which lets a
    // new part join two chains into one.
    for (int i = 0; i < m_arRecords.GetSize(); ++i) {
        CZVDTLableRecord* r = m_arRecords[i];
        if (!r || !ZVSameName(r->m_pName, rec->m_pName))
            continue;
        bool linkedHere = false;
        // With r running from (10,0) to (20,0) and rec from (0,0) to (10,0), rec becomes the
        // predecessor of r. An end that already has a neighbour is never relinked, so at a
        // junction the first match wins.
        if (!r->m_pPrev && !rec->m_pNext && r->GetStart() == rec->GetEnd()) {
            rec->m_pNext = r;
            r->m_pPrev = rec;
            linkedHere = true;
        }
        if (!r->m_pNext && !rec->m_pPrev && r->GetEnd() == rec->GetStart()) {
            // Both ends of rec meet r. A second link would close the pair into a ring without a
            // head, and GetMArcLable would then make no label for it.
            if (linkedHere)
                break;
            r->m_pNext = rec;
            rec->m_pPrev = r;
        }
    }
    m_arRecords.Add(rec);
    return 1;
}

CZVDTLableMerger::CZVDTLableMerger() : m_nCount(0), m_pLabels(nullptr) {}

CZVDTLableMerger::~CZVDTLableMerger() { Release(); }

int CZVDTLableMerger::Init()
{
    Release();
    return 1;
}

void CZVDTLableMerger::Release()
{
    // The tables go first because they point at the records reset below. Only slots below m_nCount
    // were handed out, so the rest need no reset.
    m_arTables.RemoveAll();
    if (m_nCount > 0) {
        for (int i = 0; i < m_nCount; ++i)
            m_records[i] = CZVDTLableRecord();
        m_nCount = 0;
    }
    VDelete(m_pLabels);
    m_pLabels = nullptr;
}

int CZVDTLableMerger::AddBArcLable(CZVDBID* key, CZVDBGeoLayer* layer, CZVDBBuffer&)
{
    if (!key || !layer)
        return 0;
    const uint8_t bit = CZVDBEntiy::LevelBit(*key);
    CZVDBGeoObjSetList& sets = layer->GetData();
    for (int s = 0; s < sets.GetSize(); ++s) {
        CZVDBGeoObjSet* set = sets[s];
        if (!set || set->GetType() != ZVDB_GEO_BARCLABLE)
            continue;
        CZVDBGeoObjList& labels = set->GetData();
        for (int l = 0; l < labels.GetSize(); ++l) {
            CZVDBGeoBArcLable* label = static_cast<CZVDBGeoBArcLable*>(labels[l]);
            // A label takes part only if its mask has the bit for the level of this tile's key.
            if (!label || !(label->m_ucLevelMask & bit))
                continue;
            for (int p = 0; p < label->GetPartCount(); ++p) {
                // When the array is full the remaining parts are dropped. The answer can be 1
                // because 800 stored records imply at least one table.
                if (m_nCount >= MAX_RECORDS)
                    return 1;
                CZVDTLableRecord* rec = &m_records[m_nCount];
                *rec = CZVDTLableRecord();
                rec->m_ulStyle = set->GetStyle();
                rec->m_pName = label->m_szName;
                rec->m_pID = key;
                rec->m_pPart = label->GetPart(p);
                CZVDTLableTable* table = nullptr;
                for (int t = 0; t < m_arTables.GetSize() && !table; ++t)
                    if (m_arTables[t].m_ulStyle == rec->m_ulStyle)
                        table = &m_arTables[t];
                if (table) {
                    table->Add(rec);
                } else {
                    // The first record of a style has nothing to link with, so it is put into the
                    // list directly without Add.
                    CZVDTLableTable fresh;
                    fresh.m_ulStyle = rec->m_ulStyle;
                    fresh.m_arRecords.Add(rec);
                    m_arTables.Add(fresh);
                }
                ++m_nCount;
            }
        }
    }
    return m_arTables.GetSize() > 0;
}

int CZVDTLableMerger::GetMArcLable(CZVDBEntiy* entity, CZVDBBuffer& scratch)
{
    if (!entity)
        return 0;
    const int tolerance = CZVDBEntiy::Tolerance(entity->GetID());
    CZVDBGeoLayer empty;
    empty.SetType(ZVDB_GEO_MARCLABLE);
    if (!entity->Add(empty))
        return 0;
    // The labels must be attached to the layer held by the entity, so it is fetched back as the
    // last one and the local layer is not used further.
    CZVDBGeoLayer* layer = entity->GetData()[entity->GetSize() - 1];

    // Counting the heads first gives the exact block size: chains A-B-C and D have the heads A and
    // D, so two labels. The block must not move later, since the layer is given pointers into it.
    uint32_t heads = 0;
    for (int t = 0; t < m_arTables.GetSize(); ++t)
        for (int r = 0; r < m_arTables[t].m_arRecords.GetSize(); ++r)
            heads += m_arTables[t].m_arRecords[r]->m_pPrev == nullptr;
    if (heads == 0)
        return 0;
    VDelete(m_pLabels);
    m_pLabels = VNewArray<CZVDBGeoMArcLable>(heads);
    if (!m_pLabels)
        return 0;
    uint32_t made = 0;
    for (int t = 0; t < m_arTables.GetSize(); ++t) {
        CZVDTLableTable& table = m_arTables[t];
        for (int r = 0; r < table.m_arRecords.GetSize(); ++r) {
            CZVDTLableRecord* head = table.m_arRecords[r];
            if (head->m_pPrev)
                continue;
            CZVDBGeoMArcLable* label = &m_pLabels[made++];
            label->Init();
            label->SetName(head->m_pName, 46);
            label->Append(head->m_pID, head->m_pPart);
            int appended = 0;
            // The head counts as one part, so at most 257 followers are appended to reach the
            // limit of 258.
            for (CZVDTLableRecord* next = head->m_pNext; next && next != head && appended < MAX_CHAIN - 1;
                 next = next->m_pNext, ++appended)
                label->Append(next->m_pID, next->m_pPart);
            label->Serial();
            if (tolerance > 1)
                label->Rare(tolerance, &scratch);
            layer->Attach(ZVDB_GEO_MARCLABLE, table.m_ulStyle, label);
        }
    }
    return 1;
}
