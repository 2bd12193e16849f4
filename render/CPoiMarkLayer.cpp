/*
 * Places labels into the back one of two CPOIData buffers and draws the shown one with OpenGL ES.
 * Req queries the label data for the view, lets the back buffer place its labels against the front
 * one and swaps the two. Draw walks the shown buffer and attaches missing textures a few per
 * frame, so a label first appears, and starts its fade, in the frame where its textures are ready.
 * Point labels and shields are drawn in 2D around their screen anchor, road names glyph by glyph
 * in scaled map units. Hit tests scan the front buffer's point labels under the mutex that Req
 * holds while placing.
 */
#include "CPoiMarkLayer.h"

#include <GLES/gl.h>
#include <math.h>

#include "CVZGL.h"
#include "CZVDBEntiySet.h"
#include "Fcrypt.h"
#include "Textrue.h"
#include "VTime.h"
#include "tagQuadrangle.h"

namespace {

tagMapDisStyle* Style(uint32_t id, int level, EMAPDISSTYLE kind, uint32_t mapStyle)
{
    return CPOIData::Style(id, level, kind, (int)mapStyle);
}

// One textured quad at (x0, y0) of w x h, with the record's image part.
void Quad(const tagImageTextrueRes* r, float x0, float y0, float w, float h, float alpha)
{
    if (!r->nTexWidth || !r->nTexHeight)
        return;
    // The image fills only part of its texture, so the coordinates stop at its edge: 48 x 20 in a
    // 64 x 32 texture gives u 0.75 and v 0.625. The lower corners take v and the upper ones 0,
    // because y points up here while image row 0 is the top.
    const float u = (float)r->nWidth / (float)r->nTexWidth, v = (float)r->nHeight / (float)r->nTexHeight;
    _VPointF3 q[4] = {{x0, y0, 0}, {x0, y0 + h, 0}, {x0 + w, y0 + h, 0}, {x0 + w, y0, 0}};
    _VPointF2 t[4] = {{0, v}, {0, 0}, {u, 0}, {u, v}};
    DrawTextrue(r->nTextrueID, q, t, 4, alpha);
}

// Pushes the matrix and moves the 2D origin (screen centre, y up) to the screen point.
void MoveTo2D(const CVPoint& p, const CMapStatus& status)
{
    // The push stays open, so the caller must pop after its quads. On a 1080 x 1920 screen the
    // point (640, 860) becomes a shift of (100, 100).
    glPushMatrix();
    const int32_t hw = status.rcScreen.Width() / 2, hh = status.rcScreen.Height() / 2;
    glTranslatef((float)(p.x - hw), (float)(hh - p.y), 0.0f);
}

// The screen point of a label on screen and its 2D scale; false where nothing is drawn: off the
// screen, or past the horizon of a steep tilt (a scale of 0 or below would draw it inverted).
bool Anchor(const _VPoint3& pt, const CMapStatus& status, CVPoint& screen, float& scale)
{
    // World2Screen takes offsets from the view centre, not absolute map coordinates. Only the
    // anchor is tested, so a label whose anchor has left the screen goes as a whole, even if its
    // edge would still reach in.
    if (!CVZGL::World2Screen(pt.x - status.ptCenter.x, pt.y - status.ptCenter.y, 0, screen.x, screen.y) ||
        !status.rcScreen.PtInRect(screen))
        return false;
    scale = CVZGL::Get2DScale(screen, status.fOverlook);
    return scale > 0.0f;
}

}  // namespace

CPoiMarkLayer::CPoiMarkLayer()
{
    m_bShow = 1;
    m_data[0].m_pOwner = this;
    m_data[1].m_pOwner = this;
    m_dataControl.InitDataControl(&m_data[0], &m_data[1]);
}

CPoiMarkLayer::~CPoiMarkLayer()
{
    ClearLayer();
}

void CPoiMarkLayer::SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
{
    CBaseLayer::SetLayerType(type, alignment);
    // Req hands this value to the placement and the draw methods look styles up with it, so both
    // must see the same one.
    m_nMapStyle = type == LAYER_LABEL ? 0 : 2;
}

void CPoiMarkLayer::ClearLayer()
{
    m_data[0].Release();
    m_data[1].Release();
}

