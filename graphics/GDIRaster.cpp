// Raster device context, its drawing objects, the one-pixel lines and the plain rectangle fill.
#include "GDIRaster.h"

#include <stdlib.h>

#include "CVGlobalMan.h"
#include "CVMem.h"
#include "GDIClip.h"
#include "GDIRasterInternal.h"

using namespace gdiraster;

namespace {

const unsigned short kDefaultFace[] = {'M', 'S', 'Y', 'H', '.', 'T', 'T', 'F', 0};

// The cast checks nothing, so a handle must come from GDICreateDC or GDICreateCompatibleDC and not
// yet have been through GDIDeleteDC.
tagGDIDC* AsDC(void* dc) { return static_cast<tagGDIDC*>(dc); }

// The block is zeroed before the count is set, so released starts clear. The count of 1 is the
// creator's reference. Gives null when the allocation fails.
template <class T>
T* NewObject() {
    T* o = static_cast<T*>(CVMem::Allocate(sizeof(T)));
    if (o) {
        memset(o, 0, sizeof(T));
        o->refCount = 1;
    }
    return o;
}

// Takes a context's reference on an object; false when the count would wrap.
template <class T>
bool Retain(T* o) {
    // The limit follows the width of the field: 255 for a bitmap's 8-bit count, 65535 for pens,
    // brushes and fonts. Wrapping to 0 would make an object in use look unheld.
    if (o->refCount == static_cast<decltype(o->refCount)>(~0u)) return false;
    ++o->refCount;
    return true;
}

// A context lets go of an object it replaced: the object goes back to the caller. One that its
// creator deleted while it was selected is now the caller's to delete when no context holds it.
template <class T>
void Deselect(T* o) {
    if (!o) return;
    if (o->refCount > 0) --o->refCount;
    // Created (1), selected (2), deleted by its creator (marked, still 2), then replaced: the
    // count falls to 1 and the mark is cleared, so the caller's next delete frees it.
    if (o->released && o->refCount <= 1) o->released = 0;
}

// A context being deleted lets go of one of its current objects: freed when nobody else holds it.
template <class T>
void ReleaseFromDC(T* o) {
    if (!o) return;
    if (o->refCount > 0) --o->refCount;
    // A context's initial object goes from 1 to 0 and is freed. One the caller created and
    // selected goes from 2 to 1 and stays for its creator, unless the mark says the creator has
    // already deleted it.
    if (o->refCount == 0 || (o->released && o->refCount <= 1)) CVMem::Deallocate(o);
}

// The creator's delete: frees an object no context holds; a selected one is only marked.
template <class T>
int DeleteObject(T* o) {
    if (!o) return 0;
    // One reference is the creator's, so a count of 2 or more means a context holds the object as
    // well. The 0 returned is the same as for a null object.
    if (o->refCount >= 2) {
        o->released = 1;
        return 0;
    }
    CVMem::Deallocate(o);
    return 1;
}

// Puts o into a context's slot and hands back what was there. Null means either that the count was
// full and the slot is unchanged, or that the slot was empty before.
template <class T>
T* Select(T*& slot, T* o) {
    if (!Retain(o)) return nullptr;
    T* old = slot;
    slot = o;
    // The new reference is taken before the old one is dropped, so selecting the object already in
    // the slot leaves its count as it was.
    Deselect(old);
    return old;
}

int GlobalBitDepth() {
    CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
    return g ? g->m_nScreenBitDepth : 32;
}

// Colour blend with a weight of 0..1024; alpha becomes opaque.
inline uint32_t Blend1024(uint32_t p, uint32_t c, int w) {
    // The two weights add up to 1024, so a channel stays within 0..255: colour 255 over 0 with
    // weight 512 gives 127, and weight 1024 gives the colour exactly. The alpha byte of c plays no
    // part.
    const int inv = 1024 - w;
    const uint32_t r = (((c >> 16) & 0xFF) * w + ((p >> 16) & 0xFF) * inv) / 1024;
    const uint32_t g = (((c >> 8) & 0xFF) * w + ((p >> 8) & 0xFF) * inv) / 1024;
    const uint32_t b = ((c & 0xFF) * w + (p & 0xFF) * inv) / 1024;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

inline void Plot(tagGDIDC* dc, tagGDIBITMAP* bm, int x, int y, uint32_t colour, int w) {
    // The walk in SmoothLine also plots a neighbour beside the line, and for a point the pixel to
    // its right, so a pixel can fall just outside the bitmap even after clipping. Negatives must
    // be gone before the casts to size_t below.
    if (x < dc->clip.left || x >= dc->clip.right || y < dc->clip.top || y >= dc->clip.bottom) return;
    if (x >= bm->width || y >= bm->height || x < 0 || y < 0) return;
    unsigned char* p = bm->pixels + static_cast<size_t>(y) * bm->stride + static_cast<size_t>(x) * 4;
    StorePixel(p, Blend1024(LoadPixel(p), colour, w));
}

// The anti-aliased one-pixel walk; with dotted set, only every third step is drawn.
int SmoothLine(void* handle, int x0, int y0, int x1, int y1, uint32_t colour, bool dotted) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc) return 0;
    tagGDIBITMAP* bm = Target(dc);
    if (!bm) return 1;
    // The viewport origin is added in 64 bits and the sum clamped, since two large ints could
    // overflow.
    const _VPoint a = {ClampToInt(static_cast<int64_t>(x0) + dc->originX),
                       ClampToInt(static_cast<int64_t>(y0) + dc->originY)};
    const _VPoint b = {ClampToInt(static_cast<int64_t>(x1) + dc->originX),
                       ClampToInt(static_cast<int64_t>(y1) + dc->originY)};
    _VPoint c0, c1;
    // Clipping comes before the walk, so the number of steps depends on the bitmap's size and not
    // on how far away the ends lie.
    if (!GDIClipLine(_VRect{0, 0, bm->width, bm->height}, a, b, &c0, &c1)) return 1;
    if (c1.x < c0.x) {
        const _VPoint t = c0;
        c0 = c1;
        c1 = t;
    }
    // The clipped ends lie inside the bitmap, so these differences are small.
    const int dx = c1.x - c0.x;
    const int dy = c1.y - c0.y;
    // Stepping along the longer axis leaves no gaps and keeps slope within 0..1024.
    const bool majorX = abs(dy) <= dx;
    int majorDiff = majorX ? dx : abs(dy);
    const int minorDiff = majorX ? abs(dy) : dx;
    const int minorDir = majorX ? (dy < 0 ? -1 : 1) : 1;  // toward the end point
    const int majorDir = majorX ? 1 : (dy < 0 ? -1 : 1);
    if (majorDiff == 0) majorDiff = 1;  // a point: its pixel and the one to its right
    const int slope = minorDiff * 1024 / majorDiff;
    // f is the line's place across the minor pixel in 1/1024, with 512 the centre. For dx 4 and dy
    // 1 the slope is 256 and f runs 512, 768, 0, 256, 512. The first row then gets weights 1024,
    // 768, 512, 256, 0 and the next row the rest of 1024.
    int f = 512;
    int major = majorX ? c0.x : c0.y;
    int minor = majorX ? c0.y : c0.x;
    const int steps = majorDiff + 1;
    for (int i = 0; i < steps; ++i) {
        // Dots are counted from the first clipped end when x is the major axis, and from the last
        // when y is. Of 5 steps the first case draws 0 and 3, the second 1 and 4.
        const int counter = majorX ? i : steps - 1 - i;
        if (!dotted || counter % 3 == 0) {
            int nMinor = minor, wN = 0, wP = 1024;
            if (f > 512) {
                nMinor = minor + minorDir;
                wN = f - 512;
                wP = 1024 - wN;
            } else if (f < 512) {
                nMinor = minor - minorDir;
                wN = 512 - f;
                wP = 1024 - wN;
            }
            if (wN > 0) {
                if (majorX) Plot(dc, bm, major, nMinor, colour, wN);
                else Plot(dc, bm, nMinor, major, colour, wN);
            }
            if (majorX) Plot(dc, bm, major, minor, colour, wP);
            else Plot(dc, bm, minor, major, colour, wP);
        }
        // Skipped dots still advance the walk, so a dotted line follows the same path as a solid
        // one. f is below 1024 and slope at most 1024, so one subtraction is enough.
        f += slope;
        if (f >= 1024) {
            minor += minorDir;
            f -= 1024;
        }
        major += majorDir;
    }
    return 1;
}

}  // namespace

