/*
 * Turns a layer's elements into what the GL thread draws: simplified 3D elements, and the lines as
 * triangle ribbons in shared arrays. SetData copies the elements, ranks their points and builds
 * for the current level; after a level change CalculateLine runs again on the kept copy and ranks.
 * The Builder gathers ribbons in scratch arrays and appends them as one chunk when no more points
 * fit. Keys hold offsets into the shared arrays, so keys, chunks and arrays are emptied and
 * refilled together.
 */
#include "CExtensionData.h"

#include <math.h>

#include "CBaseLayer.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "GeoUtil.h"
#include "ZGLRibbon.h"

namespace {

const int kChunkVertices = 65536;
// What one more ribbon point may add at most (two pairs), and the ends, caps and origin entry.
const int kVerticesPerPoint = 4;
const int kRibbonExtra = 9;
// The scratch arrays of a chunk grow in large steps: grown 1024 places at a time, a chunk of tens of
// thousands of vertices would be copied over and over while it fills.
const int kScratchGrowBy = 16384;

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

}  // namespace

// Halves go away from zero on both sides: 14.5 gives 15, 14.4 gives 14 and -2.5 gives -3.
int32_t ExtRoundLevel(float level)
{
    return (int32_t)(level < 0 ? -floor(-(double)level + 0.5) : floor((double)level + 0.5));
}

CExtensionData::Builder::Builder(CExtensionData& d) : m_d(d)
{
    m_v.SetSize(0, kScratchGrowBy);
    m_t.SetSize(0, 2 * kScratchGrowBy);
    m_i.SetSize(0, 2 * kScratchGrowBy);
}

void CExtensionData::Builder::BeginLine(int ordinal, uint32_t colour, float width)
{
    m_ordinal = ordinal;
    m_colour = colour;
    m_width = width;
    m_firstPiece = true;
    BeginPiece();
}

void CExtensionData::Builder::AddPart(const CVPoint3Array& pts)
{
    const int n = pts.GetSize();
    int pos = 0;
    while (n - pos >= 2) {
        // The origin may change only while the scratch chunk is empty, because the vertices
        // already in it are measured from the old one.
        if (m_v.GetSize() == 0) {
            m_ox = pts[pos].x;
            m_oy = pts[pos].y;
        }
        // An empty chunk has room for (65536 - 9) / 4 = 16381 points. A part of 20000 points thus
        // becomes one piece with points 0 to 16380 and a second with points 16380 to 19999.
        const int room = (kChunkVertices - kRibbonExtra - m_v.GetSize()) / kVerticesPerPoint;
        const int take = n - pos < room ? n - pos : room;
        // One point makes no ribbon, so the same points are tried again in a new chunk, where the
        // room is always enough.
        if (take < 2) {
            CutChunk();
            continue;
        }
        m_rel.SetSize(take, 1024);
        for (int k = 0; k < take; ++k) {
            const _VPoint3& p = pts[pos + k];
            m_rel[k].x = (int32_t)((int64_t)p.x - m_ox);
            m_rel[k].y = (int32_t)((int64_t)p.y - m_oy);
            m_rel[k].z = p.z;
        }
        ZGLCreatePolyLineCropFixedList(m_v, m_t, m_i, m_rel.GetData(), (unsigned)take, m_colour, m_width, 1);
        if (take == n - pos)
            break;
        // The rest continues in a new chunk from the point where this piece ended.
        CutChunk();
        // Steps back one point, so that the next piece starts where this one ended and the line
        // shows no gap.
        pos += take - 1;
    }
}

void CExtensionData::Builder::BeginPiece()
{
    // The start counts the scratch indices as if they were already appended: 300 stored and 60 in
    // scratch give 360. The base counts stored vertices only, since the scratch chunk will begin
    // right there.
    m_pieceStart = m_d.m_arrIndices.GetSize() + m_i.GetSize();
    m_pieceBase = m_d.m_arrVertices.GetSize();
}

void CExtensionData::Builder::EndPiece()
{
    tagDrawKey key;
    key.SetColour(m_colour);
    key.nStart = m_pieceStart;
    key.nCount = m_d.m_arrIndices.GetSize() + m_i.GetSize() - m_pieceStart;
    key.nBase = m_pieceBase;
    // The first key is added even with a count of 0, as for a line without geometry or one that
    // met a full chunk, so that key k stays the key of line k.
    if (m_firstPiece) {
        m_d.m_arrDrawKeys.Add(key);
        m_firstPiece = false;
    } else if (key.nCount > 0) {
        key.nStyleId = m_ordinal;
        m_d.m_arrSpillKeys.Add(key);
    }
}

// BeginPiece must follow Flush, because it takes the number of stored vertices as the base of the
// new chunk. Before Flush it would still name the old chunk.
void CExtensionData::Builder::CutChunk()
{
    EndPiece();
    Flush();
    BeginPiece();
}