int CPoiMarkLayer::Req(CMapStatus& status)
{
    if (!IsNeedLoad(status))
        return 0;
    // Held to the end of the method, so a hit test waits for the whole placement and never sees a
    // half-filled buffer.
    CVMutexHold hold(m_dataControl.m_mutex);
    m_nReloadReason = 0;
    CPOIData* back = static_cast<CPOIData*>(m_dataControl.GetBufferData(DATA_CONTROL_BACK));
    CPOIData* front = static_cast<CPOIData*>(m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    if (!back)
        return 1;
    const int L = CPOIData::RoundLevel(status.fLevel);
    tagQuadrangle quad;
    for (int i = 0; i < 4; ++i)
        quad.pt[i] = status.ptBound[i];
    // Vector-map labels also over the satellite map; only the styles follow the map kind.
    CZVDBEntiySet* set = m_query.GetLable(1, (unsigned short)L, &quad, 0);
    if (!set || !set->IsValid())
        return 1;
    // Emptying waits until the query has given a valid set; the returns above leave both buffers
    // as they were, and the old labels stay on view.
    back->Release();
    m_dataControl.CancelSwap();
    // Draw compares this with the rounded level of the view and skips the buffer when they differ.
    back->m_nLevel = L;
    back->m_bPartial = set->m_nMissing > 0;
    back->SetData(front, set, status, (EMAPSTYLE)m_nMapStyle, 0);
    m_dataControl.SwapBuffers();
    return 1;
}

// Makes sure a record has its texture before drawing; false tells the caller to leave the label
// out of this frame and try again in a later one. A null record counts as ready, so callers can
// pass a missing icon or text without a test of their own.
bool CPoiMarkLayer::Ensure(tagImageTextrueRes* record, CVString& key, uint32_t style, int level, EMAPDISSTYLE kind,
                           CVString* text)
{
    if (!record || record->nTextrueID)
        return true;
    // The count starts at 0 in each Draw and is tested before it is raised, so six attachments
    // pass here and the seventh waits for another frame. This spreads the cost of a view full of
    // new labels.
    if (m_nTexBudget > 5)
        return false;
    tagMapDisStyle* s = Style(style, level, kind, m_nMapStyle);
    if (!s)
        return true;  // drawn as it is: without a texture nothing shows
    if (!AttachTextrueToGroup(key, s, text))
        return false;
    ++m_nTexBudget;
    return true;
}

int CPoiMarkLayer::Draw(CMapStatus& status)
{
    if (!m_bShow)
        return 0;
    int pending = 0;
    CPOIData* front = static_cast<CPOIData*>(m_dataControl.GetShowData(status, pending));
    // Marks are placed for one rounded level, so after a zoom to another one nothing is drawn
    // until a buffer for that level is shown.
    if (!front || front->m_nLevel != CPOIData::RoundLevel(status.fLevel))
        return pending;
    m_nTexBudget = 0;
    const uint32_t now = V_GetTickCount();
    CVZGL::Enter2D();
    CPOIData::ForEach<sPOIMark>(front->m_poiMarks, [&](sPOIMark* m) { DrawPOI(m, status, now); });
    CPOIData::ForEach<sArcMark>(front->m_arcMarks, [&](sArcMark* m) {
        if (!m->strIconKey.IsEmpty())
            DrawLable(m, status, now);
    });
    CVZGL::Exit2D();
    // Road names come after Exit2D because DrawArc positions its glyphs in map units, not in
    // pixels around a screen point.
    CPOIData::ForEach<sArcMark>(front->m_arcMarks, [&](sArcMark* m) {
        if (m->strIconKey.IsEmpty())
            DrawArc(m, status, now);
    });
    return pending;
}

void CPoiMarkLayer::DrawPOI(sPOIMark* mark, CMapStatus& status, uint32_t now)
{
    CVPoint p;
    float s = 0;
    if (!mark || !Anchor(mark->pt, status, p, s))
        return;
    tagImageTextrueRes* text = mark->strTextKey.IsEmpty() ? nullptr : GetImageFromGroup(mark->strTextKey);
    tagImageTextrueRes* icon = mark->strIconKey.IsEmpty() ? nullptr : GetImageFromGroup(mark->strIconKey);
    // Icon and text are attached separately, so a label may get its icon in one frame and its text
    // in a later one; until both are there neither is drawn.
    if (!Ensure(icon, mark->strIconKey, mark->nStyle, mark->nLevel, MAPDIS_POINT, nullptr))
        return;
    if (!Ensure(text, mark->strTextKey, mark->nStyle, mark->nLevel, MAPDIS_TEXT, &mark->strName))
        return;
    MoveTo2D(p, status);
    // Advanced only after the returns above, so waiting for a texture does not use up the fade.
    const float alpha = mark->fade.Update(now);
    float tw = 0, th = 0;
    if (text) {
        // Sizes are cut to whole pixels: a width of 45 at scale 0.75 gives 33, and the quad then
        // runs from -16 to 17.
        tw = (float)(int32_t)(s * (float)text->nWidth);
        th = (float)(int32_t)(s * (float)text->nHeight);
    }
    // Without an icon there is nothing to stand beside, so the text is centred on the point
    // whatever ePos says.
    if (!icon) {
        if (text)
            Quad(text, (float)-((int32_t)tw / 2), (float)-((int32_t)th / 2), tw, th, alpha);
        glPopMatrix();
        return;
    }
    const float iw = (float)(int32_t)(s * (float)icon->nWidth), ih = (float)(int32_t)(s * (float)icon->nHeight);
    Quad(icon, (float)-((int32_t)iw / 2), (float)-((int32_t)ih / 2), iw, ih, alpha);
    if (text) {
        // Half the icon's height is the distance from the point to the text. At scale 1 with an
        // icon 32 high and a text 20 high, POIPOS_BOTTOM covers y -36 to -16 and POIPOS_TOP 16 to
        // 36.
        const float g = (float)(int32_t)(s * (float)(icon->nHeight / 2));
        const float cx = (float)-((int32_t)tw / 2), cy = (float)-((int32_t)th / 2);
        switch (mark->ePos) {
        case POIPOS_BOTTOM: Quad(text, cx, -g - th, tw, th, alpha); break;
        case POIPOS_RIGHT: Quad(text, g, cy, tw, th, alpha); break;
        case POIPOS_TOP: Quad(text, cx, g, tw, th, alpha); break;
        case POIPOS_LEFT: Quad(text, -g - tw, cy, tw, th, alpha); break;
        case POIPOS_CENTER: Quad(text, cx, cy, tw, th, alpha); break;
        // A side that is not a definite place, such as POIPOS_AUTO, leaves the icon without text.
        default: break;
        }
    }
    glPopMatrix();
}

// Draws a road shield: the icon first, then the text centred over it. A shield needs both records,
// unlike a point label, which may have just one.
void CPoiMarkLayer::DrawLable(sArcMark* mark, CMapStatus& status, uint32_t now)
{
    CVPoint p;
    float s = 0;
    if (!mark || !Anchor(mark->ptOrigin, status, p, s))
        return;
    tagImageTextrueRes* text = mark->strTextKey.IsEmpty() ? nullptr : GetImageFromGroup(mark->strTextKey);
    tagImageTextrueRes* icon = GetImageFromGroup(mark->strIconKey);
    if (!text || !icon)
        return;
    // The mark keeps the exact level of its placement, while style records are looked up by whole
    // level.
    const int level = CPOIData::RoundLevel(mark->fLevel);
    if (!Ensure(icon, mark->strIconKey, mark->nStyle, level, MAPDIS_POINT, nullptr))
        return;
    if (!Ensure(text, mark->strTextKey, mark->nStyle, level, MAPDIS_TEXT, &mark->strName))
        return;
    MoveTo2D(p, status);
    const float alpha = mark->fade.Update(now);
    const float iw = (float)(int32_t)(s * (float)icon->nWidth), ih = (float)(int32_t)(s * (float)icon->nHeight);
    const float tw = (float)(int32_t)(s * (float)text->nWidth), th = (float)(int32_t)(s * (float)text->nHeight);
    Quad(icon, (float)-((int32_t)iw / 2), (float)-((int32_t)ih / 2), iw, ih, alpha);
    Quad(text, (float)-((int32_t)tw / 2), (float)-((int32_t)th / 2), tw, th, alpha);
    glPopMatrix();
}

// Draws a road name by cutting each character out of one texture of the whole name and setting it
// at its own position and angle. The screen positions of the first and last glyph decide whether
// the name is drawn and which way it reads.
void CPoiMarkLayer::DrawArc(sArcMark* mark, CMapStatus& status, uint32_t now)
{
    const int n = mark ? mark->arrPos.GetSize() : 0;
    if (n == 0 || mark->arrAngle.GetSize() != n)
        return;
    CVPoint a, b;
    const _VPointF3& last = mark->arrPos[n - 1];
    if (!CVZGL::World2Screen(mark->ptOrigin.x - status.ptCenter.x, mark->ptOrigin.y - status.ptCenter.y, 0, a.x,
                             a.y) ||
        !CVZGL::World2Screen((int32_t)(mark->ptOrigin.x - status.ptCenter.x + last.x),
                             (int32_t)(mark->ptOrigin.y - status.ptCenter.y + last.y), 0, b.x, b.y))
        return;
    // One visible end is enough, so a name running over the screen edge is still drawn.
    if (!status.rcScreen.PtInRect(a) && !status.rcScreen.PtInRect(b))
        return;
    // The same horizon rule as the point labels: past it the name would be drawn inverted.
    if (!(CVZGL::Get2DScale(a, status.fOverlook) > 0.0f) || !(CVZGL::Get2DScale(b, status.fOverlook) > 0.0f))
        return;
    tagImageTextrueRes* text = GetImageFromGroup(mark->strTextKey);
    if (!text)
        return;
    if (!text->nTextrueID) {
        if (m_nTexBudget > 5)
            return;
        tagMapDisStyle* s = Style(mark->nStyle, CPOIData::RoundLevel(mark->fLevel), MAPDIS_TEXT, m_nMapStyle);
        if (s) {
            if (!AttachTextrueToGroup(mark->strTextKey, s, &mark->strName))
                return;
            // arrCharRight[i] is the pixel x at which character i ends in the name's texture. The
            // loop below cuts the glyphs by it, and a record that already has these edges is not
            // measured again.
            if (text->arrCharRight.GetSize() == 0) {
                text->arrCharRight.SetSize(mark->strName.GetLength());
                if (!GetFontTextrueSize(mark->strName.GetBuffer(), ((tagMapDisTextStyle*)s)->nFontSize,
                                        text->arrCharRight.GetData())) {
                    text->arrCharRight.SetSize(0);
                    return;
                }
            }
        }
        ++m_nTexBudget;
    }
    // The loop indexes positions, angles and character edges with the same count, so a different
    // number of edges would read past an array.
    if (text->arrCharRight.GetSize() != n) {
        text->arrCharRight.SetSize(0);
        return;
    }
    if (!text->nTexWidth || !text->nTexHeight)
        return;
    const float alpha = mark->fade.Update(now);
    const int dx = b.x - a.x, dy = b.y - a.y;
    // A name steeper than 45 degrees on the screen reads from top to bottom, any other from left
    // to right. From (300, 100) to (100, 150) dx is -200 and dy 50: not vertical, but reversed, so
    // with four glyphs character 0 goes to position 3.
    const bool vertical = abs(dx) < abs(dy);
    const bool reversed = vertical ? b.y < a.y : b.x < a.x;
    const float h = (float)text->nHeight / 2.0f;
    const float bv = (float)text->nHeight / (float)text->nTexHeight;
    // Glyph positions are in units of level 18 and are halved for each level below it: the factor
    // is 1 at level 18 and 0.25 at level 16.
    const double scale = 1.0 / pow(2.0, 18.0 - (double)status.fLevel);
    for (int i = 0; i < n; ++i) {
        const int g = reversed ? n - 1 - i : i;
        // A character starts where the one before it ends: with edges 14 and 30, character 1 takes
        // pixels 14 to 30 and w is 8.
        const float left = i ? (float)text->arrCharRight[i - 1] : 0.0f, right = (float)text->arrCharRight[i];
        const float w = (right - left) / 2.0f;
        const float lu = left / (float)text->nTexWidth, ru = right / (float)text->nTexWidth;
        _VPointF3 q[4];
        _VPointF2 t[4];
        if (!reversed) {
            q[0] = {-w, -h, 0}, q[1] = {-w, h, 0}, q[2] = {w, h, 0}, q[3] = {w, -h, 0};
            t[0] = {lu, bv}, t[1] = {lu, 0}, t[2] = {ru, 0}, t[3] = {ru, bv};
        } else {
            // Swapping top with bottom and left with right turns the glyph by 180 degrees about
            // its centre. The angles follow the line's own direction, so without this a reversed
            // name would stand on its head.
            q[0] = {-w, h, 0}, q[1] = {-w, -h, 0}, q[2] = {w, -h, 0}, q[3] = {w, h, 0};
            t[0] = {ru, bv}, t[1] = {ru, 0}, t[2] = {lu, 0}, t[3] = {lu, bv};
        }
        glPushMatrix();
        glTranslatef((float)(((double)(mark->ptOrigin.x - status.ptCenter.x) + mark->arrPos[g].x) * scale),
                     (float)(((double)(mark->ptOrigin.y - status.ptCenter.y) + mark->arrPos[g].y) * scale), 0.0f);
        // The extra 90 degrees keep the characters of a vertical name upright. On an unrotated map
        // an angle of -90 becomes 0; an angle of 90 on a reversed line becomes 180, and the half
        // turn in the quad brings it upright again.
        glRotatef(mark->arrAngle[g] + (vertical ? 90.0f : 0.0f), 0.0f, 0.0f, 1.0f);
        DrawTextrue(text->nTextrueID, q, t, 4, alpha);
        glPopMatrix();
    }
}

// Turns a mark into a hit result. The id is encoded first, so a failure leaves hit untouched. The
// anchor reported is the label's own map position, not the point asked for.
bool CPoiMarkLayer::FillHit(CLayerObjID& hit, sPOIMark* mark, uint32_t distance)
{
    char id[Attribute::ID_SIZE];
    if (FcryptUidCodec_encode(id, (int)sizeof id, mark->nUidA, mark->nUidB) < 0)
        return false;
    hit.m_nLayerType = m_nType;
    hit.m_nAlignment = m_nAlignment;
    hit.m_nDistance = distance;
    hit.m_element.m_attr.m_nDrawStyle = 17;
    hit.m_element.m_attr.m_nKind = 1;
    hit.m_element.m_attr.m_strName = mark->strName;
    hit.m_element.m_attr.m_ptAnchor = CVPoint(mark->pt.x, mark->pt.y);
    if (tagMapDisStyle* s = Style(mark->nStyle, mark->nLevel, MAPDIS_POINT, 0))
        if (s->nKind == MAPDIS_POINT)
            hit.m_nIconHeight = ((tagMapDisIconStyle*)s)->nHeight;
    hit.m_element.m_attr.SetID(id);
    return true;
}

namespace {
// Labels without a unique id are drawn but never hit.
bool Clickable(const sPOIMark* m)
{
    return m->nUidA || m->nUidB;
}

uint32_t Distance(const sPOIMark* m, const CVPoint& p)
{
    // Subtracting as doubles avoids integer overflow between far points. The distance can still
    // exceed 32 bits, and converting such a double is undefined in C++, hence the cap in the
    // return.
    const double dx = (double)m->pt.x - p.x, dy = (double)m->pt.y - p.y;
    const double d = sqrt(dx * dx + dy * dy);
    return d >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)d;
}
}  // namespace

