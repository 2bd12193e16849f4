/*
 * Wraps the handles of the GDI functions for pens, brushes, fonts, bitmaps and drawing contexts in
 * small objects that each hold one handle and a flag telling whether they must delete it. A handle
 * comes in either borrowed through Attach or owned through a creator, and the destructor frees
 * only an owned one. An empty wrapper keeps the flag at 1. Some creators refuse a wrapper that
 * already holds something, others replace what it holds, so check which kind you call. CVDC
 * forwards drawing, selection and colour calls with its handle, and the text wrappers must outlive
 * nothing but the call itself.
 */
#include "CVDC.h"

#include "CVFile.h"
#include "CVMem.h"
#include "CVString.h"
#include "CVWnd.h"
#include "ImageConvertRaster.h"

// ---- Handle management, the same for every wrapper ----------------------------------------------

namespace {

// Takes a handle on loan: the flag becomes 0, so neither the delete call nor the destructor frees
// it. A null handle or a wrapper that is already filled gives 0 and changes nothing, so a held
// handle cannot be lost by attaching over it.
template <class W, class H>
int AttachHandle(W* w, H h) {
    if (!h || w->m_hHandle) return 0;
    w->m_hHandle = h;
    w->m_bOwner = 0;
    return 1;
}

// Gives back only a borrowed handle. For an owned one the result is null and the wrapper keeps it,
// so null does not prove that the wrapper is empty. The flag returns to 1, the state of a new
// wrapper.
template <class W>
auto DetachHandle(W* w) -> decltype(w->m_hHandle) {
    if (!w->m_hHandle || w->m_bOwner) return nullptr;
    auto h = w->m_hHandle;
    w->m_hHandle = nullptr;
    w->m_bOwner = 1;
    return h;
}

// Deletes an owned handle and forgets it (a still selected one is freed by its last context).
template <class W, class F>
int DeleteHandle(W* w, F del) {
    // A borrowed handle gives 0 and stays held; Detach is the way to let go of it.
    if (!w->m_hHandle || !w->m_bOwner) return 0;
    const int r = del(w->m_hHandle);
    // Forgotten whatever del returned, so a second call gives 0 instead of deleting twice.
    w->m_hHandle = nullptr;
    return r;
}

// Lets go of the held handle before a creator replaces it: an owned one is deleted, a borrowed one
// only forgotten.
template <class W, class F>
void LetGo(W* w, F del) {
    // The flag is left as it was. Callers must set it to 1 with the new handle, or an owned object
    // put in place of a borrowed one would never be deleted.
    if (w->m_hHandle && w->m_bOwner) del(w->m_hHandle);
    w->m_hHandle = nullptr;
}

// These adapters give the templates one call shape. Pens, brushes and fonts are held as void
// pointers and need the cast back to their type; bitmaps are held typed.
int DelPen(void* h) { return GDIDeletePen(static_cast<tagGDIPen*>(h)); }
int DelBrush(void* h) { return GDIDeleteBrush(static_cast<tagGDIBrush*>(h)); }
int DelFont(void* h) { return GDIDeleteFont(static_cast<tagGDIFont*>(h)); }
int DelBitmap(tagGDIBITMAP* h) { return GDIDeleteBitmap(h); }

// Counterpart of the VNew in VAttachWindowDC: the context has to be freed by the matching call.
void ReleaseWindowDC(CVDC* dc) { VDelete(dc); }

}  // namespace

// ---- CVPen --------------------------------------------------------------------------------------

CVPen::CVPen() : m_hHandle(nullptr), m_bOwner(1) {}
// With a borrowed pen DeletePen does nothing, so the lender's pen outlives this object.
CVPen::~CVPen() { DeletePen(); }
int CVPen::Attach(void* handle) { return AttachHandle(this, handle); }
void* CVPen::Detach() { return DetachHandle(this); }
int CVPen::DeletePen() { return DeleteHandle(this, DelPen); }

