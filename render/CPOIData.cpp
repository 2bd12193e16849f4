/*
 * Chooses which point labels and road names a view shows and where each one sits, keeping them
 * from overlapping. SetData clears a byte mask of the screen, then walks the tiles twice, first
 * for point labels and then for road names. A label is kept when its box is free in the mask, and
 * the box is then reserved, so earlier labels win. Marks are matched with those of the previous
 * data to carry over textures, sides, places and fades. Textures live in the owning layer's group,
 * and Release gives each mark's references back by key.
 */
#include "CPOIData.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "CBaseLayer.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVZGL.h"
#include "CZVDBEntiy.h"
#include "CZVDBEntiySet.h"
#include "CZVDBGeoMArcLable.h"
#include "CZVDBGeoMPointLable.h"
#include "CZVDBGeoObjSet.h"
#include "GDIClip.h"

// One mask for the whole class: a byte for each pixel, row after row, 0 for free and 1 for
// reserved. It holds the reservations of the latest SetData only.
CPOIData::tagLoaderMask CPOIData::m_LoaderMask = {nullptr, 0, 0};

namespace {

// A name field of the tile data, which may fill its units without a terminating zero.
CVString NameOf(const unsigned short* units)
{
    // One unit more than the field, so that a name filling all its units still gets a terminating
    // zero.
    unsigned short buffer[ZVDB_NAME_UNITS + 1];
    int n = 0;
    while (n < ZVDB_NAME_UNITS && units[n])
        buffer[n] = units[n], ++n;
    buffer[n] = 0;
    return CVString(buffer);
}

// A separator in either coordinate marks a gap between two runs of a clipped line; it is not a
// place on the screen and must not be measured or joined to its neighbours.
bool IsBreak(const _VPoint& p)
{
    return p.x == V_RUN_SEPARATOR || p.y == V_RUN_SEPARATOR;
}

int32_t Trunc(double v)
{
    // Written as a negated comparison so that NaN lands here too. Casting a double outside the
    // int32_t range is undefined, so values beyond it are held at the limits.
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return (int32_t)v;
}

// The rectangle rule of the point labels: corner truncated, then the far edges from it.
CVRect Box(float a, float b, float w, float h)
{
    // The far edges start from the truncated corner, not from the exact one: a = 10.7 and w = 5.5
    // give 10 to 15, where truncating 16.2 would give 16.
    const int32_t x0 = Trunc(a), y0 = Trunc(b);
    return CVRect(x0, y0, Trunc((float)x0 + w), Trunc((float)y0 + h));
}

// The screen rectangle within the mask's bytes.
CVRect Clamp(const CVRect& r)
{
    // A rectangle wholly outside comes back with its edges crossed, so callers must test right
    // against left and bottom against top before touching memory.
    const CPOIData::tagLoaderMask& m = CPOIData::m_LoaderMask;
    CVRect c(r.left < 0 ? 0 : r.left, r.top < 0 ? 0 : r.top, r.right > m.nWidth ? m.nWidth : r.right,
             r.bottom > m.nHeight ? m.nHeight : r.bottom);
    return c;
}

// Angle of (x, y) in radians, 0 up to 2 pi.
double AngleOf(double x, double y, double l)
{
    // Rounding can push the cosine just past 1 or -1, where acos gives NaN. The sign of y then
    // picks the half circle: (0, -1) has acos 90 degrees and becomes 270.
    double c = x / l;
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    const double a = acos(c);
    return y >= 0 ? a : 2 * M_PI - a;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double RoundAway(double v)
{
    return v < 0 ? ceil(v - 0.5) : floor(v + 0.5);
}

// Beyond b seen from a, along x or along y.
bool Beyond(const _VDPoint3& a, const _VDPoint3& b, double x, double y)
{
    // Only distances from a are compared, so a point behind a is not recognised as such; callers
    // pass points reached by walking from a towards b. Passing b on one axis is enough, which also
    // covers segments parallel to an axis.
    return fabs(x - a.x) > fabs(b.x - a.x) || fabs(y - a.y) > fabs(b.y - a.y);
}

// The next vertex after i that differs from it; -1 when none.
int NextDistinct(const _VDPoint3* p, int n, int i)
{
    // Repeated vertices are skipped because a segment of zero length has no direction, and Unit
    // would divide by zero.
    for (int j = i + 1; j < n; ++j)
        if (p[j].x != p[i].x || p[j].y != p[i].y)
            return j;
    return -1;
}

// Precondition: a and b differ. Callers get b from NextDistinct, which ensures it.
void Unit(const _VDPoint3& a, const _VDPoint3& b, double& ux, double& uy)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l = sqrt(dx * dx + dy * dy);
    ux = dx / l;
    uy = dy / l;
}

}  // namespace

// Null without a global manager or a resource manager, as well as when the lookup has no style;
// callers then do without that icon or text.
tagMapDisStyle* CPOIData::Style(uint32_t id, int level, EMAPDISSTYLE kind, int mapStyle)
{
    CVMainGlobalMan* global = GetGlobalMan();
    CMapResMan* res = global ? global->m_pMapResMan : nullptr;
    return res ? res->GetResParam(id, (uint32_t)level, kind, (EMAPSTYLE)mapStyle) : nullptr;
}

float tagLabelFade::Update(uint32_t now)
{
    // Alpha 1 is final and alpha 0 means not started, so storing 0 from outside restarts the fade.
    float a = fAlpha.load(std::memory_order_relaxed);
    if (a == 1.0f)
        return a;
    // The start is set back by 200 ticks, so the first frame already shows 200 / 500 = 0.4 instead
    // of an invisible label, and full strength comes 300 ticks later.
    if (a == 0.0f)
        nStart.store(now - 200u, std::memory_order_relaxed);
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps around.
    const uint32_t elapsed = now - nStart.load(std::memory_order_relaxed);
    a = elapsed > 500 ? 1.0f : (float)(elapsed / 500.0);
    fAlpha.store(a, std::memory_order_relaxed);
    return a;
}