int CPoiMarkLayer::GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius)
{
    if (!m_bClickable || !m_bShow)
        return 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    CPOIData* front = static_cast<CPOIData*>(m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    if (!front)
        return 0;
    sPOIMark* best = nullptr;
    // The search starts at the radius and accepts equal distances, so a label exactly on the
    // radius counts, and of two equally near labels the later in the map's order wins.
    uint32_t bestD = (uint32_t)radius;
    CPOIData::ForEach<sPOIMark>(front->m_poiMarks, [&](sPOIMark* m) {
        const uint32_t d = Distance(m, point);
        if (Clickable(m) && d <= bestD) {
            best = m;
            bestD = d;
        }
    });
    return best && FillHit(result, best, bestD) ? 1 : 0;
}

// Collects all clickable labels within the radius. They are appended in the map's order, not by
// distance; each hit carries its own distance for a caller that wants to sort.
int CPoiMarkLayer::GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius)
{
    if (!m_bClickable || !m_bShow)
        return 0;
    CVMutexHold hold(m_dataControl.m_mutex);
    CPOIData* front = static_cast<CPOIData*>(m_dataControl.GetBufferData(DATA_CONTROL_FRONT));
    if (front) {
        CPOIData::ForEach<sPOIMark>(front->m_poiMarks, [&](sPOIMark* m) {
            const uint32_t d = Distance(m, point);
            CLayerObjID hit;
            if (Clickable(m) && d <= (uint32_t)radius && FillHit(hit, m, d))
                results.Add(hit);
        });
    }
    return results.GetSize() > 0 ? 1 : 0;
}