// A pen this object made is its own to delete, even when it replaced a borrowed one.
int CVPen::Hold(tagGDIPen* pen) {
    // The new pen was already made when the argument was evaluated. If that failed, pen is null
    // and the old pen is let go all the same, leaving the wrapper empty.
    LetGo(this, DelPen);
    m_hHandle = pen;
    m_bOwner = 1;
    return pen ? 1 : 0;
}

int CVPen::CreatePen(int style, unsigned char width, unsigned long colour) {
    return Hold(GDICreatePen(width, static_cast<uint32_t>(colour), static_cast<unsigned char>(style)));
}

int CVPen::CreateNullPen() { return Hold(GDICreatePen(1, 0, V_PS_NULL)); }

int CVPen::CreatePenIndirect(_VPen* pen) {
    if (!pen) return 0;
    // Width and style have to fit in 0 to 255, since the casts keep only their low eight bits.
    return Hold(GDICreatePen(static_cast<unsigned char>(pen->width), pen->colour, static_cast<unsigned char>(pen->style)));
}

// Reads the fields straight from the pen object behind the handle, owned or borrowed. On 0 the
// caller's structure is left untouched.
int CVPen::GetPenParam(_VPen* pen) {
    if (!m_hHandle || !pen) return 0;
    const tagGDIPen* p = static_cast<const tagGDIPen*>(m_hHandle);
    pen->style = p->style;
    pen->width = p->width;
    pen->colour = p->colour;
    return 1;
}

// ---- CVBrush ------------------------------------------------------------------------------------

CVBrush::CVBrush() : m_hHandle(nullptr), m_bOwner(1) {}
CVBrush::~CVBrush() { DeleteBrush(); }
int CVBrush::Attach(void* handle) { return AttachHandle(this, handle); }
void* CVBrush::Detach() { return DetachHandle(this); }
int CVBrush::DeleteBrush() { return DeleteHandle(this, DelBrush); }

// Same replacement rule as for pens: the previous brush goes even when the new one could not be
// made, and the result then is 0.
int CVBrush::Hold(tagGDIBrush* brush) {
    LetGo(this, DelBrush);
    m_hHandle = brush;
    m_bOwner = 1;
    return brush ? 1 : 0;
}

int CVBrush::CreateSolidBrush(unsigned long colour) {
    return Hold(GDICreateBrush(static_cast<uint32_t>(colour), V_BS_SOLID));
}

int CVBrush::CreateNullBrush() { return Hold(GDICreateBrush(0, V_BS_HOLLOW)); }

// ---- CVFont -------------------------------------------------------------------------------------

CVFont::CVFont() : m_hHandle(nullptr), m_bOwner(1) {}
CVFont::~CVFont() { DeleteFont(); }
int CVFont::Attach(void* handle) { return AttachHandle(this, handle); }
void* CVFont::Detach() { return DetachHandle(this); }
int CVFont::DeleteFont() { return DeleteHandle(this, DelFont); }

int CVFont::CreateFont(int height, int width, int, int, int, unsigned, unsigned, unsigned, unsigned, unsigned,
                       unsigned, unsigned quality, unsigned pitchAndFamily, const unsigned short* face) {
    // Unlike CreateFontIndirect, this refuses a filled wrapper; call DeleteFont or Detach first.
    // The unnamed parameters have no effect on the font.
    if (m_hHandle) return 0;
    m_hHandle = GDICreateFont(height, width, quality, pitchAndFamily, face);
    m_bOwner = 1;
    return m_hHandle ? 1 : 0;
}

int CVFont::CreateFontIndirect(_VFont* font) {
    if (!font) return 0;
    tagGDIFont* f = GDICreateFont(font->height, font->width, font->quality, font->pitchAndFamily, font->faceName);
    // The old font is released only after the attempt to make the new one, but also when that
    // attempt failed: the wrapper is then empty and the result 0.
    LetGo(this, DelFont);
    m_hHandle = f;
    m_bOwner = 1;
    return f ? 1 : 0;
}

// ---- CVBitmap -----------------------------------------------------------------------------------

