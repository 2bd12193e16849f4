/*
 * Turns little-endian bytes of a package into layer entries and tables of file offsets. A table
 * must be sized by Init before Read can fill it, and GetAt then hands out pointers into it that
 * last until Release or the next Init.
 */
#include "CZVMDIdxObj.h"

#include <string.h>

#include "CVMem.h"
#include "VBytes.h"

namespace {
uint16_t LE16(const char* p)
{
    const unsigned char* b = (const unsigned char*)p;
    return (uint16_t)(b[0] | (b[1] << 8));
}
}  // namespace

uint32_t CZVMDIdxLayer::Read(const char* data, uint32_t length)
{
    if (!data || length < LENGTH)
        return 0;
    uint16_t count = LE16(data + 6);
    if (count == 0)
        return 0;
    m_ulOffset = VGetLE32((const unsigned char*)data);
    m_usDataLevel = LE16(data + 4);
    m_usLevelCount = count;
    return LENGTH;
}

template <int Kind>
int CZVMDIdxCells<Kind>::Init(int across, int down, int width)
{
    Release();
    if (across <= 0 || down <= 0 || width <= 0)
        return 0;
    // The product is taken in 64 bits and must fit the 16-bit length: 128 by 127 cells give 65024
    // bytes and pass, 128 by 128 give 65536 and are refused.
    int64_t bytes = (int64_t)across * down * width;
    if (bytes > MAX_BYTES || width != 4)
        return 0;
    m_pData = (uint32_t*)CVMem::Allocate((size_t)bytes);
    if (!m_pData)
        return 0;
    // Until Read fills the table, its entries are 0xFFFFFFFF, which the package reader takes as no
    // record.
    memset(m_pData, 0xFF, (size_t)bytes);
    m_usLength = (uint16_t)bytes;
    return 1;
}

template <int Kind>
void CZVMDIdxCells<Kind>::Release()
{
    CVMem::Deallocate(m_pData);
    m_pData = nullptr;
    m_usLength = 0;
}

template <int Kind>
uint32_t CZVMDIdxCells<Kind>::Read(const char* data, uint32_t length)
{
    if (!data || !m_pData || length < m_usLength)
        return 0;
    for (uint32_t i = 0; i < m_usLength / 4u; ++i)
        m_pData[i] = VGetLE32((const unsigned char*)data + 4 * i);
    return m_usLength;
}

template <int Kind>
const uint32_t* CZVMDIdxCells<Kind>::GetAt(int i) const
{
    if (i < 0 || !m_pData || (int64_t)i * 4 >= m_usLength)
        return nullptr;
    return m_pData + i;
}

template <int Kind>
void CZVMDIdxCells<Kind>::CopyFrom(const CZVMDIdxCells& o)
{
    Release();
    if (o.m_pData && o.m_usLength) {
        m_pData = (uint32_t*)CVMem::Allocate(o.m_usLength);
        if (m_pData) {
            memcpy(m_pData, o.m_pData, o.m_usLength);
            m_usLength = o.m_usLength;
        }
    }
}

// The member bodies are in this file, so a kind must be instantiated here for other files to link
// against it.
template class CZVMDIdxCells<EZVMD_IDX_BLOCKSET>;
template class CZVMDIdxCells<EZVMD_IDX_BLOCK>;
template class CZVMDIdxCells<EZVMD_IDX_PARCEL>;