// ---- Contexts -----------------------------------------------------------------------------------

void* GDICreateDC() {
    tagGDIDC* dc = static_cast<tagGDIDC*>(CVMem::Allocate(sizeof(tagGDIDC)));
    if (!dc) return nullptr;
    memset(dc, 0, sizeof(*dc));
    dc->textColour = 0xFF000000u;
    dc->bkColour = 0xFFFFFFFFu;
    dc->rowExtra = 2;
    // These objects keep the count of 1 from their creation. It stands for the context's own
    // reference, so GDIDeleteDC frees them.
    dc->pen = GDICreatePen(1, 0xFF000000u, V_PS_SOLID);
    dc->brush = GDICreateBrush(0xFFFFFFFFu, V_BS_SOLID);
    dc->font = GDICreateFont(16, 16, 0, 0, kDefaultFace);  // null without a global manager
    dc->bitmap = GDICreateBitmap(1, 1, 32, nullptr);
    dc->bkMode = 2;
    dc->rop2 = EVR2_DEFAULT;
    dc->clip = _VRect{0, 0, 1, 1};
    dc->smooth = EVSMOOTH_DEFAULT;
    // A null font is accepted, the other three are required. GDIDeleteDC can clean up a half-built
    // context because ReleaseFromDC skips null slots.
    if (!dc->pen || !dc->brush || !dc->bitmap) {
        GDIDeleteDC(dc);
        return nullptr;
    }
    return dc;
}