void CExtensionData::Builder::Flush()
{
    if (m_v.GetSize() == 0)
        return;
    // The base is read before the vertices are appended, so it equals the base BeginPiece gave to
    // the keys of this chunk. FindChunk depends on that match.
    CExtensionData::tagChunk c = {m_d.m_arrVertices.GetSize(), m_ox, m_oy};
    m_d.m_arrChunks.Add(c);
    m_d.m_arrVertices.Append(m_v.GetData(), (unsigned)m_v.GetSize());
    m_d.m_arrTexCoords.Append(m_t.GetData(), (unsigned)m_t.GetSize());
    m_d.m_arrIndices.Append(m_i.GetData(), (unsigned)m_i.GetSize());
    m_v.SetSize(0, kScratchGrowBy);
    m_t.SetSize(0, 2 * kScratchGrowBy);
    m_i.SetSize(0, 2 * kScratchGrowBy);
}

CExtensionData::CExtensionData() : m_rcBound(0, 0, 0, 0), m_nLevel(0)
{
    m_arrVertices.SetSize(0, 1024);
    m_arrTexCoords.SetSize(0, 1024);
    m_arrIndices.SetSize(0, 1024);
}

CExtensionData::~CExtensionData()
{
    Release();
}

const CExtensionData::tagChunk* CExtensionData::FindChunk(int32_t base) const
{
    for (int i = 0; i < m_arrChunks.GetSize(); ++i)
        if (m_arrChunks[i].nBase == base)
            return &m_arrChunks[i];
    return nullptr;
}

// Leaves m_arrRanks alone: the ranks do not depend on the level, and the next rebuild needs them.
void CExtensionData::EmptyRibbons()
{
    m_arrVertices.SetSize(0, 1024);
    m_arrTexCoords.SetSize(0, 1024);
    m_arrIndices.SetSize(0, 1024);
    m_arrDrawKeys.SetSize(0);
    m_arrSpillKeys.SetSize(0);
    m_arrChunks.SetSize(0);
}

// Textures are given back first, because their names are stored in the 3D elements emptied below.
// An empty name means that SetData took no reference for it.
void CExtensionData::Release()
{
    for (int i = 0; i < m_data3D.arrElements.GetSize(); ++i) {
        CGeoElement3D& e = m_data3D.arrElements[i];
        if (e.m_attr.m_nKind != 1 || !m_pOwner)
            continue;
        if (!e.m_strTextrue.IsEmpty())
            m_pOwner->ReleaseTextrueFromGroup(e.m_strTextrue);
        if (!e.m_strFocusTextrue.IsEmpty())
            m_pOwner->ReleaseTextrueFromGroup(e.m_strFocusTextrue);
    }
    for (int i = 0; i < m_arrElements.GetSize(); ++i)
        m_arrElements[i].m_geo.Clean();
    m_arrElements.SetSize(0);
    for (int i = 0; i < m_data3D.arrElements.GetSize(); ++i)
        m_data3D.arrElements[i].m_geo.Clean();
    m_data3D.arrElements.SetSize(0);
    m_data3D.rcBound = CVRect(0, 0, 0, 0);
    m_arrRanks.SetSize(0);
    EmptyRibbons();
    m_nLevel = 0;
}

void CExtensionData::SetData(tagDataset& data, CMapStatus& status)
{
    m_rcBound = data.rcBound;
    m_arrElements.Copy(data.arrElements);
    // Ranks must exist before CalculateLine picks points by them. The texture names come after it,
    // because it creates the 3D elements that hold them.
    RankElements();
    CalculateLine(status);
    CMapResMan* res = ResMan();
    if (!res || !m_pOwner)
        return;
    for (int i = 0; i < m_data3D.arrElements.GetSize(); ++i) {
        CGeoElement3D& e = m_data3D.arrElements[i];
        if (e.m_attr.m_nKind != 1)
            continue;
        const int16_t styles[2] = {e.m_attr.m_nIconStyle, e.m_attr.m_nSecondIconStyle};
        CVString* names[2] = {&e.m_strTextrue, &e.m_strFocusTextrue};
        for (int k = 0; k < 2; ++k) {
            tagMapDisIconStyle* style = res->GetPointDrawParam(styles[k]);
            if (!style || style->strName.IsEmpty())
                continue;
            *names[k] = style->strName;
            m_pOwner->AddTextrueToGroup(*names[k], style, nullptr);
        }
    }
}