CPOIData::CPOIData() : m_nLevel(0), m_bPartial(false), m_arcMarks(10), m_poiMarks(10) {}

// The shared mask goes with any instance, not just the last one; the next SetData finds no bits
// and allocates them again.
CPOIData::~CPOIData()
{
    Release();
    FreeMask();
}

void CPOIData::FreeMask()
{
    // The sizes are zeroed along with the pointer, so Clamp gives only empty rectangles and
    // SetData sees a mismatch until new bits exist.
    CVMem::Deallocate(m_LoaderMask.pBits);
    m_LoaderMask.pBits = nullptr;
    m_LoaderMask.nWidth = 0;
    m_LoaderMask.nHeight = 0;
}

void CPOIData::DropRef(const CVString& key)
{
    // An empty key means that the mark holds no reference. Code that fails to get a texture must
    // therefore leave or make its key empty, or a reference it never took would be released here.
    if (m_pOwner && !key.IsEmpty()) {
        CVString k(key);
        m_pOwner->ReleaseTextrueFromGroup(k);
    }
}

void CPOIData::Release()
{
    m_nLevel = 0;
    m_bPartial = false;
    // The maps hold bare pointers, so every mark is released and deleted before RemoveAll forgets
    // it. The owner must still be set at this point, since DropRef does nothing without one.
    auto drop = [this](auto* mark) {
        DropRef(mark->strTextKey);
        DropRef(mark->strIconKey);
        VDelete(mark);
    };
    ForEach<sArcMark>(m_arcMarks, drop);
    m_arcMarks.RemoveAll();
    ForEach<sPOIMark>(m_poiMarks, drop);
    m_poiMarks.RemoveAll();
}

// Identifies one label across tiles and across successive data: position 12, 34 with style 5 and
// name Park gives 12_34_5Park. The level is left out on purpose, so a label is recognised after a
// zoom and can keep its side.
CVString CPOIData::PointKey(int32_t x, int32_t y, uint32_t style, const CVString& name)
{
    char head[48];
    // Three ints of up to 11 characters, two underscores and the zero need 36 bytes, so the head
    // always fits.
    snprintf(head, sizeof head, "%d_%d_%d", (int)x, (int)y, (int)style);
    CVString key(head);
    key += name;
    return key;
}

// Names a text texture, so equal names of equal style, level and map style share one. PlaceArc
// uses the same key for its marks, which limits such a road name to one appearance in a view.
CVString CPOIData::TextKey(uint32_t style, int level, int mapStyle, const CVString& name)
{
    char head[48];
    snprintf(head, sizeof head, "%d_%d_%d", (int)style, level, mapStyle);
    CVString key(head);
    key += name;
    return key;
}

int CPOIData::RoundLevel(float level)
{
    // The cast truncates towards zero, so the half is added with the sign of the level: 15.5
    // becomes 16 and 15.4 becomes 15.
    return level >= 0 ? (int)(level + 0.5f) : (int)(level - 0.5f);
}

int CPOIData::Step(float level, uint32_t fontSize)
{
    // One font height in map units: level 16 is 4 metres a pixel, so font size 12 gives 48.
    const double s = pow(2.0, 18.0 - (double)level) * (double)fontSize;
    // A small font at a high level truncates to 0, and a walk by 0 would never end.
    return s < 1.0 ? 1 : Trunc(s);
}

bool CPOIData::Taken(const CVRect& r)
{
    // Rows are searched for the byte 1, so a single reserved pixel rejects the whole rectangle. An
    // area outside the mask has nothing to search and counts as free.
    const CVRect c = Clamp(r);
    for (int32_t y = c.top; y < c.bottom; ++y) {
        const unsigned char* row = m_LoaderMask.pBits + (size_t)y * (size_t)m_LoaderMask.nWidth;
        if (c.right > c.left && memchr(row + c.left, 1, (size_t)(c.right - c.left)))
            return true;
    }
    return false;
}

void CPOIData::Fill(const CVRect& r)
{
    const CVRect c = Clamp(r);
    for (int32_t y = c.top; y < c.bottom; ++y)
        if (c.right > c.left)
            memset(m_LoaderMask.pBits + (size_t)y * (size_t)m_LoaderMask.nWidth + c.left, 1,
                   (size_t)(c.right - c.left));
}

// The partial flags of this object and of prev must be set before the call, because both passes
// read them to decide whether old places are kept. A null set leaves the marks and the mask as
// they are.
void CPOIData::SetData(CPOIData* prev, CZVDBEntiySet* set, CMapStatus& status, EMAPSTYLE mapStyle, int)
{
    if (!set)
        return;
    const int32_t w = status.rcScreen.Width(), h = status.rcScreen.Height();
    // Reallocated only when the screen size changes. If the allocation fails, FreeMask has left
    // the sizes at zero, so the next call tries again.
    if (!m_LoaderMask.pBits || m_LoaderMask.nWidth != w + 1 || m_LoaderMask.nHeight != h + 1) {
        FreeMask();
        unsigned char* bits = (unsigned char*)CVMem::Allocate((size_t)(w + 1) * (size_t)(h + 1));
        if (!bits)
            return;
        m_LoaderMask.pBits = bits;
        m_LoaderMask.nWidth = w + 1;
        m_LoaderMask.nHeight = h + 1;
    }
    // Cleared on every call, since reservations made for another view or another set would block
    // labels here.
    memset(m_LoaderMask.pBits, 0, (size_t)m_LoaderMask.nWidth * (size_t)m_LoaderMask.nHeight);

    // The far band of a tilted map takes no labels. Lowered on a copy: the caller's status goes on
    // to the layers after this one, whose reload checks compare it whole.
    CMapStatus work = status;
    const float pi = 3.14159274f;
    // The cosine ignores the sign of the overlook. With h = 1000, an overlook of -45 gives 1000 *
    // (1 - 0.7071) * 0.5 = 146 rows without labels, and 0 gives none.
    work.rcScreen.top = Trunc((double)h * (1.0 - cos((double)(pi * work.fOverlook / 180.0f))) * 0.5);

    CZVDBEntiyList& entities = set->GetData();
    // Point labels of every tile come before the first road name, so names have to fit into the
    // space that the points leave, whichever tile they come from.
    for (int i = 0; i < entities.GetSize(); ++i)
        if (entities[i])
            CalculatePOI(prev, entities[i], work, mapStyle);
    for (int i = 0; i < entities.GetSize(); ++i)
        if (entities[i])
            CalculateArc(prev, entities[i], work, mapStyle);
}