// Copies the source's colours, spacing and background mode but shares none of its objects: the pen
// is new, in the text colour, and the brush new, in the background colour. Viewport origin and
// current position start at 0.
void* GDICreateCompatibleDC(void* src) {
    tagGDIDC* s = AsDC(src);
    if (!s) return nullptr;
    tagGDIDC* dc = static_cast<tagGDIDC*>(CVMem::Allocate(sizeof(tagGDIDC)));
    if (!dc) return nullptr;
    memset(dc, 0, sizeof(*dc));
    dc->textColour = s->textColour;
    dc->bkColour = s->bkColour;
    dc->charExtra = s->charExtra;
    dc->rowExtra = s->rowExtra;
    dc->bkMode = s->bkMode;
    dc->pen = GDICreatePen(1, s->textColour, V_PS_SOLID);
    dc->brush = GDICreateBrush(s->bkColour, V_BS_SOLID);
    dc->font = GDICreateFont(16, 16, 0, 0, kDefaultFace);
    dc->bitmap = GDICreateBitmap(1, 1, static_cast<unsigned>(GlobalBitDepth()), nullptr);
    // The same modes as a fresh context.
    dc->rop2 = EVR2_DEFAULT;
    dc->smooth = EVSMOOTH_DEFAULT;
    dc->clip = _VRect{0, 0, 1, 1};
    if (!dc->pen || !dc->brush || !dc->bitmap) {
        GDIDeleteDC(dc);
        return nullptr;
    }
    return dc;
}

int GDIDeleteDC(void* handle) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc) return 0;
    ReleaseFromDC(dc->pen);
    ReleaseFromDC(dc->brush);
    ReleaseFromDC(dc->font);
    ReleaseFromDC(dc->bitmap);
    CVMem::Deallocate(dc);
    return 1;
}

// ---- Drawing objects ----------------------------------------------------------------------------

tagGDIPen* GDICreatePen(unsigned char width, uint32_t colour, unsigned char style) {
    tagGDIPen* p = NewObject<tagGDIPen>();
    if (!p) return nullptr;
    p->width = width == 0 ? 1 : width;
    p->colour = colour;
    p->style = style;
    return p;
}

tagGDIBrush* GDICreateBrush(uint32_t colour, unsigned short style) {
    tagGDIBrush* b = NewObject<tagGDIBrush>();
    if (!b) return nullptr;
    b->colour = colour;
    b->style = style;
    return b;
}

tagGDIFont* GDICreateFont(int height, int width, uint32_t, uint32_t, const unsigned short* face) {
    if (!face || !CVGlobalMan::GetGlobalMan()) return nullptr;
    tagGDIFont* f = NewObject<tagGDIFont>();
    if (!f) return nullptr;
    // A missing size is taken from the other one: height 16 with width 0 gives 16 by 16, height 0
    // with width 12 gives 12 by 12.
    f->height = height >= 1 ? height : width;
    f->width = (width == 0 && height >= 1) ? height : width;
    return f;
}

