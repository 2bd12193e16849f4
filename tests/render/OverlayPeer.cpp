/*
 * Builds what an overlay layer needs to be drawn and checked: styles and icons in a resource pack,
 * white road textures, a view and the elements themselves. OverlayStyles writes its pack to a
 * temporary directory, loads it and makes it the global map resources until it is destroyed.
 * SetStatus must come before Frame, which leaves the status and layer in file-level pointers,
 * because the render callback takes no arguments, then runs one render pass and reads the pixels.
 * Textures can be made only once the view has opened its GL context.
 */
#include "OverlayPeer.h"

#include <GLES/gl.h>
#include <png.h>
#include <math.h>
#include <stdlib.h>

#include "CMapCore.h"
#include "CVMainGlobalMan.h"
#include "Textrue.h"

namespace overlaypeer {

namespace {

// Encodes the icon in memory. libpng hands over the encoded bytes in pieces, so the write callback
// appends each piece to the string passed as its io pointer.
std::string Png(const Icon& icon)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, png_size_t n) {
            ((std::string*)png_get_io_ptr(p))->append((const char*)data, n);
        },
        nullptr);
    png_set_IHDR(png, info, icon.w, icon.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(4 * icon.w);
    for (int y = 0; y < icon.h; ++y) {
        // With split 4 and height 16, rows 0 to 3 take the top colour and rows 4 to 15 the bottom
        // one; split 0 gives the bottom colour alone.
        const uint32_t c = y < icon.split ? icon.top : icon.bottom;
        for (int x = 0; x < icon.w; ++x) {
            row[4 * x] = R(c);
            row[4 * x + 1] = G(c);
            row[4 * x + 2] = B(c);
            // Icons are opaque whatever the top byte of the colour says.
            row[4 * x + 3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

CMapStatus* g_viewStatus = nullptr;
CBaseLayer* g_viewLayer = nullptr;

void RenderOne()
{
    // GL applies the later rotation to the vertices first: the map turns in its own plane and is
    // then tilted. Swapping the two calls would tilt it about a turned axis.
    glRotatef(g_viewStatus->fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(g_viewStatus->fRotation, 0.0f, 0.0f, 1.0f);
    g_viewLayer->Draw(*g_viewStatus);
}

}  // namespace

namespace {

unsigned int White()
{
    unsigned char px[4 * 4 * 4];
    for (unsigned char& c : px)
        c = 255;
    unsigned int name = 0;
    CreateTextrue(name, 4, 4, 32, (char*)px);
    return name;
}

}  // namespace

void WhiteRoadTextures::Install()
{
    // The two arrays pair up by index, here and in the destructor, so an entry added or moved in
    // one must follow in the other.
    unsigned int* mine[5] = {&road, &roadHat, &halo, &haloHat, &background};
    std::atomic<uint32_t>* core[5] = {&CMapCore::m_iRoadMipmapDefaultTextrue, &CMapCore::m_iRoadHatMipmapDefaultTextrue,
                                      &CMapCore::m_iRoadHaloMipmapDefaultTextrue,
                                      &CMapCore::m_iRoadHaloHatMipmapDefaultTextrue, &CMapCore::m_iBackGroudMipmapTextrue};
    for (int i = 0; i < 5; ++i)
        *core[i] = *mine[i] = White();
}

WhiteRoadTextures::~WhiteRoadTextures()
{
    unsigned int* mine[5] = {&road, &roadHat, &halo, &haloHat, &background};
    std::atomic<uint32_t>* core[5] = {&CMapCore::m_iRoadMipmapDefaultTextrue, &CMapCore::m_iRoadHatMipmapDefaultTextrue,
                                      &CMapCore::m_iRoadHaloMipmapDefaultTextrue,
                                      &CMapCore::m_iRoadHaloHatMipmapDefaultTextrue, &CMapCore::m_iBackGroudMipmapTextrue};
    // Names still 0 are skipped, so an object that was never installed leaves the core alone. The
    // core's names go to 0, not to what they were before Install.
    for (int i = 0; i < 5; ++i)
        if (*mine[i]) {
            ReleaseTextrue(*mine[i]);
            *core[i] = 0;
        }
}

uint8_t R(uint32_t c) { return (uint8_t)(c & 0xFF); }
uint8_t G(uint32_t c) { return (uint8_t)((c >> 8) & 0xFF); }
uint8_t B(uint32_t c) { return (uint8_t)((c >> 16) & 0xFF); }

bool Near(const uint8_t* px, uint32_t rgb, int tolerance)
{
    // The tolerance holds for each channel by itself and includes its ends: 0x80 with tolerance 8
    // accepts 120 to 136. Alpha is not compared.
    return abs(px[0] - R(rgb)) <= tolerance && abs(px[1] - G(rgb)) <= tolerance && abs(px[2] - B(rgb)) <= tolerance;
}

OverlayStyles::OverlayStyles(const std::vector<Icon>& icons, const std::vector<Line>& lines)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::string points = "[", images = "[", lineText = "[";
    // Point styles are looked up by position (from 1): ids without an icon name an unknown image.
    int most = 0;
    for (const Icon& c : icons)
        most = c.id > most ? c.id : most;
    for (int id = 1; id <= most; ++id) {
        const Icon* icon = nullptr;
        // The search does not stop at the first match, so of two icons with one id the last wins.
        for (const Icon& c : icons)
            if (c.id == id)
                icon = &c;
        points += (id > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(id);
        if (!icon) {
            points += ",\"srcID\":9999}";
            continue;
        }
        // Image ids are kept apart from style ids: style 3 uses image 103, packed as
        // MapRes/i103.png, while its src entry carries a leading slash.
        const std::string src = std::to_string(100 + id);
        points += ",\"srcID\":" + src + ",\"width\":" + std::to_string(icon->w) + ",\"height\":" +
                  std::to_string(icon->h) + "}";
        // The comma depends on the text so far, not on the id, because ids without an icon add no
        // image; a length of 1 means just the opening bracket.
        images += (images.size() > 1 ? "," : "") + std::string("{\"id\":") + src + ",\"src\":\"/MapRes/i" + src +
                  ".png\"}";
        files.push_back({"MapRes/i" + src + ".png", Png(*icon)});
    }
    int lastLine = 59;
    for (const Line& l : lines)
        lastLine = l.id > lastLine ? l.id : lastLine;
    for (int id = 60; id <= lastLine; ++id) {
        Line l = {id, 0x80, 0x80, 0x80, 1};
        for (const Line& c : lines)
            if (c.id == id)
                l = c;
        lineText += (id > 60 ? "," : "") + std::string("{\"id\":") + std::to_string(l.id) + ",\"r\":" +
                    std::to_string(l.r) + ",\"g\":" + std::to_string(l.g) + ",\"b\":" + std::to_string(l.b) +
                    ",\"weight\":" + std::to_string(l.weight) + ",\"dashstyle\":" + std::to_string(l.dash) +
                    ",\"opacity\":1}";
    }
    files.push_back({"point.sty", points + "]"});
    files.push_back({"line.sty", lineText + "]"});
    files.push_back({"imgres.cfg", images + "]"});
    // The pack has to be on disk before it is opened, and open before the extension styles load;
    // the first failure skips the rest and leaves ok false.
    ok = stylefix::WriteFile(m_dir + "ResPack.rs", stylefix::MakePackOf(files, 0, 1)) &&
         res.InitResPackFile(stylefix::Text(m_dir.Path())) == 1 && res.LoadExtensionRes() == 1;
    m_saved = GetGlobalMan()->m_pMapResMan;
    GetGlobalMan()->m_pMapResMan = &res;
}

OverlayStyles::~OverlayStyles()
{
    // This runs before the members are destroyed, so the global pointer has left res by the time
    // res goes away.
    GetGlobalMan()->m_pMapResMan = m_saved;
}

OverlayView::OverlayView()
{
    std::string error;
    ok = m_bench.Open(W, H, &error);
    if (!ok)
        return;
    CVZGL::VZGLInit(&m_gl);
    CVZGL::VZGLResize(W, H, 400, 5000, 1200);
    m_gl.VZGLSetRender(RenderOne);
    glClearColor(0, 0, 0, 1);
}

OverlayView::~OverlayView()
{
    // The status lives in this view, so the pointers are dropped before it dies.
    g_viewLayer = nullptr;
    g_viewStatus = nullptr;
}

void OverlayView::SetStatus(float level, float rotation, float overlook, int32_t cx, int32_t cy)
{
    status.fLevel = level;
    status.fRotation = rotation;
    status.fOverlook = overlook;
    status.ptCenter.x = cx;
    status.ptCenter.y = cy;
    status.ptCenter.z = 0;
    status.rcScreen = CVRect(0, 0, W, H);
    {
        // Both copies change under one hold of the lock, so a reader that takes it cannot see a
        // new target beside an old render status.
        CVMutexHold hold(CMapCore::StatusLock());
        CMapCore::m_mapStatus = status;
        CMapCore::m_mapRenderStatus = status;
    }
    CVZGL::SaveMatrix(overlook, rotation, (float)pow(2.0, level - 18.0));
}

glbench::Image OverlayView::Frame(CBaseLayer& layer)
{
    g_viewStatus = &status;
    g_viewLayer = &layer;
    // The pass calls RenderOne, which reads the two pointers just set; the layer has to live until
    // this returns.
    CVZGL::RenderThread(&m_gl);
    return m_bench.Read();
}

CGeoElement Point(int32_t x, int32_t y, int style, int focusStyle, int index)
{
    CGeoElement e;
    e.m_attr.m_nKind = 1;
    e.m_attr.m_nIconStyle = (int16_t)style;
    e.m_attr.m_nSecondIconStyle = (int16_t)focusStyle;
    e.m_attr.m_nIndex = index;
    CVPointArray pts;
    // Hundredths must fit 32 bits, which limits map units to about 21.4 million either way.
    _VPoint p = {x * 100, y * 100};
    pts.Add(p);
    e.m_geo.AddPart(&pts);
    e.m_geo.m_type = 1;
    return e;
}

CGeoElement Polyline(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& parts, int style, int focusStyle)
{
    CGeoElement e;
    e.m_attr.m_nKind = 2;
    e.m_attr.m_nIconStyle = (int16_t)style;
    e.m_attr.m_nSecondIconStyle = (int16_t)focusStyle;
    // Each part gets an array of its own, so separate runs of points are not joined by a line.
    for (const auto& part : parts) {
        CVPointArray pts;
        for (const auto& q : part) {
            _VPoint p = {q.first * 100, q.second * 100};
            pts.Add(p);
        }
        e.m_geo.AddPart(&pts);
    }
    e.m_geo.m_type = 2;
    return e;
}

}  // namespace overlaypeer