// Each label takes one of two ways. A mark known from prev at the same rounded level and style
// reuses its textures and fade; any other looks up its styles and asks for textures. Both end in
// POIMask, and a mark that finds no room gives its references back and is deleted.
void CPOIData::CalculatePOI(CPOIData* prev, CZVDBEntiy* entity, CMapStatus& status, EMAPSTYLE mapStyle)
{
    if (!entity || !m_pOwner)
        return;
    CZVDBGeoObjSet** sets = nullptr;
    const int count = entity->GetLabel(ZVDB_GEO_MPOINTLABLE, sets);
    // Styles exist for whole levels, so zooming from 15.6 to 16.2 stays on 16 and keeps the old
    // textures usable.
    const int L = RoundLevel(status.fLevel);
    // Sides chosen while tiles of the view were missing were chosen beside labels that the whole
    // view may not have: once it is there, each label tries its own side first again.
    const bool again = prev && prev->m_bPartial && !m_bPartial;
    for (int s = 0; s < count; ++s) {
        if (!sets || !sets[s])
            continue;
        CZVDBGeoObjList& objs = sets[s]->GetData();
        for (int o = 0; o < objs.GetSize(); ++o) {
            CZVDBGeoMPointLable* label = (CZVDBGeoMPointLable*)objs[o];
            if (!label)
                continue;
            CVPoint screen;
            // The matrices are relative to the centre, so it is subtracted first. The rectangle
            // test uses the lowered top and thereby also drops anchors in the far band.
            if (!CVZGL::World2Screen(label->m_lX - status.ptCenter.x, label->m_lY - status.ptCenter.y, 0, screen.x,
                                     screen.y) ||
                !status.rcScreen.PtInRect(screen))
                continue;
            sPOIMark* mark = VNew<sPOIMark>();
            if (!mark)
                return;
            const CVString name = NameOf(label->GetName());
            CVString key = PointKey(label->m_lX, label->m_lY, label->m_ulStyle, name);
            void* found = nullptr;
            // The same label can arrive more than once; the first one placed stays, and a second
            // would only collide with its reservation.
            if (m_poiMarks.Lookup(key.GetBuffer(), found)) {
                VDelete(mark);
                continue;
            }
            mark->nStyle = label->m_ulStyle;
            mark->pt.x = label->m_lX;
            mark->pt.y = label->m_lY;
            label->GetUID(mark->nUidA, mark->nUidB);
            mark->nLevel = L;
            mark->strName = name;

            // Display classes 6 and 7, and 255 from data without a side, count as automatic: a
            // label with an icon and a name would otherwise never show at all.
            EPOIPOS pos = label->m_ucClass <= POIPOS_AUTO ? (EPOIPOS)label->m_ucClass : POIPOS_AUTO;
            sPOIMark* old = nullptr;
            if (prev) {
                void* v = nullptr;
                if (prev->m_poiMarks.Lookup(key.GetBuffer(), v))
                    old = (sPOIMark*)v;
            }
            if (old && old->nLevel == L && old->nStyle == mark->nStyle) {
                mark->strIconKey = old->strIconKey;
                mark->strTextKey = old->strTextKey;
                mark->strName = old->strName;
                mark->pt = old->pt;
                mark->nUidA = old->nUidA;
                mark->nUidB = old->nUidB;
                mark->ePos = old->ePos;
                mark->fade.CopyFrom(old->fade);
                // Null style and null text ask for a texture that is already there. The new mark
                // takes its own reference, so releasing prev later does not take the texture away
                // from it.
                tagImageTextrueRes* icon =
                    mark->strIconKey.IsEmpty() ? nullptr : m_pOwner->AddTextrueToGroup(mark->strIconKey, nullptr, nullptr);
                tagImageTextrueRes* text =
                    mark->strTextKey.IsEmpty() ? nullptr : m_pOwner->AddTextrueToGroup(mark->strTextKey, nullptr, nullptr);
                // A texture that is gone leaves its key empty, so that no reference is released
                // for it later.
                if (!icon)
                    mark->strIconKey.Empty();
                if (!text)
                    mark->strTextKey.Empty();
                // Normally the old side is tried first, which keeps labels still while the map
                // moves.
                EPOIPOS side = again ? pos : (EPOIPOS)mark->ePos;
                if (!POIMask(screen, side, icon, text, status)) {
                    DropRef(mark->strIconKey);
                    DropRef(mark->strTextKey);
                    VDelete(mark);
                    continue;
                }
                // POIMask may have settled on another side. The label then fades in at its new
                // place rather than jumping there; on an unchanged side the copied fade simply
                // runs on.
                if (side != mark->ePos) {
                    mark->ePos = side;
                    mark->fade.fAlpha.store(0.0f, std::memory_order_relaxed);
                }
                m_poiMarks.SetAt(key.GetBuffer(), mark);
                continue;
            }
            // After a change of level the textures are new, but the old side still goes first, so
            // text does not switch sides on a zoom.
            if (old)
                pos = (EPOIPOS)old->ePos;

            tagImageTextrueRes* icon = nullptr;
            tagImageTextrueRes* text = nullptr;
            tagMapDisStyle* iconStyle = Style(mark->nStyle, L, MAPDIS_POINT, mapStyle);
            // The kind is checked before the cast, because only a point style has the icon's name.
            // That name is also the texture key, so labels with the same icon share one texture.
            if (iconStyle && (iconStyle->nKind == MAPDIS_POINT)) {
                CVString iconName = ((tagMapDisIconStyle*)iconStyle)->strName;
                icon = m_pOwner->AddTextrueToGroup(iconName, iconStyle, nullptr);
                if (icon)
                    mark->strIconKey = iconName;
            }
            if (!mark->strName.IsEmpty()) {
                tagMapDisStyle* textStyle = Style(mark->nStyle, L, MAPDIS_TEXT, mapStyle);
                if (textStyle) {
                    CVString textKey = TextKey(mark->nStyle, L, mapStyle, mark->strName);
                    text = m_pOwner->AddTextrueToGroup(textKey, textStyle, &mark->strName);
                    if (text)
                        mark->strTextKey = textKey;
                }
            }
            mark->ePos = pos;
            if (!POIMask(screen, pos, icon, text, status)) {
                DropRef(mark->strIconKey);
                DropRef(mark->strTextKey);
                VDelete(mark);
                continue;
            }
            // Stored again because POIMask writes the side it really used into pos.
            mark->ePos = pos;
            m_poiMarks.SetAt(key.GetBuffer(), mark);
        }
    }
}

