/*
 * Builds the input of grid layer tests in memory and plays the data engine that delivers it.
 * StyleBook collects record bodies, File packs them into a style image, and StyleEnv loads two
 * such images and installs its manager globally. Geometry helpers write record bytes and let the
 * real geo classes parse them; TileMaker gathers the objects into an entity, which Hold hands to
 * FakeTileQuery. From then on GetBacks can answer that tile's key. StyleEnv and FakeTileQuery both
 * replace a global on construction and put the former one back on destruction, so nested ones must
 * end in reverse order.
 */
#include "GridPeer.h"

#include <math.h>
#include <string.h>

#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "StyleFixtures.h"

namespace gridpeer {

using stylefix::Bytes;
using stylefix::PutLE16;
using stylefix::PutLE32;

namespace {
// Writes exactly field bytes, padded with zeros and ending in at least one. A name of 12
// characters in a field of 10 keeps its first 9, and "shield" in 24 is followed by 18 zeros.
void PutName(Bytes& b, const std::string& name, size_t field)
{
    Bytes n(field, 0);
    memcpy(n.data(), name.data(), name.size() < field - 1 ? name.size() : field - 1);
    b.insert(b.end(), n.begin(), n.end());
}

// Gives one level byte and then four bytes a point, so three points take 13 bytes. Coordinates are
// cut to 16 bits, and a value outside that range wraps.
std::vector<unsigned char> PointBytes(const std::vector<std::pair<int, int>>& points)
{
    std::vector<unsigned char> b;
    b.push_back(255);  // every view level of the row
    for (const auto& p : points) {
        PutLE16(b, (uint16_t)p.first);
        PutLE16(b, (uint16_t)p.second);
    }
    return b;
}
}  // namespace

// The order and sizes of these writes are the record format: two colours with the border first,
// five single bytes, then two names of 10 bytes, each followed by a zero byte. The second name
// stays empty.
void StyleBook::Line(uint16_t type, const LineRec& r)
{
    Bytes b;
    PutLE32(b, r.border);
    PutLE32(b, r.fill);
    b.insert(b.end(), {r.flags, r.width, r.width2, r.opt1, r.opt2});
    PutName(b, r.tex1, 10);
    b.push_back(0);
    PutName(b, "", 10);
    b.push_back(0);
    m_recs.push_back({MAPDIS_LINE, type, b});
}

void StyleBook::Surface(uint16_t type, uint32_t fill)
{
    Bytes b;
    PutLE32(b, fill);
    m_recs.push_back({MAPDIS_SURFACE, type, b});
}

void StyleBook::House(uint16_t type, const HouseRec& r)
{
    Bytes b;
    PutLE16(b, r.height);
    PutLE16(b, 100);
    b.push_back(0);
    b.push_back(0);
    PutLE32(b, r.clr1);
    PutLE32(b, r.clr2);
    PutLE32(b, r.clr3);
    m_recs.push_back({MAPDIS_HOUSE, type, b});
}

void StyleBook::Pattern(uint16_t type, const std::string& name, uint32_t extra)
{
    Bytes b;
    b.push_back(0);
    PutName(b, name, 24);
    PutLE32(b, extra);
    m_recs.push_back({MAPDIS_ROADTEXTURE, type, b});
}

void StyleBook::Icon(uint16_t type, const std::string& name)
{
    Bytes b;
    b.push_back(0);
    PutName(b, name, 24);
    m_recs.push_back({MAPDIS_POINT, type, b});
}

void StyleBook::Text(uint16_t type, unsigned char fontSize, uint32_t colour)
{
    Bytes b;
    PutLE32(b, colour);
    PutLE32(b, colour);
    PutLE32(b, colour);
    b.insert(b.end(), {fontSize, 0, 0, 0});
    m_recs.push_back({MAPDIS_TEXT, type, b});
}

// A record's id is its position plus one, and records of the same type share one level entry. An
// icon and then a text added first for one type get ids 1 and 2, and the entry lists {1, 2}. The
// finished level is copied 20 times, so all levels refer to the same records.
std::vector<unsigned char> StyleBook::File() const
{
    stylefix::StyleSection section;
    memcpy(section.background, background, 4);
    stylefix::StyleLevel level;
    for (size_t i = 0; i < m_recs.size(); ++i) {
        const uint16_t id = (uint16_t)(i + 1);
        bool found = false;
        for (auto& e : level.entries)
            if (e.first == m_recs[i].type) {
                e.second.push_back(id);
                found = true;
            }
        if (!found)
            level.entries.push_back({m_recs[i].type, {id}});
        section.records.push_back({m_recs[i].kind, m_recs[i].body, id});
    }
    section.levels.assign(20, level);
    return stylefix::BuildStyleFile({section});
}

StyleEnv::StyleEnv(const StyleBook& vector, const StyleBook& satellite)
{
    const Bytes v = vector.File(), s = satellite.File();
    res.LoadMapStyle(MAPSTYLE_VECTOR, v.data(), (uint32_t)v.size(), 0);
    res.LoadMapStyle(MAPSTYLE_SATELLITE, s.data(), (uint32_t)s.size(), 0);
    // The earlier manager is remembered before the pointer is replaced, for the destructor to
    // restore. The global record must already exist, as it is dereferenced here.
    m_saved = GetGlobalMan()->m_pMapResMan;
    GetGlobalMan()->m_pMapResMan = &res;
}

StyleEnv::~StyleEnv()
{
    GetGlobalMan()->m_pMapResMan = m_saved;
}

void StyleEnv::FillPattern(uint16_t type, unsigned level, EMAPSTYLE style, uint32_t w, uint32_t h, uint32_t rgba)
{
    Fill(type, level, MAPDIS_ROADTEXTURE, style, w, h, rgba);
}

void StyleEnv::FillIcon(uint16_t type, unsigned level, EMAPSTYLE style, uint32_t w, uint32_t h, uint32_t rgba)
{
    Fill(type, level, MAPDIS_POINT, style, w, h, rgba);
}

void StyleEnv::Fill(uint16_t type, unsigned level, EMAPDISSTYLE kind, EMAPSTYLE style, uint32_t w, uint32_t h,
                    uint32_t rgba)
{
    FillImage(res, type, level, kind, style, w, h, rgba);
}

// Replaces the pixels inside the loaded record, so a second call for the same record frees the
// first call's buffer. The whole texture area is filled, including any padding beyond w x h, while
// nWidth and nHeight keep the size asked for.
void FillImage(CMapResMan& res, uint16_t type, unsigned level, EMAPDISSTYLE kind, EMAPSTYLE style, uint32_t w,
               uint32_t h, uint32_t rgba)
{
    tagMapDisIconStyle* icon = (tagMapDisIconStyle*)res.GetResParam(type, level, kind, style);
    if (!icon)
        return;
    uint32_t tw = CMapResMan::Next2Pow(w), th = CMapResMan::Next2Pow(h);
    // The buffer comes from CVMem because the record's pixels are freed with CVMem::Deallocate, as
    // the old ones are below.
    uint32_t* px = (uint32_t*)CVMem::Allocate((size_t)tw * th * 4);
    for (uint32_t i = 0; i < tw * th; ++i)
        px[i] = rgba;
    CVMem::Deallocate(icon->pPixels);
    icon->pPixels = (unsigned char*)px;
    icon->nWidth = w;
    icon->nHeight = h;
    icon->nTexWidth = tw;
    icon->nTexHeight = th;
    icon->nBits = 32;
}

CZVDBID MapKey(int col, int row, int reqLevel, int dataLevel, uint32_t kind)
{
    CZVDBID k;
    k.m_ulType = kind;
    k.m_ucRecType = 4;
    k.m_cClass = 1;
    k.m_cRow = (int8_t)dataLevel;
    k.m_cRowLow = (int8_t)dataLevel;
    k.m_cDataLevel = (int8_t)dataLevel;
    k.m_cReqLevel = (int8_t)reqLevel;
    k.m_cViewLevel = (int8_t)reqLevel;
    k.m_nBlock = col;
    k.m_nParcel = row;
    k.m_nColumn = col;
    k.m_nLine = row;
    // The side doubles with each level below 18: 1024 units at 18, 4096 at 16. There column 2
    // spans 8192 to 12288, and its right edge equals the left edge of column 3. Data levels above
    // 18 do not fit, since the power falls below 1 and is cut to 0.
    const int32_t side = 1024 * (int32_t)pow(2.0, 18 - dataLevel);
    k.m_rcBound.left = col * side;
    k.m_rcBound.right = (col + 1) * side;
    k.m_rcBound.bottom = row * side;
    k.m_rcBound.top = (row + 1) * side;
    return k;
}

std::unique_ptr<CZVDBGeoBArc> Arc(const std::vector<std::pair<int, int>>& points)
{
    std::unique_ptr<CZVDBGeoBArc> arc(new CZVDBGeoBArc);
    std::vector<unsigned char> b = PointBytes(points);
    arc->Read((const char*)b.data(), (uint32_t)b.size());
    return arc;
}

std::unique_ptr<CZVDBGeoBRegion2D> Area(const std::vector<std::pair<int, int>>& points)
{
    std::unique_ptr<CZVDBGeoBRegion2D> area(new CZVDBGeoBRegion2D);
    std::vector<unsigned char> b = PointBytes(points);
    area->Read((const char*)b.data(), (uint32_t)b.size());
    return area;
}

std::unique_ptr<CZVDBGeoBRegion3D> Building(const std::vector<std::pair<int, int>>& points, uint16_t height)
{
    std::unique_ptr<CZVDBGeoBRegion3D> house(new CZVDBGeoBRegion3D);
    std::vector<unsigned char> b;
    // A building's record starts with its height in two bytes; the level byte and points follow as
    // for the other shapes.
    PutLE16(b, height);
    std::vector<unsigned char> p = PointBytes(points);
    b.insert(b.end(), p.begin(), p.end());
    house->Read((const char*)b.data(), (uint32_t)b.size());
    return house;
}

std::unique_ptr<CZVDBGeoImage> Image(uint32_t w, uint32_t h, uint32_t bits, uint16_t x, uint16_t y)
{
    std::unique_ptr<CZVDBGeoImage> image(new CZVDBGeoImage);
    const uint32_t bpp = bits / 8, size = w * h * bpp;
    char* px = size ? (char*)CVMem::Allocate(size) : nullptr;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) {
            // The colour encodes the position, so a shifted or flipped image shows: column 3 of
            // row 2 is (21, 10, 100). Values wrap at 256, which makes column 37 start with 3.
            unsigned char* p = (unsigned char*)px + (r * w + c) * bpp;
            p[0] = (unsigned char)(c * 7);
            p[1] = (unsigned char)(r * 5);
            p[2] = 100;
            if (bpp == 4)
                p[3] = 255;
        }
    if (px)
        image->SetData(px, size, w, h, bits);
    else {
        // With a width or height of 0 there is no buffer to hand over, so just the dimensions are
        // set.
        image->m_ulWidth = w;
        image->m_ulHeight = h;
        image->m_ulBits = bits;
    }
    image->m_usX = x;
    image->m_usY = y;
    return image;
}

