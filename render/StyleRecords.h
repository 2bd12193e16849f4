// The few style-record fields and the icon loader that the layers' texture groups use, until the
// map-style records land in mapdata/; then this header only includes theirs.
#ifndef RENDER_STYLERECORDS_H
#define RENDER_STYLERECORDS_H

#include <stdint.h>

#include "CVString.h"

enum EMAPDISSTYLE {
    MAPDIS_POINT = 0,
    MAPDIS_LINE = 1,
    MAPDIS_SURFACE = 2,
    MAPDIS_HOUSE = 3,
    MAPDIS_TEXT = 4,
    MAPDIS_ROADTEXTURE = 5
};

struct tagMapDisStyle {
    uint32_t nKind;
    explicit tagMapDisStyle(uint32_t kind = MAPDIS_POINT) : nKind(kind) {}
    virtual ~tagMapDisStyle() {}
};

struct tagMapDisIconStyle : tagMapDisStyle {
    CVString strName;
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nTexWidth;
    uint32_t nTexHeight;
    uint32_t nBits;
    unsigned char* pPixels;
    uint32_t nExtra;
    explicit tagMapDisIconStyle(uint32_t kind = MAPDIS_POINT)
        : tagMapDisStyle(kind), nWidth(0), nHeight(0), nTexWidth(0), nTexHeight(0), nBits(0), pPixels(nullptr),
          nExtra(0)
    {
    }
};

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

// The map resources' icon loader (1 when the icon has pixels) and the matching release.
int RenderLoadIconImage(tagMapDisIconStyle* icon);
void RenderFreeIconImage(tagMapDisIconStyle* icon);

#endif