// Returns 1 with the space reserved, or 0 with nothing reserved and pos unchanged, so a caller can
// drop the mark without undoing anything. With only an icon or only a text, the box is centred on
// the point and pos plays no part.
int CPOIData::POIMask(CVPoint& point, EPOIPOS& pos, tagImageTextrueRes* icon, tagImageTextrueRes* text,
                      CMapStatus& status)
{
    if (!icon && !text)
        return 0;
    const float s = CVZGL::Get2DScale(point, status.fOverlook);
    // Rows past the horizon of a steep tilt have no size: nothing is placed there.
    if (!(s > 0.0f))
        return 0;
    // The GL thread rewrites a record's sizes when it creates the texture, under the group lock.
    uint32_t iconW = 0, iconH = 0, textW = 0, textH = 0;
    if (m_pOwner) {
        CVMutexHold hold(m_pOwner->m_groupLock);
        if (icon)
            iconW = icon->nWidth, iconH = icon->nHeight;
        if (text)
            textW = text->nWidth, textH = text->nHeight;
    }
    float iw = 0, ih = 0, q = 0, tw = 0, th = 0;
    if (icon) {
        iw = s * (float)iconW;
        ih = s * (float)iconH;
        // Half the icon's height is the distance from the point to the text on all four sides,
        // sideways as well as up and down.
        q = ih * 0.5f;
    }
    if (text) {
        tw = s * (float)textW;
        th = s * (float)textH;
    }
    const float x = (float)point.x, y = (float)point.y;
    // Mask takes the bounding box of all the corners it gets, so icon and text are tested and
    // reserved as one rectangle, including any space between them.
    auto maskRects = [&](const CVRect& a, const CVRect* b) {
        _VPoint pts[4] = {{a.left, a.top}, {a.right, a.bottom}, {0, 0}, {0, 0}};
        if (b) {
            pts[2] = _VPoint{b->left, b->top};
            pts[3] = _VPoint{b->right, b->bottom};
        }
        return Mask(pts, b ? 4 : 2, status);
    };
    if (!icon)
        return maskRects(Box(x - tw * 0.5f, y - th * 0.5f, tw, th), nullptr);
    const CVRect iconBox = Box(x - iw * 0.5f, y - ih * 0.5f, iw, ih);
    if (!text)
        return maskRects(iconBox, nullptr);
    // A text centred on its icon is drawn over it, and may be far wider: both are reserved, or a
    // neighbour is placed under the text.
    if (pos == POIPOS_CENTER) {
        const CVRect centred = Box(x - tw * 0.5f, y - th * 0.5f, tw, th);
        return maskRects(iconBox, &centred);
    }
    // Indexed by the side's value, so the order must match EPOIPOS. With a 32 by 32 icon at (100,
    // 100), scale 1 and a text of 80 by 20, below is (60, 116) to (140, 136), and the area tested
    // with the icon is (60, 84) to (140, 136).
    const CVRect sides[4] = {
        Box(x - tw * 0.5f, y + q, tw, th),       // below
        Box(x + q, y - th * 0.5f, tw, th),       // right
        Box(x - tw * 0.5f, y - th - q, tw, th),  // above
        Box(x - tw - q, y - th * 0.5f, tw, th),  // left
    };
    // The preferred side only goes first: when it is blocked, the search below still tries the
    // others.
    if (pos <= POIPOS_LEFT && maskRects(iconBox, &sides[pos]))
        return 1;
    if (pos > POIPOS_AUTO)
        return 0;
    static const EPOIPOS order[4] = {POIPOS_BOTTOM, POIPOS_TOP, POIPOS_RIGHT, POIPOS_LEFT};
    for (EPOIPOS side : order)
        if (maskRects(iconBox, &sides[side])) {
            pos = side;
            return 1;
        }
    return 0;
}

