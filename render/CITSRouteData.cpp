/*
 * Turns the line elements of a car route into vertices, indices and draw keys. CalculateLine walks
 * the elements once: a piece without an image goes straight to the flat builder, while a piece
 * with one adds its points to a Joined polyline. That polyline is built after the loop and only
 * then fills the ranges of the keys already added. Each rebuild first gives back the texture names
 * the previous build registered, because keys and elements carry those names from one build to the
 * next.
 */
#include "CITSRouteData.h"

#include <math.h>

#include <vector>

#include "CBaseLayer.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"

namespace {

// Points of one joined ribbon chunk: 4 vertices a point less 4, plus the origin entry, stay
// below the 16-bit index limit.
const int kJoinedChunkPoints = 16000;
// Joined::Build counts a shorter segment as this long, to keep its running length in step with the
// builder's.
const double kMinSegment = 1e-5;  // the ribbon builder's shortest segment

CMapResMan* ResMan()
{
    CVMainGlobalMan* global = GetGlobalMan();
    return global ? global->m_pMapResMan : nullptr;
}

}  // namespace

// The joined polyline of the textured pieces, with the key that owns each point, and its build.
// Of a ribbon over points 0..N-1, the quad of the segment ending at point g belongs to the owner
// of g and the join quad at inner point g to the owner of g + 1: the pieces' ranges follow one
// another in point order.
class CITSRouteData::Joined {
public:
    bool Empty() const { return m_pts.empty(); }
    // Call only when Empty() is false, since back() of an empty vector is undefined.
    const _VPoint3& Last() const { return m_pts.back(); }
    void Add(const _VPoint3& p, int key)
    {
        m_pts.push_back(p);
        m_owner.push_back(key);
    }

    void Build(CITSRouteData& d, float repeat, float halfWidth)
    {
        const int n = (int)m_pts.size();
        double along = 0;  // map units of the route before the chunk
        for (int c0 = 0; c0 + 1 < n;) {
            // Neighbouring chunks share a point, so no segment is lost at a cut. 20000 points give
            // points 0 to 15999, then 15999 to 19999, which is 4001 points.
            const int c1 = c0 + kJoinedChunkPoints - 1 < n - 1 ? c0 + kJoinedChunkPoints - 1 : n - 1;
            const int q = c1 - c0 + 1;
            const _VPoint3& o = m_pts[c0];
            std::vector<_VPoint3> rel(q);
            for (int k = 0; k < q; ++k) {
                // Points are taken relative to the chunk's first point, which tagChunk records.
                // The subtraction runs in 64 bits because the difference of two 32-bit coordinates
                // can overflow 32.
                rel[k].x = (int32_t)((int64_t)m_pts[c0 + k].x - o.x);
                rel[k].y = (int32_t)((int64_t)m_pts[c0 + k].y - o.y);
                rel[k].z = m_pts[c0 + k].z;
            }
            VRibbonVertices v;
            VRibbonTexCoords t;
            VRibbonIndices idx;
            if (!CreatePolyLineTextrueFixedListS(v, t, idx, rel.data(), (unsigned)q, repeat, halfWidth))
                return;
            // The texture runs on from where the chunk before stopped.
            const float shift = repeat > 0 ? (float)(along / repeat) : 0.0f;
            // Starting at 3 and stepping by 2 leaves the first pair as it is and shifts only the T
            // values after it. With 160 map units before the chunk and a repeat of 64, each gets
            // 2.5 added.
            for (int k = 3; k < t.GetSize(); k += 2)
                t[k] += shift;
            // Both are read before the appends, so they mark where this chunk begins in the shared
            // arrays.
            const int32_t base = d.m_arrVertices.GetSize();
            const int32_t start = d.m_arrIndices.GetSize();
            CExtensionData::tagChunk chunk = {base, o.x, o.y};
            d.m_arrChunks.Add(chunk);
            d.m_arrVertices.Append(v.GetData(), (unsigned)v.GetSize());
            d.m_arrTexCoords.Append(t.GetData(), (unsigned)t.GetSize());
            d.m_arrIndices.Append(idx.GetData(), (unsigned)idx.GetSize());
            // Walk the blocks of six indices in order and give each to its owner's range.
            int32_t at = start;
            int owner = -1;
            int32_t ownerStart = start;
            auto take = [&](int key) {
                // A change of owner closes the run so far. The first call finds owner -1, which
                // Close ignores.
                if (key != owner) {
                    Close(d, owner, ownerStart, at - ownerStart, base);
                    owner = key;
                    ownerStart = at;
                }
                at += 6;
            };
            // q points give q - 1 segment quads and q - 2 join quads. Four points owned A, A, B, B
            // yield the blocks A, B, B, B, B, so A gets 6 indices and B gets 24.
            for (int k = 1; k < q; ++k) {
                take(m_owner[c0 + k]);
                if (k < q - 1)
                    take(m_owner[c0 + k + 1]);
            }
            // The last run has no later owner to close it.
            Close(d, owner, ownerStart, at - ownerStart, base);
            for (int k = c0; k < c1; ++k) {
                const double dx = (double)m_pts[k + 1].x - m_pts[k].x, dy = (double)m_pts[k + 1].y - m_pts[k].y;
                const double len = sqrt(dx * dx + dy * dy);
                along += len < kMinSegment ? kMinSegment : len;
            }
            c0 = c1;
        }
    }

private:
    // The first range of a key fills its draw key; later ones (a later chunk) are spill keys.
    static void Close(CITSRouteData& d, int key, int32_t start, int32_t count, int32_t base)
    {
        if (key < 0 || count <= 0)
            return;
        tagDrawKey& k = d.m_arrDrawKeys[key];
        if (k.nCount == 0) {
            k.nStart = start;
            k.nCount = count;
            k.nBase = base;
            return;
        }
        // The copy keeps the colour and texture names of the first range. The ordinal in nStyleId
        // leads from the spill key back to its element.
        tagDrawKey spill = k;
        spill.nStart = start;
        spill.nCount = count;
        spill.nBase = base;
        spill.nStyleId = key;
        d.m_arrSpillKeys.Add(spill);
    }

