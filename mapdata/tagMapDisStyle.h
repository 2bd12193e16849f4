// The drawing style records that CMapResMan hands to every layer: one record a style id of a map
// style, chosen by feature type, level and kind (GetResParam), plus the overlay point and line styles
// of the resource pack.
//
// Colours are 32-bit words whose bytes are R, G, B, A from the lowest byte up (R is in byte 0), the
// order the style file stores them in; the helpers below take them apart. Records are owned by the
// CMapResMan that built them and live until its styles are released; callers keep plain pointers.
// Icon pixels are filled and freed only through CMapResMan::LoadIconImage / FreeIconImage, which
// take the manager's icon lock; every other field is written only while the styles load.
#ifndef MAPDATA_TAGMAPDISSTYLE_H
#define MAPDATA_TAGMAPDISSTYLE_H

#include <stdint.h>

#include "CVString.h"

// Map style: indexes the style files, the per-style tables and the background colours.
enum EMAPSTYLE {
    MAPSTYLE_VECTOR = 0,
    MAPSTYLE_TRAFFIC = 1,
    MAPSTYLE_SATELLITE = 2
};

// Kind of a style record (its first word).
enum EMAPDISSTYLE {
    MAPDIS_POINT = 0,       // tagMapDisIconStyle
    MAPDIS_LINE = 1,        // tagMapDisLineStyle
    MAPDIS_SURFACE = 2,     // tagMapDisSurfaceStyle
    MAPDIS_HOUSE = 3,       // tagMapDisHouseStyle
    MAPDIS_TEXT = 4,        // tagMapDisTextStyle
    MAPDIS_ROADTEXTURE = 5  // tagMapDisIconStyle with the drawing colour in nExtra
};

inline unsigned char MapClrR(uint32_t c) { return (unsigned char)(c & 0xFF); }
inline unsigned char MapClrG(uint32_t c) { return (unsigned char)((c >> 8) & 0xFF); }
inline unsigned char MapClrB(uint32_t c) { return (unsigned char)((c >> 16) & 0xFF); }
inline unsigned char MapClrA(uint32_t c) { return (unsigned char)((c >> 24) & 0xFF); }
inline uint32_t MapClr(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (uint32_t)(a & 0xFF) << 24;
}

// Common head of every record.
struct tagMapDisStyle {
    uint32_t nKind;  // EMAPDISSTYLE
    explicit tagMapDisStyle(uint32_t kind = MAPDIS_POINT) : nKind(kind) {}
    virtual ~tagMapDisStyle() {}
};

// Point icon (kind 0) or road texture (kind 5): an image of the resource pack. The sizes, depth and
// pixels are filled by CMapResMan::LoadIconImage; the pixels (CVMem) are padded to the texture size
// with rows of nTexWidth * nBits / 8 bytes.
struct tagMapDisIconStyle : tagMapDisStyle {
    CVString strName;  // pack file name, e.g. "MapRes/bank.png"
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nTexWidth;   // powers of two
    uint32_t nTexHeight;
    uint32_t nBits;       // 24 or 32
    unsigned char* pPixels;
    uint32_t nExtra;      // kind 5: the colour the road texture is drawn with; else 0

    explicit tagMapDisIconStyle(uint32_t kind = MAPDIS_POINT)
        : tagMapDisStyle(kind), nWidth(0), nHeight(0), nTexWidth(0), nTexHeight(0), nBits(0), pPixels(nullptr),
          nExtra(0)
    {
    }
    ~tagMapDisIconStyle() override;
    tagMapDisIconStyle(const tagMapDisIconStyle&) = delete;
    tagMapDisIconStyle& operator=(const tagMapDisIconStyle&) = delete;
};

// Line (kind 1).
struct tagMapDisLineStyle : tagMapDisStyle {
    uint32_t nFillClr;    // colour A
    uint32_t nBorderClr;  // colour B
    unsigned char nFlags;
    unsigned char nWidth;
    unsigned char nWidth2;
    unsigned char nOption1;
    unsigned char nOption2;
    CVString strTexture1;  // pack file names, empty when none
    CVString strTexture2;
    tagMapDisLineStyle()
        : tagMapDisStyle(MAPDIS_LINE), nFillClr(0), nBorderClr(0), nFlags(0), nWidth(0), nWidth2(0), nOption1(0),
          nOption2(0)
    {
    }
};

// Surface, an area fill (kind 2).
struct tagMapDisSurfaceStyle : tagMapDisStyle {
    uint32_t nFillClr;
    tagMapDisSurfaceStyle() : tagMapDisStyle(MAPDIS_SURFACE), nFillClr(0) {}
};

// House, an extruded building (kind 3); the walls take colour 3.
struct tagMapDisHouseStyle : tagMapDisStyle {
    uint16_t nHeight;
    unsigned char nOption1;
    unsigned char nOption2;
    float fScale;  // the file's hundredths / 100
    uint32_t nClr1;
    uint32_t nClr2;
    uint32_t nClr3;
    tagMapDisHouseStyle()
        : tagMapDisStyle(MAPDIS_HOUSE), nHeight(0), nOption1(0), nOption2(0), fScale(0.0f), nClr1(0), nClr2(0),
          nClr3(0)
    {
    }
};

// Text, labels and road names (kind 4). The text texture gets the font size, size byte 2, the three
// colours in order and option byte 3.
struct tagMapDisTextStyle : tagMapDisStyle {
    uint32_t nClr1;
    uint32_t nClr2;
    uint32_t nClr3;
    unsigned char nFontSize;
    unsigned char nOption1;
    unsigned char nSize2;
    unsigned char nOption3;
    tagMapDisTextStyle()
        : tagMapDisStyle(MAPDIS_TEXT), nClr1(0), nClr2(0), nClr3(0), nFontSize(0), nOption1(0), nSize2(0), nOption3(0)
    {
    }
};

// Overlay point style ("point.sty"): the image id is a key of the image table ("imgres.cfg").
struct tagPointStyle {
    uint32_t nId;
    uint32_t nSrcId;
    uint16_t nWidth;
    uint16_t nHeight;
};

// Overlay line style ("line.sty"). nColor: R lowest byte, then G, B, alpha (opacity x 255) highest.
struct tagLineStyle {
    uint32_t nId;
    uint32_t nColor;
    uint32_t nWeight;
    unsigned char nEndCap;
    float fOpacity;
    unsigned char nStartArrow;
    unsigned char nEndArrow;
    unsigned char nDashStyle;
};

#endif
