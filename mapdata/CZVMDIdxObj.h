// CZVMDIdxObj and its kinds: the index records of an offline city package. CZVMDIdxLayer is one
// entry of the header's layer table (head offset, data level, level count and the start level the
// header assigns); CZVMDIdxBlockSet, CZVMDIdxBlock and CZVMDIdxParcel are the per-cell offset tables
// of the three index levels, one template over their kind since they differ only by it.
//
// Every record is read field by field from little-endian bytes; a cell table is sized by its
// divisions, refused when a division is 0 or the table would exceed 65535 bytes, and GetAt never
// reads past it. Packages are never written (Write gives 0).
//
// No lock: the records belong to the package reader, used under the package manager's frame lock.
#ifndef MAPDATA_CZVMDIDXOBJ_H
#define MAPDATA_CZVMDIDXOBJ_H

#include <stdint.h>

#include "CZVDBBase.h"

enum EZVMDIdxObjType { EZVMD_IDX_NONE = 0xFFFF, EZVMD_IDX_LAYER = 1, EZVMD_IDX_BLOCKSET = 2, EZVMD_IDX_BLOCK = 3,
                       EZVMD_IDX_PARCEL = 4 };

class CZVMDIdxObj : public CZVDBBase {
public:
    CZVMDIdxObj() : m_usType(EZVMD_IDX_NONE), m_usReserved(0) {}
    ~CZVMDIdxObj() override {}
    int Write(char*, uint32_t) const { return 0; }

    uint16_t m_usType;
    uint16_t m_usReserved;
};

class CZVMDIdxLayer : public CZVMDIdxObj {
public:
    enum { LENGTH = 8 };
    CZVMDIdxLayer() : m_ulOffset(0), m_usDataLevel(0), m_usLevelCount(0), m_usStartLevel(0) { m_usType = EZVMD_IDX_LAYER; }
    uint32_t GetLength() const { return LENGTH; }
    // 8, or 0 for short data or a level count of 0.
    uint32_t Read(const char* data, uint32_t length);

    uint32_t m_ulOffset;
    uint16_t m_usDataLevel;
    uint16_t m_usLevelCount;
    uint16_t m_usStartLevel;
};

// A table of one u32 file offset per cell.
template <int Kind>
class CZVMDIdxCells : public CZVMDIdxObj {
public:
    enum { MAX_BYTES = 0xFFFF };
    CZVMDIdxCells() : m_usLength(0), m_usReserved2(0), m_pData(nullptr) { m_usType = (uint16_t)Kind; }
    CZVMDIdxCells(const CZVMDIdxCells& o) : CZVMDIdxObj(o), m_usLength(0), m_usReserved2(0), m_pData(nullptr)
    {
        CopyFrom(o);
    }
    CZVMDIdxCells& operator=(const CZVMDIdxCells& o)
    {
        if (this != &o) {
            CZVMDIdxObj::operator=(o);
            CopyFrom(o);
        }
        return *this;
    }
    ~CZVMDIdxCells() override { Release(); }

    // across x down cells of `width` bytes; 0 when a division is 0 or the table exceeds 65535 bytes.
    int Init(int across, int down, int width);
    void Release();
    uint32_t GetLength() const { return m_usLength; }
    // The byte length, or 0 when data is shorter.
    uint32_t Read(const char* data, uint32_t length);
    // Entry i, null when 4i is not below the length.
    const uint32_t* GetAt(int i) const;

    uint16_t m_usLength;
    uint16_t m_usReserved2;
    uint32_t* m_pData;

private:
    void CopyFrom(const CZVMDIdxCells& o);
};

typedef CZVMDIdxCells<EZVMD_IDX_BLOCKSET> CZVMDIdxBlockSet;
typedef CZVMDIdxCells<EZVMD_IDX_BLOCK> CZVMDIdxBlock;
typedef CZVMDIdxCells<EZVMD_IDX_PARCEL> CZVMDIdxParcel;

#endif