    // Parallel to m_owner: entry k there is the ordinal of the draw key that added point k.
    std::vector<_VPoint3> m_pts;
    std::vector<int> m_owner;
};

CITSRouteData::~CITSRouteData()
{
    // Needed here as well as in the base: once the base destructor runs, a virtual call no longer
    // reaches this class, and the line names would stay registered.
    Release();
}

void CITSRouteData::ReleaseLineNames()
{
    // Spill keys are not walked. They hold copies of names registered once for the draw key, and
    // releasing those too would give back more than was taken.
    for (int k = 0; k < m_arrDrawKeys.GetSize() && m_pOwner; ++k) {
        tagDrawKey& key = m_arrDrawKeys[k];
        if (!key.strTextrue.IsEmpty())
            m_pOwner->ReleaseTextrueFromGroup(key.strTextrue);
        if (!key.strFocusTextrue.IsEmpty())
            m_pOwner->ReleaseTextrueFromGroup(key.strFocusTextrue);
    }
    // With the keys gone, a second call has nothing to give back, so Release may run repeatedly.
    m_arrDrawKeys.SetSize(0);
    for (int i = 0; i < m_data3D.arrElements.GetSize(); ++i) {
        CGeoElement3D& e = m_data3D.arrElements[i];
        if (e.m_attr.m_nKind == 2) {
            e.m_attr.m_strName.Empty();
            e.m_attr.m_strMiddleName.Empty();
        }
    }
}

void CITSRouteData::Release()
{
    ReleaseLineNames();
    m_arrKeyElement.SetSize(0);
    m_fRepeat = 0;
    m_fHalfWidth = 0;
    CExtensionData::Release();
}

