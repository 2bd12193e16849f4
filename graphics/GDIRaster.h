// The software raster: 32-bit bitmaps in memory drawn through a device context with a pen, a
// brush and a font, without GL. Colours and 32-bit pixels are words 0xAARRGGBB (blue in the low
// byte); pixel (x, y) is the word at y * stride + 4x, row 0 at the top.
//
// Whole-pixel coordinates everywhere except the polygon filler and GDIPolylineAGGEx (24.8 fixed
// point, a coordinate times 256) and the one-pixel lines, which walk in 1/1024 pixel.
//
// Ownership. A pen, brush, font or bitmap is created with a reference count of 1 (its creator's).
// Selecting it into a context adds 1 and takes 1 from the object it replaces; the replaced object
// is handed back to the caller, who then owns it. Deleting an object that is still selected
// (count 2 or more) returns 0 and frees nothing at that moment: the object is marked, and the last
// context that lets go of it frees it. Deleting a context releases its reference on each of its
// current objects and frees those that nobody else holds (its own initial objects, and marked
// ones). So every object is freed exactly once, whichever of its creator and its contexts goes
// first.
#ifndef GRAPHICS_GDIRASTER_H
#define GRAPHICS_GDIRASTER_H

#include <stddef.h>
#include <stdint.h>

#include "CVRect.h"

// The only raster operation honoured by the transfers: source copy.
#define V_SRCCOPY 0xCC0020u

enum EVR2Mode : int32_t { EVR2_DEFAULT = 1 };
enum EVSmoothMode : int32_t { EVSMOOTH_NONE = 0, EVSMOOTH_DEFAULT = 1 };

// Pen styles, brush styles.
enum { V_PS_SOLID = 0, V_PS_DOT = 2, V_PS_NULL = 5 };
enum { V_BS_SOLID = 0, V_BS_HOLLOW = 1 };

inline void GDISetRValue(uint32_t& c, unsigned char v) { c = (c & 0xFF00FFFFu) | (static_cast<uint32_t>(v) << 16); }
inline void GDISetGValue(uint32_t& c, unsigned char v) { c = (c & 0xFFFF00FFu) | (static_cast<uint32_t>(v) << 8); }
inline void GDISetBValue(uint32_t& c, unsigned char v) { c = (c & 0xFFFFFF00u) | v; }

struct tagGDIPen {
    uint8_t style;      // 0 solid, 2 dotted, 5 null
    uint8_t width;      // pixels
    uint16_t refCount;
    uint32_t colour;
    uint32_t released;  // the creator deleted it while it was selected: the last context frees it
};

struct tagGDIBrush {
    uint16_t style;  // 0 solid, 1 hollow
    uint16_t refCount;
    uint32_t colour;
    uint32_t released;
};

struct tagGDIFont {
    int height;
    int width;
    uint16_t refCount;
    uint16_t pad;
    uint32_t released;
};

// The BMP information header (40 bytes) and one further word, as kept in memory. Files are read
// into it field by field, never copied as a struct.
struct tagVBITMAPINFO {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
    uint32_t bmiColors;
};

// One block from CVMem: this header, then (except for attached bitmaps) the pixel rows and the
// alpha plane.
struct tagGDIBITMAP {
    uint16_t width;
    uint16_t height;
    uint16_t stride;        // bytes per row
    uint8_t refCount;
    uint8_t bitsPerPixel;   // 32 for created bitmaps; the file's bit count for loaded ones
    tagVBITMAPINFO* info;   // points at infoRecord
    unsigned char* pixels;  // rows, top-down
    unsigned char* alpha;   // width x height bytes, rows of width bytes, or null
    uint32_t released;
    tagVBITMAPINFO infoRecord;
};

struct tagGDIDC {
    uint32_t textColour;
    uint32_t bkColour;
    int charExtra;
    int rowExtra;
    tagGDIPen* pen;
    tagGDIBrush* brush;
    tagGDIFont* font;
    tagGDIBITMAP* bitmap;
    int originX, originY;
    int bkMode;
    int posX, posY;
    EVR2Mode rop2;
    _VRect clip;  // always the selected bitmap's extent (0, 0, width, height)
    EVSmoothMode smooth;
};

// ---- Contexts and drawing objects ---------------------------------------------------------------

void* GDICreateDC();
void* GDICreateCompatibleDC(void* src);
int GDIDeleteDC(void* dc);

tagGDIPen* GDICreatePen(unsigned char width, uint32_t colour, unsigned char style);
tagGDIBrush* GDICreateBrush(uint32_t colour, unsigned short style);
tagGDIFont* GDICreateFont(int height, int width, uint32_t a, uint32_t b, const unsigned short* face);
int GDIDeletePen(tagGDIPen* pen);
int GDIDeleteBrush(tagGDIBrush* brush);
int GDIDeleteFont(tagGDIFont* font);

tagGDIPen* GDISelectPen(void* dc, tagGDIPen* pen);
tagGDIBrush* GDISelectBrush(void* dc, tagGDIBrush* brush);
tagGDIFont* GDISelectFont(void* dc, tagGDIFont* font);
tagGDIBITMAP* GDISelectBitmap(void* dc, tagGDIBITMAP* bitmap);
tagGDIPen* GDIGetCurrentPen(void* dc);
tagGDIBrush* GDIGetCurrentBrush(void* dc);
tagGDIFont* GDIGetCurrentFont(void* dc);
tagGDIBITMAP* GDIGetCurrentBitmap(void* dc);
// 0..5 brushes (white, light grey, grey, dark grey, black, hollow), 6..8 pens (white, black, null).
// Changes the current object in place and returns a new record with its previous values.
void* GDISelectStockObject(void* dc, int index);