CVBitmap::CVBitmap() : m_hHandle(nullptr), m_bOwner(1) {}
CVBitmap::~CVBitmap() { DeleteBitmap(); }
int CVBitmap::Attach(tagGDIBITMAP* handle) { return AttachHandle(this, handle); }
tagGDIBITMAP* CVBitmap::Detach() { return DetachHandle(this); }
int CVBitmap::DeleteBitmap() { return DeleteHandle(this, DelBitmap); }

// The unnamed third parameter is ignored; only the size, the bits per pixel and the pixels reach
// GDICreateBitmap. A filled wrapper is refused.
int CVBitmap::CreateBitmap(int w, int h, unsigned, unsigned bits, void* pixels) {
    if (m_hHandle) return 0;
    m_hHandle = GDICreateBitmap(w, h, bits, pixels);
    m_bOwner = 1;
    return m_hHandle ? 1 : 0;
}

int CVBitmap::CreateCompatibleBitmap(CVSize& size) {
    if (m_hHandle) return 0;
    // Always 32 bits per pixel with no initial pixels given; no context is consulted for the
    // format.
    m_hHandle = GDICreateBitmap(size.cx, size.cy, 32, nullptr);
    m_bOwner = 1;
    return m_hHandle ? 1 : 0;
}

int CVBitmap::CreateAttachBitmap(int w, int h, unsigned, unsigned bits, void* pixels) {
    if (!pixels) return 0;
    tagGDIBITMAP* bm = GDICreateAttachBitmap(w, h, bits, pixels);
    // Returning before LetGo keeps the present bitmap when creation fails, whereas the Hold
    // functions of pen and brush drop theirs.
    if (!bm) return 0;
    // The header it replaces is released (deleted when this object owned it).
    LetGo(this, DelBitmap);
    m_hHandle = bm;
    m_bOwner = 1;
    return 1;
}

int CVBitmap::LoadBitmap(unsigned char* data, int size) {
    if (m_hHandle || !data || size < 14) return 0;
    // Skips the 14-byte file header, so that GDILoadBitmap starts at the information header. A
    // size of 54, for example, passes on 40 bytes. The signature is not examined here.
    m_hHandle = GDILoadBitmap(data + 14, static_cast<size_t>(size) - 14);
    m_bOwner = 1;
    return m_hHandle ? 1 : 0;
}

int CVBitmap::LoadBitmap(const unsigned short* path) {
    if (m_hHandle || !path) return 0;
    CVFile file;
    if (!file.Open(CVString(path), VFILE_READ)) return 0;
    const int32_t length = file.GetLength();
    // A file header and an information header at the least.
    if (length < 14 + 40) {
        file.Close();
        return 0;
    }
    // The buffer holds everything after the file header, so its offset 0 is file offset 14.
    const size_t n = static_cast<size_t>(length) - 14;
    unsigned char* buffer = static_cast<unsigned char*>(CVMem::Allocate(n));
    if (!buffer) {
        file.Close();
        return 0;
    }
    unsigned char sig[2] = {0, 0};
    // The signature is read first, then the position moves past the rest of the file header. A
    // short read at either place counts as failure, so a partly filled buffer is never parsed.
    bool ok = file.Read(sig, 2) == 2 && file.Seek(14, VFILE_SEEK_BEGIN) >= 0 &&
              file.Read(buffer, static_cast<uint32_t>(n)) == n;
    if (ok) {
        // The bit count sits at offset 14 of the information header, low byte first. With
        // signature bytes 42 4D it must be exactly 32: bytes 18 00 give 24 and are refused, 20 00
        // give 32 and pass. With 42 45 the high byte must be nonzero instead, so 20 01, which is
        // 0x0120, passes.
        const unsigned bits = static_cast<unsigned>(buffer[14] | (buffer[15] << 8));
        if (sig[0] == 0x42 && sig[1] == 0x4D) ok = bits == 32;
        else if (sig[0] == 0x42 && sig[1] == 0x45) ok = (bits >> 8) != 0;
    }
    if (ok) {
        m_hHandle = GDILoadBitmap(buffer, n);
        m_bOwner = 1;
    }
    // Freed on success too, so the loaded bitmap must not refer to this buffer.
    CVMem::Deallocate(buffer);
    file.Close();
    return m_hHandle ? 1 : 0;
}

