// Object wrappers over the software raster's handles: a device context (CVDC), its drawing
// objects (CVPen, CVBrush, CVFont) and bitmaps (CVBitmap).
//
// Each wrapper either owns its handle (it made it, and deletes it at the latest in its destructor)
// or borrows one handed to it by Attach (never deleted by the wrapper). A wrapper's object may be
// selected into a context: the raster's reference counts then decide who frees it, so the context
// and the wrapper never both free it, in whichever order they go.
//
// The engine window holds one CVDC through a pointer and a release function
// (CVWnd::AttachVDC), so that the platform layer does not depend on this one:
// VAttachWindowDC gives a window its empty context.
#ifndef GRAPHICS_CVDC_H
#define GRAPHICS_CVDC_H

#include <stdint.h>

#include "CVRect.h"
#include "GDIRaster.h"

class CVString;
class CVWnd;

enum EVORASTERMode : uint32_t { EVORASTER_SRCCOPY = V_SRCCOPY };
enum EVBkMode : int32_t { EVBK_TRANSPARENT = 1, EVBK_OPAQUE = 2 };

struct _VPen {
    uint32_t style;
    uint32_t width;
    uint32_t colour;
};

// The values of CVFont::CreateFont in order, then the face name.
struct _VFont {
    int32_t height;
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    unsigned char italic;
    unsigned char underline;
    unsigned char strikeOut;
    unsigned char charSet;
    unsigned char outPrecision;
    unsigned char clipPrecision;
    unsigned char quality;
    unsigned char pitchAndFamily;
    unsigned short faceName[32];
};

class CVPen {
public:
    CVPen();
    virtual ~CVPen();
    int Attach(void* handle);
    void* Detach();
    int DeletePen();
    int CreatePen(int style, unsigned char width, unsigned long colour);
    int CreateNullPen();
    int CreatePenIndirect(_VPen* pen);
    int GetPenParam(_VPen* pen);
    void* GetHandle() const { return m_hHandle; }

    void* m_hHandle;
    int32_t m_bOwner;

private:
    int Hold(tagGDIPen* pen);
    CVPen(const CVPen&) = delete;
    CVPen& operator=(const CVPen&) = delete;
};

class CVBrush {
public:
    CVBrush();
    virtual ~CVBrush();
    int Attach(void* handle);
    void* Detach();
    int DeleteBrush();
    int CreateSolidBrush(unsigned long colour);
    int CreateNullBrush();
    void* GetHandle() const { return m_hHandle; }

    void* m_hHandle;
    int32_t m_bOwner;

private:
    int Hold(tagGDIBrush* brush);
    CVBrush(const CVBrush&) = delete;
    CVBrush& operator=(const CVBrush&) = delete;
};

class CVFont {
public:
    CVFont();
    virtual ~CVFont();
    int Attach(void* handle);
    void* Detach();
    int DeleteFont();
    int CreateFont(int height, int width, int escapement, int orientation, int weight, unsigned italic,
                   unsigned underline, unsigned strikeOut, unsigned charSet, unsigned outPrecision,
                   unsigned clipPrecision, unsigned quality, unsigned pitchAndFamily, const unsigned short* face);
    int CreateFontIndirect(_VFont* font);
    void* GetHandle() const { return m_hHandle; }

    void* m_hHandle;
    int32_t m_bOwner;

private:
    CVFont(const CVFont&) = delete;
    CVFont& operator=(const CVFont&) = delete;
};

class CVBitmap {
public:
    CVBitmap();
    virtual ~CVBitmap();
    int Attach(tagGDIBITMAP* handle);
    tagGDIBITMAP* Detach();
    int DeleteBitmap();
    int CreateBitmap(int w, int h, unsigned planes, unsigned bits, void* pixels);
    int CreateCompatibleBitmap(CVSize& size);
    int CreateAttachBitmap(int w, int h, unsigned planes, unsigned bits, void* pixels);
    // A BMP file in memory (its 14-byte file header first), size bytes long.
    int LoadBitmap(unsigned char* data, int size);
    int LoadBitmap(const unsigned short* path);
    int LoadPng(unsigned char* data, int size);
    int LoadPng(const unsigned short* path);
    void* GetBits();
    tagVBITMAPINFO* GetBitmapInfo();
    CVSize GetBitmapSize();
    tagGDIBITMAP* GetHandle() const { return m_hHandle; }