int CPOIData::Mask(_VPoint* points, unsigned int count, CMapStatus& status)
{
    if (!points || count == 0 || !m_LoaderMask.pBits)
        return 0;
    // Corners may come in any order and from several boxes; the smallest rectangle around them is
    // what counts.
    CVRect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (unsigned int i = 1; i < count; ++i) {
        if (points[i].x < r.left) r.left = points[i].x;
        if (points[i].y < r.top) r.top = points[i].y;
        if (points[i].x > r.right) r.right = points[i].x;
        if (points[i].y > r.bottom) r.bottom = points[i].y;
    }
    CVRect visible;
    // Only the visible part has to be free, so a point label may be cut by the screen edge, unlike
    // a road name.
    if (!visible.IntersectRect(&r, &status.rcScreen) || visible.IsRectEmpty())
        return 0;
    if (Taken(visible))
        return 0;
    // Tested without the margin but reserved with it, which keeps neighbours at least 4 pixels
    // apart: a label ending at 140 blocks up to 144, and the next may start at 144 but not at 143.
    visible.InflateRect(4, 4);
    CVRect marked;
    if (!marked.IntersectRect(&visible, &status.rcScreen) || marked.IsRectEmpty())
        return 0;
    Fill(marked);
    return 1;
}

// Each road piece is projected, clipped to the screen and handed to PlaceArc. A piece that finds
// no room does not use up the name, so a later piece of the same road may still carry it.
void CPOIData::CalculateArc(CPOIData* prev, CZVDBEntiy* entity, CMapStatus& status, EMAPSTYLE mapStyle)
{
    if (!entity || !m_pOwner)
        return;
    CZVDBGeoObjSet** sets = nullptr;
    const int count = entity->GetLabel(ZVDB_GEO_MARCLABLE, sets);
    const int L = RoundLevel(status.fLevel);
    CVArray<_VPoint3, _VPoint3&> map;
    CVArray<_VPoint, _VPoint&> screen;
    for (int s = 0; s < count; ++s) {
        if (!sets || !sets[s])
            continue;
        // The style belongs to the whole set here, while point labels each carry their own.
        const uint32_t S = sets[s]->GetStyle();
        CZVDBGeoObjList& objs = sets[s]->GetData();
        for (int o = 0; o < objs.GetSize(); ++o) {
            CZVDBGeoMArcLable* label = (CZVDBGeoMArcLable*)objs[o];
            if (!label || label->GetCount() == 0 || !label->GetData())
                continue;
            CVString name = NameOf(label->GetName());
            if (name.IsEmpty())
                continue;
            const int n = label->GetCount();
            map.SetSize(n);
            screen.SetSize(n);
            for (int i = 0; i < n; ++i)
                map[i] = _VPoint3{label->GetData()[i].x, label->GetData()[i].y, 0};
            if (!CVZGL::World2ScreenEx(screen.GetData(), map.GetData(), n, status.ptCenter))
                continue;
            // The clipper allocates the result and this loop frees it on every path. The line may
            // come back in several runs with separators between them, and the far band is already
            // cut off through the lowered top.
            _VPoint* clipped = nullptr;
            const int m = GDIClipPolylineAGG(status.rcScreen, screen.GetData(), &clipped, n);
            if (m < 2) {
                CVMem::Deallocate(clipped);
                continue;
            }
            const int go = PlaceArc(prev, S, L, name, clipped, (unsigned)m, status, mapStyle);
            CVMem::Deallocate(clipped);
            // PlaceArc returns 0 only when it cannot allocate a mark; finding no place returns 1,
            // and the walk goes on.
            if (!go)
                return;
        }
    }
}