unsigned char GDISetPenStyle(tagGDIPen* pen, unsigned char style);
unsigned char GDISetPenWidth(tagGDIPen* pen, unsigned char width);
unsigned char GDIGetPenWidth(tagGDIPen* pen);
uint32_t GDISetPenColor(tagGDIPen* pen, uint32_t colour);
unsigned short GDISetBrushStyle(tagGDIBrush* brush, unsigned short style);
uint32_t GDISetBrushColor(tagGDIBrush* brush, uint32_t colour);

uint32_t GDISetTextColor(void* dc, uint32_t colour);
uint32_t GDIGetTextColor(void* dc);
uint32_t GDISetBkColor(void* dc, uint32_t colour);
uint32_t GDIGetBkColor(void* dc);
int GDISetTextCharacterExtra(void* dc, int extra);
int GDISetTextRowExtra(void* dc, int extra);
int GDISetBkMode(void* dc, int mode);
int GDIGetBkMode(void* dc);
EVR2Mode GDISetROP2(void* dc, EVR2Mode mode);
EVSmoothMode GDISetSmoothMode(void* dc, EVSmoothMode mode);
_VPoint GDISetViewportOrg(void* dc, long x, long y);
_VPoint GDIOffsetViewportOrg(void* dc, long x, long y);
_VPoint GDIGetCurrentPosition(void* dc);
CVPoint GDIMoveTo(void* dc, int x, int y);
CVPoint GDIMoveTo(void* dc, CVPoint p);
int GDILineTo(void* dc, int x, int y, int);
int GDILineTo(void* dc, _VPoint p, int);

// ---- Lines and fills ----------------------------------------------------------------------------

int GDIDrawLine(void* dc, int x0, int y0, int x1, int y1, unsigned char alpha);
int GDIDrawLineOneWidthSmooth(void* dc, int x0, int y0, int x1, int y1, uint32_t colour);
int GDIDrawLineOneWidthSmoothStyle(void* dc, int x0, int y0, int x1, int y1, uint32_t colour);
int GDIPolyline(void* dc, _VPoint* points, int count, unsigned char alpha);
int GDISetRectColor(void* dc, long left, long top, long right, long bottom, uint32_t colour);

int GDIPolylineAGG(void* dc, _VPoint* points, int count, unsigned char alpha);
int GDIPolylineAGGEx(void* dc, _VPoint* points, int count, int width, uint32_t colour, unsigned char alpha);
int GDIFillPolygonSmoothAlpha(void* dc, _VPoint* points, int count, uint32_t colour, unsigned char alpha);
int GDIPolygon(void* dc, _VPoint* points, int count, unsigned char alpha);
int GDIEllipse(void* dc, int left, int top, int right, int bottom, unsigned char alpha);
int GDIFillRoundRect(void* dc, int left, int top, int right, int bottom, int radius, uint32_t fillColour,
                     int fillAlpha, int border, int borderWidth, uint32_t borderColour, int borderAlpha);

// ---- Bitmaps and transfers ----------------------------------------------------------------------

// Largest side of a raster bitmap: a 32-bit row must fit the 16-bit stride.
#define V_GDI_MAX_WIDTH32 16383

tagGDIBITMAP* GDICreateBitmap(int w, int h, unsigned bits, void* pixels);
tagGDIBITMAP* GDICreateAttachBitmap(int w, int h, unsigned bits, void* pixels);
tagGDIBITMAP* GDICreateBmpAlpha(int w, int h, unsigned bits, void* pixels, void* alpha);
// A BMP information header followed by its pixel rows (the rows start biSize bytes after the
// header), length bytes in all. Every size is checked against length before anything is read.
tagGDIBITMAP* GDILoadBitmap(const unsigned char* dib, size_t length);
int GDITransformBitmap(unsigned short bits, unsigned char* rows, int w, int h, int stride);
int GDIDeleteBitmap(void* bitmap);
int GDIGetBitmapInfo(void* bitmap, tagVBITMAPINFO* info);

int GDIBitBlt(void* dc, int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, unsigned long rop);
int GDIBitBlt(void* dc, int x, int y, int w, int h, void* srcDc, int sx, int sy, unsigned long rop);
int GDIBitBlt(void* dc, int x, int y, int w, int h, int sx, int sy, const void* bits, const tagVBITMAPINFO* info);
int GDIStretchBlt(void* dc, int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, int sw, int sh,
                  unsigned long rop);
int GDIStretchBlt(void* dc, int x, int y, int w, int h, void* srcDc, int sx, int sy, int sw, int sh,
                  unsigned long rop);
int GDIAlphaRotateBltPng(void* dc, int x, int y, tagGDIBITMAP* image, short angle, unsigned char alpha);
int GDIAlphaRotatePng(void* dc, tagGDIBITMAP* image, int x, int y, int w, int h, short angle, unsigned char alpha);

int GDIBitBltBmpData(unsigned char* dst, unsigned char* src, int sx, int sy, int dx, int dy, int w, int h, int,
                     int, int dstStride, int srcStride, unsigned long rop);
int GDIBitBltPngData(unsigned char* dst, unsigned char* alpha, unsigned char* src, int sx, int sy, int dx, int dy,
                     int w, int h, int, int, int dstStride, int srcStride, unsigned long rop, int alphaStride);
int GDIStretchBltBmpData(unsigned char* dst, unsigned char* src, _VRect srcRect, _VRect dstRect, int dstStride,
                         int srcStride, int xFlag, int yFlag, unsigned long rop);
int GDIStretchBltPngData(unsigned char* dst, unsigned char* alpha, unsigned char* src, _VRect srcRect,
                         _VRect dstRect, int dstStride, int srcStride, int alphaStride, int xFlag, int yFlag,
                         unsigned long rop);

#endif