// This and the other deletes return 1 when the record was freed, and 0 when it was null or only
// marked.
int GDIDeletePen(tagGDIPen* pen) { return DeleteObject(pen); }
int GDIDeleteBrush(tagGDIBrush* brush) { return DeleteObject(brush); }
int GDIDeleteFont(tagGDIFont* font) { return DeleteObject(font); }

int GDIDeleteBitmap(void* bitmap) { return DeleteObject(static_cast<tagGDIBITMAP*>(bitmap)); }

tagGDIPen* GDISelectPen(void* dc, tagGDIPen* pen) {
    if (!dc || !pen) return nullptr;
    return Select(AsDC(dc)->pen, pen);
}

tagGDIBrush* GDISelectBrush(void* dc, tagGDIBrush* brush) {
    if (!dc || !brush) return nullptr;
    return Select(AsDC(dc)->brush, brush);
}

tagGDIFont* GDISelectFont(void* dc, tagGDIFont* font) {
    if (!dc || !font) return nullptr;
    return Select(AsDC(dc)->font, font);
}

tagGDIBITMAP* GDISelectBitmap(void* handle, tagGDIBITMAP* bitmap) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !bitmap) return nullptr;
    // The depth must match the bitmap being replaced, so the one a context starts with decides
    // which bitmaps it accepts.
    if (dc->bitmap && dc->bitmap->bitsPerPixel != bitmap->bitsPerPixel) return nullptr;
    tagGDIBITMAP* old = Select(dc->bitmap, bitmap);
    // The slot, not the returned pointer, shows whether Select worked. The clip has to follow the
    // bitmap because Plot tests against it; an old one would cut lines off at the previous size.
    if (dc->bitmap == bitmap) dc->clip = _VRect{0, 0, bitmap->width, bitmap->height};
    return old;
}

tagGDIPen* GDIGetCurrentPen(void* dc) { return dc ? AsDC(dc)->pen : nullptr; }
tagGDIBrush* GDIGetCurrentBrush(void* dc) { return dc ? AsDC(dc)->brush : nullptr; }
tagGDIFont* GDIGetCurrentFont(void* dc) { return dc ? AsDC(dc)->font : nullptr; }
tagGDIBITMAP* GDIGetCurrentBitmap(void* dc) { return dc ? AsDC(dc)->bitmap : nullptr; }

// The current record is edited in place, so another context holding the same one changes too. The
// result is a brush for 0..5 and a pen for 6..8, and the caller must delete it as that type.
void* GDISelectStockObject(void* handle, int index) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || index < 0 || index > 8) return nullptr;
    if (index <= 5) {
        tagGDIBrush* cur = dc->brush;
        if (!cur) return nullptr;
        // The copy belongs to the caller alone, so it starts with the creator's single reference.
        tagGDIBrush* copy = GDICreateBrush(cur->colour, cur->style);
        // The copy is made before the change, so a failed allocation leaves the current object
        // untouched.
        if (!copy) return nullptr;
        static const uint32_t kColours[5] = {0xFFFFFFFFu, 0xFFC6C3C6u, 0xFF848284u, 0xFF424142u, 0xFF000000u};
        if (index < 5) cur->colour = kColours[index];
        else cur->style = V_BS_HOLLOW;
        return copy;
    }
    tagGDIPen* cur = dc->pen;
    if (!cur) return nullptr;
    tagGDIPen* copy = GDICreatePen(cur->width, cur->colour, cur->style);
    if (!copy) return nullptr;
    if (index == 6) cur->colour = 0xFFFFFFFFu;
    else if (index == 7) cur->colour = 0xFF000000u;
    else cur->style = V_PS_NULL;
    return copy;
}

// The pen and brush setters need a non-null record, unlike the context functions. A change also
// reaches the contexts that have the record selected.
unsigned char GDISetPenStyle(tagGDIPen* pen, unsigned char style) {
    const unsigned char old = pen->style;
    pen->style = style;
    return old;
}