void CExtensionData::RankElements()
{
    m_arrRanks.SetSize(0);
    int total = 0;
    for (int i = 0; i < m_arrElements.GetSize(); ++i) {
        const CGeoElement& e = m_arrElements[i];
        if (e.m_attr.m_nKind == 2 || e.m_attr.m_nKind == 3)
            for (int p = 0; p < e.m_geo.GetPartSize(); ++p)
                total += e.m_geo.GetPart(p)->GetSize();
    }
    m_arrRanks.SetSize(total, -1);
    if (m_arrRanks.GetSize() != total) {
        m_arrRanks.SetSize(0);
        return;
    }
    int at = 0;
    CVArray<double, double> ranks;
    for (int i = 0; i < m_arrElements.GetSize(); ++i) {
        const CGeoElement& e = m_arrElements[i];
        if (e.m_attr.m_nKind != 2 && e.m_attr.m_nKind != 3)
            continue;
        for (int p = 0; p < e.m_geo.GetPartSize(); ++p) {
            const CVPointArray& part = *e.m_geo.GetPart(p);
            const int n = part.GetSize();
            // One failed part discards all ranks, since FillElements finds them by counting points
            // and a gap would shift every later part. Parts of 3 and 5 points use places 0 to 2
            // and 3 to 7.
            if (n > 0 && dp_ranks(part, ranks) != n) {
                m_arrRanks.SetSize(0);
                return;
            }
            for (int k = 0; k < n; ++k)
                m_arrRanks[at + k] = ranks[k];
            at += n;
        }
    }
}

namespace {

// smooth_dp over a shape whose points were ranked: the same parts, picked from the ranks.
int SimplifyRanked(const CComplexPt& src, const double* ranks, int level, CComplexPt* out)
{
    if (level < 1 || level > 20)
        return 0;
    for (int p = 0; p < src.GetPartSize(); ++p) {
        const CVPointArray& part = *src.GetPart(p);
        CVArray<_VPoint, _VPoint> simplified;
        smooth_dp_ranked(part, ranks, simplified, level);
        ranks += part.GetSize();
        if (simplified.GetSize() > 0)
            out->AddPart(&simplified);
    }
    return out->GetPartSize();
}

}  // namespace

int32_t CExtensionData::FillElements(CMapStatus& status)
{
    const int count = m_arrElements.GetSize();
    for (int i = 0; i < m_data3D.arrElements.GetSize(); ++i)
        m_data3D.arrElements[i].m_geo.Clean();
    m_data3D.arrElements.SetSize(count);
    const int32_t level = ExtRoundLevel(status.fLevel);
    const double* ranks = m_arrRanks.GetSize() > 0 ? m_arrRanks.GetData() : nullptr;
    for (int i = 0; i < count; ++i) {
        const CGeoElement& e = m_arrElements[i];
        CGeoElement3D& d = m_data3D.arrElements[i];
        if (e.m_attr.m_nKind == 2 || e.m_attr.m_nKind == 3) {
            // The attribute always: a line that simplifies to nothing still owns its key.
            CGeoElement simple;
            simple.m_attr = e.m_attr;
            const int kept = ranks ? SimplifyRanked(e.m_geo, ranks, level, &simple.m_geo)
                                   : smooth_dp(&e.m_geo, level, &simple.m_geo);
            // SimplifyRanked moves only its own copy of the pointer, and not at all for a level
            // outside 1 to 20, so the step to the next element is made here.
            if (ranks)
                for (int p = 0; p < e.m_geo.GetPartSize(); ++p)
                    ranks += e.m_geo.GetPart(p)->GetSize();
            if (kept > 0) {
                simple.m_geo.m_type = e.m_geo.m_type;
                simple.m_geo.m_mbr = e.m_geo.m_mbr;
            }
            d = simple;
        } else {
            d = e;
        }
    }
    EmptyRibbons();
    return level;
}

void CExtensionData::CalculateLine(CMapStatus& status)
{
    const int32_t level = FillElements(status);
    const int count = m_data3D.arrElements.GetSize();
    m_nLevel = level;
    // Map units per unit of line weight: level 16 gives 2^2 = 4, so a weight of 6 becomes a ribbon
    // 24 wide. Drawing scales by the inverse.
    const double s = pow(2.0, 18.0 - (double)level);
    CMapResMan* res = ResMan();
    Builder build(*this);
    int ordinal = 0;
    for (int i = 0; i < count; ++i) {
        CGeoElement3D& d = m_data3D.arrElements[i];
        if (d.m_attr.m_nKind != 2)
            continue;
        tagLineStyle* style = res ? res->GetLineDrawParam(d.m_attr.m_nIconStyle) : nullptr;
        // Stopping, rather than skipping this line, keeps each key at the ordinal of its line; a
        // skipped line would move all later keys down by one.
        if (!style)
            break;
        build.BeginLine(ordinal++, style->nColor, (float)((double)style->nWeight * s));
        for (int p = 0; p < d.m_geo.GetPartSize(); ++p)
            if (CVPoint3Array* part = d.m_geo.GetPart(p))
                build.AddPart(*part);
        build.EndLine();
    }
    // The last chunk is still in scratch, and until it is appended its keys point past the end of
    // the shared arrays.
    build.Finish();
}
