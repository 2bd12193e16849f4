/*
 * Gives the label tests predictable sources for the two things a label layer asks for: text
 * textures and tile labels. The rasteriser and the query each install themselves as the source in
 * use when built and put the saved one back when destroyed, so nested ones must end in reverse
 * order. Set packs the scripted labels into two entities and attaches them to one set, which
 * GetLable then hands out again and again. LabelStatus and ApplyView supply the matching view,
 * while FetchView polls the real tile query instead.
 */
#include "LabelPeer.h"

#include <GLES/gl.h>
#include <math.h>
#include <string.h>

#include <chrono>

#include "CMapResMan.h"
#include "CVMem.h"
#include "CVZGL.h"
#include "CZVDBEntiySet.h"
#include "CZVDBGeoMArcLable.h"
#include "CZVDBGeoMPointLable.h"
#include "EnginePeer.h"
#include "GridPeer.h"
#include "Textrue.h"

namespace labelpeer {

void GlyphColour(int i, unsigned char rgb[3])
{
    static const unsigned char kPalette[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                                 {255, 0, 255}, {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};
    memcpy(rgb, kPalette[i % 8], 3);
}

FakeTextRasteriser::FakeTextRasteriser()
{
    m_saved = CTextRasteriser::Install(this);
}

FakeTextRasteriser::~FakeTextRasteriser()
{
    CTextRasteriser::Install(m_saved);
}

// The text measures n * f by f pixels and the texture takes Next2Pow of each: three units at size
// 12 give 36 x 12 inside 64 x 16.
unsigned int FakeTextRasteriser::CreateFontTextrue(unsigned int& texture, unsigned short* text, unsigned int f,
                                                   unsigned int, unsigned int& width, unsigned int& height,
                                                   unsigned int& texWidth, unsigned int& texHeight, uint32_t,
                                                   uint32_t, uint32_t, unsigned int)
{
    // Zeroed before the early return, so an empty text or a zero size leaves no stale texture
    // name; the four sizes stay untouched in that case.
    texture = 0;
    if (!text || !text[0] || f == 0)
        return 0;
    unsigned n = 0;
    while (text[n])
        ++n;
    width = n * f;
    height = f;
    texWidth = CMapResMan::Next2Pow(width);
    texHeight = CMapResMan::Next2Pow(height);
    // Texels outside the text keep alpha 0, so the padding up to the texture size is transparent.
    std::vector<unsigned char> px((size_t)texWidth * texHeight * 4, 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            unsigned char* p = &px[((size_t)y * texWidth + x) * 4];
            // Whole division picks the glyph: at f = 16, x = 20 belongs to glyph 1 and turns
            // green.
            GlyphColour((int)(x / f), p);
            p[3] = 255;
        }
    CreateTextrue(texture, texWidth, texHeight, 32, (char*)px.data());
    if (texture)
        ++created;
    return texture;
}

int FakeTextRasteriser::GetFontTextrueSize(unsigned short* text, unsigned int f, unsigned short* widths)
{
    if (!text || !widths)
        return 0;
    // The widths add up: three units at size 16 give 16, 32, 48. The array needs one entry for
    // each unit before the closing zero.
    for (unsigned i = 0; text[i]; ++i)
        widths[i] = (unsigned short)((i + 1) * f);
    return 1;
}

CVString U16(const std::string& s)
{
    // Expects whole sequences of one to three bytes, since the following bytes are read without a
    // look at the length. E4 B8 AD gives 0x4000 | 0x0E00 | 0x2D = 0x4E2D.
    std::vector<unsigned short> u;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        unsigned v;
        if (c < 0x80) {
            v = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            v = (c & 0x1Fu) << 6 | ((unsigned char)s[i + 1] & 0x3Fu);
            i += 2;
        } else {
            v = (c & 0x0Fu) << 12 | ((unsigned char)s[i + 1] & 0x3Fu) << 6 | ((unsigned char)s[i + 2] & 0x3Fu);
            i += 3;
        }
        u.push_back((unsigned short)v);
    }
    u.push_back(0);
    return CVString(u.data());
}

namespace {
void Name(unsigned short* field, const std::string& name)
{
    CVString n = U16(name);
    // Cleared first so that a short name ends in zeros; one that fills the field is cut there and
    // has no closing zero.
    memset(field, 0, ZVDB_NAME_UNITS * 2);
    for (int i = 0; i < n.GetLength() && i < ZVDB_NAME_UNITS; ++i)
        field[i] = n.GetBuffer()[i];
}
}  // namespace

LabelQuery::LabelQuery() : m_set(new CZVDBEntiySet)
{
    m_saved = CTileQuery::SetSource(this);
}

LabelQuery::~LabelQuery()
{
    CTileQuery::SetSource(m_saved);
    m_set->Release();
    delete m_set;
}

void LabelQuery::Set(const std::vector<Poi>& pois, const std::vector<Road>& roads, int missing)
{
    // The set was given raw pointers to the entities, so it lets go of them before clear destroys
    // them.
    m_set->Release();
    m_entities.clear();
    gridpeer::TileMaker points(gridpeer::MapKey(0, 0));
    points.Layer(ZVDB_GEO_MPOINTLABLE);
    for (const Poi& p : pois) {
        CZVDBGeoMPointLable l;
        l.m_lX = p.x;
        l.m_lY = p.y;
        l.m_ulStyle = p.style;
        l.m_ulPoiA = p.uidA;
        l.m_ulPoiB = p.uidB;
        l.m_ucClass = p.cls;
        Name(l.m_szName, p.name);
        points.Add(0, l);
    }
    gridpeer::TileMaker lines(gridpeer::MapKey(1, 0));
    lines.Layer(ZVDB_GEO_MARCLABLE);
    for (const Road& r : roads) {
        CZVDBGeoMArcLable l;
        Name(l.m_szName, r.name);
        l.m_usCount = (uint16_t)r.points.size();
        l.m_ulLength = 12u * l.m_usCount;
        l.m_pPoints = (tagZVMArcPoint*)CVMem::Allocate(sizeof(tagZVMArcPoint) * r.points.size());
        for (size_t i = 0; i < r.points.size(); ++i)
            l.m_pPoints[i] = tagZVMArcPoint{r.points[i].first, r.points[i].second, 0};
        lines.Add(r.style, l);
    }
    m_entities.push_back(points.Make());
    m_entities.push_back(lines.Make());
    for (auto& e : m_entities)
        m_set->Attach(e.get());
    m_set->m_nMissing = missing;
}

CZVDBEntiySet* LabelQuery::Labels()
{
    return m_set;
}

CZVDBEntiySet* LabelQuery::GetLable(int type, unsigned short level, tagQuadrangle*, int kind)
{
    ++calls;
    lastType = type;
    lastKind = kind;
    lastLevel = level;
    // Null only until the first Set: even empty lists leave two entities, and then the set is
    // returned.
    return m_entities.empty() ? nullptr : m_set;
}

void ApplyView(const CMapStatus& s)
{
    // The scale halves with each level below 18: level 18 gives 1, level 17 gives 0.5.
    CVZGL::SaveMatrix(s.fOverlook, s.fRotation, (float)pow(2.0, s.fLevel - 18.0));
}

CMapStatus LabelStatus(float level, int32_t cx, int32_t cy, int w, int h, float overlook, float rotation)
{
    CMapStatus s;
    s.fLevel = level;
    s.fRotation = rotation;
    s.fOverlook = overlook;
    s.ptCenter.x = cx;
    s.ptCenter.y = cy;
    s.ptCenter.z = 0;
    s.rcScreen = CVRect(0, 0, w, h);
    // Map units per pixel: level 16 gives 4, so a screen 480 wide reaches 240 * 4 = 960 units to
    // each side. The corners describe the flat, unturned view; overlook and rotation do not move
    // them.
    const double u = pow(2.0, 18.0 - level);
    const int32_t hx = (int32_t)(w / 2 * u), hy = (int32_t)(h / 2 * u);
    s.ptBound[0] = CVPoint(cx - hx, cy - hy);
    s.ptBound[1] = CVPoint(cx - hx, cy + hy);
    s.ptBound[2] = CVPoint(cx + hx, cy + hy);
    s.ptBound[3] = CVPoint(cx + hx, cy - hy);
    return s;
}


bool FetchView(unsigned short level, tagQuadrangle& quad, int ms)
{
    // A steady clock keeps this deadline in real time even under a fake tick source. The loop asks
    // at least once, and WaitIdle gets the full ms in each round, so the call can outlast ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    CTileQuery query;
    do {
        CZVDBIDList ids;
        query.GetIDSet(1, level, &quad, ids, 1);
        EngineEnv::WaitIdle(ms);
        CZVDBEntiySet* set = query.GetLable(1, level, &quad, 0);
        if (set && set->IsValid() && set->m_nMissing == 0)
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace labelpeer
