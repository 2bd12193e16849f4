/*
 * Parses a package header into plain fields and a list of layer entries, then answers which layer
 * serves a level. Read starts from Release and falls back to it on failure, so the object holds
 * either an accepted header or nothing. It also derives the start level of each layer, which
 * GetLayer depends on. The object owns its layer entries, and a copy makes its own.
 */
#include "CZVMDInfo.h"

#include <string.h>

#include "CVMem.h"
#include "VBytes.h"

CZVMDInfo::CZVMDInfo()
{
    m_aLayers.SetSize(0, 4);
    Release();
}

CZVMDInfo::CZVMDInfo(const CZVMDInfo& o) : CZVMDInfo()
{
    *this = o;
}

CZVMDInfo& CZVMDInfo::operator=(const CZVMDInfo& o)
{
    if (this == &o)
        return *this;
    Release();
    memcpy(m_szMD5, o.m_szMD5, sizeof m_szMD5);
    memcpy(m_ucKept, o.m_ucKept, sizeof m_ucKept);
    m_nCityId = o.m_nCityId;
    m_nMark = o.m_nMark;
    m_nVersion = o.m_nVersion;
    memcpy(m_szMagic, o.m_szMagic, sizeof m_szMagic);
    memcpy(m_nCityBound, o.m_nCityBound, sizeof m_nCityBound);
    memcpy(m_nDataBound, o.m_nDataBound, sizeof m_nDataBound);
    m_usMinLevel = o.m_usMinLevel;
    m_usMaxLevel = o.m_usMaxLevel;
    m_ulLayerCount = o.m_ulLayerCount;
    for (int i = 0; i < o.m_aLayers.GetSize(); ++i)
        if (CZVMDIdxLayer* l = VNew<CZVMDIdxLayer>(*o.m_aLayers[i]))
            m_aLayers.Add(l);
    return *this;
}

CZVMDInfo::~CZVMDInfo()
{
    Release();
}

void CZVMDInfo::Release()
{
    for (int i = 0; i < m_aLayers.GetSize(); ++i)
        VDelete(m_aLayers[i]);
    m_aLayers.SetSize(0, 4);
    memset(m_szMD5, 0, sizeof m_szMD5);
    memset(m_ucKept, 0, sizeof m_ucKept);
    m_nCityId = m_nMark = m_nVersion = 0;
    memset(m_szMagic, 0, sizeof m_szMagic);
    memset(m_nCityBound, 0, sizeof m_nCityBound);
    memset(m_nDataBound, 0, sizeof m_nDataBound);
    m_usMinLevel = m_usMaxLevel = 0;
    m_ulLayerCount = 0;
}

uint32_t CZVMDInfo::Read(const char* data, uint32_t length)
{
    Release();
    if (!data || length < LENGTH)
        return 0;
    const unsigned char* b = (const unsigned char*)data;
    // The array has one byte more than is copied; Release has zeroed it, so the text stays
    // terminated.
    memcpy(m_szMD5, b, 32);
    memcpy(m_ucKept, b + 32, 20);
    m_nCityId = (int32_t)VGetLE32(b + 52);
    m_nMark = (int32_t)VGetLE32(b + 56);
    m_nVersion = (int32_t)VGetLE32(b + 60);
    memcpy(m_szMagic, b + 64, 32);  // the text ends at its first zero byte
    for (int i = 0; i < 4; ++i) {
        m_nCityBound[i] = (int32_t)VGetLE32(b + 96 + 4 * i);
        m_nDataBound[i] = (int32_t)VGetLE32(b + 112 + 4 * i);
    }
    m_usMinLevel = (uint16_t)(b[128] | (b[129] << 8));
    m_usMaxLevel = (uint16_t)(b[130] | (b[131] << 8));
    m_ulLayerCount = VGetLE32(b + 132);
    bool ok = m_nMark == FORMAT_MARK && m_nDataBound[0] < m_nDataBound[2] && m_nDataBound[1] < m_nDataBound[3] &&
              m_usMinLevel <= m_usMaxLevel && m_ulLayerCount <= m_usMaxLevel && m_ulLayerCount <= MAX_LAYERS &&
              strcmp(m_szMagic, "ZORQA") == 0;
    if (!ok) {
        Release();
        return 0;
    }
    // The table starts at byte 136, and 15 records of 8 bytes end at exactly 256, so the layer
    // limit tested above keeps this loop inside the header.
    for (uint32_t i = 0; i < m_ulLayerCount; ++i) {
        CZVMDIdxLayer* l = VNew<CZVMDIdxLayer>();
        if (!l || !l->Read(data + 136 + 8 * i, LENGTH - 136 - 8 * i)) {
            VDelete(l);
            Release();
            return 0;
        }
        m_aLayers.Add(l);
    }
    // Start levels run from the last record (the smallest level) to the first.
    uint32_t start = m_usMinLevel;
    // With a smallest level of 4, a last record of 3 levels and 4 levels in the one before it, the
    // starts are 4 and 7, covering levels 4 to 6 and 7 to 10. The cap keeps a large sum from
    // wrapping to a low level.
    for (int i = m_aLayers.GetSize() - 1; i >= 0; --i) {
        m_aLayers[i]->m_usStartLevel = (uint16_t)(start > 0xFFFF ? 0xFFFF : start);
        start += m_aLayers[i]->m_usLevelCount;
    }
    return LENGTH;
}

int CZVMDInfo::GetLayer(unsigned short level, unsigned short& index, unsigned short& startLevel,
                        unsigned short& dataLevel) const
{
    // A level outside the range is served by its nearest end: in a package of 4 to 10, level 2 is
    // looked up as 4. The result can still be 0 when the layers cover fewer levels than the range.
    if (level < m_usMinLevel)
        level = m_usMinLevel;
    if (level > m_usMaxLevel)
        level = m_usMaxLevel;
    for (int i = m_aLayers.GetSize() - 1; i >= 0; --i) {
        const CZVMDIdxLayer* l = m_aLayers[i];
        if (l->m_usStartLevel <= level && (uint32_t)level <= (uint32_t)l->m_usStartLevel + l->m_usLevelCount - 1) {
            index = (unsigned short)i;
            startLevel = l->m_usStartLevel;
            dataLevel = l->m_usDataLevel;
            return 1;
        }
    }
    return 0;
}