    tagGDIBITMAP* m_hHandle;
    int32_t m_bOwner;

private:
    CVBitmap(const CVBitmap&) = delete;
    CVBitmap& operator=(const CVBitmap&) = delete;
};

class CVDC {
public:
    CVDC();
    virtual ~CVDC();
    int Attach(void* handle);
    void* Detach();
    int DeleteDC();
    int CreateDC();
    void* GetHandle() const { return m_hHandle; }
    int IsValid() const { return m_hHandle != nullptr ? 1 : 0; }

    void* SelectObject(CVBitmap* bitmap);
    void* SelectObject(CVFont* font);
    void* SelectObject(CVBrush* brush);
    void* SelectObject(CVPen* pen);
    tagGDIBITMAP* GetCurrentBitmap();
    void* GetCurrentFont();
    void* GetCurrentBrush();
    void* GetCurrentPen();

    unsigned long SetBkColor(unsigned long colour);
    unsigned long GetBkColor();
    unsigned long SetTextColor(unsigned long colour);
    unsigned long GetTextColor();
    int SetTextCharacterExtra(int extra);
    int SetTextRowExtra(int extra);
    unsigned char SetBkMode(EVBkMode mode);
    unsigned char GetBkMode();
    unsigned char SetSmoothMode(EVSmoothMode mode);

    int EraseBackgrond(CVRect& rect, unsigned long colour);
    CVPoint MoveTo(int x, int y);
    CVPoint MoveTo(CVPoint p);
    int LineTo(int x, int y, int extra);
    int LineTo(_VPoint p, int extra);
    int Polyline(_VPoint* points, int count, unsigned char alpha);
    int Polygon(_VPoint* points, int count, unsigned char alpha);
    int Rectangle(_VPoint a, _VPoint b, unsigned char alpha);
    int Rectangle(int x, int y, int w, int h, unsigned char alpha);
    int Rectangle(CVRect& rect, unsigned char alpha);
    int Rectangle(_VPoint p, CVSize size, unsigned char alpha);
    int Ellipse(int left, int top, int right, int bottom, unsigned char alpha);

    int BitBlt(int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, EVORASTERMode rop);
    int BitBlt(int x, int y, int w, int h, CVDC* src, int sx, int sy, EVORASTERMode rop);
    int StretchBlt(int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, int sw, int sh, unsigned long rop);
    int StretchBlt(int x, int y, int w, int h, CVDC* src, int sx, int sy, int sw, int sh, unsigned long rop);
    int SetDIBitsToDevice(int x, int y, unsigned long w, unsigned long h, int sx, int sy, const void* bits,
                          const tagVBITMAPINFO* info);
    int AlphaRotateBltPng(void* dc, int x, int y, tagGDIBITMAP* image, short angle, unsigned char alpha);

    // The raster has no text: these draw nothing.
    int DrawText(const unsigned short* text, int length, _VRect* rect, unsigned format);
    int DrawText(const CVString& text, _VRect* rect, unsigned format);
    int DrawTextFat(const unsigned short* text, int length, _VRect* rect, unsigned format);
    int DrawTextFat(const CVString& text, _VRect* rect, unsigned format);
    CVSize GetTextExtent(const unsigned short* text, int length);
    CVSize GetTextExtent(const unsigned short* text, int length, int extra);
    CVSize GetTextExtent(const CVString& text);
    CVSize GetTextExtent(const CVString& text, int extra);

    void* m_hHandle;
    int32_t m_bOwner;

private:
    CVDC(const CVDC&) = delete;
    CVDC& operator=(const CVDC&) = delete;
};

// Gives the window an empty context of its own, released with the window (or by ReleaseVDC).
// 0 when wnd is null or memory runs out.
int VAttachWindowDC(CVWnd* wnd);

#endif