// Tries the old place first when it is still valid, then lays the name out anew, either as letters
// along the line or as one icon on it. The mark enters the map only once its space is reserved.
int CPOIData::PlaceArc(CPOIData* prev, uint32_t S, int L, CVString& name, _VPoint* points, unsigned int n,
                       CMapStatus& status, EMAPSTYLE mapStyle)
{
    CVString K = TextKey(S, L, mapStyle, name);
    void* found = nullptr;
    if (m_arcMarks.Lookup(K.GetBuffer(), found))
        return 1;
    sArcMark* mark = VNew<sArcMark>();
    if (!mark)
        return 0;
    mark->strName = name;
    sArcMark* old = nullptr;
    if (prev) {
        void* v = nullptr;
        if (prev->m_arcMarks.Lookup(K.GetBuffer(), v))
            old = (sArcMark*)v;
    }
    // Fetches the old texture by its key and takes a reference for the new mark. Null, for an
    // unknown name or a texture that is gone, leads to a fresh style lookup below.
    tagImageTextrueRes* text = old ? m_pOwner->AddTextrueToGroup(old->strTextKey, nullptr, nullptr) : nullptr;
    tagImageTextrueRes* icon = nullptr;
    // The old place was chosen on the pieces of the road that had arrived then; once the whole
    // view is there the name is laid out again, so the settled place does not depend on the order
    // the tiles came in. One laid out where it already was keeps its fade.
    const bool again = text && prev->m_bPartial && !m_bPartial;
    // Copies keys without taking references: those were taken when the textures were fetched, and
    // the new mark releases each of them once.
    auto takeOver = [&]() {
        mark->strIconKey = old->strIconKey;
        mark->strTextKey = old->strTextKey;
        mark->strName = old->strName;
        mark->ptOrigin = old->ptOrigin;
        mark->nStyle = old->nStyle;
        mark->nFontSize = old->nFontSize;
        mark->fLevel = old->fLevel;
        mark->fade.CopyFrom(old->fade);
        mark->arrPos.SetSize(old->arrPos.GetSize());
        mark->arrAngle.SetSize(old->arrAngle.GetSize());
        for (int i = 0; i < old->arrPos.GetSize(); ++i)
            mark->arrPos[i] = old->arrPos[i];
        for (int i = 0; i < old->arrAngle.GetSize(); ++i)
            mark->arrAngle[i] = old->arrAngle[i];
    };
    // Gives back whatever the mark holds so far; keys not yet filled are empty and are passed
    // over.
    auto drop = [&]() {
        DropRef(mark->strTextKey);
        DropRef(mark->strIconKey);
        VDelete(mark);
        return 1;
    };
    bool haveIcon = false;
    if (text) {
        mark->strTextKey = old->strTextKey;
        if (old->strIconKey.IsEmpty()) {
            // The level must be exactly equal, although the key has only the rounded one: letters
            // are spaced in map units, 48 metres at level 16 with font size 12, and any zoom
            // changes that distance.
            if (old->fLevel == status.fLevel && !again) {
                takeOver();
                if (ArcMask(mark, status)) {
                    m_arcMarks.SetAt(K.GetBuffer(), mark);
                    return 1;
                }
                // Undoes the copied layout. The road may get an icon further down, and letters
                // left in the arrays would then belong to no layout.
                mark->arrPos.SetSize(0);
                mark->arrAngle.SetSize(0);
                mark->strIconKey.Empty();
            }
        } else {
            icon = m_pOwner->AddTextrueToGroup(old->strIconKey, nullptr, nullptr);
            if (icon)
                mark->strIconKey = old->strIconKey;
            if (icon && old->fLevel == status.fLevel && !again) {
                CVPoint pt;
                EPOIPOS pos = POIPOS_AUTO;
                // An icon mark is just an anchor on the map, so it is projected into the new view
                // and only its box is tested again.
                if (CVZGL::World2Screen(old->ptOrigin.x - status.ptCenter.x, old->ptOrigin.y - status.ptCenter.y, 0,
                                        pt.x, pt.y) &&
                    POIMask(pt, pos, icon, nullptr, status)) {
                    takeOver();
                    m_arcMarks.SetAt(K.GetBuffer(), mark);
                    return 1;
                }
            }
            haveIcon = icon != nullptr;
        }
        mark->nStyle = old->nStyle;
        mark->nFontSize = old->nFontSize;
        mark->fLevel = status.fLevel;
    } else {
        tagMapDisStyle* textStyle = Style(S, L, MAPDIS_TEXT, mapStyle);
        if (!textStyle)
            return drop();
        text = m_pOwner->AddTextrueToGroup(K, textStyle, &name);
        if (!text)
            return drop();
        mark->strTextKey = K;
        mark->nFontSize = ((tagMapDisTextStyle*)textStyle)->nFontSize;
        mark->nStyle = S;
        mark->fLevel = status.fLevel;
    }
    // Also reached when the old icon's texture is gone or the old mark had none. A road whose
    // style yields an icon is placed as a single spot instead of letter by letter.
    if (!haveIcon) {
        tagMapDisStyle* iconStyle = Style(S, L, MAPDIS_POINT, mapStyle);
        if (iconStyle && iconStyle->nKind == MAPDIS_POINT) {
            CVString iconName = ((tagMapDisIconStyle*)iconStyle)->strName;
            icon = m_pOwner->AddTextrueToGroup(iconName, iconStyle, nullptr);
            if (icon) {
                mark->strIconKey = iconName;
                haveIcon = true;
            }
        }
    }
    const int placed = haveIcon ? CalculateArcPOIMask(mark, icon, points, n, status)
                                : CalculateArcMask(mark, text, points, n, status);
    if (!placed)
        return drop();
    // Both layouts come from the same arithmetic, so an unchanged place compares exactly equal and
    // the name does not blink when the last tiles arrive.
    if (again && SamePlace(*mark, *old))
        mark->fade.CopyFrom(old->fade);
    else
        mark->fade.fAlpha.store(0.0f, std::memory_order_relaxed);
    m_arcMarks.SetAt(K.GetBuffer(), mark);
    return 1;
}

bool CPOIData::SamePlace(const sArcMark& a, const sArcMark& b)
{
    // The sizes are compared first, so the loops below never read past the end of the shorter
    // array.
    if (a.strIconKey.Compare(b.strIconKey) != 0 || a.ptOrigin.x != b.ptOrigin.x || a.ptOrigin.y != b.ptOrigin.y ||
        a.arrPos.GetSize() != b.arrPos.GetSize() || a.arrAngle.GetSize() != b.arrAngle.GetSize())
        return false;
    for (int i = 0; i < a.arrPos.GetSize(); ++i)
        if (a.arrPos[i].x != b.arrPos[i].x || a.arrPos[i].y != b.arrPos[i].y)
            return false;
    for (int i = 0; i < a.arrAngle.GetSize(); ++i)
        if (a.arrAngle[i] != b.arrAngle[i])
            return false;
    return true;
}