TileMaker::TileMaker(const CZVDBID& key) : m_key(key) {}

TileMaker& TileMaker::Layer(EZVDBGeoLayerType kind)
{
    m_layers.emplace_back();
    m_layers.back().SetType(kind);
    return *this;
}

// Layer must have been called before, because back() needs at least one layer.
TileMaker& TileMaker::Add(uint32_t style, const CZVDBGeoObj& obj)
{
    m_layers.back().Add((EZVDBGeoObjType)obj.GetType(), style, &obj);
    return *this;
}

TileMaker& TileMaker::Empty()
{
    m_empty = true;
    return *this;
}

// The maker is left unchanged, so it can make several entities with the same key and layers.
std::unique_ptr<CZVDBEntiy> TileMaker::Make() const
{
    std::unique_ptr<CZVDBEntiy> e(new CZVDBEntiy);
    e->SetID(m_key);
    for (const CZVDBGeoLayer& l : m_layers)
        e->Add(l);
    e->m_ulStateA = m_empty ? 1 : 0;
    return e;
}

FakeTileQuery::FakeTileQuery()
{
    m_saved = CTileQuery::SetSource(this);
}

FakeTileQuery::~FakeTileQuery()
{
    m_set.Release();
    CTileQuery::SetSource(m_saved);
}

