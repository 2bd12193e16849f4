// CZVDBGeoImage: a raster placed on a tile (tile layer 9, satellite tiles): its corner in tile
// units, a type-and-length word (type in the low 4 bits, coded length in the upper 28), and the
// decoded pixels (8-bit RGB or RGBA rows, top row first), which it owns.
//
// What it keeps safe: images over 2048 pixels a side are refused, from the PNG header before any
// decoding and again after it, so a small coded image cannot make the loader allocate a huge pixel
// buffer; the coded length is checked against the object's size in 64 bits. Copies are deep.
// No locks.
#ifndef MAPDATA_CZVDBGEOIMAGE_H
#define MAPDATA_CZVDBGEOIMAGE_H

#include <new>

#include "CVString.h"
#include "CZVDBGeoObj.h"

// Largest width or height of a tile image.
#define ZVDB_IMAGE_MAX_SIDE 2048

class CZVDBGeoImage : public CZVDBGeoObj {
public:
    CZVDBGeoImage();
    CZVDBGeoImage(const CZVDBGeoImage& other);
    CZVDBGeoImage& operator=(const CZVDBGeoImage& other);
    ~CZVDBGeoImage() override;

    // Level mask, x, y, type-and-length word, then word / 16 bytes of PNG: consumes 9 + that length.
    uint32_t Read(const char* bytes, uint32_t size) override;
    // Read for an image built at place (raw memory); what Read consumes, 0 with nothing built. The
    // pixels are the image's own: its set ends it with its destructor.
    static uint32_t ReadInPlace(void* place, const char* bytes, uint32_t size, CZVDBPointPool&)
    {
        CZVDBGeoImage* image = ::new (place) CZVDBGeoImage;
        uint32_t used = image->Read(bytes, size);
        if (!used)
            image->~CZVDBGeoImage();
        return used;
    }
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    int Init();
    void Release();

    // The pixels, or null when an out pointer is null.
    char* GetData(uint32_t* width, uint32_t* height, uint32_t* bitsPerPixel) const;
    uint32_t GetLength() const { return m_ulDataSize; }
    int GetImageType() const { return (int)(m_ulTypeLen & 0x0F); }
    void SetImageType(int type) { m_ulTypeLen = (m_ulTypeLen & ~0x0Fu) | ((uint32_t)type & 0x0F); }
    // Takes ownership of ready pixels (allocated with CVMem); 0 for null pixels or size 0.
    int SetData(char* pixels, uint32_t size, uint32_t width, uint32_t height, uint32_t bitsPerPixel);
    void ReleaseData();

    uint16_t m_usX;
    uint16_t m_usY;
    uint32_t m_ulTypeLen;
    char* m_pPixels;
    uint32_t m_ulDataSize;
    uint32_t m_ulWidth;
    uint32_t m_ulHeight;
    uint32_t m_ulBits;
    CVString m_strText;  // no reader fills it; copies carry it
};

#endif