int CPOIData::CalculateArcMask(sArcMark* mark, tagImageTextrueRes* text, _VPoint* P, unsigned int n,
                               CMapStatus& status)
{
    if (!mark || !P || !text)
        return 0;
    const int chars = mark->strName.GetLength();
    // Text length in map units, for walking along the road: level 16, font size 12 and 4
    // characters give 4 * 12 * 4 = 192, against 48 pixels on the screen.
    const float Ltext = (float)(pow(2.0, 18.0 - (double)status.fLevel) * (double)mark->nFontSize * chars);
    // The stretch on screen is compared with the text's length on screen, so that the straight
    // stretch is chosen at every level, not only where a map unit is a pixel.
    const double Lpix = (double)mark->nFontSize * chars;
    const unsigned m = n / 2;
    // Close up, a single straight segment near the middle of the road is preferred. Segments are
    // tried outwards from there: 6 points give 2-3, 3-4, 1-2, 4-5, 0-1, and 5-6 is skipped because
    // point 6 does not exist.
    if (status.fLevel > 15.0f && m != 0) {
        for (unsigned i = 0; i < m; ++i) {
            const int tries[2][2] = {{(int)(m - 1 - i), (int)(m - i)}, {(int)(m + i), (int)(m + i + 1)}};
            for (int t = 0; t < 2; ++t) {
                const int a = tries[t][0], b = tries[t][1];
                if (b >= (int)n)
                    continue;
                if (IsBreak(P[a]) || IsBreak(P[b]))
                    continue;
                const double dx = (double)P[b].x - P[a].x, dy = (double)P[b].y - P[a].y;
                if (sqrt(dx * dx + dy * dy) < Lpix)
                    continue;
                _VPoint seg[2] = {P[a], P[b]};
                if (CalculateMask(mark, Ltext, seg, 2, status))
                    return 1;
            }
        }
    }
    // Otherwise the name may bend along a whole run. The pass with i equal to n closes the last
    // run, and each run needs at least three points.
    unsigned start = 0;
    for (unsigned i = 0; i <= n; ++i) {
        if (i == n || IsBreak(P[i])) {
            if (i - start >= 3 && CalculateMask(mark, Ltext, P + start, i - start, status))
                return 1;
            start = i + 1;
        }
    }
    return 0;
}

// Slides a start point along the line in steps of one font height and, from each start, cuts out a
// path as long as the text. The first path whose bends are gentle and whose space is free wins.
int CPOIData::CalculateMask(sArcMark* mark, float textLength, _VPoint* points, unsigned int count,
                            CMapStatus& status)
{
    if (!mark || !points || count < 2)
        return 0;
    const int n = (int)count;
    CVArray<_VDPoint3, _VDPoint3&> world;
    world.SetSize(n);
    // Letters are laid out on the map rather than on the screen, so that they stay with the road
    // when the view moves.
    if (!CVZGL::Screen2WorldExD(world.GetData(), points, n, status.ptCenter))
        return 0;
    const _VDPoint3* V = world.GetData();
    const int chars = mark->strName.GetLength();
    if (chars <= 0)
        return 0;
    const double step = Step(status.fLevel, mark->nFontSize);
    CVArray<_VDPoint3, _VDPoint3&> path;
    double o = 0;
    int i = 0;
    for (;;) {
        const int j = NextDistinct(V, n, i);
        if (j < 0)
            return 0;
        double ux, uy;
        Unit(V[i], V[j], ux, uy);
        const double sx = V[i].x + o * ux, sy = V[i].y + o * uy;
        // Past the segment's end the walk goes on from its far vertex, one step in; the rest of
        // the overshoot is not carried over. The step is at least 1, so the walk ends.
        if (Beyond(V[i], V[j], sx, sy)) {
            i = j;
            if (i >= n - 1)
                return 0;
            o = step;
            continue;
        }
        // The text path from S: every vertex passed, then the end point.
        path.SetSize(0);
        _VDPoint3 S = {sx, sy, 0};
        path.Add(S);
        double R = textLength;
        int a = i, b = j;
        double ex = sx + R * ux, ey = sy + R * uy;
        bool ok = true;
        while (Beyond(V[a], V[b], ex, ey)) {
            _VDPoint3 B = V[b];
            path.Add(B);
            // What lies beyond the vertex is carried into the next segment: a text of 10 with 6
            // left before the bend continues with 4 after it.
            R = sqrt((ex - B.x) * (ex - B.x) + (ey - B.y) * (ey - B.y));
            const int c = NextDistinct(V, n, b);
            // The road ends before the text does. Later starts have even less road ahead, so the
            // whole search stops here.
            if (c < 0) {
                ok = false;
                break;
            }
            double vx, vy;
            Unit(V[b], V[c], vx, vy);
            a = b;
            b = c;
            ex = B.x + R * vx;
            ey = B.y + R * vy;
        }
        if (!ok)
            return 0;
        _VDPoint3 E = {ex, ey, 0};
        path.Add(E);
        // Positions and angles are written even by an attempt that fails; the next attempt
        // overwrites them. The mask is touched only by ArcMask, after the shape has been accepted.
        if (ArcCoorTextrue(mark, path.GetData(), (unsigned)path.GetSize(), chars, textLength / chars) &&
            ArcMask(mark, status))
            return 1;
        o += step;
    }
}

