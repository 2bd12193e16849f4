/*
 * Prepares a GL view, styles and a label layer for label tests, and translates between screen
 * pixels and map units. At and Line turn pixel positions into map features, Place computes the
 * marks for a status, and FindPoi and FindArc look them up by name. Place alternates between two
 * data objects, so the new marks are built with the previous ones at hand. Drawing runs through a
 * plain callback that reads g_layer and g_status.
 */
#include "LabelFixture.h"

#include <GLES/gl.h>

#include "CZVDBEntiySet.h"

namespace labelfix {

using gridpeer::StyleBook;

std::unique_ptr<gridpeer::StyleEnv> MakeStyles()
{
    StyleBook v, s;
    v.Icon(POI, "poi");
    v.Text(POI, 16, 0xFF000000);
    v.Text(TEXT, 16, 0xFF000000);
    v.Text(ROAD, 16, 0xFF000000);
    v.Icon(SHIELD, "shield");
    v.Text(SHIELD, 12, 0xFF000000);
    v.Text(TINY, 3, 0xFF000000);
    s.Text(TEXT, 16, 0xFF000000);
    std::unique_ptr<gridpeer::StyleEnv> styles(new gridpeer::StyleEnv(v, s));
    // Icons have no decoded pixels from the style alone, so both icon types get a white 16 x 16
    // image at all 20 levels.
    for (unsigned level = 1; level <= 20; ++level) {
        styles->FillIcon(POI, level, MAPSTYLE_VECTOR, 16, 16, 0xFFFFFFFF);
        styles->FillIcon(SHIELD, level, MAPSTYLE_VECTOR, 16, 16, 0xFFFFFFFF);
    }
    return styles;
}

void LabelFixture::SetUp()
{
    std::string error;
    ASSERT_TRUE(bench.Open(W, H, &error)) << error;
    CVZGL::VZGLInit(&gl);
    Resize(W, H, NEAR, MID);
    glClearColor(0, 0, 0, 1);
    styles = MakeStyles();
    layer.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
    layer.SetDataUpdataType(UPDATA_CHANGED, 0);
    data[0].m_pOwner = &layer;
    data[1].m_pOwner = &layer;
}

void LabelFixture::TearDown()
{
    // Runs even when SetUp stopped at its assertion, so it has to cope with styles still being
    // null.
    g_layer = nullptr;
    data[0].Release();
    data[1].Release();
    layer.ClearLayer();
    layer.ReleaseGLRes();
    CPOIData::FreeMask();
    styles.reset();
}

void LabelFixture::Resize(int w, int h, int nearPlane, int mid)
{
    CVZGL::VZGLResize(w, h, nearPlane, 5000, mid);
}

// The returned reference is refilled by the second Place after it, since current flips between 0
// and 1. Level and partial flag are set before SetData runs.
CPOIData& LabelFixture::Place(CMapStatus status)
{
    labelpeer::ApplyView(status);
    const int prev = current;
    current = 1 - current;
    data[current].Release();
    data[current].m_nLevel = CPOIData::RoundLevel(status.fLevel);
    data[current].m_bPartial = query.Labels()->m_nMissing > 0;
    data[current].SetData(&data[prev], query.Labels(), status, MAPSTYLE_VECTOR, 0);
    return data[current];
}

// Expects s to be the view last applied, because the projection state is global and s supplies
// just the centre.
CVPoint LabelFixture::Screen(int32_t x, int32_t y, const CMapStatus& s)
{
    CVPoint p;
    CVZGL::World2Screen(x - s.ptCenter.x, y - s.ptCenter.y, 0, p.x, p.y);
    return p;
}

CVPoint LabelFixture::Map(int sx, int sy, const CMapStatus& s)
{
    CVPoint p;
    CVZGL::Screen2World(sx, sy, p.x, p.y);
    return CVPoint(p.x + s.ptCenter.x, p.y + s.ptCenter.y);
}

namespace {
// Visits the whole map without stopping, so the last match wins; null means no mark has that name.
template <class T>
T* Find(CVMapStringToPtr& map, const char* name)
{
    T* found = nullptr;
    CPOIData::ForEach<T>(map, [&](T* m) {
        if (m->strName.Compare(name) == 0)
            found = m;
    });
    return found;
}
}  // namespace

CPoiMarkLayer* g_layer = nullptr;
CMapStatus g_status;

void RenderLabels()
{
    // GL applies the later rotation to the vertices first: the map turns about z and is then
    // tilted about x.
    glRotatef(g_status.fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(g_status.fRotation, 0.0f, 0.0f, 1.0f);
    g_layer->Draw(g_status);
}

void LabelFixture::DrawThroughGL()
{
    gl.VZGLSetRender(RenderLabels);
    g_layer = &layer;
}

labelpeer::Poi LabelFixture::At(int sx, int sy, uint32_t style, const char* name, const CMapStatus& s, uint8_t cls)
{
    // The view has to be applied first, or Map would convert the pixel with the previous
    // projection.
    labelpeer::ApplyView(s);
    const CVPoint m = Map(sx, sy, s);
    labelpeer::Poi p;
    p.x = m.x;
    p.y = m.y;
    p.style = style;
    p.name = name;
    p.cls = cls;
    return p;
}

labelpeer::Road LabelFixture::Line(uint32_t style, const char* name, const std::vector<std::pair<int, int>>& pts,
                                   const CMapStatus& s)
{
    labelpeer::ApplyView(s);
    labelpeer::Road r;
    r.style = style;
    r.name = name;
    for (auto& p : pts) {
        const CVPoint m = Map(p.first, p.second, s);
        r.points.push_back({m.x, m.y});
    }
    return r;
}

sPOIMark* LabelFixture::FindPoi(CPOIData& d, const char* name)
{
    return Find<sPOIMark>(d.m_poiMarks, name);
}

sArcMark* LabelFixture::FindArc(CPOIData& d, const char* name)
{
    return Find<sArcMark>(d.m_arcMarks, name);
}

}  // namespace labelfix
