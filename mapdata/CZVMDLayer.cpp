/*
 * Reads one layer's head and its table of block set offsets. ReadHead must come first: it checks
 * the divisions and allocates the table, whose length then tells the caller how much to fetch for
 * ReadData. GetAt gives the entry from which the package reader loads a block set.
 */
#include "CZVMDLayer.h"

#include <string.h>

#include "CVMem.h"
#include "VBytes.h"

CZVMDLayer::CZVMDLayer() : m_nStored(0), m_ulSetCount(0), m_ulDataOffset(0), m_usDataLength(0), m_pData(nullptr)
{
    memset(m_ucDiv, 0, sizeof m_ucDiv);
}

CZVMDLayer::CZVMDLayer(const CZVMDLayer& o) : CZVMDLayer()
{
    *this = o;
}

CZVMDLayer& CZVMDLayer::operator=(const CZVMDLayer& o)
{
    if (this == &o)
        return *this;
    Release();
    memcpy(m_ucDiv, o.m_ucDiv, sizeof m_ucDiv);
    m_nStored = o.m_nStored;
    m_ulSetCount = o.m_ulSetCount;
    m_ulDataOffset = o.m_ulDataOffset;
    if (o.m_pData && o.m_usDataLength) {
        m_pData = (uint32_t*)CVMem::Allocate(o.m_usDataLength);
        if (m_pData) {
            memcpy(m_pData, o.m_pData, o.m_usDataLength);
            m_usDataLength = o.m_usDataLength;
        }
    }
    return *this;
}

CZVMDLayer::~CZVMDLayer()
{
    Release();
}

void CZVMDLayer::Release()
{
    CVMem::Deallocate(m_pData);
    m_pData = nullptr;
    m_usDataLength = 0;
    memset(m_ucDiv, 0, sizeof m_ucDiv);
    m_nStored = 0;
    m_ulSetCount = m_ulDataOffset = 0;
}

uint32_t CZVMDLayer::ReadHead(const char* data, uint32_t length)
{
    Release();
    if (!data || length < HEAD_LENGTH)
        return 0;
    const unsigned char* b = (const unsigned char*)data;
    for (int i = 0; i < 8; ++i) {
        // A division of 0 would leave a grid without cells, so the head is refused.
        if (b[i] == 0)
            return 0;
        m_ucDiv[i] = b[i];
    }
    m_nStored = (int32_t)VGetLE32(b + 8);
    if (m_nStored == 0)
        m_nStored = -1;
    m_ulSetCount = VGetLE32(b + 12);
    m_ulDataOffset = VGetLE32(b + 16);
    // The low 14 bits give the entry count, so 0x4005 means 5 entries and 20 bytes. The largest
    // count, 16383, gives 65532 bytes, which still fits the 16-bit length.
    uint32_t n = (m_ulSetCount & 0x3FFF) * 4u;
    if (n == 0)
        return HEAD_LENGTH;
    m_pData = (uint32_t*)CVMem::Allocate(n);
    if (!m_pData) {
        Release();
        return 0;
    }
    memset(m_pData, 0xFF, n);
    m_usDataLength = (uint16_t)n;
    return HEAD_LENGTH;
}

uint32_t CZVMDLayer::ReadData(const char* data, uint32_t length)
{
    if (!data || length < m_usDataLength)
        return 0;
    for (uint32_t i = 0; i < m_usDataLength / 4u; ++i)
        m_pData[i] = VGetLE32((const unsigned char*)data + 4 * i);
    return m_usDataLength;
}

const uint32_t* CZVMDLayer::GetAt(int i) const
{
    // The index comes from a computed key, so it is checked against the table; null tells the
    // reader that there is no such block set.
    if (i < 0 || !m_pData || (int64_t)i * 4 >= m_usDataLength)
        return nullptr;
    return m_pData + i;
}
