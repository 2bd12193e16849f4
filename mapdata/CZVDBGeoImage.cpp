/*
 * Turns an image record into an owned pixel buffer and manages the life of that buffer. Read
 * decodes the PNG and fills the fields only after its last check, so a failed decode leaves the
 * released state. SetData is the other way in, and GetData lends the buffer without giving it up.
 * The pixel pointer, byte size, width, height and depth are set and cleared together.
 */
#include "CZVDBGeoImage.h"

#include <new>
#include <string.h>

#include "CVMem.h"
#include "ImageConvert.h"
#include "ZVDBBytes.h"

CZVDBGeoImage::CZVDBGeoImage()
    : m_usX(0), m_usY(0), m_ulTypeLen(0), m_pPixels(nullptr), m_ulDataSize(0), m_ulWidth(0), m_ulHeight(0),
      m_ulBits(0)
{
    m_usType = ZVDB_GEO_IMAGE;
}

// The default constructor runs first so that the Release inside operator= finds a null pixel
// pointer, not an indeterminate one.
CZVDBGeoImage::CZVDBGeoImage(const CZVDBGeoImage& o) : CZVDBGeoImage() { *this = o; }

CZVDBGeoImage& CZVDBGeoImage::operator=(const CZVDBGeoImage& o)
{
    if (this == &o)
        return *this;
    Release();
    CZVDBGeoObj::operator=(o);
    m_usX = o.m_usX;
    m_usY = o.m_usY;
    m_ulTypeLen = o.m_ulTypeLen;
    m_strText = o.m_strText;
    // The size fields follow the buffer: if the allocation fails, the copy keeps position, type
    // word and text but reports 0 by 0 pixels.
    if (o.m_pPixels && o.m_ulDataSize) {
        m_pPixels = (char*)CVMem::Allocate(o.m_ulDataSize);
        if (m_pPixels) {
            memcpy(m_pPixels, o.m_pPixels, o.m_ulDataSize);
            m_ulDataSize = o.m_ulDataSize;
            m_ulWidth = o.m_ulWidth;
            m_ulHeight = o.m_ulHeight;
            m_ulBits = o.m_ulBits;
        }
    }
    return *this;
}

CZVDBGeoImage::~CZVDBGeoImage() { Release(); }

CZVDBGeoObj* CZVDBGeoImage::CopyInto(void* place) const { return ::new (place) CZVDBGeoImage(*this); }

int CZVDBGeoImage::Init()
{
    Release();
    return 1;
}

void CZVDBGeoImage::ReleaseData()
{
    CVMem::Deallocate(m_pPixels);
    m_pPixels = nullptr;
    m_ulDataSize = m_ulWidth = m_ulHeight = m_ulBits = 0;
}

void CZVDBGeoImage::Release()
{
    ReleaseData();
    m_usX = m_usY = 0;
    m_ulTypeLen = 0;
    m_ucLevelMask = 255;
    m_strText.Empty();
}

char* CZVDBGeoImage::GetData(uint32_t* width, uint32_t* height, uint32_t* bitsPerPixel) const
{
    if (!width || !height || !bitsPerPixel)
        return nullptr;
    *width = m_ulWidth;
    *height = m_ulHeight;
    *bitsPerPixel = m_ulBits;
    return m_pPixels;
}

int CZVDBGeoImage::SetData(char* pixels, uint32_t size, uint32_t width, uint32_t height, uint32_t bitsPerPixel)
{
    // On this exit the caller still owns pixels and the image keeps its old ones.
    if (!pixels || size == 0)
        return 0;
    ReleaseData();
    m_pPixels = pixels;
    m_ulDataSize = size;
    m_ulWidth = width;
    m_ulHeight = height;
    m_ulBits = bitsPerPixel;
    return 1;
}

namespace {

// A PNG whose header names a side above the limit; streams too short or not PNG are left to the
// decoder, which refuses them.
bool HeaderTooLarge(const unsigned char* png, uint32_t length)
{
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach just past the height: signature, chunk length and chunk name fill the first
    // 16, then come width at 16 and height at 20.
    if (length < 24 || memcmp(png, sig, 8) != 0 || memcmp(png + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const unsigned char* p) {
        return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    };
    return be32(png + 16) > ZVDB_IMAGE_MAX_SIDE || be32(png + 20) > ZVDB_IMAGE_MAX_SIDE;
}

}  // namespace

uint32_t CZVDBGeoImage::Read(const char* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return 0;
    Release();
    if (size < 9)
        return 0;
    const unsigned char* p = (const unsigned char*)bytes;
    uint32_t word = ZVGetLE32(p + 5);
    // A word of 0x12345 holds type 5 and length 0x1234, or 4660, so the record takes 4669 bytes.
    // At 28 bits the length also fits the int handed to the decoder.
    uint32_t length = word >> 4;
    if ((uint64_t)9 + length > size || length == 0 || HeaderTooLarge(p + 9, length))
        return 0;
    int pixelBytes = (int)length;
    unsigned int width = 0, height = 0;
    int bits = 0;
    char* pixels = TranslatePng2PngData((char*)(p + 9), &pixelBytes, &width, &height, &bits);
    if (!pixels)
        return 0;
    if (width > ZVDB_IMAGE_MAX_SIDE || height > ZVDB_IMAGE_MAX_SIDE || pixelBytes <= 0) {
        // The decoded buffer has no owner until m_pPixels takes it, so this exit has to free it.
        CVMem::Deallocate(pixels);
        return 0;
    }
    m_ucLevelMask = p[0];
    m_usX = ZVGetLE16(p + 1);
    m_usY = ZVGetLE16(p + 3);
    m_ulTypeLen = word;
    m_pPixels = pixels;
    m_ulDataSize = (uint32_t)pixelBytes;
    m_ulWidth = width;
    m_ulHeight = height;
    m_ulBits = (uint32_t)bits;
    return 9 + length;
}