unsigned char GDISetPenWidth(tagGDIPen* pen, unsigned char width) {
    const unsigned char old = pen->width;
    pen->width = width;
    return old;
}

unsigned char GDIGetPenWidth(tagGDIPen* pen) { return pen->width; }

uint32_t GDISetPenColor(tagGDIPen* pen, uint32_t colour) {
    const uint32_t old = pen->colour;
    pen->colour = colour;
    return old;
}

unsigned short GDISetBrushStyle(tagGDIBrush* brush, unsigned short style) {
    const unsigned short old = brush->style;
    brush->style = style;
    return old;
}

uint32_t GDISetBrushColor(tagGDIBrush* brush, uint32_t colour) {
    const uint32_t old = brush->colour;
    brush->colour = colour;
    return old;
}

// ---- Context state ------------------------------------------------------------------------------

uint32_t GDISetTextColor(void* dc, uint32_t colour) {
    if (!dc) return 0xFFFFFFFFu;
    const uint32_t old = AsDC(dc)->textColour;
    AsDC(dc)->textColour = colour;
    return old;
}

uint32_t GDIGetTextColor(void* dc) { return dc ? AsDC(dc)->textColour : 0xFFFFFFFFu; }

uint32_t GDISetBkColor(void* dc, uint32_t colour) {
    if (!dc) return 0xFFFFFFFFu;
    const uint32_t old = AsDC(dc)->bkColour;
    AsDC(dc)->bkColour = colour;
    return old;
}

uint32_t GDIGetBkColor(void* dc) { return dc ? AsDC(dc)->bkColour : 0xFFFFFFFFu; }

int GDISetTextCharacterExtra(void* dc, int extra) {
    // Negative spacing is refused, so the INT_MIN returned for an error cannot be mistaken for an
    // earlier spacing.
    if (!dc || extra < 0) return static_cast<int>(0x80000000u);
    const int old = AsDC(dc)->charExtra;
    AsDC(dc)->charExtra = extra;
    return old;
}

int GDISetTextRowExtra(void* dc, int extra) {
    if (!dc || extra < 0) return static_cast<int>(0x80000000u);
    const int old = AsDC(dc)->rowExtra;
    AsDC(dc)->rowExtra = extra;
    return old;
}

int GDISetBkMode(void* dc, int mode) {
    if (!dc) return 0;
    const int old = AsDC(dc)->bkMode;
    AsDC(dc)->bkMode = mode;
    return old;
}

int GDIGetBkMode(void* dc) { return dc ? AsDC(dc)->bkMode : 0; }

EVR2Mode GDISetROP2(void* dc, EVR2Mode mode) {
    if (!dc) return static_cast<EVR2Mode>(-1);
    const EVR2Mode old = AsDC(dc)->rop2;
    AsDC(dc)->rop2 = mode;
    return old;
}

EVSmoothMode GDISetSmoothMode(void* dc, EVSmoothMode mode) {
    if (!dc) return static_cast<EVSmoothMode>(-1);
    const EVSmoothMode old = AsDC(dc)->smooth;
    AsDC(dc)->smooth = mode;
    return old;
}

// A long can be wider than the stored int, so the values are clamped rather than cut. SmoothLine
// adds the origin to its end points; GDISetRectColor does not use it.
_VPoint GDISetViewportOrg(void* dc, long x, long y) {
    if (!dc) return _VPoint{0, 0};
    const _VPoint old = {AsDC(dc)->originX, AsDC(dc)->originY};
    AsDC(dc)->originX = ClampToInt(static_cast<int64_t>(x));
    AsDC(dc)->originY = ClampToInt(static_cast<int64_t>(y));
    return old;
}

_VPoint GDIOffsetViewportOrg(void* dc, long x, long y) {
    if (!dc) return _VPoint{0, 0};
    const _VPoint old = {AsDC(dc)->originX, AsDC(dc)->originY};
    // An origin at 2147483647 moved by 1 stays there instead of turning negative.
    AsDC(dc)->originX = ClampToInt(static_cast<int64_t>(old.x) + static_cast<int64_t>(x));
    AsDC(dc)->originY = ClampToInt(static_cast<int64_t>(old.y) + static_cast<int64_t>(y));
    return old;
}

