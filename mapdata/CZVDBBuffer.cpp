/*
 * Filling alternates between two calls: GetBytes returns a place to write and AddUsed moves the
 * mark past what was written; a GetBytes that grows moves the block, so earlier pointers into it
 * die.
 */
#include "CZVDBBuffer.h"

#include <string.h>

#include "CVMem.h"

CZVDBBuffer::CZVDBBuffer() : m_pData(nullptr), m_nSize(0), m_nUsed(0) {}

CZVDBBuffer::~CZVDBBuffer() { Release(); }

void CZVDBBuffer::Release()
{
    CVMem::Deallocate(m_pData);
    m_pData = nullptr;
    m_nSize = m_nUsed = 0;
}

char* CZVDBBuffer::Allocate(size_t n)
{
    if (m_nSize < n) {
        // Releasing first leaves size and used at 0 if the allocation fails.
        Release();
        m_pData = (char*)CVMem::Allocate(n);
        if (!m_pData)
            return nullptr;
        m_nSize = n;
    }
    m_nUsed = 0;
    return m_pData;
}

int CZVDBBuffer::Init(size_t n) { return Allocate(n) != nullptr; }

char* CZVDBBuffer::GetBytes(size_t n, size_t extra)
{
    if (n == 0)
        return nullptr;
    // Used never exceeds size, so this difference cannot wrap.
    if (m_nSize - m_nUsed < n) {
        if (n > (size_t)-1 - m_nUsed || extra > (size_t)-1 - m_nUsed - n)
            return nullptr;
        size_t grown = m_nUsed + n + extra;
        char* p = (char*)CVMem::Allocate(grown);
        if (!p)
            return nullptr;
        if (m_nUsed)
            memcpy(p, m_pData, m_nUsed);
        CVMem::Deallocate(m_pData);
        m_pData = p;
        m_nSize = grown;
    }
    return m_pData + m_nUsed;
}

// With size 100 and used 90, n 20 exceeds the 10 left, so used becomes 100.
void CZVDBBuffer::AddUsed(size_t n) { m_nUsed = n > m_nSize - m_nUsed ? m_nSize : m_nUsed + n; }
