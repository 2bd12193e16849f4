#include "CZVDBArena.h"

void* CZVDBArena::Grow(size_t rounded)
{
    size_t size = rounded;
    if (size < m_nNext)
        size = m_nNext;
    if (size < MIN_CHUNK)
        size = MIN_CHUNK;
    // Doubling keeps the number of chunks of one read small when the first guess was short; the
    // owner's room counts as the first.
    if (!m_pChunks && m_pRoom && size < m_nRoom)
        size = m_nRoom;
    if (m_pChunks && m_pChunks->nSize <= SIZE_MAX / 2 && size < 2 * m_pChunks->nSize)
        size = 2 * m_pChunks->nSize;
    if (size > SIZE_MAX - HEADER)
        return nullptr;
    Chunk* c = (Chunk*)CVMem::Allocate(HEADER + size);
    if (!c && size > rounded) {
        size = rounded;  // the doubling may be what does not fit
        c = (Chunk*)CVMem::Allocate(HEADER + size);
    }
    if (!c)
        return nullptr;
    c->pNext = m_pChunks;
    c->nSize = size;
    m_pChunks = c;
    m_nTotal += size;
    m_nNext = 0;
    char* start = (char*)c + HEADER;
    m_pCur = start + rounded;
    m_pEnd = start + size;
    return start;
}

void CZVDBArena::Reset(size_t expect)
{
    if (m_pRoom && m_nRoom >= expect && (!m_pChunks || expect)) {
        // Chunks of the arena's own are only kept for a use the room does not fit.
        Free();
        m_pCur = m_pRoom;
        m_pEnd = m_pRoom + m_nRoom;
        return;
    }
    // Memory far beyond what the next use expects goes back to the heap.
    const bool tooBig = expect && m_nTotal > 65536 && m_nTotal / 4 > expect;
    if (m_pChunks && !m_pChunks->pNext && !tooBig && m_pChunks->nSize >= expect) {
        m_pCur = (char*)m_pChunks + HEADER;
        return;
    }
    // Several chunks: what they held together comes in one chunk next time.
    size_t want = tooBig ? expect : (m_nTotal > expect ? m_nTotal : expect);
    Free();
    m_nNext = want;
}

void CZVDBArena::Free()
{
    while (m_pChunks) {
        Chunk* next = m_pChunks->pNext;
        CVMem::Deallocate(m_pChunks);
        m_pChunks = next;
    }
    m_pCur = m_pEnd = nullptr;
    m_nTotal = 0;
    m_nNext = 0;
}