void CITSRouteData::CalculateLine(CMapStatus& status)
{
    ReleaseLineNames();
    m_arrKeyElement.SetSize(0);
    const int32_t level = FillElements(status);
    m_nLevel = level;
    // The factor from style pixels to map units, 1 at level 18 and 4 at level 16, where a weight
    // of 10 becomes 40.
    const double s = pow(2.0, 18.0 - (double)level);
    CMapResMan* res = ResMan();
    Builder flat(*this);
    Joined joined;
    float repeat = 0, width = 0;
    bool complete = true;
    for (int i = 0; i < m_data3D.arrElements.GetSize() && complete; ++i) {
        CGeoElement3D& d = m_data3D.arrElements[i];
        if (d.m_attr.m_nKind != 2)
            continue;
        tagLineStyle* style = res ? res->GetLineDrawParam(d.m_attr.m_nIconStyle) : nullptr;
        if (!style) {
            complete = false;
            break;
        }
        width = (float)((double)style->nWeight * s);
        const int ordinal = m_arrDrawKeys.GetSize();
        if (style->nDashStyle == 0) {
            flat.BeginLine(ordinal, style->nColor, width);
            for (int p = 0; p < d.m_geo.GetPartSize(); ++p)
                if (CVPoint3Array* part = d.m_geo.GetPart(p))
                    flat.AddPart(*part);
            flat.EndLine();
            // Entries must stay in step with the draw keys, because the focus drawing finds a
            // key's element by the key's ordinal.
            m_arrKeyElement.Add(i);
            continue;
        }
        tagDrawKey key;
        key.SetColour(style->nColor);
        key.nStart = m_arrIndices.GetSize();
        // A zero count marks the range as unfilled. Close sets start, count and base once the
        // joined ribbon has been written.
        key.nCount = 0;
        key.nBase = m_arrVertices.GetSize();
        tagMapDisIconStyle* image = res->GetPointDrawParam(style->nDashStyle);
        tagImageTextrueRes* imageRec = nullptr;
        if (image && m_pOwner)
            imageRec = m_pOwner->AddTextrueToGroup(image->strName, image, nullptr);
        tagLineStyle* focusStyle = res->GetLineDrawParam(d.m_attr.m_nSecondIconStyle);
        if (!focusStyle) {
            // No key holds this name yet, so ReleaseLineNames could not give it back later; it has
            // to be undone here.
            if (imageRec)
                m_pOwner->ReleaseTextrueFromGroup(image->strName);
            complete = false;
            break;
        }
        tagMapDisIconStyle* focusImage = focusStyle->nDashStyle ? res->GetPointDrawParam(focusStyle->nDashStyle) : nullptr;
        if (focusImage && m_pOwner && m_pOwner->AddTextrueToGroup(focusImage->strName, focusImage, nullptr)) {
            key.strFocusTextrue = focusImage->strName;
            d.m_attr.m_strMiddleName = focusImage->strName;
        }
        // Without a record the piece adds no points, but its key is still added with count 0, so
        // later ordinals keep matching their elements.
        if (imageRec) {
            key.strTextrue = image->strName;
            d.m_attr.m_strName = image->strName;
            uint32_t height = 0;
            {
                // The GL thread rewrites the record's sizes when it makes the texture.
                CVMutexHold hold(m_pOwner->m_groupLock);
                height = imageRec->nHeight;
            }
            repeat = (float)((double)height * s);
            for (int p = 0; p < d.m_geo.GetPartSize(); ++p) {
                CVPoint3Array* part = d.m_geo.GetPart(p);
                if (!part || part->GetSize() == 0)
                    continue;
                int from = 0;
                // A piece that starts where the last one ended skips the shared point, which would
                // otherwise make a zero-length segment. A piece that starts elsewhere is bridged
                // by a segment of its own.
                if (!joined.Empty() && (*part)[0].x == joined.Last().x && (*part)[0].y == joined.Last().y)
                    from = 1;
                for (int k = from; k < part->GetSize(); ++k)
                    joined.Add((*part)[k], ordinal);
            }
        }
        m_arrDrawKeys.Add(key);
        m_arrKeyElement.Add(i);
    }
    flat.Finish();
    // After a break the joined ribbon is not built: textured keys keep count 0 and draw nothing,
    // while flat ribbons already written stay.
    if (!complete)
        return;
    m_fRepeat = repeat;
    m_fHalfWidth = width;
    joined.Build(*this, repeat, width);
}