// Places N letters at equal distances along the path Q, each with the direction of its segment.
// Returns 0 when a bend is too sharp, a segment has no length or not all the letters fit.
int CPOIData::ArcCoorTextrue(sArcMark* mark, _VDPoint3* Q, unsigned int m, int N, float span)
{
    if (!Q || !mark || m < 2 || N <= 0)
        return 0;
    mark->arrPos.SetSize(N);
    mark->arrAngle.SetSize(N);
    // Letters are stored as float offsets from this origin. Absolute Mercator metres reach
    // 20037508, where neighbouring floats are 2 apart, too coarse for letters.
    mark->ptOrigin = _VPoint3{Trunc(Q[0].x), Trunc(Q[0].y), 0};
    double dx = Q[1].x - Q[0].x, dy = Q[1].y - Q[0].y;
    double l = sqrt(dx * dx + dy * dy);
    if (l < 0.00001)
        return 0;
    double angle = AngleOf(dx, dy, l);
    // All three are distances along the path: d to the last letter placed, segStart and e to the
    // start and end of the current segment.
    double d = 0, segStart = 0, e = l;
    int c = 0;
    double bx = 0, by = 0;  // segment start relative to Q0
    for (unsigned s = 0;;) {
        const double ux = dx / l, uy = dy / l;
        // A letter may overshoot its segment by half a span before it moves to the next one. With
        // span 48 and a segment of 100, letters stand at 48 and 96; 144 exceeds 124, so that
        // letter goes 44 into the next segment.
        while (c < N && RoundAway(d + span) <= RoundAway(e + span / 2.0)) {
            const double t = d + span - segStart;
            mark->arrPos[c] = _VPointF3{(float)(bx + t * ux), (float)(by + t * uy), 0.0f};
            mark->arrAngle[c] = (float)(angle * 180.0 / M_PI);
            d += span;
            ++c;
        }
        if (++s > m - 2)
            break;
        // The bend at Q[s]: the way back and the way on must be within 15 degrees of a straight line.
        const double px = Q[s - 1].x - Q[s].x, py = Q[s - 1].y - Q[s].y;
        const double pl = sqrt(px * px + py * py);
        dx = Q[s + 1].x - Q[s].x;
        dy = Q[s + 1].y - Q[s].y;
        l = sqrt(dx * dx + dy * dy);
        if (pl < 0.00001 || l < 0.00001)
            return 0;
        const double back = AngleOf(px, py, pl), on = AngleOf(dx, dy, l);
        // Straight on is a difference of 180 degrees, and 165 to 195 pass. Heading east, back is
        // 180: a road going on at 10 gives 170 and passes, one at 20 gives 160 and fails. The
        // range is symmetric, so left and right bends are treated alike.
        const double turn = fabs(on - back);
        if (turn < 2.8797932 || turn > 3.4033921)
            return 0;
        angle = on;
        bx = Q[s].x - Q[0].x;
        by = Q[s].y - Q[0].y;
        segStart = e;
        e += l;
    }
    return c == N;
}

// Tests and reserves one upright box around all the letters, even for a slanted name. Serves both
// fresh layouts and places taken over from the previous data.
int CPOIData::ArcMask(sArcMark* mark, CMapStatus& status)
{
    const int n = mark ? mark->arrPos.GetSize() : 0;
    if (n == 0 || !m_LoaderMask.pBits)
        return 0;
    CVArray<_VPoint, _VPoint&> pts;
    pts.SetSize(n);
    // The offsets are relative to the mark's origin, so the centre is expressed relative to it
    // too; otherwise the letters would be projected far from their road.
    const _VPoint3 ref = {status.ptCenter.x - mark->ptOrigin.x, status.ptCenter.y - mark->ptOrigin.y,
                          status.ptCenter.z - mark->ptOrigin.z};
    if (!CVZGL::World2ScreenExF(pts.GetData(), mark->arrPos.GetData(), n, ref))
        return 0;
    CVRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) {
        if (pts[i].x < r.left) r.left = pts[i].x;
        if (pts[i].y < r.top) r.top = pts[i].y;
        if (pts[i].x > r.right) r.right = pts[i].x;
        if (pts[i].y > r.bottom) r.bottom = pts[i].y;
    }
    // The projected points are letter positions without size, so half a font height is added on
    // every side to cover the letters.
    const int32_t half = (int32_t)(mark->nFontSize / 2);
    r.InflateRect(half, half);
    const CVRect& screen = status.rcScreen;
    // A road name is never cut by the screen edge or the far band.
    if (r.left < screen.left || r.top < screen.top || r.right > screen.right || r.bottom > screen.bottom)
        return 0;
    // The top row is the farthest one on a tilted map, so if it has a size, the rows below it do
    // too.
    CVPoint top(r.left, r.top);
    if (!(CVZGL::Get2DScale(top, status.fOverlook) > 0.0f))
        return 0;
    if (Taken(r))
        return 0;
    // A second half height is reserved as spacing: font size 12 with points from 100 to 160 is
    // tested from 94 to 166 and reserved from 88 to 172.
    r.InflateRect(half, half);
    CVRect marked;
    if (marked.IntersectRect(&r, &screen) && !marked.IsRectEmpty())
        Fill(marked);
    return 1;
}

// Looks for one free spot for the icon, segment by segment from the middle of the line outwards,
// so that it sits near the middle of the visible road when there is room.
int CPOIData::CalculateArcPOIMask(sArcMark* mark, tagImageTextrueRes* icon, _VPoint* P, unsigned int n,
                                  CMapStatus& status)
{
    if (!mark || !P || !icon)
        return 0;
    const unsigned m = n / 2;
    if (m == 0)
        return 0;
    const double step = Step(status.fLevel, mark->nFontSize);
    for (unsigned i = 0; i < m; ++i) {
        const int tries[2][2] = {{(int)(m - i - 1), (int)(m - i)}, {(int)(m + i), (int)(m + i + 1)}};
        for (int t = 0; t < 2; ++t) {
            const int a = tries[t][0], b = tries[t][1];
            if (b >= (int)n || IsBreak(P[a]) || IsBreak(P[b]))
                continue;
            const double dx = (double)P[b].x - P[a].x, dy = (double)P[b].y - P[a].y;
            const double len = sqrt(dx * dx + dy * dy);
            // Such a short segment gives no usable direction, and the divisions by len below need
            // a length above zero.
            if (len < 0.01)
                continue;
            for (double d = 0; d <= len; d += step) {
                CVPoint c(Trunc(P[a].x + d * dx / len), Trunc(P[a].y + d * dy / len));
                EPOIPOS pos = POIPOS_AUTO;
                if (!POIMask(c, pos, icon, nullptr, status))
                    continue;
                _VPoint3 anchor;
                if (CVZGL::Screen2WorldEx(&anchor, &c, 1, status.ptCenter)) {
                    // The spot is kept as a map point, which lets PlaceArc project it again when
                    // the next view takes the mark over.
                    mark->ptOrigin = _VPoint3{anchor.x, anchor.y, 0};
                    return 1;
                }
            }
        }
    }
    return 0;
}
