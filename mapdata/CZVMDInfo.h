// CZVMDInfo: the 256-byte header of an offline city package: MD5 text, city id, format mark (1000),
// version, magic "ZORQA", city bound, data bound, level range and the layer table, read field by
// field from little-endian bytes. Read refuses a header that breaks any rule (mark, magic, empty or
// reversed data bound, level range, more than 15 layers or more than the largest level, a layer of
// 0 levels) and assigns the start levels from the last layer record to the first.
//
// No lock: owned by the package reader, used under the package manager's frame lock.
#ifndef MAPDATA_CZVMDINFO_H
#define MAPDATA_CZVMDINFO_H

#include "CVArray.h"
#include "CZVMDIdxObj.h"

class CZVMDInfo {
public:
    enum { LENGTH = 256, MAX_LAYERS = 15, FORMAT_MARK = 1000 };
    CZVMDInfo();
    CZVMDInfo(const CZVMDInfo& other);
    CZVMDInfo& operator=(const CZVMDInfo& other);
    virtual ~CZVMDInfo();

    uint32_t GetLength() const { return LENGTH; }
    // 256 on success, else 0 (and released).
    uint32_t Read(const char* data, uint32_t length);
    int Write(char*, uint32_t) const { return 0; }
    // The layer serving a level (clamped into the package's range); non-zero when found.
    int GetLayer(unsigned short level, unsigned short& index, unsigned short& startLevel,
                 unsigned short& dataLevel) const;
    void Release();

    char m_szMD5[33];
    unsigned char m_ucKept[20];
    int32_t m_nCityId;
    int32_t m_nMark;
    int32_t m_nVersion;
    char m_szMagic[33];
    int32_t m_nCityBound[4];  // left, bottom, right, top
    int32_t m_nDataBound[4];  // left, bottom, right, top
    uint16_t m_usMinLevel;
    uint16_t m_usMaxLevel;
    uint32_t m_ulLayerCount;
    CVArray<CZVMDIdxLayer*, CZVMDIdxLayer*> m_aLayers;
};

#endif