int CVBitmap::LoadPng(unsigned char* data, int size) {
    if (m_hHandle || !data || size <= 0) return 0;
    // The size goes in by address; the local copy keeps any change to it out of the caller's
    // reach.
    int copy = size;
    m_hHandle = TranslatePng2Bmp(data, &copy);
    m_bOwner = 1;
    return m_hHandle ? 1 : 0;
}

int CVBitmap::LoadPng(const unsigned short* path) {
    // Checked before the file is opened, so a filled wrapper costs no reading.
    if (m_hHandle || !path) return 0;
    CVFile file;
    if (!file.Open(CVString(path), VFILE_READ)) return 0;
    const int32_t length = file.GetLength();
    int r = 0;
    if (length > 0) {
        unsigned char* buffer = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(length)));
        if (buffer) {
            if (file.Read(buffer, static_cast<uint32_t>(length)) == static_cast<uint32_t>(length)) {
                // The memory overload does the decoding and stores the handle; an empty file, a
                // failed allocation or a short read leaves r at 0.
                r = LoadPng(buffer, length);
            }
            CVMem::Deallocate(buffer);
        }
    }
    file.Close();
    return r;
}

// The pointer belongs to the bitmap and must not be used after the bitmap is deleted. The same
// holds for GetBitmapInfo.
void* CVBitmap::GetBits() { return m_hHandle ? m_hHandle->pixels : nullptr; }
tagVBITMAPINFO* CVBitmap::GetBitmapInfo() { return m_hHandle ? m_hHandle->info : nullptr; }

CVSize CVBitmap::GetBitmapSize() {
    if (!m_hHandle) return CVSize(0, 0);
    // The height is passed on as the header stores it, sign included.
    return CVSize(m_hHandle->info->biWidth, m_hHandle->info->biHeight);
}

// ---- CVDC ---------------------------------------------------------------------------------------

CVDC::CVDC() : m_hHandle(nullptr), m_bOwner(1) {}
CVDC::~CVDC() { DeleteDC(); }
int CVDC::Attach(void* handle) { return AttachHandle(this, handle); }
void* CVDC::Detach() { return DetachHandle(this); }

// Differs from the other delete calls: an empty wrapper counts as success with 1, and a borrowed
// context is forgotten rather than kept, with 0 as the result although the wrapper is now empty.
int CVDC::DeleteDC() {
    if (!m_hHandle) return 1;
    if (!m_bOwner) {
        m_hHandle = nullptr;
        m_bOwner = 1;
        return 0;
    }
    GDIDeleteDC(m_hHandle);
    m_hHandle = nullptr;
    return 1;
}

int CVDC::CreateDC() {
    if (m_hHandle) return 0;
    m_hHandle = GDICreateDC();
    m_bOwner = 1;
    return m_hHandle ? 1 : 0;
}

// A null wrapper leaves the context alone and gives null. Only the handle is handed over, so the
// wrapper's ownership flag stays as it is.
void* CVDC::SelectObject(CVBitmap* bitmap) {
    return bitmap ? GDISelectBitmap(m_hHandle, bitmap->GetHandle()) : nullptr;
}
void* CVDC::SelectObject(CVFont* font) {
    return font ? GDISelectFont(m_hHandle, static_cast<tagGDIFont*>(font->GetHandle())) : nullptr;
}
void* CVDC::SelectObject(CVBrush* brush) {
    return brush ? GDISelectBrush(m_hHandle, static_cast<tagGDIBrush*>(brush->GetHandle())) : nullptr;
}
void* CVDC::SelectObject(CVPen* pen) {
    return pen ? GDISelectPen(m_hHandle, static_cast<tagGDIPen*>(pen->GetHandle())) : nullptr;
}