// Counters and logs are written before the checks, so refused calls show up too. A list that
// already holds ids is refused, as are a null quadrangle, failIdSet and an empty view.
int FakeTileQuery::GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request)
{
    ++idSetCalls;
    requests.push_back(request);
    types.push_back(type);
    lastLevel = level;
    if (!quad || ids.GetSize() != 0 || failIdSet || view.empty())
        return 0;
    for (CZVDBID& id : view)
        ids.Add(id);
    return 1;
}

int FakeTileQuery::GetIDTab(int type, unsigned short, tagQuadrangle* quad, CZVDBIDList& missing,
                            CZVDBIDList& fallback)
{
    ++idTabCalls;
    types.push_back(type);
    // The list is emptied even when the call then fails, so no fallback of an earlier query
    // survives.
    fallback.SetSize(0);
    if (!quad)
        return 0;
    if (missing.GetSize() == 0)
        return 1;
    if (fallbacksForSatelliteOnly) {
        bool satellite = false;
        // One missing id of kind 256 is enough: kinds 1 and 256 together get the fallbacks, kind 1
        // alone gets 0 and an empty list.
        for (int i = 0; i < missing.GetSize(); ++i)
            satellite = satellite || missing[i].m_ulType == 256;
        if (!satellite)
            return 0;
    }
    for (CZVDBID& id : fallbacks)
        fallback.Add(id);
    return 1;
}

