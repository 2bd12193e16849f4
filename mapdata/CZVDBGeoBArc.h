// CZVDBGeoBArc: a line in tile units (tile layer 4, the parts of road-name labels, traffic shapes).
// It owns its point array (z 0); copies are deep. A size whose point area is not a whole number of
// 4-byte points consumes fewer bytes than given, which its set refuses. No locks.
#ifndef MAPDATA_CZVDBGEOBARC_H
#define MAPDATA_CZVDBGEOBARC_H

#include "CZVDBGeoObj.h"

class CZVDBGeoBArc : public CZVDBGeoObj {
public:
    CZVDBGeoBArc();
    CZVDBGeoBArc(const CZVDBGeoBArc& other);
    CZVDBGeoBArc& operator=(const CZVDBGeoBArc& other);
    ~CZVDBGeoBArc() override;

    // Level mask, then (x, y) u16 points: consumes 1 + 4 n bytes, n = (size - 1) / 4.
    uint32_t Read(const char* bytes, uint32_t size) override;
    uint32_t ReadPooled(const char* bytes, uint32_t size, CZVDBPointPool* pool) override;
    int Rare(int tolerance, CZVDBBuffer* scratch) override;
    size_t GetObjSize() const override { return sizeof(*this); }
    CZVDBGeoObj* CopyInto(void* place) const override;

    // The decoding of Read, for the parts of a road-name label.
    uint32_t Init(const char* bytes, uint32_t size);
    // The traffic shape form: attribute word, then points (no level mask); consumes 4 + 4 n bytes.
    uint32_t Parser(const char* bytes, uint32_t size);
    int Init();
    void Release();

    uint16_t GetCount() const { return m_usCount; }
    uint32_t GetLength() const { return m_ulLength; }
    _VPointS3* GetData() const { return m_pPoints; }

    uint32_t m_ulAttr;     // traffic shapes only
    uint16_t m_usCount;
    uint32_t m_ulLength;   // 6 bytes a point
    _VPointS3* m_pPoints;
    uint8_t m_ucOwnPoints;  // 0 while the points lie in the pool of the set that read the object

private:
    uint32_t ReadPoints(const unsigned char* p, uint32_t size, uint32_t header, CZVDBPointPool* pool);
};

#endif
