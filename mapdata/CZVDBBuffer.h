// CZVDBBuffer: a grow-only scratch buffer. The data engine keeps one for every thinning and label
// merge of the loader thread, the tile stores one each for the bytes of an answer; a tile read uses
// one of its own. It never shrinks, so the steady state allocates nothing.
//
// No lock: a buffer is used by one thread at a time (the loader thread, or the socket thread under
// its store's lock). Sizes are checked for overflow before growing.
#ifndef MAPDATA_CZVDBBUFFER_H
#define MAPDATA_CZVDBBUFFER_H

#include <stddef.h>

class CZVDBBuffer {
public:
    CZVDBBuffer();
    virtual ~CZVDBBuffer();
    CZVDBBuffer(const CZVDBBuffer&) = delete;
    CZVDBBuffer& operator=(const CZVDBBuffer&) = delete;

    // When the size is below n, frees the data and allocates exactly n bytes (old contents lost);
    // sets used to 0. The data pointer, or null and an empty buffer when allocation fails.
    char* Allocate(size_t n);
    // Allocate(n): 1 or 0.
    int Init(size_t n);
    // The place at used with room for n more bytes; grows to used + n + extra keeping the used bytes.
    // Does not advance used. Null for n 0 or a failed allocation (the buffer is then unchanged).
    char* GetBytes(size_t n, size_t extra);
    // Marks n more bytes as filled (after GetBytes); clamped to the size.
    void AddUsed(size_t n);

    char* GetData() const { return m_pData; }
    size_t GetSize() const { return m_nSize; }
    size_t GetUsed() const { return m_nUsed; }
    void Release();

private:
    char* m_pData;
    size_t m_nSize;
    size_t m_nUsed;
};

#endif