// Looks up just the first id, whatever count says. The set is a reused member, so an answer lasts
// until the next successful call, and the tile itself stays owned by m_held.
CZVDBEntiySet* FakeTileQuery::GetBacks(int type, CZVDBID* ids, int count)
{
    ++backsCalls;
    types.push_back(type);
    if (!ids || count < 1)
        return nullptr;
    for (auto& e : m_held)
        if (e->GetID() == ids[0]) {
            m_set.Release();
            m_set.Attach(e.get());
            ++decoded;
            return &m_set;
        }
    return nullptr;
}

CZVDBEntiySet* FakeTileQuery::GetLable(int type, unsigned short level, tagQuadrangle*, int kind)
{
    ++lableCalls;
    lastLableType = type;
    lastLableKind = kind;
    if (!labels)
        return nullptr;
    m_labelSet.Release();
    m_labelSet.SetLevel(level);
    m_labelSet.Attach(labels.get());
    return &m_labelSet;
}

void FakeTileQuery::Hold(std::unique_ptr<CZVDBEntiy> entity)
{
    m_held.push_back(std::move(entity));
}

// Drops the first held tile with this key and does nothing for an unknown one.
void FakeTileQuery::Forget(const CZVDBID& key)
{
    for (size_t i = 0; i < m_held.size(); ++i)
        if (m_held[i]->GetID() == key) {
            m_held.erase(m_held.begin() + (long)i);
            return;
        }
}

CMapStatus StatusAt(float level, int32_t cx, int32_t cy, float rotation, float overlook)
{
    CMapStatus s;
    s.fLevel = level;
    s.fRotation = rotation;
    s.fOverlook = overlook;
    s.ptCenter.x = cx;
    s.ptCenter.y = cy;
    s.ptCenter.z = 0;
    // Map units per pixel: 1 at level 18, giving half sides of 240 and 400, and 4 at level 16,
    // giving 960 and 1600. Above 18 the cast yields 0, which is raised to 1 so the quadrangle
    // keeps an area. The corners run from lower left by way of upper left, and rotation does not
    // turn them.
    const int32_t u = (int32_t)pow(2.0, 18.0 - level);
    const int32_t hx = 240 * (u ? u : 1), hy = 400 * (u ? u : 1);
    s.ptBound[0] = CVPoint(cx - hx, cy - hy);
    s.ptBound[1] = CVPoint(cx - hx, cy + hy);
    s.ptBound[2] = CVPoint(cx + hx, cy + hy);
    s.ptBound[3] = CVPoint(cx + hx, cy - hy);
    s.rcScreen = CVRect(0, 0, 480, 800);
    return s;
}

}  // namespace gridpeer
