// CZVMDLayer: one level band of an offline city package: how the package's data bound is divided
// (block sets, blocks, parcels and entities across and down) and the file offset of each block
// set's record. Read field by field from little-endian bytes; a division byte of 0 is refused, and
// only the low 14 bits of the block set count are used, so the offset table is at most 64 KB.
//
// No lock: owned by the package reader, used under the package manager's frame lock.
#ifndef MAPDATA_CZVMDLAYER_H
#define MAPDATA_CZVMDLAYER_H

#include <stdint.h>

class CZVMDLayer {
public:
    enum { HEAD_LENGTH = 64 };
    CZVMDLayer();
    CZVMDLayer(const CZVMDLayer& other);
    CZVMDLayer& operator=(const CZVMDLayer& other);
    virtual ~CZVMDLayer();

    uint32_t GetHeadLength() const { return HEAD_LENGTH; }
    // 64, or 0 for short data, a division byte of 0 or no memory for the offset table.
    uint32_t ReadHead(const char* data, uint32_t length);
    uint32_t GetDataLength() const { return m_usDataLength; }
    uint32_t ReadData(const char* data, uint32_t length);
    const uint32_t* GetAt(int i) const;
    int Write(char*, uint32_t) const { return 0; }
    void Release();

    uint8_t m_ucDiv[8];  // block sets, blocks, parcels, entities; each across then down
    int32_t m_nStored;
    uint32_t m_ulSetCount;
    uint32_t m_ulDataOffset;
    uint16_t m_usDataLength;
    uint32_t* m_pData;
};

#endif