tagGDIBITMAP* CVDC::GetCurrentBitmap() { return GDIGetCurrentBitmap(m_hHandle); }
void* CVDC::GetCurrentFont() { return GDIGetCurrentFont(m_hHandle); }
void* CVDC::GetCurrentBrush() { return GDIGetCurrentBrush(m_hHandle); }
void* CVDC::GetCurrentPen() { return GDIGetCurrentPen(m_hHandle); }

// Colours are 32-bit values; the cast drops the upper half where unsigned long has 64 bits.
unsigned long CVDC::SetBkColor(unsigned long colour) { return GDISetBkColor(m_hHandle, static_cast<uint32_t>(colour)); }
unsigned long CVDC::GetBkColor() { return GDIGetBkColor(m_hHandle); }
unsigned long CVDC::SetTextColor(unsigned long colour) {
    return GDISetTextColor(m_hHandle, static_cast<uint32_t>(colour));
}
unsigned long CVDC::GetTextColor() { return GDIGetTextColor(m_hHandle); }
int CVDC::SetTextCharacterExtra(int extra) { return GDISetTextCharacterExtra(m_hHandle, extra); }
int CVDC::SetTextRowExtra(int extra) { return GDISetTextRowExtra(m_hHandle, extra); }
unsigned char CVDC::SetBkMode(EVBkMode mode) {
    return static_cast<unsigned char>(GDISetBkMode(m_hHandle, mode) & 0xFF);
}
unsigned char CVDC::GetBkMode() { return static_cast<unsigned char>(GDIGetBkMode(m_hHandle) & 0xFF); }
unsigned char CVDC::SetSmoothMode(EVSmoothMode mode) {
    return static_cast<unsigned char>(GDISetSmoothMode(m_hHandle, mode) & 0xFF);
}

int CVDC::EraseBackgrond(CVRect& rect, unsigned long colour) {
    const uint32_t old = GDISetBkColor(m_hHandle, static_cast<uint32_t>(colour));
    const int r = GDISetRectColor(m_hHandle, rect.left, rect.top, rect.right, rect.bottom, static_cast<uint32_t>(colour));
    // Puts the previous background colour back, so later drawing does not pick up the erase
    // colour. The result is that of the fill.
    GDISetBkColor(m_hHandle, old);
    return r;
}

CVPoint CVDC::MoveTo(int x, int y) { return GDIMoveTo(m_hHandle, x, y); }
CVPoint CVDC::MoveTo(CVPoint p) { return GDIMoveTo(m_hHandle, p); }
int CVDC::LineTo(int x, int y, int extra) { return GDILineTo(m_hHandle, x, y, extra); }
int CVDC::LineTo(_VPoint p, int extra) { return GDILineTo(m_hHandle, p, extra); }
int CVDC::Polyline(_VPoint* points, int count, unsigned char alpha) {
    return GDIPolyline(m_hHandle, points, count, alpha);
}
int CVDC::Polygon(_VPoint* points, int count, unsigned char alpha) { return GDIPolygon(m_hHandle, points, count, alpha); }