_VPoint GDIGetCurrentPosition(void* dc) {
    if (!dc) return _VPoint{-1, -1};
    return _VPoint{AsDC(dc)->posX, AsDC(dc)->posY};
}

// The position is stored without the viewport origin, so moving the origin afterwards also shifts
// where the next GDILineTo starts.
CVPoint GDIMoveTo(void* dc, int x, int y) {
    if (!dc) return CVPoint(-1, -1);
    const CVPoint old(AsDC(dc)->posX, AsDC(dc)->posY);
    AsDC(dc)->posX = x;
    AsDC(dc)->posY = y;
    return old;
}

CVPoint GDIMoveTo(void* dc, CVPoint p) { return GDIMoveTo(dc, p.x, p.y); }

int GDILineTo(void* dc, int x, int y, int) {
    if (!dc) return 0;
    // The position moves only when GDIDrawLine reports success. A null-style pen draws nothing but
    // counts as success, so the position still advances.
    if (!GDIDrawLine(dc, AsDC(dc)->posX, AsDC(dc)->posY, x, y, 255)) return 0;
    AsDC(dc)->posX = x;
    AsDC(dc)->posY = y;
    return 1;
}

int GDILineTo(void* dc, _VPoint p, int extra) { return GDILineTo(dc, p.x, p.y, extra); }

// ---- Lines and the rectangle fill ---------------------------------------------------------------

int GDIDrawLineOneWidthSmooth(void* dc, int x0, int y0, int x1, int y1, uint32_t colour) {
    return SmoothLine(dc, x0, y0, x1, y1, colour, false);
}

int GDIDrawLineOneWidthSmoothStyle(void* dc, int x0, int y0, int x1, int y1, uint32_t colour) {
    return SmoothLine(dc, x0, y0, x1, y1, colour, true);
}

int GDIDrawLine(void* handle, int x0, int y0, int x1, int y1, unsigned char alpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !dc->pen || dc->pen->width == 0) return 0;
    const tagGDIPen* pen = dc->pen;
    if (pen->style == V_PS_SOLID) {
        // alpha is passed on for wide solid lines only. Dotted lines are one pixel wide whatever
        // the pen's width, and other styles draw nothing yet return 1.
        if (pen->width == 1) {
            SmoothLine(dc, x0, y0, x1, y1, pen->colour, false);
        } else {
            _VPoint pts[2] = {{x0, y0}, {x1, y1}};
            GDIPolylineAGG(dc, pts, 2, alpha);
        }
    } else if (pen->style == V_PS_DOT) {
        SmoothLine(dc, x0, y0, x1, y1, pen->colour, true);
    }
    return 1;
}

int GDIPolyline(void* handle, _VPoint* points, int count, unsigned char alpha) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !points || count < 2 || !dc->pen) return 0;
    if (dc->pen->width > 1) {
        GDIPolylineAGG(dc, points, count, alpha);
        return 1;
    }
    for (int i = 0; i + 1 < count; ++i) {
        SmoothLine(dc, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, dc->pen->colour, false);
    }
    return 1;
}

// Overwrites pixels without blending: the colour word is stored whole, alpha byte included, where
// the lines force alpha to opaque. Right and bottom are exclusive. Returns 0 when nothing of the
// rectangle lies in the bitmap.
int GDISetRectColor(void* handle, long left, long top, long right, long bottom, uint32_t colour) {
    tagGDIDC* dc = AsDC(handle);
    if (!dc || !dc->bitmap) return 0;
    tagGDIBITMAP* bm = dc->bitmap;
    _VRect r;
    const _VRect want = {ClampToInt(static_cast<int64_t>(left)), ClampToInt(static_cast<int64_t>(top)),
                         ClampToInt(static_cast<int64_t>(right)), ClampToInt(static_cast<int64_t>(bottom))};
    if (!GDIClipRect(_VRect{0, 0, bm->width, bm->height}, want, &r)) return 0;
    if (bm->bitsPerPixel != 32 || !bm->pixels) return 1;
    for (int y = r.top; y < r.bottom; ++y) {
        unsigned char* row = bm->pixels + static_cast<size_t>(y) * bm->stride;
        for (int x = r.left; x < r.right; ++x) StorePixel(row + static_cast<size_t>(x) * 4, colour);
    }
    return 1;
}