int CVDC::Rectangle(_VPoint a, _VPoint b, unsigned char alpha) {
    // The corners run around the outline from a, so that the edges do not cross. For (10,20) and
    // (40,60) they are (10,20), (40,20), (40,60), (10,60).
    _VPoint pts[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    return GDIPolygon(m_hHandle, pts, 4, alpha);
}
int CVDC::Rectangle(int x, int y, int w, int h, unsigned char alpha) {
    // Width and height become the opposite corner: 10, 20, 30, 40 gives (10,20) and (40,60).
    return Rectangle(_VPoint{x, y}, _VPoint{x + w, y + h}, alpha);
}
int CVDC::Rectangle(CVRect& rect, unsigned char alpha) {
    // Left plus the width is just right, and top plus the height is bottom, so the rectangle's own
    // corners are drawn.
    return Rectangle(_VPoint{rect.left, rect.top},
                     _VPoint{rect.left + (rect.right - rect.left), rect.top + (rect.bottom - rect.top)}, alpha);
}
int CVDC::Rectangle(_VPoint p, CVSize size, unsigned char alpha) {
    return Rectangle(p, _VPoint{p.x + size.cx, p.y + size.cy}, alpha);
}
int CVDC::Ellipse(int left, int top, int right, int bottom, unsigned char alpha) {
    return GDIEllipse(m_hHandle, left, top, right, bottom, alpha);
}

int CVDC::BitBlt(int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, EVORASTERMode rop) {
    return GDIBitBlt(m_hHandle, x, y, w, h, src, sx, sy, rop);
}
int CVDC::BitBlt(int x, int y, int w, int h, CVDC* src, int sx, int sy, EVORASTERMode rop) {
    // Guards the GetHandle call below; the bitmap overload passes its source on unchecked.
    if (!src) return 0;
    return GDIBitBlt(m_hHandle, x, y, w, h, src->GetHandle(), sx, sy, rop);
}
int CVDC::StretchBlt(int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, int sw, int sh,
                     unsigned long rop) {
    return GDIStretchBlt(m_hHandle, x, y, w, h, src, sx, sy, sw, sh, rop);
}
int CVDC::StretchBlt(int x, int y, int w, int h, CVDC* src, int sx, int sy, int sw, int sh, unsigned long rop) {
    if (!src) return 0;
    return GDIStretchBlt(m_hHandle, x, y, w, h, src->GetHandle(), sx, sy, sw, sh, rop);
}
int CVDC::SetDIBitsToDevice(int x, int y, unsigned long w, unsigned long h, int sx, int sy, const void* bits,
                            const tagVBITMAPINFO* info) {
    // Sizes above the largest int are refused, because the casts below could turn them negative:
    // 0x7FFFFFFF passes, 0x80000000 does not.
    if (w > 0x7FFFFFFFul || h > 0x7FFFFFFFul) return 0;
    return GDIBitBlt(m_hHandle, x, y, static_cast<int>(w), static_cast<int>(h), sx, sy, bits, info);
}
int CVDC::AlphaRotateBltPng(void* dc, int x, int y, tagGDIBITMAP* image, short angle, unsigned char alpha) {
    // Draws to the context given as dc; this object's own handle takes no part.
    return GDIAlphaRotateBltPng(dc, x, y, image, angle, alpha);
}

int CVDC::DrawText(const unsigned short*, int, _VRect*, unsigned) { return 0; }
int CVDC::DrawText(const CVString& text, _VRect* rect, unsigned format) {
    return DrawText(static_cast<const unsigned short*>(text), text.GetLength(), rect, format);
}
int CVDC::DrawTextFat(const unsigned short*, int, _VRect*, unsigned) { return 0; }
int CVDC::DrawTextFat(const CVString& text, _VRect* rect, unsigned format) {
    // Works on a copy, so the caller's rectangle cannot change through this call; DrawText passes
    // the caller's own. A null rectangle stays null.
    _VRect copy = rect ? *rect : _VRect{0, 0, 0, 0};
    return DrawTextFat(static_cast<const unsigned short*>(text), text.GetLength(), rect ? &copy : nullptr, format);
}
CVSize CVDC::GetTextExtent(const unsigned short*, int) { return CVSize(0, 0); }
CVSize CVDC::GetTextExtent(const unsigned short*, int, int) { return CVSize(0, 0); }
CVSize CVDC::GetTextExtent(const CVString&) { return CVSize(0, 0); }
CVSize CVDC::GetTextExtent(const CVString&, int) { return CVSize(0, 0); }

int VAttachWindowDC(CVWnd* wnd) {
    if (!wnd) return 0;
    CVDC* dc = VNew<CVDC>();
    if (!dc) return 0;
    // The window receives the context together with the function that frees it. The new CVDC still
    // holds no handle at this point, as CreateDC has not been called on it.
    wnd->AttachVDC(dc, ReleaseWindowDC);
    return 1;
}
